// SPDX-License-Identifier: MIT
// Synthetic input event sequences through TWindowManager::HandleMessage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/ui/widgets/button.h"
#include "tests/engine/ui/window_test_support.h"

using namespace QN50;
using qntest::g_trace;
using qntest::TProbeWindow;

namespace {

using Routing = qntest::WindowTest;
using Trace = std::vector<std::string>;

// A button whose press is recorded; it reports what `result` says.
class TPressButton : public TButton {
public:
    explicit TPressButton(const char* name, uint32_t flags = 0) {
        SetName(name);
        SetSize(10, 10);
        SetFlags(GetFlags() | flags);
    }
    bool Press() override {
        qntest::Trace(this, "press");
        return result;
    }
    bool result = false;
};

TEST_F(Routing, UnhandledClicksReachTheLowerSiblingThenTheParent) {
    TModalWindow* modal = PushModal("dialog", TRect(100, 100, 500, 400));
    auto* panel = Probe("panel", TRect(10, 10, 300, 200), modal);
    auto* lower = Probe("lower", TRect(20, 20, 120, 120), panel);
    Probe("upper", TRect(50, 50, 150, 150), panel);  // on top of lower
    Probe("inner", TRect(40, 40, 70, 70), lower);
    g_trace.clear();

    Send(kEventLeftDown, 100 + 10 + 80, 100 + 10 + 80);
    EXPECT_EQ(g_trace,
              (Trace{"upper:down 30,30", "inner:down 20,20", "lower:down 60,60", "panel:down 80,80"}));

    // Taken by the lower one: the parent never sees it.
    g_trace.clear();
    lower->handleUp = true;
    Send(kEventLeftUp, 190, 190);
    EXPECT_EQ(g_trace, (Trace{"upper:up 30,30", "inner:up 20,20", "lower:up 60,60"}));
}

TEST_F(Routing, AClickFocusesTheNearestFocusableAncestorAndStops) {
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 400, 400));
    auto* field = Probe("field", TRect(10, 10, 200, 200), modal, TWindow::kFocusable);
    Probe("label", TRect(10, 10, 50, 50), field);
    g_trace.clear();

    Send(kEventLeftDown, 25, 25);
    EXPECT_EQ(m_manager->GetFocus(), field);
    EXPECT_EQ(g_trace, (Trace{"label:down 5,5", "field:focus"}));  // handled: no bubbling to the field

    // A disabled focusable window is passed over; the click bubbles as usual.
    g_trace.clear();
    m_manager->SetFocus(nullptr);
    field->SetFlags(field->GetFlags() & ~TWindow::kEnabled);
    Send(kEventLeftDown, 25, 25);
    EXPECT_EQ(m_manager->GetFocus(), nullptr);
}

TEST_F(Routing, EventsNeverPassAModal) {
    Probe("below", TRect(0, 0, 1024, 768));
    TModalWindow* modal = PushModal("dialog", TRect(100, 100, 300, 300));
    m_manager->SetWindowScript(new TWindowScript());
    RunLua("gMessageQueue = {}");
    g_trace.clear();

    // Inside the modal, outside it, and a key: nothing reaches the window under the modal.
    Send(kEventLeftDown, 150, 150);
    Send(kEventLeftDown, 10, 10);
    Send(kEventMouseMove, 10, 10);
    Send(kEventKeyDown, 10, 10, 'A');
    EXPECT_TRUE(g_trace.empty());

    // An unhandled left-button-up posts "mouse:up"; an unhandled left-button-down posts nothing.
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "#gMessageQueue"), "0");
    Send(kEventLeftUp, 10, 10);
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "#gMessageQueue"), "1");
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "gMessageQueue[1].type"), "4");
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "gMessageQueue[1].name"), "mouse:up");

    m_manager->DoPopModal(modal->GetIdString());
    Send(kEventLeftDown, 10, 10);
    EXPECT_EQ(g_trace, Trace{"below:down 10,10"});
}

TEST_F(Routing, KeysGoToTheFocusAndBubbleByTheCursorPosition) {
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 400, 400));
    auto* panel = Probe("panel", TRect(0, 0, 400, 400), modal);
    Probe("lower", TRect(0, 0, 100, 100), panel);
    auto* focus = Probe("focus", TRect(200, 200, 300, 300), panel);
    m_manager->SetFocus(focus);
    g_trace.clear();

    // The cursor position is not converted: (50, 50) lies inside the lower sibling.
    Send(kEventKeyDown, 50, 50, kKeyLeft, kModifierShift);
    EXPECT_EQ(g_trace, (Trace{"focus:key -126 1", "lower:key -126 1", "panel:key -126 1"}));

    g_trace.clear();
    Send(kEventChar, 350, 350, 'x');
    EXPECT_EQ(g_trace, (Trace{"focus:char x", "panel:char x"}));
}

TEST_F(Routing, HotKeysPressTheirButtonAndSwallowTheCharacter) {
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 400, 400));
    auto* ok = new TPressButton("ok");
    auto* help = new TPressButton("help");
    modal->AddChild(ok, false);
    modal->AddChild(help, false);
    auto* edit = Probe("edit", TRect(), modal);
    m_manager->SetFocus(edit);
    modal->SetHotKey("ctrl-shift-a", "ok");
    modal->SetHotKey("@a", "help");
    modal->SetHotKey("@F1", "help");
    modal->SetHotKey("ctrl-b", "missing");
    g_trace.clear();

    Send(kEventKeyDown, 0, 0, 'A', kModifierShift | kModifierControl);
    Send(kEventChar, 0, 0, 1);  // the same key press: dropped
    Send(kEventChar, 0, 0, 'b');
    EXPECT_EQ(g_trace, (Trace{"edit:key 65 3", "ok:press", "edit:char b"}));

    // "@a" matches A whatever modifiers are held, once no modifier binding matches.
    g_trace.clear();
    Send(kEventKeyDown, 0, 0, 'A', kModifierAlt);
    Send(kEventChar, 0, 0, 'a');
    EXPECT_EQ(g_trace, (Trace{"edit:key 65 4", "help:press"}));

    // A hot key without a character does not eat the character of the next key.
    g_trace.clear();
    Send(kEventKeyDown, 0, 0, kKeyF1);
    Send(kEventKeyUp, 0, 0, kKeyF1);
    Send(kEventKeyDown, 0, 0, 'X');
    Send(kEventChar, 0, 0, 'x');
    EXPECT_EQ(g_trace, (Trace{"edit:key -100 0", "help:press", "edit:key 88 0", "edit:char x"}));

    // A binding whose button is missing is logged and still counts as handled.
    g_trace.clear();
    Send(kEventKeyDown, 0, 0, 'B', kModifierControl);
    EXPECT_EQ(g_trace, Trace{"edit:key 66 2"});
    EXPECT_NE(LogText().find("ERROR: Hot key button not found. Button:'missing'"), std::string::npos);
}

TEST_F(Routing, HotKeyTextsAreNormalised) {
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"ctrl-shift-a", "shift-ctrl-A"},
        {"control-x", "ctrl-X"},
        {"alt-shift-F1", "shift-alt-F1"},
        {"@a", "@A"},
        {"@Enter", "@Enter"},
        {"a", "A"},
        {"ctrl--", "ctrl--"},
    };
    for (const Case& c : cases) EXPECT_EQ(TModalWindow::NormalizeKeyText(c.text), TString(c.key)) << c.text;

    TModalWindow modal;
    modal.SetHotKey("ctrl-s", "save");
    EXPECT_EQ(modal.FindHotKey("ctrl-S"), TString("save"));
    modal.SetHotKey("control-s", "");
    EXPECT_EQ(modal.FindHotKey("ctrl-S"), TString());
}

TEST_F(Routing, EnterAndEscapeUseTheDefaultAndCancelButtons) {
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 400, 400));
    auto* focus = Probe("focus", TRect(), modal);
    focus->takeMessages = true;
    auto* group = Probe("group", TRect(), modal);
    auto* yes = new TPressButton("yes", TButton::kDefault);
    auto* hidden = new TPressButton("hidden", TButton::kCancel);
    group->AddChild(yes, false);
    modal->AddChild(hidden, false);
    hidden->SetFlags(hidden->GetFlags() & ~TWindow::kVisible);  // inactive buttons do not count
    m_manager->SetFocus(focus);
    yes->result = true;
    g_trace.clear();

    Send(kEventChar, 0, 0, 13);
    Send(kEventChar, 0, 0, 27);  // no cancel button: the default action message
    Send(kEventChar, 0, 0, 'q');
    EXPECT_EQ(g_trace,
              (Trace{"focus:char \r", "yes:press", "focus:char \x1b", "focus:message 2 ", "focus:char q"}));
}

TEST_F(Routing, TrackedWindowsKeepTheMouseOutsideTheirRectangles) {
    auto* slider = Probe("slider", TRect(100, 100, 200, 120));
    Probe("other", TRect(0, 0, 1024, 768));
    m_screen->RemoveChild(slider);
    m_screen->AddChild(slider, false);  // topmost again
    slider->untrackOnLeave = false;
    slider->TrackMouseLeave(true);
    g_trace.clear();

    // Inside: handled by nobody, so it bubbles on from the tracked window and then reaches the window
    // under the point. Outside: told it left, keeps listening, gets the move anyway.
    Send(kEventMouseMove, 150, 110);
    Send(kEventMouseMove, 400, 110);
    EXPECT_EQ(g_trace,
              (Trace{"slider:move 50,10", "other:move 150,110", "slider:move 50,10", "other:move 150,110",
                     "slider:leave", "slider:move 300,10", "other:move 400,110", "other:move 400,110"}));

    // A window that leaves the list on leave stops getting events outside.
    g_trace.clear();
    slider->untrackOnLeave = true;
    Send(kEventMouseMove, 400, 110);
    EXPECT_EQ(g_trace, (Trace{"slider:leave", "other:move 400,110"}));

    // Handled by a tracked window: routing ends there.
    slider->TrackMouseLeave(true);
    slider->handleMove = true;
    g_trace.clear();
    Send(kEventMouseMove, 150, 110);
    EXPECT_EQ(g_trace, Trace{"slider:move 50,10"});

    // The pointer leaving the game window tells every tracked window.
    g_trace.clear();
    Send(kEventMouseLeave, 0, 0);
    EXPECT_EQ(g_trace, Trace{"slider:leave"});
}

TEST_F(Routing, RelativeMovesGoOnlyToTrackedWindowsUnconverted) {
    auto* view = Probe("view", TRect(100, 100, 200, 200));
    Probe("under", TRect(0, 0, 1024, 768));
    m_screen->RemoveChild(view);
    m_screen->AddChild(view, false);
    view->TrackMouseLeave(true);
    m_platform.mouseMode = 1;
    g_trace.clear();

    Send(kEventMouseMove, 3, -4);  // motion, not a position
    Send(kEventLeftDown, 30, 40);  // other events are converted as usual
    m_platform.mouseMode = 0;
    Send(kEventMouseMove, 500, 500);
    EXPECT_EQ(g_trace, (Trace{"view:move 3,-4", "view:down -70,-60", "under:down 30,40", "under:down 30,40",
                              "view:leave", "under:move 500,500"}));
}

TEST_F(Routing, ListenersAndOverlaysComeBeforeTheModal) {
    auto* listener = Probe("listener", TRect(500, 500, 600, 600));
    m_manager->AddMouseListener(listener);
    auto* overlay = new TProbeWindow("overlay", TRect(0, 0, 100, 100));
    m_manager->AddOverlay(overlay);
    Probe("below", TRect(0, 0, 1024, 768));
    g_trace.clear();

    overlay->handleDown = true;
    Send(kEventLeftDown, 10, 20);
    EXPECT_EQ(g_trace, (Trace{"listener:down 10,20", "overlay:down 10,20"}));

    // An overlay that does not handle the event passes it on to the modal's windows.
    g_trace.clear();
    Send(kEventLeftUp, 10, 20);
    EXPECT_EQ(g_trace, (Trace{"listener:up 10,20", "overlay:up 10,20", "below:up 10,20"}));

    m_manager->RemoveMouseListener(listener);
    overlay->SetFlags(overlay->GetFlags() & ~TWindow::kVisible);
    g_trace.clear();
    Send(kEventLeftDown, 10, 20);
    EXPECT_EQ(g_trace, Trace{"below:down 10,20"});
}

TEST_F(Routing, DeletionRequestsDuringRoutingAreDeferred) {
    class TSelfDestroying : public TProbeWindow {
    public:
        using TProbeWindow::TProbeWindow;
        bool OnLButtonDown(TPoint p) override {
            TProbeWindow::OnLButtonDown(p);
            GetParent()->RemoveChild(this);
            TWindowManager::Get()->SafeDestroyWindow(this);
            TWindowManager::Get()->SafeDestroyWindow(this);
            return false;  // bubbles on although it was removed
        }
    };
    auto* window = new TSelfDestroying("self", TRect(0, 0, 50, 50));
    m_screen->AddChild(window, false);
    Send(kEventLeftDown, 5, 5);
    EXPECT_EQ(TProbeWindow::deletions, 0);
    Send(kEventMouseMove, 5, 5);  // the next event deletes it first
    EXPECT_EQ(TProbeWindow::deletions, 1);
    const std::string log = LogText();
    EXPECT_EQ(log.find("Calling SafeDestroyWindow twice"), log.rfind("Calling SafeDestroyWindow twice"));
    EXPECT_NE(log.find("Calling SafeDestroyWindow twice"), std::string::npos);
}

}  // namespace
