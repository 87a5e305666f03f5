// SPDX-License-Identifier: MIT
// Textures, surfaces and targets of the GL device: lock round trips, render targets, uploads from a
// second thread and the life of resources across a lost device.
#include <cstring>

#include "tests/shim/gfx/gl/gl_fixture.h"

namespace shim::gfx::test {
namespace {

// The tests put known pixels into textures, cube faces and render targets made on the fixture's
// m_device, then compare them with what a lock, a draw or a target read-back returns. Setup steps
// are mostly ASSERTs, because the steps after them use their results, while the checks themselves
// are mostly EXPECTs. Colours depend on position or sit off centre, so that a shifted, flipped or
// mixed-up copy does not match. The lost-device test depends on its order of calls: loss,
// permission to reset, then Reset.
TEST_F(GlDeviceTest, LockRoundTripsInEveryPoolKeepTheBytes) {
    // The write flags go only to the filling lock; usage and pool go to CreateTexture.
    struct TCase {
        uint32_t usage;
        TGfxPool pool;
        uint32_t writeFlags;
    };
    // The dynamic default-pool texture comes twice, with D3DLOCK_DISCARD and with no flags, since
    // either kind of lock must deliver the bytes.
    for (const TCase& c :
         {TCase{0, D3DPOOL_MANAGED, 0}, TCase{D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DLOCK_DISCARD},
          TCase{D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 0}, TCase{0, D3DPOOL_SYSTEMMEM, 0},
          TCase{0, D3DPOOL_SCRATCH, 0}}) {
        SCOPED_TRACE(::testing::Message() << "pool " << c.pool << " usage " << c.usage);
        std::shared_ptr<IGfxTexture> texture;
        // 13 by 7 is neither square nor a power of two, so swapped dimensions or a wrong row
        // length would show.
        ASSERT_EQ(m_device->CreateTexture(13, 7, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &texture), D3D_OK);
        const std::vector<uint32_t> pixels = Pattern(13, 7, c.pool);
        ASSERT_TRUE(FillLevel(*texture, 13, 7, pixels, c.writeFlags));
        EXPECT_EQ(ReadLevel(*texture, 13, 7), pixels);
    }
}

TEST_F(GlDeviceTest, PartialLockChangesOnlyItsRectangleAndReachesTheDrawing) {
    const std::vector<uint32_t> before = Pattern(8, 8, 1);
    std::shared_ptr<IGfxTexture> texture = MakeTexture(8, 8, before);
    const TGfxRect rect{2, 3, 6, 7};
    TGfxLockedRect locked;
    // The rectangle's right and bottom edges are exclusive, so {2, 3, 6, 7} is 4 by 4 pixels.
    // pBits points at its top left pixel, which is why the loops below count from 0.
    ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
    // The refused call gets the same struct that the loop below writes through, so it must also
    // leave pBits and Pitch as the first lock set them.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    for (int y = 0; y < 4; ++y) {
        // Pitch counts bytes, so the row offset is added to a byte pointer before the cast to
        // pixels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 4; ++x) row[x] = 0xFF00FF00;
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    std::vector<uint32_t> expected = before;
    // The same 16 pixels in whole-texture coordinates: the first is index 3 * 8 + 2 = 26, the last
    // 6 * 8 + 5 = 53.
    for (int y = 3; y < 7; ++y) {
        for (int x = 2; x < 6; ++x) expected[y * 8 + x] = 0xFF00FF00;
    }
    EXPECT_EQ(ReadLevel(*texture, 8, 8), expected);
    EXPECT_EQ(DrawTexture(texture, 8, 8), expected);

    // The right edge 9 is one past the width of 8. The level is unlocked by now, so the rectangle
    // is the only reason left to refuse.
    const TGfxRect outside{4, 4, 9, 5};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
}

TEST_F(GlDeviceTest, OpaqueTexturesSampleAsOpaqueWhateverTheirFourthByte) {
    std::shared_ptr<IGfxTexture> texture =
        MakeTexture(2, 2, {0x00112233, 0x00445566, 0x10778899, 0x00AABBCC}, D3DFMT_X8R8G8B8);
    // The lock gives back what was written; drawing reads alpha 1.
    EXPECT_EQ(ReadLevel(*texture, 2, 2)[0] & 0x00FFFFFF, 0x00112233u);
    // The target has the texture's own size, so each texel covers one pixel and the four values
    // can be compared directly.
    std::shared_ptr<IGfxSurface> surface = UseTargetTexture(2, 2);
    ASSERT_TRUE(surface);
    m_device->SetTexture(0, texture);
    // SELECTARG1 passes the stage's first alpha argument through without mixing in the second.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(0, 0, 2, 2, 0xFFFFFFFF);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const std::vector<uint32_t> pixels = ReadTarget(surface);
    // The fourth bytes 0x00 and 0x10 both come out as 0xFF, and the colour bytes are unchanged:
    // 0x10778899 becomes 0xFF778899.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}));
}

TEST_F(GlDeviceTest, CubeFacesAndMipLevelsLockSeparately) {
    std::shared_ptr<IGfxCubeTexture> cube;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // All six faces are written before any is read, so a write that landed in another face would
    // be found below.
    for (uint32_t face = 0; face < 6; ++face) {
        TGfxLockedRect locked;
        ASSERT_EQ(cube->LockRect(static_cast<TGfxCubeFace>(face), 0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            // Each pixel carries its own place: face in red, row in green, column in blue. Face 5,
            // row 3, column 2 is 0xFF050302.
            for (int x = 0; x < 4; ++x) row[x] = 0xFF000000 | (face << 16) | (y << 8) | x;
        }
        ASSERT_EQ(cube->UnlockRect(static_cast<TGfxCubeFace>(face), 0), D3D_OK);
    }
    for (uint32_t face = 0; face < 6; ++face) {
        std::shared_ptr<IGfxSurface> surface;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<TGfxCubeFace>(face), 0, &surface), D3D_OK);
        TGfxLockedRect locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The last row is read because it lies furthest from pBits, where an error in Pitch adds
        // up.
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + 3 * locked.Pitch);
        EXPECT_EQ(row[2], 0xFF000000 | (face << 16) | (3 << 8) | 2);
        surface->UnlockRect();
    }

    std::shared_ptr<IGfxTexture> mipmapped;
    // A level count of 0 asks for the whole chain: 16x4, 8x2, 4x1, 2x1 and 1x1, five levels.
    ASSERT_EQ(m_device->CreateTexture(16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mipmapped), D3D_OK);
    EXPECT_EQ(mipmapped->GetLevelCount(), 5u);
    TGfxSurfaceDesc desc;
    // Level 3 halves each side three times: 16 becomes 2, while 4 would reach 0 and is held at 1.
    ASSERT_EQ(mipmapped->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    std::shared_ptr<IGfxTexture> autoMip;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      &autoMip),
              D3D_OK);
    // With automatic mipmaps the texture reports only its top level, although 0 levels were asked
    // for and a full chain of this size has five.
    EXPECT_EQ(autoMip->GetLevelCount(), 1u);
}

TEST_F(GlDeviceTest, RequestsTheDeviceCannotServeAreRefused) {
    std::shared_ptr<IGfxTexture> texture;
    // Each refused creation differs from an accepted one in one respect: a zero width, a width of
    // 1,048,576, an unsupported format, a managed render target, and a default-pool texture that
    // is neither dynamic nor a render target.
    EXPECT_EQ(m_device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->CreateTexture(1u << 20, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        m_system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
        D3D_OK);
    EXPECT_EQ(m_system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                          D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8),
              D3D_OK);
    // The format query answers D3DERR_NOTAVAILABLE for an unsupported format, where CreateTexture
    // answers D3DERR_INVALIDCALL.
    EXPECT_EQ(
        m_system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5),
        D3DERR_NOTAVAILABLE);

    // A system-memory texture never reaches a stage; a render target is read back, not locked.
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture), D3D_OK);
    EXPECT_EQ(m_device->SetTexture(0, texture), D3DERR_INVALIDCALL);
    ASSERT_EQ(
        m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
        D3D_OK);
    TGfxLockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Draws need a scene.
    Setup2d();
    // Setup2d has run, so the missing BeginScene is what gets the draw refused. The zeroed
    // vertices do not matter, as nothing is to be drawn.
    const TColorVertex triangle[3] = {};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(TColorVertex)),
              D3DERR_INVALIDCALL);
}

TEST_F(GlDeviceTest, RenderTargetRoundTrip) {
    std::shared_ptr<IGfxTexture> target;
    ASSERT_EQ(
        m_device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    std::shared_ptr<IGfxSurface> surface, backBuffer, autoDepth, depth;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    // The back buffer and its depth surface are kept so that they can be put back after the pass
    // into the texture.
    ASSERT_EQ(m_device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(m_device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    ASSERT_EQ(m_device->CreateDepthStencilSurface(32, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, true, &depth),
              D3D_OK);

    // A viewport unlike the target's full size is set first; otherwise the reset checked below
    // could not be seen.
    ASSERT_EQ(m_device->SetViewport(TGfxViewport{4, 4, 8, 8, 0.0f, 1.0f}), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);
    TGfxViewport viewport;
    m_device->GetViewport(&viewport);
    EXPECT_EQ(viewport, (TGfxViewport{0, 0, 32, 16, 0.0f, 1.0f})) << "a new target resets the viewport";

    Setup2d(32, 16);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(0, 0, 8, 4, 0xFFFF0000);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);

    // Read back top row first: the red block is at the top left.
    const std::vector<uint32_t> pixels = ReadTarget(surface);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // The red block is 8 by 4 in one corner of a 32 by 16 target, so a flip in either
            // direction or swapped axes would move it.
            ASSERT_EQ(pixels[y * 32 + x], x < 8 && y < 4 ? 0xFFFF0000u : 0xFF0000FFu)
                << "at " << x << ", " << y;
        }
    }

    // Back to the back buffer, and the target drawn as a texture lands the same way up.
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), D3D_OK);
    ASSERT_EQ(m_device->SetDepthStencilSurface(autoDepth), D3D_OK);
    Setup2d();
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    m_device->SetTexture(0, target);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // The quad is 32 by 16, the target's own size, so texels map one to one and the red block must
    // cover x 16 to 23 and y 16 to 19.
    DrawQuad(16, 16, 48, 32, 0xFFFFFFFF);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const std::vector<uint32_t> screen = ReadBackBuffer();
    // The five points are the block's first and last pixel, the blue just below it and just right
    // of it, and the cleared black just above the quad.
    EXPECT_EQ(screen[16 * kSize + 16], 0xFFFF0000u);
    EXPECT_EQ(screen[19 * kSize + 23], 0xFFFF0000u);
    EXPECT_EQ(screen[20 * kSize + 16], 0xFF0000FFu);
    EXPECT_EQ(screen[16 * kSize + 24], 0xFF0000FFu);
    EXPECT_EQ(screen[15 * kSize + 16], 0xFF000000u);
}

TEST_F(GlDeviceTest, LostDeviceDropsDefaultContentsAndKeepsManagedOnes) {
    const std::vector<uint32_t> pixels = Pattern(4, 4, 3);
    std::shared_ptr<IGfxTexture> managed = MakeTexture(4, 4, pixels);
    std::shared_ptr<IGfxTexture> dynamic;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic),
              D3D_OK);
    ASSERT_TRUE(FillLevel(*dynamic, 4, 4, pixels, D3DLOCK_DISCARD));

    // After this call Reset stays refused until AllowReset, so the two lost states can be tested
    // one after the other.
    m_device->SimulateDeviceLoss(false);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(), D3DERR_DEVICELOST);
    std::shared_ptr<IGfxTexture> late;
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &late),
              D3DERR_DEVICELOST);
    TGfxPresentParams params;
    m_device->GetPresentParameters(&params);
    // The parameters are the device's own, unchanged, so only the lost state can cause the
    // refusal.
    EXPECT_EQ(m_device->Reset(params), D3DERR_DEVICELOST) << "not resettable yet";
    m_device->AllowReset();
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // A new size goes in with the reset, to show that Reset applies its parameters as well as
    // reviving the device.
    params.BackBufferWidth = 48;
    params.BackBufferHeight = 40;
    // The dynamic default-pool texture is still held here. Direct3D 9 itself would refuse the
    // reset for that; this device must accept it and keep the object usable.
    ASSERT_EQ(m_device->Reset(params), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    std::shared_ptr<IGfxSurface> backBuffer;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    TGfxSurfaceDesc desc;
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 48u);
    EXPECT_EQ(desc.Height, 40u);
    // It starts at 0, which is not D3DCULL_CCW, so a call that wrote nothing would fail the check.
    uint32_t cull = 0;
    m_device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, D3DCULL_CCW) << "states return to their defaults";

    // Nobody refills the managed texture after the reset: its pixels must come back by themselves.
    EXPECT_EQ(DrawTexture(managed, 4, 4), pixels);
    EXPECT_EQ(ReadLevel(*dynamic, 4, 4), std::vector<uint32_t>(16, 0)) << "default-pool contents are gone";
    ASSERT_TRUE(FillLevel(*dynamic, 4, 4, pixels, D3DLOCK_DISCARD));
    EXPECT_EQ(DrawTexture(dynamic, 4, 4), pixels) << "and the texture works again";
}

TEST_F(GlDeviceTest, MultisampledBackBufferResolvesForReadBackAndReportsItsSampleCount) {
    TGfxPresentParams params;
    m_device->GetPresentParameters(&params);
    params.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    ASSERT_EQ(m_device->Reset(params), D3D_OK);
    // The parameters are read again because the device may settle on more samples than were asked
    // for, hence the "at least" below.
    m_device->GetPresentParameters(&params);
    EXPECT_GE(params.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    Setup2d();
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(8, 8, 24, 24, 0xFF00FF00);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // Both points lie well away from the quad's edges, where resolving the samples could mix the
    // two colours.
    EXPECT_EQ(pixels[16 * kSize + 16], 0xFF00FF00u);
    EXPECT_EQ(pixels[30 * kSize + 30], 0xFF000000u);

    // The other fields still hold the values of the working device, so the sample count alone is
    // refused.
    params.MultiSampleType = static_cast<TGfxMultiSampleType>(64);
    EXPECT_EQ(m_device->Reset(params), D3DERR_NOTAVAILABLE);
}
}  // namespace
}  // namespace shim::gfx::test
