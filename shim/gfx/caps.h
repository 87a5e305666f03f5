// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "shim/gfx/format.h"

namespace shim::gfx {

enum TGfxDeviceType : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

// Texture capability bits.
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;
constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x00004000;
// Device capability bits (second word).
constexpr uint32_t D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr uint32_t D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;

constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}

// What a device can do. The GL device derives it from the context; the recording device's copy can be
// edited by tests.
struct TGfxCaps {
    TGfxDeviceType DeviceType = D3DDEVTYPE_HAL;
    uint32_t AdapterOrdinal = 0;
    uint32_t Caps2 = 0;
    uint32_t TextureCaps = 0;
    uint32_t MaxTextureWidth = 0, MaxTextureHeight = 0;
    uint32_t MaxSimultaneousTextures = 0;
    uint32_t MaxTextureBlendStages = 0;
    uint32_t MaxActiveLights = 0;
    uint32_t MaxPrimitiveCount = 0;
    uint32_t MaxVertexIndex = 0;
    uint32_t NumSimultaneousRTs = 0;
    uint32_t VertexShaderVersion = 0;
    uint32_t PixelShaderVersion = 0;
    uint32_t MaxVertexShaderConst = 0;
};

constexpr uint32_t D3DCREATE_MULTITHREADED = 0x00000004;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;

enum TGfxSwapEffect : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001;
// How often Present may show a frame: the default and ONE wait for the display's refresh, IMMEDIATE
// shows every frame at once.
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// How the back buffer is made. The GL device keeps it as an offscreen framebuffer of exactly this size
// and scales it into the window when presenting.
struct TGfxPresentParams {
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    TGfxFormat BackBufferFormat = D3DFMT_UNKNOWN;
    uint32_t BackBufferCount = 0;
    TGfxMultiSampleType MultiSampleType = D3DMULTISAMPLE_NONE;
    uint32_t MultiSampleQuality = 0;
    TGfxSwapEffect SwapEffect = D3DSWAPEFFECT_DISCARD;
    bool Windowed = true;
    bool EnableAutoDepthStencil = false;
    TGfxFormat AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    uint32_t Flags = 0;
    uint32_t PresentationInterval = 0;
    bool operator==(const TGfxPresentParams&) const = default;
};

struct TGfxDisplayMode {
    uint32_t Width = 0, Height = 0;
    uint32_t RefreshRate = 0;
    TGfxFormat Format = D3DFMT_UNKNOWN;
};

struct TGfxSurfaceDesc {
    TGfxFormat Format = D3DFMT_UNKNOWN;
    TGfxResourceType Type = D3DRTYPE_SURFACE;
    uint32_t Usage = 0;
    TGfxPool Pool = D3DPOOL_DEFAULT;
    TGfxMultiSampleType MultiSampleType = D3DMULTISAMPLE_NONE;
    uint32_t MultiSampleQuality = 0;
    uint32_t Width = 0, Height = 0;
};

// A locked area: pBits points at its top-left pixel, rows are Pitch bytes apart, top row first.
struct TGfxLockedRect {
    int32_t Pitch = 0;
    void* pBits = nullptr;
};

enum TGfxCubeFace : uint32_t {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Fills what a device completes by itself: the X8R8G8B8 format, the given size where a side is 0, one
// back buffer.
void CompletePresentParams(TGfxPresentParams* params, uint32_t width, uint32_t height);
// The description of the back buffer the parameters make.
TGfxSurfaceDesc BackBufferDesc(const TGfxPresentParams& params);

enum TGfxBackBufferType : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
constexpr uint32_t D3DCURSOR_IMMEDIATE_UPDATE = 0x1;

}  // namespace shim::gfx
