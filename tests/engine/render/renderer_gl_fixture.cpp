// SPDX-License-Identifier: MIT
#include "tests/engine/render/renderer_gl_fixture.h"

#include <algorithm>

#include "engine/assets/asset_manager.h"
#include "engine/render/dx_texture_data.h"
#include "tests/engine/base/base_test_support.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50::test {

using namespace shim::gfx;

// Runs the renderer on a test device and compares captured frames with pictures painted by hand.
// SetUp() calls Start(), which gives the back end its device and screen size before the viewport
// and clip rectangle are pushed. CaptureFrame() then draws one frame and reads its pixels for
// ExpectPicture(). Paint() clips to the picture and leaves out the right and bottom edges: on a 64
// x 64 picture, (56, -8, 80, 8) fills columns 56 to 63 of rows 0 to 7.
void TPicture::Paint(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
    for (int32_t y = std::max(top, 0); y < std::min(bottom, height); ++y) {
        for (int32_t x = std::max(left, 0); x < std::min(right, width); ++x) pixels[y * width + x] = color;
    }
}

void ExpectPicture(const std::vector<uint32_t>& actual, const TPicture& expected) {
    ASSERT_EQ(actual.size(), expected.pixels.size());
    size_t wrong = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Every mismatch is counted, but only the first five are printed. At width 64, index 130
        // is reported as pixel 2,2.
        if (actual[i] != expected.pixels[i] && ++wrong <= 5) {
            ADD_FAILURE() << "pixel " << i % expected.width << "," << i / expected.width << ": " << std::hex
                          << actual[i] << " instead of " << expected.pixels[i];
        }
    }
    EXPECT_EQ(wrong, 0u);
}

void RendererGlTest::SetUp() {
    qntest::ForgetEngineBase();
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    Start(kSize, TPoint());
}

void RendererGlTest::TearDown() {
    TRenderer::Destroy();
    GlDeviceTest::TearDown();
    qntest::ForgetEngineBase();
}

void RendererGlTest::Start(int32_t size, TPoint offset) {
    ASSERT_TRUE(TDxTextureData::SelectFormats(*m_system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
    m_renderer = TRenderer::Get();
    TDeviceSource source = MakeDeviceSource(m_system, m_device);
    // Captured by value, as the callback can run after Start() has returned.
    source.centeringOffset = [offset] { return offset; };
    BackEnd().SetDeviceSource(source);
    BackEnd().SetScreenSize(size, size);
    R().PushViewport(R().GetViewport());
    R().PushClipRect(TRect(0, 0, size, size));
    R().SetOption("width", TString::FormatPrintf("%d", size));
    R().SetOption("height", TString::FormatPrintf("%d", size));
    R().SetOption("initcache", "1");
}

void RendererGlTest::ResetLostDevice(const std::function<void()>& whileLost) {
    TAssetManager* assets = GetAssetManager();
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceLost);
    if (assets) assets->Sweep();
    if (whileLost) whileLost();
    TGfxPresentParams params;
    ASSERT_EQ(m_device->GetPresentParameters(&params), D3D_OK);
    // A failed assertion returns here, so the back end is not told that the device is normal
    // again.
    ASSERT_EQ(m_device->Reset(params), D3D_OK);
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceResetting);
    if (assets) assets->ReleaseAll();
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceNormal);
    R().SetOption("initcache", "1");
}

TTexturePtr RendererGlTest::CaptureFrameTexture(int32_t size, const std::function<void()>& draw) {
    TTexturePtr capture = TTexture::Create(size, size, true, TTexture::kPlain);
    EXPECT_TRUE(capture);
    if (!capture) return nullptr;
    EXPECT_TRUE(R().BeginDraw());
    R().ClearDepthBuffer(1.0f);  // as the window manager starts every frame
    draw();
    // Set after the drawing but before EndDraw(), which fills the texture; the check below expects
    // EndDraw() to have dropped it, so the next frame starts without one.
    R().SetCaptureTexture(capture);
    R().EndDraw();
    EXPECT_FALSE(R().GetCaptureTexture());
    return capture;
}

std::vector<uint32_t> RendererGlTest::CaptureFrame(int32_t size, const std::function<void()>& draw) {
    TTexturePtr capture = CaptureFrameTexture(size, draw);
    // With no capture texture the result is empty, which ExpectPicture() rejects by its size check
    // before it indexes any pixel.
    return capture ? ReadTexturePixels(capture) : std::vector<uint32_t>();
}

}  // namespace QN50::test
