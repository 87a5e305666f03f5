// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "shim/gfx/format.h"

namespace QN50 {

// Conversions between the engine's 32-bit pixels (blue, green, red, alpha bytes: 0xAARRGGBB as a
// little-endian word) and the device formats a texture may have. Formats are described by their channel
// masks; besides the device table, A8R3G3B2 is known (8 alpha bits over 3-3-2 colour bits).

// Layout of a device format; bitsPerPixel 0 when the conversions do not know it.
shim::gfx::TGfxFormatInfo ConvertibleFormat(shim::gfx::TGfxFormat format);

// Writes width x height source pixels (rows of `sourcePitch` pixels) into a locked level of levelWidth x
// levelHeight pixels with rows `destinationPitch` bytes apart. Each channel keeps its top bits; `opaque`
// sets every alpha bit. Where the image is narrower than the level, the last pixel of each row is
// written once more just right of it; where it is lower, the last row is written once more below it,
// so that filtering at the image's edge does not reach into undefined texels. False for an unknown
// format (nothing written).
bool WriteDevicePixels(shim::gfx::TGfxFormat format, const uint32_t* source, int32_t width, int32_t height,
                       int32_t sourcePitch, uint8_t* destination, int32_t destinationPitch,
                       int32_t levelWidth, int32_t levelHeight, bool opaque);

// Reads width x height device pixels into 32-bit pixels (rows of `destinationPitch` pixels). Each channel
// is moved so that its top bit becomes bit 7, the lower bits zero; alpha is 255 for formats without
// alpha and when `opaque` is set. False for an unknown format (nothing written).
bool ReadDevicePixels(shim::gfx::TGfxFormat format, const uint8_t* source, int32_t sourcePitch, int32_t width,
                      int32_t height, uint32_t* destination, int32_t destinationPitch, bool opaque);

}  // namespace QN50
