// SPDX-License-Identifier: MIT
// Reads the input as a ".p3d" file: the parse with its limits, the container's load with the objects it
// builds, and the effect chains of every model part read as passes.
#include <cstddef>
#include <cstdint>

#include "engine/files/file_system.h"
#include "engine/model/container_file.h"
#include "engine/model/p3d_parse.h"
#include "engine/render/effect.h"
#include "engine/render/proto/p3dfile.pb.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QnProtoBuf::P3dFile file;
    if (!ParseP3dFile(data, size, file)) return 0;
    for (const QnProtoBuf::Model& model : file.models()) {
        for (const QnProtoBuf::Model_MeshData& part : model.parts()) {
            if (part.has_effect()) TEffect::CreateFromP3d("fuzz/models", part.effect());
        }
    }

    RegisterMemoryFile("fuzz.p3d", data, size);
    auto container = std::make_shared<TP3dFile>("fuzz.p3d");
    container->LoadNow();
    for (const char* name : {"", "cam", "x"}) container->FindAsset(name);
    RegisterMemoryFile("fuzz.p3d", nullptr, 0);
    return 0;
}
