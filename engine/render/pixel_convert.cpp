// SPDX-License-Identifier: MIT
#include "engine/render/pixel_convert.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace QN50 {

using namespace shim::gfx;

namespace {

// One channel's place in a device pixel.
struct TChannel {
    uint32_t mask = 0;
    int shift = 0;  // of the lowest mask bit
    int bits = 0;

    // A format without this channel has mask 0. Returning early keeps shift and bits at 0, since
    // countr_zero(0) would give 32 and shifting a 32-bit value by that much is undefined.
    explicit TChannel(uint32_t m) : mask(m) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }
    // An 8-bit value placed in the channel: its top bits.
    uint32_t Put(uint32_t value) const {
        if (bits == 0) return 0;
        // The shifts bind tighter than the mask. With mask 0xF800 (shift 11, 5 bits), 0xFF becomes
        // 0x1F and then 0xF800; a 10-bit channel moves the value up by 2 instead.
        return bits >= 8 ? (value << (bits - 8)) << shift & mask : (value >> (8 - bits)) << shift & mask;
    }
    // The channel as an 8-bit value, its top bit at bit 7.
    uint32_t Get(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t value = (pixel & mask) >> shift;
        // The low bits are not filled in, so a full 5-bit channel, 31, reads back as 248 and not
        // 255.
        return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
    }
};

struct TLayout {
    TChannel alpha, red, green, blue;
    int bytes;
    explicit TLayout(const TGfxFormatInfo& info)
        : alpha(info.alphaMask),
          red(info.redMask),
          green(info.greenMask),
          blue(info.blueMask),
          bytes(static_cast<int>(info.bitsPerPixel / 8)) {}
};

// Writes the lowest byte first, one byte at a time, so 2-, 3- and 4-byte pixels share the same
// code and the address needs no alignment. Fetch reads in the same order.
void Store(uint8_t* at, uint32_t pixel, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(pixel >> (8 * i));
}

uint32_t Fetch(const uint8_t* at, int bytes) {
    uint32_t pixel = 0;
    for (int i = 0; i < bytes; ++i) pixel |= static_cast<uint32_t>(at[i]) << (8 * i);
    return pixel;
}

uint32_t Encode(const TLayout& layout, uint32_t argb, bool opaque) {
    uint32_t pixel =
        layout.red.Put(argb >> 16 & 0xFF) | layout.green.Put(argb >> 8 & 0xFF) | layout.blue.Put(argb & 0xFF);
    // An opaque texture takes the whole alpha mask and ignores the source alpha; where the format
    // has no alpha the mask is 0 and nothing is added.
    return pixel | (opaque ? layout.alpha.mask : layout.alpha.Put(argb >> 24));
}

}  // namespace

TGfxFormatInfo ConvertibleFormat(TGfxFormat format) {
    if (format == D3DFMT_A8R3G3B2) return {16, 0xFF00, 0x00E0, 0x001C, 0x0003};
    return GetFormatInfo(format);
}

bool WriteDevicePixels(TGfxFormat format, const uint32_t* source, int32_t width, int32_t height,
                       int32_t sourcePitch, uint8_t* destination, int32_t destinationPitch,
                       int32_t levelWidth, int32_t levelHeight, bool opaque) {
    const TLayout layout(ConvertibleFormat(format));
    // The format is tested before the size, so an unknown one fails even for an empty image.
    if (layout.bytes == 0) return false;
    // Past this point there is at least one source row and pixel, which the repeats of row height
    // - 1 and pixel width - 1 below depend on.
    if (width <= 0 || height <= 0) return true;
    const bool padRight = width < levelWidth;
    // At most one extra row is written, however tall the level is. A 5 x 3 image in an 8 x 8 level
    // fills 4 rows of 6 pixels, the corner texel included.
    const int32_t rows = height < levelHeight ? height + 1 : height;
    // The engine's own layout: rows are copied (with the alpha bits set for an opaque texture, or cleared
    // where the format has none).
    const bool same = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    const uint32_t keep = format == D3DFMT_X8R8G8B8 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    const uint32_t set = format == D3DFMT_A8R8G8B8 && opaque ? 0xFF000000u : 0u;
    for (int32_t row = 0; row < rows; ++row) {
        // The extra row, where row equals height, reads the last source row again. The source
        // pitch counts pixels while the destination pitch counts bytes; widening to ptrdiff_t
        // keeps the products out of 32-bit arithmetic.
        const uint32_t* in = source + static_cast<ptrdiff_t>(row < height ? row : height - 1) * sourcePitch;
        uint8_t* out = destination + static_cast<ptrdiff_t>(row) * destinationPitch;
        if (same) {
            uint32_t* words = reinterpret_cast<uint32_t*>(out);
            if (keep == 0xFFFFFFFFu && set == 0) {
                std::memcpy(words, in, static_cast<size_t>(width) * 4);
            } else {
                for (int32_t x = 0; x < width; ++x) words[x] = (in[x] & keep) | set;
            }
            if (padRight) words[width] = words[width - 1];
            continue;
        }
        // Declared outside the loop because the padding below reuses the last encoded pixel. By
        // then out has moved past the row's end and points at the column to pad.
        uint32_t pixel = 0;
        for (int32_t x = 0; x < width; ++x, out += layout.bytes) {
            pixel = Encode(layout, in[x], opaque);
            Store(out, pixel, layout.bytes);
        }
        if (padRight) Store(out, pixel, layout.bytes);
    }
    return true;
}

bool ReadDevicePixels(TGfxFormat format, const uint8_t* source, int32_t sourcePitch, int32_t width,
                      int32_t height, uint32_t* destination, int32_t destinationPitch, bool opaque) {
    const TLayout layout(ConvertibleFormat(format));
    if (layout.bytes == 0) return false;
    const bool noAlpha = opaque || layout.alpha.mask == 0;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* in = source + static_cast<ptrdiff_t>(row) * sourcePitch;
        uint32_t* out = destination + static_cast<ptrdiff_t>(row) * destinationPitch;
        if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
            // Both formats keep colour in the same bits as the engine, so the row is copied whole
            // and only the alpha byte may need forcing to 255 afterwards.
            std::memcpy(out, in, static_cast<size_t>(width) * 4);
            if (noAlpha) {
                for (int32_t x = 0; x < width; ++x) out[x] |= 0xFF000000u;
            }
            continue;
        }
        for (int32_t x = 0; x < width; ++x, in += layout.bytes) {
            const uint32_t pixel = Fetch(in, layout.bytes);
            const uint32_t alpha = noAlpha ? 255 : layout.alpha.Get(pixel);
            out[x] = alpha << 24 | layout.red.Get(pixel) << 16 | layout.green.Get(pixel) << 8 |
                     layout.blue.Get(pixel);
        }
    }
    return true;
}

}  // namespace QN50
