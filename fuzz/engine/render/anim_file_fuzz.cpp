// SPDX-License-Identifier: MIT
// Reads the input as a frame-animation file: the binary ".anm" chunks with their counts and string
// lengths, or the XML description with its numbers and transforms (the first byte chooses).
#include <cstddef>
#include <cstdint>

#include "engine/files/file_system.h"
#include "engine/render/animated_texture.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool xml = data[0] & 1;
    const char* name = xml ? "fuzz.xml" : "fuzz.anm";
    RegisterMemoryFile(name, data + 1, size - 1);
    TAnimatedTexture texture(name);
    if (xml) {
        texture.LoadXml(name);
    } else {
        texture.LoadAnm(name);
    }
    return 0;
}
