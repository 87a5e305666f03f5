// SPDX-License-Identifier: MIT
#include "tests/shim/gfx/gl/gl_fixture.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shim/gfx/gl/gl_system.h"
#include "tests/shim/gfx/surface_pixels.h"

namespace shim::gfx::test {

// Builds a window, GL system and device for each test and gives the tests helpers to draw quads
// and read pixels back as packed colours. SetUp creates the three in that order and the destructor
// releases them in reverse. Setup2d loads the states and projection that DrawQuad and DrawTexture
// rely on, so vertex coordinates can be given in pixels. The free functions build matrices,
// generate and copy texel data, and compare colours. Helpers that return a value report failures
// with EXPECT and carry on, because ASSERT needs a void function.
TGfxMatrix Orthographic(float left, float right, float bottom, float top, float zNear, float zFar) {
    TGfxMatrix m;
    m.m[0][0] = 2.0f / (right - left);
    m.m[1][1] = 2.0f / (top - bottom);
    m.m[2][2] = 1.0f / (zFar - zNear);
    // Row vectors are multiplied from the left, so the offsets sit in the bottom row. With left
    // 0.5 and right 64.5, x = 0.5 gives 0.5/32 - 65/64 = -1, and x = 64.5 gives +1.
    m.m[3][0] = (left + right) / (left - right);
    m.m[3][1] = (top + bottom) / (bottom - top);
    m.m[3][2] = zNear / (zNear - zFar);
    m.m[3][3] = 1.0f;
    return m;
}

TGfxMatrix PixelProjection(uint32_t width, uint32_t height) {
    // Bottom is larger than top, which makes y grow downwards. The half-pixel shift puts a vertex
    // at x = 8 on viewport position 7.5, the left edge of pixel 8 when pixel centres are integers,
    // so a quad from 8 to 40 covers pixels 8 to 39.
    return Orthographic(0.5f, static_cast<float>(width) + 0.5f, static_cast<float>(height) + 0.5f, 0.5f, 0.0f,
                        1.0f);
}

TGfxMatrix Translation(float x, float y, float z) {
    TGfxMatrix m = TGfxMatrix::Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

void GlDeviceTest::SetUp() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // GL attributes count only for windows created after they are set, so this has to precede
    // SDL_CreateWindow.
    PrepareGlWindowAttributes();
    m_window = SDL_CreateWindow("gl test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kSize, kSize,
                                SDL_WINDOW_OPENGL | (m_shownWindow ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    TCreated<IGfxSystem> system = OpenGlSystem(m_window, m_systemOptions);
    // A failed ASSERT leaves SetUp early with the later members still null; the destructor has to
    // cope with that.
    ASSERT_TRUE(system.object) << system.message;
    m_system = system.object;
    TGfxPresentParams params;
    params.BackBufferWidth = kSize;
    params.BackBufferHeight = kSize;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    TCreated<IGfxDevice> device = m_system->CreateDevice(0, D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED, params);
    ASSERT_TRUE(device.object) << device.message;
    m_device = device.object;
}

GlDeviceTest::~GlDeviceTest() {
    // Reset by hand because members are otherwise destroyed after this body, when the window is
    // already gone.
    m_device.reset();
    m_system.reset();
    if (m_window != nullptr) SDL_DestroyWindow(m_window);
    SDL_Quit();
}

std::vector<uint32_t> GlDeviceTest::ReadTarget(const std::shared_ptr<IGfxSurface>& target) {
    return ReadSurfacePixels(*m_device, target);
}

std::vector<uint32_t> GlDeviceTest::ReadBackBuffer() {
    std::shared_ptr<IGfxSurface> backBuffer;
    EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    return ReadTarget(backBuffer);
}

void GlDeviceTest::Setup2d(uint32_t width, uint32_t height) {
    IGfxDevice& d = *m_device;
    d.SetFVF(kFvfColor);
    // Blending, the bound texture, the viewport and the render target are left alone; callers set
    // those themselves.
    d.SetRenderState(D3DRS_LIGHTING, 0);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetTransform(D3DTS_WORLD, TGfxMatrix::Identity());
    d.SetTransform(D3DTS_VIEW, TGfxMatrix::Identity());
    d.SetTransform(D3DTS_PROJECTION, PixelProjection(width, height));
    d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Texture times vertex colour: a white vertex shows the texel unchanged. In stage 0 the
    // current colour is the vertex colour.
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

namespace {

void Quad(IGfxDevice& device, float x0, float y0, float x1, float y1, float z, uint32_t color, float u0,
          float v0, float u1, float v1) {
    // Corners run clockwise on screen from the top left, so the fan makes triangles 0-1-2 and
    // 0-2-3.
    const TColorVertex quad[4] = {
        {x0, y0, z, color, u0, v0},
        {x1, y0, z, color, u1, v0},
        {x1, y1, z, color, u1, v1},
        {x0, y1, z, color, u0, v1},
    };
    EXPECT_EQ(device.DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TColorVertex)), D3D_OK);
}

}  // namespace

void GlDeviceTest::DrawQuad(float x0, float y0, float x1, float y1, uint32_t color, float u0, float v0,
                            float u1, float v1) {
    // Depth 0.1 lies inside the projection's 0..1 range, so the quad is not clipped.
    Quad(*m_device, x0, y0, x1, y1, 0.1f, color, u0, v0, u1, v1);
}

void GlDeviceTest::DrawQuadAtDepth(float x0, float y0, float x1, float y1, float z, uint32_t color) {
    Quad(*m_device, x0, y0, x1, y1, z, color, 0, 0, 0, 0);
}

std::vector<uint32_t> GlDeviceTest::DrawTexture(std::shared_ptr<IGfxTexture> texture, uint32_t width,
                                                uint32_t height) {
    std::shared_ptr<IGfxSurface> backBuffer;
    EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    TGfxSurfaceDesc desc;
    backBuffer->GetDesc(&desc);
    Setup2d(desc.Width, desc.Height);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // The back buffer must still be render target 0, since that is the surface read below.
    m_device->SetTexture(0, std::move(texture));
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(0, 0, static_cast<float>(width), static_cast<float>(height), 0xFFFFFFFF);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    // Unbound again so that later untextured draws do not sample it.
    m_device->SetTexture(0, nullptr);
    const std::vector<uint32_t> screen = ReadTarget(backBuffer);
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows of the screen are desc.Width pixels long, not width. The texture must fit in the
        // back buffer, or these indices run into the next row or past the end.
        for (uint32_t x = 0; x < width; ++x) pixels.push_back(screen[y * desc.Width + x]);
    }
    return pixels;
}

std::shared_ptr<IGfxSurface> GlDeviceTest::UseTargetTexture(uint32_t width, uint32_t height) {
    std::shared_ptr<IGfxTexture> texture;
    EXPECT_EQ(m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    std::shared_ptr<IGfxSurface> surface;
    // A failed creation returns null, which callers check before drawing.
    if (!texture) return surface;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    EXPECT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    EXPECT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
    // Repeated for the new size, because the projection depends on the target's width and height.
    Setup2d(width, height);
    return surface;
}

std::shared_ptr<IGfxTexture> GlDeviceTest::MakeTexture(uint32_t width, uint32_t height,
                                                       const std::vector<uint32_t>& pixels,
                                                       TGfxFormat format) {
    std::shared_ptr<IGfxTexture> texture;
    // The format must have four bytes per pixel, as FillLevel copies width * 4 bytes per row.
    EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
    if (texture) {
        EXPECT_TRUE(FillLevel(*texture, width, height, pixels));
    }
    return texture;
}

std::vector<uint32_t> Pattern(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // The multiplier is odd, so the low 24 bits differ for up to 2^24 pixels even after alpha is
    // forced to 255. With seed 7 the first two pixels are 0xFF000007 and 0xFF3779B8.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint32_t>(i * 2654435761u + seed) | 0xFF000000u;
    return pixels;
}

bool FillLevel(IGfxTexture& texture, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
               uint32_t flags) {
    TGfxLockedRect locked;
    if (texture.LockRect(0, &locked, nullptr, flags) != D3D_OK) return false;
    for (uint32_t y = 0; y < height; ++y) {
        // Copied row by row because the locked pitch may be larger than width * 4.
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    &pixels[static_cast<size_t>(y) * width], width * 4);
    }
    return texture.UnlockRect(0) == D3D_OK;
}

std::vector<uint32_t> ReadLevel(IGfxTexture& texture, uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    TGfxLockedRect locked;
    EXPECT_EQ(texture.LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // After a failed lock the caller gets zeroed pixels and the test is already marked as failed.
    if (locked.pBits == nullptr) return pixels;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(&pixels[static_cast<size_t>(y) * width],
                    static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    width * 4);
    }
    EXPECT_EQ(texture.UnlockRect(0), D3D_OK);
    return pixels;
}

::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance, bool compareAlpha) {
    // Goes from the highest compared channel down to blue and stops at the first one out of
    // tolerance. Without alpha it starts at red, for targets that store no alpha.
    for (int shift = compareAlpha ? 24 : 16; shift >= 0; shift -= 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof(text), "%08x, expected %08x (tolerance %d)", actual, expected,
                          tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace shim::gfx::test
