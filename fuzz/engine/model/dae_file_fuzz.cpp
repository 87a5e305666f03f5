// SPDX-License-Identifier: MIT
// Reads the input as a ".dae" COLLADA document through its container: the size and nesting check at the
// entry, the XML parse and the COLLADA reader with the meshes, skins, skeletons, animations and cameras it
// builds, then looks objects up by name.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/files/file_system.h"
#include "engine/model/container_file.h"
#include "engine/model/dae_reader.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetDaeReader(ReadColladaDocument), true);
    (void)ready;
    RegisterMemoryFile("fuzz.dae", size > 0 ? data : reinterpret_cast<const uint8_t*>(""), size);
    auto container = std::make_shared<TDaeFile>("fuzz.dae");
    container->LoadNow();
    for (const char* name : {"", "Camera", "box", "x"}) container->FindAsset(name);
    RegisterMemoryFile("fuzz.dae", nullptr, 0);
    return 0;
}
