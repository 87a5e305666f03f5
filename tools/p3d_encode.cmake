# Encodes a text-format P3dFile message into a ".p3d" file with protoc:
#   cmake -DPROTOC=<protoc> -DSCHEMA_ROOT=<source root> -DINPUT=<x.txtpb> -DOUTPUT=<x.p3d> -P p3d_encode.cmake
# protoc writes messages that miss required fields with a warning only, so fixtures of rejected files come
# from text too; the warning is kept out of the build output.
execute_process(
  COMMAND ${PROTOC} --encode=QnProtoBuf.P3dFile -I ${SCHEMA_ROOT} engine/render/proto/p3dfile.proto
  WORKING_DIRECTORY ${SCHEMA_ROOT}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "p3d_encode: ${INPUT}: ${errors}")
endif()
