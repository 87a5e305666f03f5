# Project-wide compile settings and the helpers every folder uses:
#   qn_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   qn_test(<name> LABEL <label> SOURCES ... [DEPS ...] [TSAN] [XVFB [SCREEN WxH]] [ENV k=v ...])
#   qn_bench(<name> SOURCES ... [DEPS ...])
#   qn_fuzz(<name> SOURCES ... [DEPS ...])      (only with QN_FUZZ)
#   qn_embed_lua(<target> <file.lua>...)       (Lua chunks carried inside the program)

add_library(qn_options INTERFACE)
target_include_directories(qn_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(qn_options INTERFACE -Wall -Wextra)
# Objects do not depend on where the clone lives, so that the compiler cache hits from any folder.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(QN_WERROR)
  target_compile_options(qn_options INTERFACE -Werror)
endif()

if(QN_SANITIZE AND QN_TSAN)
  message(FATAL_ERROR "QN_SANITIZE and QN_TSAN cannot be combined")
endif()
if(QN_SANITIZE)
  set(QN_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(qn_options INTERFACE ${QN_SAN_FLAGS})
  target_link_options(qn_options INTERFACE ${QN_SAN_FLAGS})
  target_compile_definitions(qn_options INTERFACE QN_ASAN=1)
endif()
if(QN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QN_FUZZ needs clang: configure a separate tree with CC=clang CXX=clang++")
  endif()
  if(QN_SANITIZE OR QN_TSAN)
    message(FATAL_ERROR "QN_FUZZ brings its own sanitizers")
  endif()
  # Everything is instrumented for coverage; only the fuzz programs link libFuzzer's main.
  target_compile_options(qn_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(qn_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(qn_options INTERFACE QN_ASAN=1 QN_FUZZ=1)
endif()
if(QN_TSAN)
  set(QN_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(qn_options INTERFACE ${QN_SAN_FLAGS})
  target_link_options(qn_options INTERFACE ${QN_SAN_FLAGS})
  target_compile_definitions(qn_options INTERFACE QN_TSAN=1)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# PUC Lua 5.1 (see DESIGN: table order, # on holes and bytecode are those of 5.1).
pkg_check_modules(Lua51 REQUIRED IMPORTED_TARGET GLOBAL lua5.1)
find_package(GTest)
include(GoogleTest)

function(qn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC qn_options ${ARG_DEPS})
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# Tests run each GoogleTest case as its own process (one CTest entry per case), so process-wide
# state such as the settings store or the working folder never leaks from one case into the next.
set(QN_TEST_ENV
  SDL_VIDEODRIVER=offscreen
  SDL_AUDIODRIVER=dummy
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
  # The exit scan finds dynamically loaded libraries' thread-local blocks through the threads' own
  # vectors of them (which it reaches from their static blocks), not through its record of the calls that
  # made them: that record, read at exit, held garbage for the GL driver's libraries in some layouts and
  # crashed the scan.
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
  "QN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "QN_BINARY_DIR=${PROJECT_BINARY_DIR}")
# LeakSanitizer's exit scan can crash on llvmpipe's rasteriser threads, which live to the end of the
# process; under the sanitizers Mesa rasterises on the drawing thread instead.
if(QN_SANITIZE)
  list(APPEND QN_TEST_ENV LP_NUM_THREADS=0)
endif()

if(QN_TSAN)
  add_custom_target(qn_tsan_tests)
endif()

# Tests that need an X server itself (the hardware cursor) run on a virtual display of their own
# (tests/xvfb-run-free over Xvfb) on SDL's x11 driver; where Xvfb is missing they are not made. Their label
# ends in "-xvfb", so "ctest -LE xvfb" leaves them out.
find_program(QN_XVFB Xvfb)
set(QN_XVFB_RUN ${CMAKE_SOURCE_DIR}/tests/xvfb-run-free)

function(qn_test name)
  cmake_parse_arguments(ARG "TSAN;XVFB" "LABEL;TIMEOUT;SCREEN" "SOURCES;DEPS;ENV" ${ARGN})
  if(QN_TSAN AND NOT ARG_TSAN)
    return()
  endif()
  if(ARG_XVFB AND NOT QN_XVFB)
    message(STATUS "${name}: no Xvfb, not built")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qn_options ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  if(TARGET qn_test_pch)
    target_precompile_headers(${name} REUSE_FROM qn_test_pch)
    if(QN_CCACHE_PCH)
      set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${QN_CCACHE_PCH}")
    endif()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # One label per test: a list would not survive test discovery. "-tsan" marks the tests that the
  # ThreadSanitizer pass runs; "ctest -L core" still selects them.
  set(labels ${ARG_LABEL})
  if(ARG_TSAN)
    set(labels ${ARG_LABEL}-tsan)
    if(QN_TSAN)
      add_dependencies(qn_tsan_tests ${name})
    endif()
  endif()
  # The environment travels as a launcher so that test discovery runs under it too.
  set(launcher "${CMAKE_COMMAND};-E;env;${QN_TEST_ENV};${ARG_ENV}")
  set(lock "")
  if(ARG_XVFB)
    set(labels ${labels}-xvfb)
    if(NOT ARG_SCREEN)
      set(ARG_SCREEN 1024x768)
    endif()
    set(launcher "${QN_XVFB_RUN};-s;-screen 0 ${ARG_SCREEN}x24;${launcher};SDL_VIDEODRIVER=x11")
    # Each test has a display of its own; the lock only keeps the heavy desktop tests from running at once.
    set(lock RESOURCE_LOCK xvfb)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  # Listing a sanitised program's cases on a busy machine can take longer than CTest's 5 s default.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} ${lock})
endfunction()

function(qn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qn_options ${ARG_DEPS} benchmark::benchmark)
endfunction()

# A libFuzzer program. Run it by hand: build/fuzz/fuzz/<folder>/<name> [corpus folder] -max_total_time=60
function(qn_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qn_options ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Carries a file inside the program: writes <output> (a C++ source) defining
#   extern const unsigned char <symbol>[];  extern const size_t <symbol>Size;
# in namespace QN50. Rewritten when the file changes.
function(qn_embed output symbol file)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes
    "${bytes}")
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
  set(text "// Generated from ${name}.\n#include <cstddef>\n\nnamespace QN50 {\n\n")
  string(APPEND text "extern const unsigned char ${symbol}[] = {\n    ${bytes}};\n")
  string(APPEND text "extern const size_t ${symbol}Size = sizeof(${symbol});\n\n}  // namespace QN50\n")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()

# Embeds the Lua chunks the engine carries inside the program into a library:
#   qn_embed_lua(<target> <file.lua>...)
# writes one source holding every file as a named chunk: `const TEmbeddedScript QN50::scripts::k<Name>Lua`
# (the file's base name in CamelCase: "particles.lua" -> kParticlesLua, "window_runtime.lua" ->
# kWindowRuntimeLua), and the table that scripts::FindEmbeddedScript (engine/scripts/embedded_scripts.h)
# searches by chunk name, which is the file name. Called once, by engine/scripts. The files stay real
# .lua files, read and reviewed as Lua; when luac5.1 is present their syntax is checked at build time.
find_program(QN_LUAC luac5.1)
function(qn_embed_lua target)
  set(inputs)
  set(checks)
  foreach(source ${ARGN})
    get_filename_component(input ${source} ABSOLUTE)
    list(APPEND inputs ${input})
    if(QN_LUAC)
      list(APPEND checks COMMAND ${QN_LUAC} -p ${input})
    endif()
  endforeach()
  # The list travels as one argument.
  string(REPLACE ";" "|" joined "${inputs}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}_chunks.cpp)
  add_custom_command(OUTPUT ${output}
    ${checks}
    COMMAND ${CMAKE_COMMAND} "-DQN_EMBED_INPUTS=${joined}" -DQN_EMBED_OUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_lua.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/embed_lua.cmake
    COMMENT "Embedding the Lua chunks of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
