// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "shim/gfx/device.h"
#include "shim/gfx/gl/gl_system.h"

struct SDL_Window;

namespace shim::gfx::test {

// Vertex layouts of the renderer's four formats.
struct TLitVertex {  // XYZ | NORMAL | TEX1
    float x, y, z, nx, ny, nz, u, v;
};
struct TColorVertex {  // XYZ | DIFFUSE | TEX1
    float x, y, z;
    uint32_t color;
    float u, v;
};
struct TScreenVertex {  // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
constexpr uint32_t kFvfLit = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr uint32_t kFvfColor = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t kFvfScreen = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Left-handed off-centre orthographic projection with depth 0..1, for row vectors.
TGfxMatrix Orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
// The renderer's 2-D projection of a w x h area: pixel coordinates, y down, shifted half a pixel.
TGfxMatrix PixelProjection(uint32_t width, uint32_t height);
TGfxMatrix Translation(float x, float y, float z);

// A hidden window on the offscreen video driver, its GL system and a device with a 64 x 64 back buffer
// (X8R8G8B8, D24S8 depth). A derived fixture may ask for a shown window (for a real display) and for
// capabilities of a more limited adapter before SetUp.
class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSize = 64;

    TGlSystemOptions m_systemOptions;
    bool m_shownWindow = false;

    // The device, the GL system, the window and SDL go in the destructor, after the members of a derived
    // fixture (textures, sprites, asset managers), which may still hold GL objects.
    ~GlDeviceTest() override;
    void SetUp() override;
    void TearDown() override {}

    // Pixels of a render target (back buffer or render-target texture level), top row first, as packed
    // colours.
    std::vector<uint32_t> ReadTarget(const std::shared_ptr<IGfxSurface>& target);
    std::vector<uint32_t> ReadBackBuffer();

    // States of the renderer's 2-D pass on a target of w x h: format 2 vertices, no lighting, culling or
    // depth, the pixel projection, point filtering.
    void Setup2d(uint32_t width = kSize, uint32_t height = kSize);
    // A quad from (x0, y0) to (x1, y1) in pixels as a fan of format-2 vertices.
    void DrawQuad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0,
                  float u1 = 1, float v1 = 1);
    // The same at depth z, without texture coordinates.
    void DrawQuadAtDepth(float x0, float y0, float x1, float y1, float z, uint32_t color);
    // Draws the texture 1:1 at the top left of the back buffer, blending off, and returns those pixels.
    std::vector<uint32_t> DrawTexture(std::shared_ptr<IGfxTexture> texture, uint32_t width, uint32_t height);
    // A new w x h A8R8G8B8 render-target texture as the target, without depth, with the 2-D states.
    std::shared_ptr<IGfxSurface> UseTargetTexture(uint32_t width, uint32_t height);
    // A managed A8R8G8B8 texture filled with the given pixels (row by row).
    std::shared_ptr<IGfxTexture> MakeTexture(uint32_t width, uint32_t height,
                                             const std::vector<uint32_t>& pixels,
                                             TGfxFormat format = D3DFMT_A8R8G8B8);

    SDL_Window* m_window = nullptr;
    std::shared_ptr<IGfxSystem> m_system;
    std::shared_ptr<IGfxDevice> m_device;
};

// Distinct opaque pixels, different for each seed.
std::vector<uint32_t> Pattern(uint32_t width, uint32_t height, uint32_t seed);
// Level 0 written (through a lock with the flags) or read row by row.
bool FillLevel(IGfxTexture& texture, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
               uint32_t flags = 0);
std::vector<uint32_t> ReadLevel(IGfxTexture& texture, uint32_t width, uint32_t height);

// Channel-wise comparison with a tolerance; prints both colours on failure.
::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance,
                                     bool compareAlpha = true);

}  // namespace shim::gfx::test
