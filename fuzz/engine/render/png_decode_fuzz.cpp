// SPDX-License-Identifier: MIT
// Decodes the input as a PNG file: chunks, palettes, interlacing and sizes come straight from the input.
#include <cstddef>
#include <cstdint>

#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterMemoryFile("fuzz.png", size > 0 ? data : reinterpret_cast<const uint8_t*>(""), size);
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    bool alpha = false;
    if (LoadPngImage("fuzz.png", &pixels, &width, &height, &alpha)) FreePngImage(pixels);
    return 0;
}
