// SPDX-License-Identifier: MIT
// The renderer front end on the GL device (llvmpipe): frames of fills, clipped fills and textured quads
// read back through the engine's own capture path, a device loss and reset, a letterboxed capture and a
// fill into a render target.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/vertex_set.h"
#include "tests/engine/render/renderer_gl_fixture.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

using test::ExpectPicture;
using test::TPicture;

class RendererPixelTest : public test::RendererGlTest {
protected:
    static std::vector<uint32_t> ReadTexture(const TTexturePtr& texture) {
        return test::ReadTexturePixels(texture);
    }
};

// Fills, a fill across the edge, a scissored fill and a fill in a smaller viewport.
void DrawFills(TRenderer& r) {
    r.FillRect(TRect(0, 0, 64, 64), TColor(0, 0, 1, 1), nullptr);
    r.FillRect(TRect(8, 8, 24, 24), TColor(1, 0, 0, 1), nullptr);
    r.FillRect(TRect(56, -8, 80, 8), TColor(1, 1, 0, 1), nullptr);
    r.PushClipRect(TRect(40, 40, 56, 56));
    r.FillRect(TRect(32, 32, 64, 64), TColor(0, 1, 0, 1), nullptr);
    r.PopClipRect();
    r.PushViewport(TRect(0, 40, 20, 60));
    r.FillRect(TRect(-10, -10, 10, 10), TColor(1, 1, 1, 1), nullptr);
    r.PopViewport();
}

TPicture ExpectedFills() {
    TPicture picture(64, 64);
    picture.Paint(0, 0, 64, 64, 0xFF0000FF);
    picture.Paint(8, 8, 24, 24, 0xFFFF0000);
    picture.Paint(56, 0, 64, 8, 0xFFFFFF00);
    picture.Paint(40, 40, 56, 56, 0xFF00FF00);
    picture.Paint(0, 40, 10, 50, 0xFFFFFFFF);
    return picture;
}

TEST_F(RendererPixelTest, AFrameOfFillsAndClippedFillsReadsBackAsDrawnAndAgainAfterADeviceReset) {
    ExpectPicture(CaptureFrame(kSize, [&] { DrawFills(R()); }), ExpectedFills());
    EXPECT_TRUE(m_log.Lines().empty());

    // The device is lost: frames are refused until the platform has run the reset sequence.
    m_device->SimulateDeviceLoss(true);
    EXPECT_FALSE(R().BeginDraw());
    EXPECT_EQ(m_log.Count("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"), 1u);
    EXPECT_FALSE(R().BeginDraw());
    ResetLostDevice();
    EXPECT_TRUE(BackEnd().HasNormalisationCubeMap());

    ExpectPicture(CaptureFrame(kSize, [&] { DrawFills(R()); }), ExpectedFills());
}

// The cube map of per-pixel lighting, built when a device reset ends, read back face by face: each texel
// holds the unit direction from the cube's centre through it, 255 x (d + 1) / 2 per channel, with the faces
// oriented as the device addresses them.
TEST_F(RendererPixelTest, TheNormalisationCubeMapBuiltAfterAResetHoldsTheDirectionThroughEachTexel) {
    EXPECT_FALSE(BackEnd().HasNormalisationCubeMap());
    m_device->SimulateDeviceLoss(true);
    ResetLostDevice();
    const std::shared_ptr<IGfxCubeTexture> cube = BackEnd().GetNormalisationCubeMap();
    ASSERT_TRUE(cube);
    TGfxSurfaceDesc desc;
    ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
    ASSERT_EQ(desc.Width, 128u);
    ASSERT_EQ(desc.Height, 128u);
    ASSERT_EQ(desc.Format, D3DFMT_A8R8G8B8);

    // Per face, in the device's order (+x, -x, +y, -y, +z, -z): the axis it looks along and the directions
    // in which its columns and its rows advance.
    struct TFace {
        float axis[3], right[3], down[3];
    };
    const TFace faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
    };
    const int32_t samples[][2] = {{0, 0}, {127, 0}, {0, 127}, {127, 127}, {64, 64}, {31, 97}, {100, 12}};
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        TGfxLockedRect locked;
        const auto cubeFace = static_cast<TGfxCubeFace>(face);
        ASSERT_EQ(cube->LockRect(cubeFace, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (const auto& [column, row] : samples) {
            const float s = 2.0f * (column + 0.5f) / 128 - 1, t = 2.0f * (row + 0.5f) / 128 - 1;
            float d[3], length = 0;
            for (int i = 0; i < 3; ++i) {
                d[i] = faces[face].axis[i] + s * faces[face].right[i] + t * faces[face].down[i];
                length += d[i] * d[i];
            }
            const uint32_t texel = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch)[column];
            const uint32_t expected = 0xFF000000u |
                                      static_cast<uint32_t>(255 * (d[0] / std::sqrt(length) + 1) / 2) << 16 |
                                      static_cast<uint32_t>(255 * (d[1] / std::sqrt(length) + 1) / 2) << 8 |
                                      static_cast<uint32_t>(255 * (d[2] / std::sqrt(length) + 1) / 2);
            EXPECT_TRUE(shim::gfx::test::ColorNear(texel, expected, 1)) << column << "," << row;
        }
        ASSERT_EQ(cube->UnlockRect(cubeFace, 0), D3D_OK);
    }
}

TEST_F(RendererPixelTest, TexturedQuadsDrawnThroughTheRenderer) {
    TTexturePtr texture = TTexture::Create(2, 2, true, TTexture::kPlain);
    ASSERT_TRUE(texture);
    uint32_t* texels = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(texture->Lock(&texels, &pitch, TTexture::kLockWrite));
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) texels[(i / 2) * pitch + i % 2] = colours[i];
    texture->Unlock();

    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    const auto quad = [&](float x0, float y0, uint32_t tint) {
        const TColorVertex vertices[4] = {{{x0, y0, 0.1f}, tint, 0, 0},
                                          {{x0 + 32, y0, 0.1f}, tint, 1, 0},
                                          {{x0, y0 + 32, 0.1f}, tint, 0, 1},
                                          {{x0 + 32, y0 + 32, 0.1f}, tint, 1, 1}};
        TVertexSet set;
        set.Init2dVertices(vertices, 4);
        R().DrawIndexedVertices(TRenderer::kTriangleList, set, indices, 6);
    };
    const std::vector<uint32_t> pixels = CaptureFrame(kSize, [&] {
        R().FillRect(TRect(0, 0, 64, 64), TColor(0, 0, 0, 1), nullptr);
        ASSERT_TRUE(R().Begin2d());
        R().Get2dEffect()->SetTexture(texture);
        R().Get2dEffect()->SetFilter(0);
        quad(0, 0, 0xFFFFFFFF);
        quad(32, 32, 0xFF808080);  // half the brightness
        R().End2d();
    });
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    using shim::gfx::test::ColorNear;
    EXPECT_TRUE(ColorNear(pixels[8 * kSize + 8], 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(pixels[8 * kSize + 24], 0xFF00FF00, 0));
    EXPECT_TRUE(ColorNear(pixels[24 * kSize + 8], 0xFF0000FF, 0));
    EXPECT_TRUE(ColorNear(pixels[24 * kSize + 24], 0xFFFFFFFF, 0));
    EXPECT_TRUE(ColorNear(pixels[40 * kSize + 40], 0xFF800000, 1));
    EXPECT_TRUE(ColorNear(pixels[56 * kSize + 56], 0xFF808080, 1));
    EXPECT_TRUE(ColorNear(pixels[8 * kSize + 40], 0xFF000000, 0)) << "nothing drawn there";
}

TEST_F(RendererPixelTest, ALetterboxedCaptureCopiesTheDrawingAreaOnly) {
    TRenderer::Destroy();
    Start(32, TPoint(16, 16));  // a 32 x 32 drawing area in the middle of the 64 x 64 back buffer
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    const std::vector<uint32_t> pixels =
        CaptureFrame(32, [&] { R().FillRect(TRect(0, 0, 16, 32), TColor(1, 0, 0, 1), nullptr); });
    TPicture expected(32, 32);
    expected.Paint(0, 0, 32, 32, 0xFF0000FF);
    expected.Paint(0, 0, 16, 32, 0xFFFF0000);
    ExpectPicture(pixels, expected);
}

TEST_F(RendererPixelTest, FillsIntoARenderTargetBetweenFrames) {
    TTexturePtr target = TTexture::Create(16, 16, true, TTexture::kRenderTarget);
    ASSERT_TRUE(target);
    R().FillRect(TRect(0, 0, 16, 16), TColor(0, 0, 0, 0), target);
    R().FillRect(TRect(4, 4, 8, 12), TColor(1.0f, 0.5f, 0.0f, 0.5f), target);
    TPicture expected(16, 16);
    expected.Paint(4, 4, 8, 12, 0x7FFF7F00);  // colour and alpha copied
    ExpectPicture(ReadTexture(target), expected);
    EXPECT_TRUE(m_log.Lines().empty());
    // The screen is the target again.
    ExpectPicture(CaptureFrame(kSize, [&] { DrawFills(R()); }), ExpectedFills());
}

}  // namespace
}  // namespace QN50
