// SPDX-License-Identifier: MIT
// The renderer front end on the GL device (llvmpipe): frames of fills, clipped fills and textured quads
// read back through the engine's own capture path, a device loss and reset, a letterboxed capture and a
// fill into a render target.
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/vertex_set.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// The expected picture, painted by hand: a rectangle of one colour at a time.
struct TPicture {
    int32_t width, height;
    std::vector<uint32_t> pixels;

    TPicture(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    void Paint(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
        for (int32_t y = std::max(top, 0); y < std::min(bottom, height); ++y) {
            for (int32_t x = std::max(left, 0); x < std::min(right, width); ++x)
                pixels[y * width + x] = color;
        }
    }
};

class RendererPixelTest : public shim::gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        Start(kSize, TPoint());
    }
    void TearDown() override {
        TRenderer::Destroy();
        GlDeviceTest::TearDown();
    }

    // As the platform sets a display mode: a drawing area of `size` pixels square, centred at `offset`
    // in the back buffer.
    void Start(int32_t size, TPoint offset) {
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        TDeviceSource source = MakeDeviceSource(m_system, m_device);
        source.centeringOffset = [offset] { return offset; };
        BackEnd().SetDeviceSource(source);
        BackEnd().SetScreenSize(size, size);
        R().PushViewport(R().GetViewport());
        R().PushClipRect(TRect(0, 0, size, size));
        R().SetOption("width", TString::FormatPrintf("%d", size));
        R().SetOption("height", TString::FormatPrintf("%d", size));
        R().SetOption("initcache", "1");
    }

    TRenderer& R() { return *m_renderer; }
    TRendererImpl& BackEnd() { return *m_renderer->GetBackEnd(); }

    // Draws one frame and returns what the capture texture received at its end.
    std::vector<uint32_t> CaptureFrame(int32_t size, const std::function<void()>& draw) {
        TTexturePtr capture = TTexture::Create(size, size, true, TTexture::kPlain);
        EXPECT_TRUE(capture);
        if (!capture) return {};
        EXPECT_TRUE(R().BeginDraw());
        R().ClearDepthBuffer(1.0f);  // as the window manager starts every frame
        draw();
        R().SetCaptureTexture(capture);
        R().EndDraw();
        EXPECT_FALSE(R().GetCaptureTexture());
        return ReadTexture(capture);
    }

    static std::vector<uint32_t> ReadTexture(const TTexturePtr& texture) {
        return test::ReadTexturePixels(texture);
    }

    static void ExpectPicture(const std::vector<uint32_t>& actual, const TPicture& expected) {
        ASSERT_EQ(actual.size(), expected.pixels.size());
        size_t wrong = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            if (actual[i] != expected.pixels[i] && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << i % expected.width << "," << i / expected.width << ": "
                              << std::hex << actual[i] << " instead of " << expected.pixels[i];
            }
        }
        EXPECT_EQ(wrong, 0u);
    }

    TRenderer* m_renderer = nullptr;
    test::TLogCapture m_log;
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
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceLost);
    TGfxPresentParams params;
    ASSERT_EQ(m_device->GetPresentParameters(&params), D3D_OK);
    ASSERT_EQ(m_device->Reset(params), D3D_OK);
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceResetting);
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceNormal);
    R().SetOption("initcache", "1");
    EXPECT_TRUE(BackEnd().HasNormalisationCubeMap());

    ExpectPicture(CaptureFrame(kSize, [&] { DrawFills(R()); }), ExpectedFills());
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
