// SPDX-License-Identifier: MIT
// Parts of the demo's dialogs that the game hides, as a player sees them (frames read back): a hidden part
// shows nothing where it is, exactly as if it were not there at all, and a shown one shows.
// - the options' rollover tip: shown while the pointer is over the full-screen button, gone after;
// - the high scores: no row icons over the empty local table; the server's error line shown while the
//   failure is the screen's state, gone after going back to the local table;
// - the score submission: the dialog opens on its form, without its "connecting" line, its error line and
//   its second "Back"; the connecting line shows while a submission is under way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/message.h"
#include "game/hiscore_window.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

struct TInput : EngineHarness {
    using EngineHarness::PushMotion;
};

void MoveTo(int x, int y) {
    TInput::PushMotion(x, y);
}

// One step of a run: done at once, or (Until) tried again a few frames later until it says it is done.
using TStep = std::function<bool()>;
TStep Do(std::function<void()> act) {
    return [act] {
        act();
        return true;
    };
}
TStep Until(std::function<bool()> ready) {
    return ready;
}

// Steps made a few frames apart; a step may ask for the frame it ends with, which the next step reads.
class TSteps {
public:
    explicit TSteps(std::vector<TStep> steps) : m_steps(std::move(steps)) {}

    void Frame(int frame) {
        if (frame < 5 || frame - m_last < 4) return;
        m_last = frame;
        if (m_next == m_steps.size()) {
            TPlatform::Instance()->PostQuit(0);
            return;
        }
        if (m_steps[m_next]()) ++m_next;
    }

    static void Capture() {
        Texture() = TTexture::Create(1024, 768, true, TTexture::kPlain);
        TRenderer::GetInstance()->SetCaptureTexture(Texture());
    }

    // The frame asked for by the step before.
    static TestImage Captured() {
        TestImage image(1024, 768, 0);
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (!Texture() || !Texture()->Lock(&pixels, &pitch, TTexture::kLockRead)) return TestImage();
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x)
                image.pixels[static_cast<size_t>(y) * image.width + x] =
                    pixels[static_cast<size_t>(y) * pitch + x] & 0x00FFFFFFu;
        }
        Texture()->Unlock();
        Texture().reset();
        return image;
    }

private:
    static TTexturePtr& Texture() {
        static TTexturePtr texture;
        return texture;
    }

    std::vector<TStep> m_steps;
    size_t m_next = 0;
    int m_last = 0;
};

struct TArea {
    int x, y, w, h;
};

// Pixels of the area that differ between the frames (-1 when a frame is missing).
int Differing(const TestImage& a, const TestImage& b, TArea area) {
    if (a.pixels.empty() || b.pixels.empty()) return -1;
    int differing = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) differing += a.At(x, y) != b.At(x, y);
    }
    return differing;
}

// The window's screen rectangle.
TArea AreaOf(const char* name) {
    TWindow* window = Find(name);
    EXPECT_NE(window, nullptr) << name;
    if (!window) return {0, 0, 0, 0};
    const TRect rect = window->GetGlobalRect();
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Takes the window out of its dialog for good.
void Remove(const char* name) {
    TWindow* window = Find(name);
    ASSERT_NE(window, nullptr) << name;
    window->GetParent()->RemoveChild(window);
    Manager()->SafeDestroyWindow(window);
}

TModalWindow* OpenDialog(const char* script) {
    auto* modal = new TModalWindow();
    EXPECT_TRUE(Manager()->RunWindowFile(modal, script));
    Manager()->PushModal(modal);
    return modal;
}

class HiddenPartsTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        // A score server that is not there: every request fails at once.
        Write("hiscoreserver.txt", "http://127.0.0.1:1/go/hiscore\n");
    }

    // Runs the steps, one every few frames, with the dialog opened at the start.
    int RunSteps(const char* script, std::vector<TStep> steps) {
        static std::unique_ptr<TSteps> run;
        static const char* dialog = nullptr;
        run = std::make_unique<TSteps>(std::move(steps));
        dialog = script;
        const int code = RunGame([] { OpenDialog(dialog); }, [](int frame) { run->Frame(frame); });
        run.reset();
        return code;
    }
};

TEST_F(HiddenPartsTest, TheRolloverTipShowsWhileThePointerIsOverItsButtonOnly) {
    static TestImage before, over, after;
    static TArea tip;
    const int code = RunSteps("scripts/options.lua",
                              {Do([] { MoveTo(5, 5); }), Do([] {
                                   tip = AreaOf("tip");
                                   TSteps::Capture();
                               }),
                               Do([] {
                                   before = TSteps::Captured();
                                   // Over the full-screen button, where its rollover area lies.
                                   MoveTo(300, 220);
                               }),
                               Do(TSteps::Capture), Do([] {
                                   over = TSteps::Captured();
                                   MoveTo(5, 5);
                               }),
                               Do(TSteps::Capture), Do([] { after = TSteps::Captured(); })});
    EXPECT_EQ(code, 0);
    EXPECT_GT(Differing(before, over, tip), 100) << "the tip's text is drawn";
    EXPECT_EQ(Differing(before, after, tip), 0) << "the tip is gone";
}

void Press(const char* button) {
    TMessage press(kButtonPress, button);
    Find("hiscore")->OnMessage(&press);
}

TEST_F(HiddenPartsTest, TheHighScoresShowNoRowIconsOverAnEmptyTableAndNoStaleErrorLine) {
    static TestImage local, bare, failed, backToLocal, withoutError;
    static std::vector<TArea> icons;
    static TArea error;
    static int state = -1;
    const int code = RunSteps(
        "scripts/hiscores.lua",
        {Do([] {
             icons.clear();
             for (int n = 1; n <= 10; ++n) icons.push_back(AreaOf(("p1_" + std::to_string(n)).c_str()));
             error = AreaOf("error");
             TSteps::Capture();
         }),
         Do([] {
             local = TSteps::Captured();
             // The row icons taken away for good: what the empty table must look like.
             for (int n = 1; n <= 10; ++n) Remove(("p1_" + std::to_string(n)).c_str());
             TSteps::Capture();
         }),
         Do([] {
             bare = TSteps::Captured();
             // The server's list, which cannot come.
             Press("view");
         }),
         Until([] {
             state = WindowCast<THiscore>(Find("hiscore"))->GetState();
             return state == THiscore::kError;
         }),
         Do(TSteps::Capture), Do([] {
             failed = TSteps::Captured();
             Press("viewlocal");
         }),
         Do(TSteps::Capture), Do([] {
             backToLocal = TSteps::Captured();
             // The local list's side panel differs from the one before the server was asked; what the
             // error line would leave behind shows against the same list without the line at all.
             Remove("error");
         }),
         Do(TSteps::Capture), Do([] { withoutError = TSteps::Captured(); })});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(icons.size(), 10u);
    for (const TArea& area : icons) EXPECT_EQ(Differing(local, bare, area), 0) << area.y;
    EXPECT_EQ(state, THiscore::kError);
    EXPECT_GT(Differing(bare, failed, error), 100) << "the error line is drawn";
    EXPECT_EQ(Differing(withoutError, backToLocal, error), 0) << "the error line is gone";
}

TEST_F(HiddenPartsTest, TheSubmissionDialogOpensOnItsFormAlone) {
    static TestImage opened, connecting, withoutConnect, bare;
    static std::vector<TArea> parts;
    const int code = RunSteps("scripts/submit.lua",
                              {Do([] {
                                   parts = {AreaOf("submitconnect"), AreaOf("submiterror"), AreaOf("submiterrorok")};
                                   TSteps::Capture();
                               }),
                               Do([] {
                                   opened = TSteps::Captured();
                                   // As while a submission is under way: the form hidden, the connecting line shown.
                                   RunLua("SwitchModes(true)");
                               }),
                               Do(TSteps::Capture), Do([] {
                                   connecting = TSteps::Captured();
                                   Remove("submitconnect");
                               }),
                               Do(TSteps::Capture), Do([] {
                                   withoutConnect = TSteps::Captured();
                                   RunLua("SwitchModes(false)");
                                   Remove("submiterror");
                                   Remove("submiterrorok");
                               }),
                               Do(TSteps::Capture), Do([] { bare = TSteps::Captured(); })});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_GT(Differing(connecting, withoutConnect, parts[0]), 100) << "the connecting line is drawn";
    // On opening, the three parts show nothing: the dialog looks as it does without them.
    for (const TArea& area : parts) EXPECT_EQ(Differing(opened, bare, area), 0) << area.y;
}

}  // namespace
}  // namespace qntest
