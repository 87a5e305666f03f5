// SPDX-License-Identifier: MIT
// Decodes the input as a Windows bitmap or a TGA picture (the first byte chooses): headers, palettes,
// bit fields, colour maps, run lengths and sizes all come straight from the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/media/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    zp::TPicture picture;
    std::string error;
    zp::DecodePicture(data + 1, size - 1, (data[0] & 1) ? zp::EPictureFormat::Tga : zp::EPictureFormat::Bmp,
                      picture, &error);
    return 0;
}
