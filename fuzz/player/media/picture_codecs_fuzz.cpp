// SPDX-License-Identifier: MIT
// Decodes the input as a PNG or a JPEG picture (the first byte chooses), as the image cache decodes pictures
// beside the program and in the store; a decoded picture is cut into a sprite sheet of 2 x 2 patterns.
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/media/picture.h"
#include "shim/canvas/recording_canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    zp::TPicture picture;
    std::string error;
    const zp::EPictureFormat format = (data[0] & 1) ? zp::EPictureFormat::Jpeg : zp::EPictureFormat::Png;
    if (!zp::DecodePicture(data + 1, size - 1, format, picture, &error)) return 0;
    static shim::canvas::TRecordingCanvas canvas;
    canvas.CreateImage(picture.Pixels.data(), picture.Width, picture.Height, 2, 2);
    return 0;
}
