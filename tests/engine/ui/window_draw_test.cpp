// SPDX-License-Identifier: MIT
// Drawing window trees and the modal stack through the renderer on the recording device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/ui/recording_renderer.h"
#include "tests/engine/ui/window_test_support.h"

using namespace QN50;

namespace {

// Global because the probes have no link to the fixture. SetUp and Frame() empty it, so a test
// sees the lines of one frame only.
std::vector<std::string> g_draws;

std::string RectText(const TRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Records each drawing step with the viewport and clip rectangle in force.
class TDrawProbe : public TWindow {
public:
    TDrawProbe(const char* name, TRect rect) {
        SetName(name);
        SetPosition(rect.left, rect.top);
        SetSize(rect.Width(), rect.Height());
    }
    void Draw() override { Record("draw"); }
    void PostDraw() override { Record("post"); }

private:
    // Reads the renderer's state at the moment of the call, so each line shows what the manager
    // had pushed for that window, in screen coordinates, for example "a1 draw vp 110,110,160,160
    // clip 110,110,160,160".
    void Record(const char* what) {
        const TRenderer& r = *TRenderer::GetInstance();
        g_draws.push_back(std::string(GetName().CStr()) + " " + what + " vp " + RectText(r.GetViewport()) +
                          " clip " + RectText(r.GetClipRect()));
    }
};

class WindowDrawing : public qntest::WindowTest {
protected:
    void SetUp() override {
        g_draws.clear();
        m_pair = shim::gfx::CreateRecordingDevice(1024, 768);
        ASSERT_TRUE(m_pair.device);
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, shim::gfx::D3DDEVTYPE_HAL,
                                                  shim::gfx::D3DFMT_X8R8G8B8));
        // The renderer has to run before the base SetUp, since the screen is sized to the viewport
        // when it is installed. TearDown undoes the two in reverse order.
        qntest::StartRecordingRenderer(m_pair);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        TRenderer::Destroy();
    }

    // The rectangle is relative to the parent, and a null parent means the screen. Windows added
    // later to the same parent are drawn later and so lie on top.
    TDrawProbe* Add(const char* name, TRect rect, TWindow* parent = nullptr) {
        auto* window = new TDrawProbe(name, rect);
        if (!parent) parent = m_screen;
        parent->AddChild(window, false);
        return window;
    }
    // Returns a copy, so a result kept by a test is not changed by the next frame.
    std::vector<std::string> Frame() {
        g_draws.clear();
        m_manager->Draw();
        return g_draws;
    }

    shim::gfx::TRecordingPair m_pair;
};

TEST_F(WindowDrawing, TreesDrawBottomToTopUnderTheirViewportAndClip) {
    EXPECT_EQ(m_screen->GetWidth(), 1024);  // sized to the viewport when installed
    // The children's positions add to this one: a1 at 10,10 lands at 110,110, and its size of 50
    // takes it to 160,160.
    TWindow* a = Add("a", TRect(100, 100, 400, 300));
    Add("a1", TRect(10, 10, 60, 60), a);      // attached first: drawn first
    // Only the clip rectangle is cut to the parent. The viewport keeps the full 350,250,450,350,
    // while the clip ends at a's corner 400,300.
    Add("a2", TRect(250, 150, 350, 250), a);  // reaches past a: clipped by it
    // Starts at x=2000 on a screen 1024 wide, so its clip would be empty. Neither it nor its child
    // may leave a line in the log.
    TWindow* far = Add("far", TRect(2000, 0, 2100, 100));
    Add("far child", TRect(0, 0, 10, 10), far);  // the whole subtree is skipped
    TWindow* hidden = Add("hidden", TRect(0, 0, 50, 50));
    hidden->SetFlags(hidden->GetFlags() & ~TWindow::kVisible);
    // The child keeps its own visible flag; it is skipped because its parent is hidden.
    Add("hidden child", TRect(0, 0, 10, 10), hidden);

    // A window's "post" line comes after all lines of its children, which is why "a post" closes
    // the list.
    EXPECT_EQ(Frame(), (std::vector<std::string>{
                           "a draw vp 100,100,400,300 clip 100,100,400,300",
                           "a1 draw vp 110,110,160,160 clip 110,110,160,160",
                           "a1 post vp 110,110,160,160 clip 110,110,160,160",
                           "a2 draw vp 350,250,450,350 clip 350,250,400,300",
                           "a2 post vp 350,250,450,350 clip 350,250,400,300",
                           "a post vp 100,100,400,300 clip 100,100,400,300",
                       }));
    // Everything pushed was popped again.
    const TRenderer& renderer = *TRenderer::GetInstance();
    EXPECT_EQ(RectText(renderer.GetClipRect()), "0,0,1024,768");
    EXPECT_EQ(RectText(renderer.GetViewport()), "0,0,1024,768");
    EXPECT_FALSE(renderer.IsInDraw());
    EXPECT_FALSE(m_manager->NeedsRedraw());
}

TEST_F(WindowDrawing, CoveringModalsHideTheModalsBelow) {
    Add("on screen", TRect(0, 0, 10, 10));
    TModalWindow* full = PushModal("full", TRect(0, 0, 1024, 768));
    TWindow* cover = Add("cover", TRect(0, 0, 1024, 768), full);
    // The flag is set on the child only. The next check shows that the modal reports it as its
    // own, and this is what hides everything below the modal.
    cover->SetFlags(cover->GetFlags() | TWindow::kCovering);
    EXPECT_TRUE(full->HasFlags(TWindow::kCovering));
    // Not covering, so the modal underneath is still drawn before it. Its child lands at
    // 300+10=310 and 200+10=210.
    TModalWindow* dialog = PushModal("dialog", TRect(300, 200, 700, 500));
    Add("in dialog", TRect(10, 10, 20, 20), dialog);
    auto* overlay = new TDrawProbe("overlay", TRect(0, 0, 5, 5));
    m_manager->AddOverlay(overlay);

    // "on screen" is absent because the covering modal hides it. The overlay comes last, on top of
    // the whole modal stack.
    const std::vector<std::string> covered = Frame();
    EXPECT_EQ(covered, (std::vector<std::string>{
                           "cover draw vp 0,0,1024,768 clip 0,0,1024,768",
                           "cover post vp 0,0,1024,768 clip 0,0,1024,768",
                           "in dialog draw vp 310,210,320,220 clip 310,210,320,220",
                           "in dialog post vp 310,210,320,220 clip 310,210,320,220",
                           "overlay draw vp 0,0,5,5 clip 0,0,5,5",
                           "overlay post vp 0,0,5,5 clip 0,0,5,5",
                       }));

    // Only the top modal, covering or not.
    m_manager->SetTopModalOnly(true);
    // The first line is enough here: with the option on, the covering modal below the dialog is
    // skipped too, so the dialog's child leads the frame.
    EXPECT_EQ(Frame().front(), "in dialog draw vp 310,210,320,220 clip 310,210,320,220");
    m_manager->SetTopModalOnly(false);

    // Without its covering child the modal no longer hides the screen.
    full->RemoveChild(cover);
    // RemoveChild only detaches the window, so the test has to delete it itself.
    delete cover;
    EXPECT_FALSE(full->HasFlags(TWindow::kCovering));
    // The screen is the lowest layer, so its window leads the list as soon as nothing covers it.
    EXPECT_EQ(Frame().front(), "on screen draw vp 0,0,10,10 clip 0,0,10,10");

    // No modal while the device is away; the overlays are drawn whenever a frame begins.
    m_platform.deviceAvailable = false;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"overlay draw vp 0,0,5,5 clip 0,0,5,5",
                                                 "overlay post vp 0,0,5,5 clip 0,0,5,5"}));
}

}  // namespace
