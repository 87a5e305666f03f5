// SPDX-License-Identifier: MIT
#include "shim/gfx/format.h"

namespace shim::gfx {

// Maps formats to channel masks, pixel sizes, mip counts and a depth class with pure functions
// that share no state. BytesPerPixel falls back on the mask table, so an entry added there also
// gives that format a lockable size. A format outside the table gets an all-zero record, and
// callers test for that 0 instead of an error code.
TGfxFormatInfo GetFormatInfo(TGfxFormat format) {
    switch (format) {
        case D3DFMT_R8G8B8:
            return {24, 0, 0x00FF0000, 0x0000FF00, 0x000000FF};
        case D3DFMT_A8R8G8B8:
            return {32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
        case D3DFMT_X8R8G8B8:
            return {32, 0, 0x00FF0000, 0x0000FF00, 0x000000FF};
        case D3DFMT_A8B8G8R8:
            return {32, 0xFF000000, 0x000000FF, 0x0000FF00, 0x00FF0000};
        case D3DFMT_X8B8G8R8:
            return {32, 0, 0x000000FF, 0x0000FF00, 0x00FF0000};
        case D3DFMT_A2B10G10R10:
            return {32, 0xC0000000, 0x000003FF, 0x000FFC00, 0x3FF00000};
        case D3DFMT_A2R10G10B10:
            return {32, 0xC0000000, 0x3FF00000, 0x000FFC00, 0x000003FF};
        case D3DFMT_R5G6B5:
            return {16, 0, 0xF800, 0x07E0, 0x001F};
        case D3DFMT_X1R5G5B5:
            return {16, 0, 0x7C00, 0x03E0, 0x001F};
        case D3DFMT_A1R5G5B5:
            return {16, 0x8000, 0x7C00, 0x03E0, 0x001F};
        case D3DFMT_A4R4G4B4:
            return {16, 0xF000, 0x0F00, 0x00F0, 0x000F};
        case D3DFMT_X4R4G4B4:
            return {16, 0, 0x0F00, 0x00F0, 0x000F};
        default:
            return {};
    }
}

// These packed and alpha-only formats have no entry in the mask table, so their sizes are given
// here. D3DFMT_R8G8B8 gives 24 / 8 = 3, while a depth format gives 0.
uint32_t BytesPerPixel(TGfxFormat format) {
    if (format == D3DFMT_A8R3G3B2) return 2;
    if (format == D3DFMT_R3G3B2 || format == D3DFMT_A8) return 1;
    return GetFormatInfo(format).bitsPerPixel / 8;
}

// Each side halves rounding down and stays at 1 while the other catches up: 5 x 2 goes to 2 x 1,
// then 1 x 1, which makes 3 levels.
uint32_t MipChainLength(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

bool IsDepthFormat(TGfxFormat format) {
    switch (format) {
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D32:
        case D3DFMT_D15S1:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D16:
            return true;
        default:
            return false;
    }
}

}  // namespace shim::gfx
