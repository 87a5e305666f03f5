// SPDX-License-Identifier: MIT
#include "engine/ui/window_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/render/animation.h"
#include "engine/base/clock.h"

#include "tests/engine/ui/window_test_support.h"

using namespace QN50;
using qntest::g_trace;
using qntest::TProbeWindow;

namespace {

using WindowManager = qntest::WindowTest;

TEST_F(WindowManager, PushingAModalMakesItTheChildFocusAndClockOfTheTop) {
    TModalWindow* first = PushModal("first", TRect(10, 10, 110, 110));
    EXPECT_EQ(m_manager->GetTopModal(), first);
    EXPECT_EQ(first->GetParent(), m_screen);
    EXPECT_EQ(m_manager->GetFocus(), first);
    EXPECT_FALSE(first->GetClock()->IsPaused());

    // A modal pushed without a width takes its parent's size.
    TModalWindow* second = PushModal("second");
    EXPECT_EQ(second->GetParent(), first);
    EXPECT_EQ(second->GetWidth(), 100);
    EXPECT_EQ(second->GetHeight(), 100);
    // A modal's clock stands still while another modal lies on top of it.
    EXPECT_TRUE(first->GetClock()->IsPaused());

    // Popping alone does not resume the new top's clock; DoPopModal does.
    m_manager->PopModal();
    EXPECT_EQ(m_manager->GetTopModal(), first);
    EXPECT_EQ(m_manager->GetFocus(), first);
    EXPECT_TRUE(first->GetClock()->IsPaused());
    // The clock of "first" is still paused from the earlier push. Popping "third" by name is what
    // gets it running again.
    PushModal("third");
    m_manager->DoPopModal("third");
    EXPECT_FALSE(first->GetClock()->IsPaused());
}

TEST_F(WindowManager, DoPopModalPopsDownToTheNamedModalAndNeverTheScreen) {
    // Installed before any modal is popped: without a script, messages that reach the manager are
    // logged and dropped, and the count below would stay zero.
    m_manager->SetWindowScript(new TWindowScript());
    TWindowScript& script = *m_manager->GetWindowScript();
    // The function counts the queue entries of type 6 that carry a given name, so both a missing
    // and a repeated closing message show up.
    RunLua(
        "gMessageQueue = {}\n"
        "function CountMessages(name) local n = 0 for _, m in ipairs(gMessageQueue) do "
        "if m.type == 6 and m.name == name then n = n + 1 end end return n end");
    TModalWindow* a = PushModal("a");
    TModalWindow* b = PushModal("b");
    TModalWindow* c = PushModal("c");
    TModalWindow* d = PushModal("d");
    // Copied now because the modals are deleted in Update() below, before the strings are used for
    // the last time.
    const TString idB = b->GetIdString();
    const TString idC = c->GetIdString();
    const TString idD = d->GetIdString();

    // A name on no modal pops nothing but starts the top's clock again.
    d->GetClock()->Pause();
    m_manager->DoPopModal("missing");
    EXPECT_EQ(m_manager->GetTopModal(), d);
    EXPECT_FALSE(d->GetClock()->IsPaused());

    // The id string of the third modal from the top pops exactly three.
    m_manager->DoPopModal(idB);
    EXPECT_EQ(m_manager->GetTopModal(), a);
    EXPECT_FALSE(a->GetClock()->IsPaused());
    m_manager->Update(0.0f);  // deletes them, which posts their closing messages
    m_manager->DispatchQueuedMessages();
    // Each popped modal must have posted its message exactly once, whether it was named or merely
    // lay above the named one.
    for (const TString& id : {idB, idC, idD}) {
        EXPECT_EQ(Eval(script, std::string("CountMessages('") + id.CStr() + "')"), "1");
    }

    // Scripts never pop the screen, neither by name nor through a close message.
    m_manager->DoPopModal("_screen_");
    EXPECT_EQ(m_manager->GetTopModal(), a);
    // The window name works as well as the id string.
    m_manager->DoPopModal("a");
    EXPECT_EQ(m_manager->GetTopModal(), m_screen);
    m_manager->DoPopModal("_screen_");
    // The screen's id string and a close message naming the screen must be refused like its plain
    // name; losing the screen would leave no window at the bottom of the stack.
    m_manager->DoPopModal(m_screen->GetIdString());
    m_screen->SendMessage(new TMessage(kCloseWindow, "_screen_", 0));
    EXPECT_EQ(m_manager->GetTopModal(), m_screen);
    EXPECT_EQ(m_manager->GetScreen(), m_screen);
}

TEST_F(WindowManager, PopModalOnAnEmptyStackOnlyLogs) {
    m_manager->DestroyAllWindows();  // the screen goes too
    EXPECT_EQ(m_manager->GetTopModal(), nullptr);
    EXPECT_EQ(m_manager->GetScreen(), nullptr);
    m_manager->PopModal();
    EXPECT_NE(LogText().find("TWindowManager::PopModal: the modal stack is empty"), std::string::npos);
    // With neither a modal nor a screen there is nothing to search and nothing to route to, so
    // this call and the next must simply return.
    m_manager->DoPopModal("x");
    Send(kEventLeftDown, 1, 1);  // dropped
}

TEST_F(WindowManager, PoppingTellsEveryWindowInsideAfterItsChildren) {
    class TPopped : public TProbeWindow {
    public:
        using TProbeWindow::TProbeWindow;
        // Adds a line to the shared trace, so the order of the notifications can be compared.
        void OnModalPopped() override { qntest::Trace(this, "popped"); }
    };
    TModalWindow* modal = PushModal("m", TRect(0, 0, 10, 10));
    auto* outer = new TPopped("outer", TRect());
    modal->AddChild(outer, false);
    outer->AddChild(new TPopped("inner", TRect()), false);
    // Drops whatever pushing and attaching recorded, leaving only the notifications of the pop.
    g_trace.clear();
    m_manager->PopModal();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"inner:popped", "outer:popped"}));
}

TEST_F(WindowManager, DoubleDeletionRequestsWarnOnceAndDeleteOnce) {
    TWindow* window = Probe("twice", TRect(0, 0, 10, 10));
    // SafeDestroyWindow only queues the window for deletion, so it is detached first and the tree
    // no longer points at it.
    m_screen->RemoveChild(window);
    m_manager->SafeDestroyWindow(window);
    m_manager->SafeDestroyWindow(window);
    m_manager->Update(0.0f);
    // The second call shows that the queue was emptied: an entry left behind would delete the
    // window again.
    m_manager->Update(0.0f);
    EXPECT_EQ(TProbeWindow::deletions, 1);
    const std::string log = LogText();
    const std::string warning = "Warning:: Calling SafeDestroyWindow twice on the same window[0x";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    // The first and the last occurrence are the same position, so the warning was logged once for
    // the two requests.
    EXPECT_EQ(log.find(warning), log.rfind(warning));
    EXPECT_NE(log.find(":twice]"), std::string::npos);
}

TEST_F(WindowManager, AModalStillOnTheStackIsPoppedBeforeItIsDestroyed) {
    TModalWindow* lower = PushModal("lower", TRect(0, 0, 50, 50));
    TModalWindow* upper = PushModal("upper");
    // The deletion counter covers probe windows only, so this child stands in for its modal: it
    // can be counted only if "upper" was destroyed as well.
    Probe("inside", TRect(0, 0, 5, 5), upper);
    // As the Lua "DestroyWindow" does: detach, then destroy.
    m_screen->RemoveChild(lower);
    m_manager->SafeDestroyWindow(lower);
    // Everything from "lower" upwards has left the stack at once, before the deletion itself takes
    // place in Update().
    EXPECT_EQ(m_manager->GetTopModal(), m_screen);
    EXPECT_FALSE(m_manager->IsOnModalStack(upper));
    m_manager->Update(0.0f);
    EXPECT_EQ(TProbeWindow::deletions, 1);
    // "upper" is reached both through the stack and as a child of "lower"; it must not be queued
    // twice on that account.
    EXPECT_EQ(LogText().find("twice"), std::string::npos);
    // Routing still works on what is left.
    Probe("probe", TRect(0, 0, 100, 100));
    Send(kEventLeftDown, 5, 5);
    EXPECT_EQ(g_trace.back(), "probe:down 5,5");
}

TEST_F(WindowManager, DeletingAWindowDropsEveryReferenceToIt) {
    TModalWindow* modal = PushModal("m", TRect(0, 0, 100, 100));
    auto* panel = Probe("panel", TRect(0, 0, 50, 50), modal);
    // Most references below point at this child while only its parent is destroyed, so the
    // clean-up has to cover the whole subtree.
    auto* child = Probe("child", TRect(0, 0, 10, 10), panel);
    m_manager->SetFocus(child);
    modal->SetFocusWindow(child);
    panel->TrackMouseLeave(true);
    child->TrackMouseLeave(true);
    m_manager->AddMouseListener(panel);
    auto* targeted = new TMessage(kGeneric, "to child", 0);
    targeted->SetTarget(child);
    m_manager->PostMessage(targeted);

    modal->RemoveChild(panel);
    m_manager->SafeDestroyWindow(panel);
    // At once: the window leaves the listeners and mouse-over lists, messages into it lose their target.
    EXPECT_FALSE(modal->IsMouseOver(panel));
    // The message is still queued and may be read here. It stays in the queue and has only lost
    // its target.
    EXPECT_EQ(targeted->GetTarget(), nullptr);
    g_trace.clear();
    m_manager->BroadcastToListeners(TPlatformEvent{kEventMouseMove, 0, 5, 5, 0});
    // The panel was the only listener, so an empty trace means that it was removed.
    EXPECT_TRUE(g_trace.empty());
    // The rest once it is deleted.
    EXPECT_EQ(m_manager->GetFocus(), child);
    m_manager->DeletePendingWindows();
    EXPECT_EQ(m_manager->GetFocus(), nullptr);
    EXPECT_EQ(modal->GetFocusWindow(), nullptr);
    EXPECT_FALSE(modal->IsMouseOver(child));
    // Two deletions: the panel and the child that went with it.
    EXPECT_EQ(TProbeWindow::deletions, 2);
}

TEST_F(WindowManager, MessagesPostedDuringDeliveryArriveInTheSameCall) {
    class TRelay : public TProbeWindow {
    public:
        using TProbeWindow::TProbeWindow;
        bool OnMessage(TMessage* message) override {
            TProbeWindow::OnMessage(message);
            // Only "first" is answered with a new message. Answering each one would keep the
            // dispatch loop going for ever, since new messages are delivered in the same call.
            if (message->GetName() == TString("first")) {
                auto* next = new TMessage(kGeneric, "second", 0);
                next->SetTarget(this);
                TWindowManager::Get()->PostMessage(next);
            }
            return true;
        }
    };
    auto* relay = new TRelay("relay", TRect());
    m_screen->AddChild(relay, false);
    auto* first = new TMessage(kGeneric, "first", 0);
    first->SetTarget(relay);
    m_manager->PostMessage(first);
    m_manager->DispatchQueuedMessages();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"relay:message 0 first", "relay:message 0 second"}));
    EXPECT_EQ(m_manager->GetQueuedMessageCount(), 0u);
}

TEST_F(WindowManager, QuitMessagesEndTheProgramWhateverTheirTarget) {
    auto* window = Probe("w", TRect());
    auto* quit = new TMessage(kQuitNow, "", 0);
    // The target is set to show that it makes no difference: the platform is told to quit, and the
    // window sees no message.
    quit->SetTarget(window);
    m_manager->PostMessage(quit);
    m_manager->Update(0.0f);
    EXPECT_EQ(m_platform.quitCodes, std::vector<int>{0});
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(WindowManager, MessagesWithoutAScriptAreLoggedAndDropped) {
    // It has neither a target nor a script to go to, so the manager can only log it.
    m_manager->PostMessage(new TMessage(kGeneric, "lost", 0));
    m_manager->DispatchQueuedMessages();
    EXPECT_NE(LogText().find("TWindowManager::OnScriptMessage dumps message[0x"), std::string::npos);
    EXPECT_NE(LogText().find("] without processing [no script]"), std::string::npos) << LogText();
}

TEST_F(WindowManager, CloseMessagesPopAndWebNamesOpenPages) {
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 10, 10));
    auto* inside = Probe("inside", TRect(), modal);
    inside->SendMessage(new TMessage(kButtonPress, "http=example.org/page", 0));
    // The text after "http=" is the address. With nothing after it no page is opened, so the list
    // below holds one entry.
    inside->SendMessage(new TMessage(kButtonPress, "http=", 0));
    EXPECT_EQ(m_platform.urls, std::vector<std::string>{"example.org/page"});
    // Sent from a window inside the modal: the name in the message, here the id string, picks the
    // modal to pop.
    inside->SendMessage(new TMessage(kCloseWindow, modal->GetIdString(), 0));
    EXPECT_EQ(m_manager->GetTopModal(), m_screen);
}

TEST_F(WindowManager, TheScriptIsAPerFrameTaskWithTheTopModalAsParent) {
    // Pushed before the script exists, so installing the script has to pick up the current top
    // modal as its parent window.
    TModalWindow* modal = PushModal("dialog");
    auto* script = new TWindowScript();
    m_manager->SetWindowScript(script);
    EXPECT_EQ(m_platform.tasks.GetTaskCount(), 1);
    EXPECT_EQ(script->GetCurrentWindow(), modal);
    RunLua("SetTopModalOnly(true)");

    TModalWindow* next = PushModal("next");
    EXPECT_EQ(script->GetCurrentWindow(), next);
    // The push with a script in place added one level of parent; the pop takes it off and makes
    // the earlier modal current again.
    EXPECT_EQ(script->GetParentDepth(), 1u);
    m_manager->PopModal();
    EXPECT_EQ(script->GetCurrentWindow(), modal);

    auto* host = Probe("host", TRect(), modal);
    EXPECT_TRUE(m_manager->RunWindowString(host, "gSeen = 1"));
    // The host is the parent only while its string runs; afterwards the top modal is current
    // again.
    EXPECT_EQ(script->GetCurrentWindow(), modal);
    // The call returns the previous setting: off at first, then on after this line.
    EXPECT_EQ(m_manager->SetLabelTranslation(true), false);
    EXPECT_EQ(m_manager->SetLabelTranslation(false), true);
}

// A frame animation's Lua keyframe runs in the window script when the keyframe is reached.
TEST_F(WindowManager, LuaKeyFramesOfFrameAnimationsRunInTheWindowScript) {
    m_manager->SetWindowScript(new TWindowScript());
    // Static, so the lambda below can read it without a capture.
    static uint32_t now = 5000;
    SetClockTimeSource([] { return now; });
    auto timeline = std::make_shared<TKeyFramedAnimation>("main", 100, 50);
    T2dKeyFrame keyFrame;
    // Both keyframes last 50. The updates come 10 and 70 after the start, so the first falls in
    // keyframe 0 and the second in keyframe 1.
    keyFrame.duration = 50;
    keyFrame.command = kKeyFrameLua;
    keyFrame.argument = "gKeyFrames = (gKeyFrames or 0) + 1";
    timeline->GetKeyFrames().PushBack(keyFrame);
    keyFrame.argument = "error('a broken keyframe')";
    timeline->GetKeyFrames().PushBack(keyFrame);
    auto instance = T2dAnimationInstance::Create(timeline, nullptr);
    now += 10;
    instance->Update();
    now += 60;
    instance->Update();
    // Takes the test's time source out again; otherwise later tests would run with a clock that
    // never moves.
    SetClockTimeSource(nullptr);
    // The first keyframe's code ran once. The second raises an error when reached, and the
    // animation still stands on it afterwards.
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "gKeyFrames"), "1");
    EXPECT_EQ(instance->GetKeyFrameIndex(), 1) << "a Lua error stops nothing";
}

}  // namespace
