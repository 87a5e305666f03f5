// SPDX-License-Identifier: MIT
// Game windows on the running engine: a window type registered for Lua is built from a description and
// its hooks see the description, the children, clicks, keys and typed characters; unhandled clicks go on
// to the window below; views over engine windows find, name, cast and release without touching the tree;
// image and text views change their windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/platform.h"
#include "engine/render/texture.h"
#include "engine/ui/screen.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_manager.h"
#include "game/vp/engine_factory.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {
namespace {

using namespace QN50;

using VpWindowTest = EngineHarness;

std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
}

// A game window that writes down what its hooks see.
class TProbeWindow : public vpCWindowKV {
public:
    static TWindow* Create() { return new TProbeWindow(); }
    QN_CLASS_IDENTITY_BY(TProbeWindow, vpCWindowKV, Create);

    void OnInit(vpIWindowStyle* style) override {
        takeClicks = style->GetInt("takeclicks") != 0;
        Seen().push_back("init " + std::string(style->GetString("label").CStr()) + " " +
                         std::to_string(style->GetInt("speed")) + " " +
                         std::to_string(style->GetNumber("ratio")));
        // The children of the description do not exist yet.
        Seen().push_back(std::string("child at init: ") + (FindChild("inner")->GetWindow() ? "yes" : "no"));
    }
    void OnPostChildrenInit(vpIWindowStyle*) override {
        Seen().push_back(std::string("child after: ") + (FindChild("inner")->GetWindow() ? "yes" : "no"));
    }
    bool OnMouseDown(const vpPoint& point) override {
        Seen().push_back("down " + std::to_string(point.x) + "," + std::to_string(point.y));
        return takeClicks;
    }
    bool OnMouseUp(const vpPoint& point) override {
        Seen().push_back("up " + std::to_string(point.x) + "," + std::to_string(point.y));
        return true;
    }
    bool OnKeyDown(int key) override {
        Seen().push_back("key " + std::to_string(key));
        return true;
    }
    bool OnChar(TString character) override {
        Seen().push_back("char " + std::string(character.CStr()));
        return true;
    }

    bool takeClicks = false;
};

// An engine window under the probe that counts the clicks passed on to it.
class TBackdrop : public TWindow {
public:
    static TWindow* Create() { return new TBackdrop(); }
    bool OnLButtonDown(TPoint point) override {
        Seen().push_back("backdrop " + std::to_string(point.x) + "," + std::to_string(point.y));
        return true;
    }
};

std::string Str(const TString& text) {
    return text.CStr();
}

TWindowManager* Manager() {
    return TPlatform::Instance()->GetWindowManager();
}

TEST_F(VpWindowTest, ALuaWindowTypeReachesTheGameHooks) {
    static size_t routed = 0;
    static int keyParam = 0;
    Game().onInit = [] {
        Manager()->RegisterWindowType("ProbeWindow", &TProbeWindow::Create);
        Manager()->RegisterWindowType("Backdrop", &TBackdrop::Create);
        // The backdrop lies under both probes; the first probe passes its clicks on, the second takes them.
        EXPECT_TRUE(Manager()->RunWindowString(Manager()->GetScreen(), R"(MakeDialog{
            Backdrop{ name='backdrop', x=0, y=0, w=1024, h=768 },
            ProbeWindow{ name='passing', x=100, y=100, w=200, h=200, label='hello', speed=7, ratio=0.5,
                         Window{ name='inner', x=0, y=0, w=10, h=10 } },
            ProbeWindow{ name='taking', x=500, y=100, w=200, h=200, takeclicks=1, label='', speed=-2 },
        }
        RealSetFocus('taking'))"));
        PushButton(SDL_BUTTON_LEFT, true, 150, 170);
        PushButton(SDL_BUTTON_LEFT, false, 150, 170);
        PushButton(SDL_BUTTON_LEFT, true, 520, 130);
        PushButton(SDL_BUTTON_LEFT, false, 520, 130);
        PushKey(SDLK_a, SDL_SCANCODE_A, true, 0);
        PushText("q");
        return true;
    };
    Game().onFrame = [](int frame) {
        for (; routed < Game().events.size(); ++routed) {
            const TPlatformEvent& event = Game().events[routed];
            if (event.type == kEventKeyDown) keyParam = event.param;
            Manager()->HandleMessage(event);
        }
        Manager()->Update(0.016f);
        if (frame == 6) TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    const std::vector<std::string> expected = {
        "init hello 7 0.500000",
        "child at init: no",
        "child after: yes",
        "init  -2 0.000000",
        "child at init: no",
        "child after: no",
        // Not handled by the first probe: the click goes on to the backdrop in its own coordinates.
        "down 50,70",
        "backdrop 150,170",
        "up 50,70",
        "down 20,30",
        "up 20,30",
        // Keys go to the focus window; the hook gets the key code alone.
        "key " + std::to_string(static_cast<int8_t>(keyParam)),
        "char q",
    };
    EXPECT_EQ(Seen(), expected);
}

TEST_F(VpWindowTest, ViewsActOnTheWindowsTheyStandFor) {
    Game().onInit = [] {
        TScreen* screen = Manager()->GetScreen();
        EXPECT_TRUE(Manager()->RunWindowString(screen, R"(MakeDialog{
            Window{ name='panel', x=10, y=20, w=300, h=200,
                    Text{ name='caption', x=5, y=6, w=100, h=30, label='#Caption' },
                    Bitmap{ name='picture', x=50, y=60 } },
        })"));
        auto* probe = new TProbeWindow();
        probe->SetName("probe");
        screen->AddChild(probe, true);

        vpWindowPtr root = vpGetWindowManager()->GetScreen()->FindChild("panel");
        EXPECT_NE(root->GetWindow(), nullptr);
        EXPECT_EQ(Str(root->GetName()), "panel");
        EXPECT_EQ(root->GetPosition().x, 10);
        EXPECT_EQ(root->GetPosition().y, 20);
        EXPECT_EQ(root->GetWidth(), 300);

        // A missing name gives a view over nothing, never an empty pointer.
        vpWindowPtr missing = root->FindChild("nowhere");
        EXPECT_TRUE(missing);
        if (!missing) return false;
        EXPECT_EQ(missing->GetWindow(), nullptr);
        EXPECT_EQ(vpWindowCast<TText>(missing), nullptr);

        // Two views of one window are two objects over the same engine window.
        vpWindowPtr caption = root->FindChild("caption");
        vpWindowPtr again = root->FindChild("caption");
        EXPECT_NE(caption, again);
        EXPECT_EQ(caption->GetWindow(), again->GetWindow());
        EXPECT_EQ(caption->GetParent()->GetWindow(), root->GetWindow());

        // Casts across classes are null.
        EXPECT_NE(vpWindowCast<TText>(caption), nullptr);
        EXPECT_EQ(vpWindowCast<TImage>(caption), nullptr);
        EXPECT_EQ(vpWindowCast<TProbeWindow>(caption), nullptr);
        vpWindowPtr probeView = vpGetWindowManager()->GetScreen()->FindChild("probe");
        EXPECT_EQ(vpWindowCast<TProbeWindow>(probeView), probe);
        EXPECT_EQ(vpWindowCast<TText>(probeView), nullptr);

        // Class identity: every game window is a TWindow and a vpCWindowKV, and so is every view.
        EXPECT_TRUE(probe->IsKindOf(TWindow::GetClassId()));
        EXPECT_TRUE(probe->IsKindOf(vpCWindowKV::GetClassId()));
        EXPECT_TRUE(probe->IsKindOf(TProbeWindow::GetClassId()));
        EXPECT_FALSE(probe->IsKindOf(TText::GetClassId()));
        auto* captionView = dynamic_cast<vpCWindowKV*>(caption.get());
        EXPECT_NE(captionView, nullptr);
        if (!captionView) return false;
        EXPECT_TRUE(captionView->IsKindOf(vpCWindowKV::GetClassId()));
        EXPECT_FALSE(captionView->IsKindOf(TProbeWindow::GetClassId()));

        // A game window is its own engine window: GetWindow is null, the operations act on itself.
        EXPECT_EQ(probe->GetWindow(), nullptr);
        probe->SetSize(40, 30);
        probe->SetPosition(7, 8);
        EXPECT_EQ(probe->TWindow::GetWidth(), 40);
        EXPECT_EQ(probe->GetRect().left, 7);
        // The default timer hook keeps the timer running.
        EXPECT_TRUE(static_cast<TWindow*>(probe)->OnTimer());
        // Its timer task lives in the screen's task list; its clock is the screen's.
        std::shared_ptr<vpIAnimTask> timer = probe->GetTimerTask();
        EXPECT_TRUE(timer->GetClock()->GetClockRef());

        // Views change the windows they stand for, and releasing them leaves the windows in their tree.
        TWindow* captionWindow = caption->GetWindow();
        auto* captionKV = dynamic_cast<vpCWindowKV*>(caption.get());
        captionKV->SetName("renamed");
        captionKV->SetFlags(captionKV->GetFlags() & ~TWindow::kVisible);
        caption.reset();
        again.reset();
        EXPECT_EQ(screen->FindChild("renamed"), captionWindow);
        EXPECT_EQ(captionWindow->GetParent(), root->GetWindow());
        EXPECT_FALSE(captionWindow->GetFlags() & TWindow::kVisible);

        // Children added and removed through views.
        vpWindowPtr pictureView = root->FindChild("picture");
        root->RemoveChild(pictureView);
        EXPECT_EQ(pictureView->GetWindow()->GetParent(), nullptr);
        probeView->AddChild(pictureView);
        EXPECT_EQ(pictureView->GetWindow()->GetParent(), probe);
        return true;
    };
    Game().onFrame = [](int) { TPlatform::Instance()->PostQuit(0); };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(VpWindowTest, ImageAndTextViewsChangeTheirWindows) {
    Game().onInit = [] {
        TScreen* screen = Manager()->GetScreen();
        EXPECT_TRUE(Manager()->RunWindowString(screen, R"(MakeDialog{
            Bitmap{ name='picture', x=0, y=0 },
            Text{ name='caption', x=0, y=0, w=100, h=30, label='Before' },
        })"));
        vpWindowPtr pictureWindow = vpGetWindowManager()->GetScreen()->FindChild("picture");
        std::shared_ptr<vpIImage> picture = vpMakeImage(pictureWindow);
        EXPECT_NE(picture->GetWindow(), nullptr);
        if (!picture->GetWindow()) return false;
        EXPECT_EQ(vpMakeText(pictureWindow)->GetWindow(), nullptr);

        // The window takes the texture's size times the scale.
        vpTexturePtr texture = vpGetEngineFactory()->CreateTexture(100, 50);
        picture->SetTexture(texture, 2.0f);
        EXPECT_EQ(picture->GetWidth(), 200);
        EXPECT_EQ(picture->GetHeight(), 100);
        EXPECT_EQ(picture->GetTexture()->GetTextureRef(), texture->GetTextureRef());
        // Below 1 the window no longer covers; back at 1 an opaque texture covers again.
        TTexturePtr opaque = TTexture::Create(8, 8, false, TTexture::kPlain);
        picture->SetTexture(std::make_shared<vpCTextureKV>(opaque), 1.0f);
        EXPECT_TRUE(picture->GetWindow()->GetFlags() & TWindow::kCovering);
        picture->SetAlpha(0.5f);
        EXPECT_FALSE(picture->GetWindow()->GetFlags() & TWindow::kCovering);
        picture->SetAlpha(1.0f);
        EXPECT_TRUE(picture->GetWindow()->GetFlags() & TWindow::kCovering);
        // A view over nothing draws nothing.
        vpMakeImage(vpGetWindowManager()->GetScreen()->FindChild("nowhere"))->Draw();

        std::shared_ptr<vpIText> caption =
            vpMakeText(vpGetWindowManager()->GetScreen()->FindChild("caption"));
        EXPECT_EQ(Str(caption->GetLabel()), "Before");
        caption->SetLabel("#after is shown as given");
        EXPECT_EQ(Str(caption->GetLabel()), "#after is shown as given");

        // Create makes a new stand-alone text window each time; the first stays where it was placed.
        auto made = std::make_shared<vpCTextKV>();
        const vpCColourKV red(1, 0, 0, 1);
        made->Create("first", 120, 40, 0, "", 16, &red);
        TWindow* first = made->GetWindow();
        EXPECT_NE(first, nullptr);
        if (!first) return false;
        EXPECT_EQ(made->GetWidth(), 120);
        EXPECT_EQ(Str(made->GetLabel()), "first");
        screen->AddChild(first, true);
        made->Create("second", 0, 40, 0, "", 16, nullptr);
        TWindow* second = made->GetWindow();
        EXPECT_NE(second, first);
        EXPECT_EQ(first->GetParent(), screen);
        // Width 0: nothing laid out.
        EXPECT_EQ(WindowCast<TText>(second)->GetTextLayout(), nullptr);
        screen->AddChild(second, true);
        return true;
    };
    Game().onFrame = [](int) { TPlatform::Instance()->PostQuit(0); };
    EXPECT_EQ(Run(""), 0);
}

}  // namespace
}  // namespace qntest
