// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zp {

// A decoded picture: ARGB pixels, top row first.
struct TPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
    // The source carried an alpha channel (32-bit pictures); pictures without one are opaque.
    bool HasAlpha = false;
    // Windows bitmaps only: one byte per pixel, top row first, as the picture's pixel data holds it (the
    // palette index of pictures of 8 bits and fewer; the first, blue, byte of deeper ones). Alpha masks
    // are read from it.
    std::vector<uint8_t> Mask;
};

// Pictures wider or higher than this, or of more pixels than this, are refused.
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t{8192} * 8192;

constexpr bool PictureSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

enum class EPictureFormat { Bmp, Tga, Jpeg, Png };

// By the name's extension, compared without case: ".tga", ".jpg" and ".jpeg", ".png"; anything else is
// read as a Windows bitmap.
EPictureFormat PictureFormatOfName(const std::string& name);

// False, with the reason, for bytes that are not a picture of the format (or one too large).
bool DecodePicture(const uint8_t* data, size_t size, EPictureFormat format, TPicture& picture,
                   std::string* error);
bool DecodeBmp(const uint8_t* data, size_t size, TPicture& picture, std::string* error);
bool DecodeTga(const uint8_t* data, size_t size, TPicture& picture, std::string* error);
bool DecodeJpeg(const uint8_t* data, size_t size, TPicture& picture, std::string* error);
bool DecodePng(const uint8_t* data, size_t size, TPicture& picture, std::string* error);

}  // namespace zp
