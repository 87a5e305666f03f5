// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace shim::gfx {

// Pixel and depth formats, numbered as the renderer's format lists number them.
enum TGfxFormat : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

// Where a resource lives: DEFAULT resources are lost with the device, MANAGED ones keep a system copy
// and come back by themselves, SYSTEMMEM and SCRATCH ones never reach the device.
enum TGfxPool : uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum TGfxResourceType : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// Usage bits of resource creation and of format checks.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x00000001;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x00000200;
constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x00000400;
constexpr uint32_t D3DUSAGE_QUERY_FILTER = 0x00020000;
constexpr uint32_t D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x00080000;
constexpr uint32_t D3DUSAGE_QUERY_WRAPANDMIP = 0x00200000;

// Lock flags.
constexpr uint32_t D3DLOCK_DISCARD = 0x00002000;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x00001000;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x00000800;
constexpr uint32_t D3DLOCK_READONLY = 0x00000010;

// Queries.
enum TGfxQueryType : uint32_t { D3DQUERYTYPE_EVENT = 8 };
constexpr uint32_t D3DISSUE_END = 0x1;
constexpr uint32_t D3DGETDATA_FLUSH = 0x1;

enum TGfxMultiSampleType : uint32_t {
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_6_SAMPLES = 6,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

// Layout of a colour format: bits per pixel and the channel masks within a little-endian pixel.
// bitsPerPixel is 0 for a format the table does not know (depth, index and packed formats).
struct TGfxFormatInfo {
    uint32_t bitsPerPixel = 0;
    uint32_t alphaMask = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
};

TGfxFormatInfo GetFormatInfo(TGfxFormat format);

// Bytes one pixel of the format takes in a locked buffer (0 when the format cannot be locked).
uint32_t BytesPerPixel(TGfxFormat format);

bool IsDepthFormat(TGfxFormat format);

// Levels of a full mipmap chain down to 1 x 1.
uint32_t MipChainLength(uint32_t width, uint32_t height);

}  // namespace shim::gfx
