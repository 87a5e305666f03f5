// SPDX-License-Identifier: MIT
// Decodes the input as a JPEG 2000 file or codestream: boxes, components, precisions and subsampling come
// straight from the input.
#include <cstddef>
#include <cstdint>

#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterMemoryFile("fuzz.jp2", size > 0 ? data : reinterpret_cast<const uint8_t*>(""), size);
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    bool alpha = false;
    if (LoadJp2Image("fuzz.jp2", &pixels, &width, &height, &alpha)) FreeJp2Image(pixels);
    return 0;
}
