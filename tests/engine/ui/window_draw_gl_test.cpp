// SPDX-License-Identifier: MIT
// A frame of nested windows drawn by the window manager on the GL device (llvmpipe) and read back through
// the renderer's capture texture.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

using namespace QN50;

namespace {

// Colours are 0xRRGGBB without alpha. TFillWindow adds an opaque alpha byte and the pixel check
// masks the top byte off again, so the same constants serve for drawing and for comparing.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;

// Fills its own rectangle with one colour.
class TFillWindow : public TWindow {
public:
    // The rectangle is in the parent's coordinates and is split into position and size:
    // (20,20,60,60) becomes position 20,20 and size 40x40.
    TFillWindow(TRect rect, uint32_t rgb) : m_color(TColor(TColor32(0xFF000000u | rgb))) {
        SetPosition(rect.left, rect.top);
        SetSize(rect.Width(), rect.Height());
    }
    // Fills in local coordinates and does no clipping of its own, so placement and cut edges in
    // the capture come from the manager's viewport and clip handling.
    void Draw() override { TRenderer::GetInstance()->FillRect(GetLocalRect(), m_color, nullptr); }

private:
    TColor m_color;
};

class WindowPixels : public shim::gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a device that was not set up.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_system, 0, shim::gfx::D3DDEVTYPE_HAL,
                                                  shim::gfx::D3DFMT_X8R8G8B8));
        TRenderer* renderer = TRenderer::Get();
        renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(m_system, m_device));
        renderer->GetBackEnd()->SetScreenSize(kSize, kSize);
        // The viewport and clip rectangle have to be in place before SetScreen below, because the
        // screen takes its size from the viewport.
        renderer->PushViewport(renderer->GetViewport());
        renderer->PushClipRect(TRect(0, 0, kSize, kSize));
        renderer->SetOption("width", "64");
        renderer->SetOption("height", "64");
        renderer->SetOption("initcache", "1");
        m_manager = std::make_unique<TWindowManager>();
        m_manager->SetPlatform(&m_platform);
        m_screen = new TScreen();
        m_manager->SetScreen(m_screen);
    }
    void TearDown() override {
        // The manager goes while the renderer still exists, and the renderer before the base
        // fixture takes down the device it draws on.
        m_manager.reset();
        TRenderer::Destroy();
        GlDeviceTest::TearDown();
    }

    // The manager keeps working with a pointer to this platform, so it is declared first and
    // outlives the manager.
    qntest::FakePlatform m_platform;
    std::unique_ptr<TWindowManager> m_manager;
    TScreen* m_screen = nullptr;
};

TEST_F(WindowPixels, NestedWindowsAreClippedByTheirParents) {
    ASSERT_EQ(m_screen->GetWidth(), static_cast<int32_t>(kSize));
    auto* red = new TFillWindow(TRect(8, 8, 40, 40), kRed);
    m_screen->AddChild(red, false);
    // Green starts at 8+20=28 and would end at 8+60=68, but red's edge at 40 cuts it to 28..39 on
    // both axes.
    red->AddChild(new TFillWindow(TRect(20, 20, 60, 60), kGreen), false);  // reaches past red
    auto* hidden = new TFillWindow(TRect(0, 0, 8, 8), kWhite);
    red->AddChild(hidden, false);
    hidden->SetFlags(hidden->GetFlags() & ~TWindow::kVisible);
    TModalWindow* dialog = new TModalWindow();
    // The dialog draws nothing itself; only its child shows, from 44+2=46 to 44+10=54 across and
    // from 4+2=6 to 4+10=14 down.
    dialog->SetPosition(44, 4);
    dialog->SetSize(16, 16);
    m_manager->PushModal(dialog);
    dialog->AddChild(new TFillWindow(TRect(2, 2, 10, 10), kWhite), false);

    TTexturePtr capture = TTexture::Create(kSize, kSize, true, TTexture::kPlain);
    ASSERT_TRUE(capture);
    TRenderer::GetInstance()->SetCaptureTexture(capture);
    m_manager->Draw();
    const std::vector<uint32_t> pixels = test::ReadTexturePixels(capture);
    // Fatal on purpose: the loop below indexes the vector without a bounds check.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));

    size_t wrong = 0;
    for (int32_t y = 0; y < static_cast<int32_t>(kSize); ++y) {
        for (int32_t x = 0; x < static_cast<int32_t>(kSize); ++x) {
            uint32_t expected = 0;  // the screen's transparent black
            // A later match overrides an earlier one, as a child paints over its parent. The
            // hidden white window has no case here, so its area must stay red.
            if (x >= 8 && x < 40 && y >= 8 && y < 40) expected = kRed;
            if (x >= 28 && x < 40 && y >= 28 && y < 40) expected = kGreen;
            if (x >= 46 && x < 54 && y >= 6 && y < 14) expected = kWhite;
            const uint32_t actual = pixels[static_cast<size_t>(y) * kSize + x] & 0xFFFFFF;
            // The counter goes up for every mismatch, but only the first five are printed, so a
            // blank frame does not flood the log.
            if (actual != expected && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual << " instead of "
                              << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
