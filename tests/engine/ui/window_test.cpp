// SPDX-License-Identifier: MIT
#include "engine/ui/window.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/ui/widgets/button.h"
#include "engine/ui/layered_window.h"
#include "engine/ui/window_list.h"
#include "tests/engine/ui/window_test_support.h"

using namespace QN50;
using qntest::g_trace;
using qntest::TProbeWindow;

namespace {

using Windows = qntest::WindowTest;

// A Lua description built from Lua table text, read through a style.
class Description {
public:
    // The table has to outlive the styles taken from this object, since Style() passes them a
    // plain pointer to it.
    Description(lua_State* L, const std::string& table) {
        const std::string text = "return " + table;
        EXPECT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
        m_table = std::make_unique<TLuaTable>(L);
    }
    TWindowStyle Style() const { return TWindowStyle(m_table.get()); }

private:
    std::unique_ptr<TLuaTable> m_table;
};

TEST_F(Windows, ClassIdentityFollowsTheClassChain) {
    // Types that scripts create by name use their creator as the token.
    EXPECT_EQ(TWindow::GetClassId(), reinterpret_cast<TClassId>(&TWindow::Create));
    EXPECT_EQ(TButton::GetClassId(), reinterpret_cast<TClassId>(&TButton::Create));

    TButton button;
    EXPECT_STREQ(button.GetClassName(), "TButton");
    EXPECT_TRUE(button.IsKindOf(TLayeredWindow::GetClassId()));
    // Both queries accept a base class, so neither one tests for the exact class.
    EXPECT_TRUE(button.IsClass(TWindow::GetClassId()));
    EXPECT_FALSE(button.IsKindOf(TModalWindow::GetClassId()));

    // The cast succeeds for any class in the window's chain and gives null otherwise; the screen
    // is itself a modal window.
    EXPECT_EQ(WindowCast<TModalWindow>(m_screen), m_screen);
    EXPECT_EQ(WindowCast<TScreen>(m_screen), m_screen);
    EXPECT_EQ(WindowCast<TButton>(m_screen), nullptr);
    EXPECT_STREQ(m_screen->GetClassName(), "TScreen");
    EXPECT_EQ(m_screen->GetName(), TString("_screen_"));
    // The mask drops the top byte, which holds serial bits and so differs between runs of the
    // constructor.
    EXPECT_EQ(m_screen->GetFlags() & 0x00FFFFFFu, 0x1305u);
}

TEST_F(Windows, NewWindowsCarryTheirSerialAndRefuseFixedFlagChanges) {
    TWindow a;
    TWindow b;
    EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
    // The low byte of the serial sits in the top byte of the flags: serial 0x123 would give
    // 0x23000300.
    EXPECT_EQ(a.GetFlags(), 0x300u | (static_cast<uint32_t>(a.GetSerial() & 0xFF) << 24));
    // The width of 8 pads with spaces, so small serials still give eight characters.
    EXPECT_EQ(a.GetIdString(), FormatString("%8x", a.GetSerial()));
    EXPECT_EQ(a.GetIdString().Length(), 8);

    a.SetName("w");
    // The request is applied bit by bit: the changeable bit goes in, the two fixed ones are
    // dropped, and the warning lists the dropped ones as the mask 00000003.
    a.SetFlags(a.GetFlags() | 0x1 | 0x2 | 0x10000);
    EXPECT_EQ(a.GetFlags() & 0xFFFFFF, 0x10300u);  // 0x2 and 0x1 are fixed, 0x10000 is not
    const std::string log = LogText();
    EXPECT_NE(log.find("Warning: SetFlags[0x"), std::string::npos) << log;
    EXPECT_NE(log.find(":w] will ignore your attempt to change these unchangeable flags: 00000003"),
              std::string::npos)
        << log;
}

TEST_F(Windows, FindChildSearchesDepthFirstToTheGivenDepth) {
    TWindow* a = Probe("a", TRect(0, 0, 10, 10));
    TWindow* deep = Probe("deep", TRect(0, 0, 5, 5), a);
    Probe("twin", TRect(0, 0, 5, 5), deep);
    TWindow* b = Probe("twin", TRect(0, 0, 10, 10));  // attached later: first in the child list

    // Depth 0 tests only the window itself, 1 adds its children, 2 their children, and -1 sets no
    // limit.
    EXPECT_EQ(m_screen->FindChild("_screen_", 0), m_screen);
    EXPECT_EQ(m_screen->FindChild("a", 0), nullptr);
    EXPECT_EQ(m_screen->FindChild("a", 1), a);
    EXPECT_EQ(m_screen->FindChild("deep", 1), nullptr);
    EXPECT_EQ(m_screen->FindChild("deep", 2), deep);
    // New children go to the front of the list, so the search meets b before it descends into a.
    // Starting at a instead finds the twin under deep.
    EXPECT_EQ(m_screen->FindChild("twin", -1), b);
    EXPECT_EQ(a->FindChild("twin", -1)->GetParent(), deep);
    EXPECT_EQ(m_screen->FindChild("none", -1), nullptr);
}

TEST_F(Windows, LayoutResolvesDescriptionCoordinates) {
    // Declared before the descriptions so that it is destroyed after them; their tables refer to
    // its Lua state.
    TScript script;
    lua_State* L = script.GetLuaState();
    // Expected values assume a 1024 by 768 screen. Around 80000 an x counts from the centre: width
    // 200 starts at 512 - 100 = 412. Around 160000 it counts from the far edge: 160000 - 10 with
    // align 2 puts the right side at 1014 and the left at 914. A negative size extends backwards,
    // so x = 300 with w = -100 covers 200 to 300.
    struct Case {
        std::string description;
        TRect expected;
    } cases[] = {
        {"{x = 80000, w = 200, y = 10, h = 20}", TRect(412, 10, 612, 30)},
        {"{x = 160000 - 10, align = 2, w = 100, h = 5}", TRect(914, 0, 1014, 5)},
        {"{x = 80000, w = 160000 - 20, y = 160000 - 30, align = 8, h = 20}", TRect(10, 718, 1014, 738)},
        {"{x = 300, w = -100, y = 200, h = -50}", TRect(200, 150, 300, 200)},
        {"{x = 100, w = 160000, h = 160000 - 68}", TRect(100, 0, 1024, 700)},
        {"{x = 80000 - 50, w = 160000, h = 1}", TRect(0, 0, 924, 1)},
        {"{x = 80000 + 50, w = 160000 - 100, h = 1}", TRect(150, 0, 974, 1)},
        {"{x = 512, align = 5, w = 100, y = 384, h = 50}", TRect(462, 359, 562, 409)},
        {"{x = 50, y = 60}", TRect(50, 60, 50, 60)},  // no size: placed, left empty
    };
    // A size near 160000 means the room left, plus the offset. From x = 100 that is 1024 - 100 =
    // 924. A centred window loses its shift on both sides: shifted by -50 it gets 1024 - 100 = 924
    // around 462, so 0 to 924. Shifted by +50 with a further -100 it gets 824 around 562, so 150
    // to 974.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Description description(L, c.description);
        // The rectangle must start empty, because layout keeps a position or size that is already
        // set.
        TWindow* window = Probe("w", TRect());
        // Both passes run as they do for a scripted window; the second must not disturb what the
        // first has placed.
        window->Init(description.Style());
        window->PostChildrenInit(description.Style());
        const TRect r = window->GetRect();
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        // RemoveChild only detaches, so the window is deleted here and the next case starts with a
        // childless screen.
        m_screen->RemoveChild(window);
        delete window;
    }
}

TEST_F(Windows, LayoutWaitsForSizesAndKeepsWhatIsSet) {
    TScript script;
    lua_State* L = script.GetLuaState();

    // Centre-aligned without a size: the first pass leaves it, "fit" sizes it, the second pass places it.
    Description centred(L, "{x = 512, y = 384, align = 5, fit = true}");
    TWindow* window = Probe("fit", TRect());
    window->Init(centred.Style());
    // Placing by the centre needs the size, which is still unknown here.
    EXPECT_EQ(window->GetRect().left, 0);
    EXPECT_EQ(window->GetWidth(), 0);
    Probe("child", TRect(0, 0, 200, 100), window);
    window->PostChildrenInit(centred.Style());
    // Fitting to the child gives 200 by 100, so the corner lands at 512 - 100 = 412 and 384 - 50 =
    // 334.
    EXPECT_EQ(window->GetRect().left, 412);
    EXPECT_EQ(window->GetRect().top, 334);
    EXPECT_EQ(window->GetWidth(), 200);

    // A position or size already set survives both passes.
    Description moved(L, "{x = 100, y = 100, w = 50, h = 50}");
    // Only the horizontal axis is set, with left 5 and width 20. The vertical one is empty and
    // takes 100 and 50 from the description, so each axis is settled separately.
    TWindow* kept = Probe("kept", TRect(5, 0, 25, 0));
    kept->Init(moved.Style());
    kept->PostChildrenInit(moved.Style());
    EXPECT_EQ(kept->GetRect().left, 5);
    EXPECT_EQ(kept->GetWidth(), 20);
    EXPECT_EQ(kept->GetRect().top, 100);
    EXPECT_EQ(kept->GetHeight(), 50);

    // A parent without extent leaves the axes that depend on it alone.
    TWindow* empty = Probe("empty", TRect());
    TWindow* inner = Probe("inner", TRect(), empty);
    Description relative(L, "{x = 80000, w = 10, y = 7, h = 8}");
    // x needs the parent's width, which is 0, so the whole horizontal axis is skipped, even the
    // plain w = 10. The vertical values need nothing from the parent and are applied.
    inner->Init(relative.Style());
    EXPECT_EQ(inner->GetRect().left, 0);
    EXPECT_EQ(inner->GetWidth(), 0);
    EXPECT_EQ(inner->GetRect().top, 7);
    EXPECT_EQ(inner->GetHeight(), 8);
}

TEST_F(Windows, InitTakesTheNameAndClearsThePendingFlags) {
    TScript script;
    Description description(script.GetLuaState(), "{name = 'panel'}");
    TWindow* window = Probe("", TRect(0, 0, 10, 10));
    // Set by hand, as the probe is not built from a script description; each pass then clears its
    // own bit.
    window->SetFlags(window->GetFlags() | TWindow::kInitPending | TWindow::kPostInitPending);
    window->Init(description.Style());
    EXPECT_EQ(window->GetName(), TString("panel"));
    EXPECT_FALSE(window->GetFlags() & TWindow::kInitPending);
    window->PostChildrenInit(description.Style());
    EXPECT_FALSE(window->GetFlags() & TWindow::kPostInitPending);
    // This call found its bit set, so nothing is logged; that makes the later trace attributable
    // to the second call.
    EXPECT_EQ(LogText().find("::PostChildrenInit()"), std::string::npos);
    // Without the pending bit the call is traced and runs anyway.
    window->PostChildrenInit(description.Style());
    EXPECT_NE(LogText().find(":TWindow:panel]::PostChildrenInit()"), std::string::npos) << LogText();

    // Hit while initialisation is still pending: reported and used.
    TWindow* pending = Probe("pending", TRect(0, 0, 10, 10));
    pending->SetFlags(pending->GetFlags() | TWindow::kInitPending | TWindow::kPostInitPending);
    // The panel covers the same point, but the newer child comes first in the list. The hit test
    // reports both pending bits and clears them.
    EXPECT_EQ(m_screen->FindWindowAt(TPoint(3, 3), -1), pending);
    const std::string log = LogText();
    EXPECT_NE(log.find("ERROR: TWindow[pending][0x"), std::string::npos) << log;
    EXPECT_NE(
        log.find("being used before TWindow::Init() was called in the base class. Are you forgetting to "
                 "call the base class?"),
        std::string::npos);
    EXPECT_NE(log.find("being used before TWindow::PostChildrenInit() was called"), std::string::npos);
    EXPECT_FALSE(pending->GetFlags() & (TWindow::kInitPending | TWindow::kPostInitPending));
}

TEST_F(Windows, ActivityGeometryAndFitting) {
    TModalWindow* modal = PushModal("dialog", TRect(100, 100, 600, 400));
    TWindow* panel = Probe("panel", TRect(50, 50, 250, 150), modal);
    TWindow* child = Probe("child", TRect(150, 80, 300, 200), panel);

    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(child->GetParentModal(), modal);
    // The search begins above the window itself, so a modal does not count as its own parent.
    EXPECT_EQ(modal->GetParentModal(), m_screen);
    // Offsets add up through the parents: 100 + 50 + 150 = 300 across and 100 + 50 + 80 = 230
    // down.
    const TRect global = child->GetGlobalRect();
    EXPECT_EQ(global.left, 300);
    EXPECT_EQ(global.top, 230);
    // Unclipped, the child would reach 450 and 350; the panel ends at 100 + 250 = 350 and 100 +
    // 150 = 250.
    const TRect clipped = child->GetClippedGlobalRect();  // cut by the panel
    EXPECT_EQ(clipped.right, 350);
    EXPECT_EQ(clipped.bottom, 250);
    EXPECT_EQ(child->LocalToGlobal(TPoint(1, 2)).x, 301);
    EXPECT_EQ(child->GlobalToLocal(TPoint(301, 232)).y, 2);

    // Activity depends on the whole chain up to the modal: a disabled parent or a hidden modal
    // makes the child inactive although its own flags are unchanged.
    panel->SetFlags(panel->GetFlags() & ~TWindow::kEnabled);
    EXPECT_FALSE(child->IsActive());
    panel->SetFlags(panel->GetFlags() | TWindow::kEnabled);
    modal->SetFlags(modal->GetFlags() & ~TWindow::kVisible);
    EXPECT_FALSE(child->IsActive());
    TWindow detached;
    EXPECT_FALSE(detached.IsActive());  // no modal reached

    // The child's far corner, (300, 200) in panel coordinates, sets the new size, so the child's
    // offset counts as well as its extent.
    panel->FitToChildren();
    EXPECT_EQ(panel->GetWidth(), 300);
    EXPECT_EQ(panel->GetHeight(), 200);
    panel->SetSize(400, 400);
    panel->FitToChildren();  // never shrinks
    EXPECT_EQ(panel->GetWidth(), 400);
}

TEST_F(Windows, RefusedActivationLeavesTheListAndQueuesTheChild) {
    class TRefusing : public TProbeWindow {
    public:
        using TProbeWindow::TProbeWindow;
        // Refusing here makes AddChild undo the attachment.
        bool Activate() override { return false; }
    };
    TWindow* existing = Probe("existing", TRect(0, 0, 10, 10));
    auto* refusing = new TRefusing("refusing", TRect(0, 0, 10, 10));
    // After a refusal the manager's delete queue has the window, so the caller must not delete it.
    // It is detached at once but destroyed only by DeletePendingWindows.
    EXPECT_FALSE(m_screen->AddChild(refusing, true));
    EXPECT_EQ(m_screen->GetChildren().GetCount(), 1u);
    EXPECT_EQ(m_screen->GetChildren().GetFirst(), existing);
    EXPECT_EQ(refusing->GetParent(), nullptr);
    EXPECT_EQ(TProbeWindow::deletions, 0);
    m_manager->DeletePendingWindows();
    EXPECT_EQ(TProbeWindow::deletions, 1);
}

TEST_F(Windows, VisitorsMayRemoveTheVisitedChild) {
    for (const char* name : {"c", "b", "a"}) Probe(name, TRect(0, 0, 1, 1));
    // Each child leaves the list while the list is being walked, so the walk must not depend on
    // the visited entry staying linked. The windows themselves are only queued, and the count
    // reaches 3 after the flush.
    m_screen->DeleteChildren();
    EXPECT_TRUE(m_screen->GetChildren().IsEmpty());
    m_manager->DeletePendingWindows();
    EXPECT_EQ(TProbeWindow::deletions, 3);
}

TEST_F(Windows, TimersRunOnTheirModalsClock) {
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 100, 100));
    auto* once = Probe("once", TRect(), modal);
    auto* thrice = Probe("thrice", TRect(), modal);
    thrice->timerRuns = 3;
    once->StartTimer(100, 0);
    thrice->StartTimer(50, 2);
    TWindow outside;
    EXPECT_EQ(outside.GetTimerTask(), nullptr);  // outside any modal

    // Ten steps of 50 ms leave room for more runs than are counted below, so the counts show that
    // the timers ended by themselves and not for lack of time.
    for (int step = 0; step < 10; ++step) {
        qntest::g_now += 50;
        m_manager->Update(0.05f);
    }
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "once:timer"), 1);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "thrice:timer"), 3);

    // A paused modal clock (a modal above) holds the timers.
    once->timerRuns = 5;
    once->StartTimer(10, 0);
    PushModal("above");
    // Cleared after the push, so that only timer calls could fill the trace.
    g_trace.clear();
    qntest::g_now += 500;
    // The clock jumps 500 ms, far beyond the 10 ms interval, yet the timer does not fire while its
    // modal is covered.
    modal->UpdateTasks(false);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(Windows, DeletedWindowsLeaveTheirTimersBehindHarmlessly) {
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 100, 100));
    auto* window = Probe("w", TRect(), modal);
    // High enough that the task cannot end by using up its runs; only the loss of its window can
    // stop it.
    window->timerRuns = 100;
    window->StartTimer(10, 2);
    // The task belongs to the modal's task manager, not to the window, which is why it is still
    // there when the window is deleted.
    EXPECT_EQ(modal->GetTaskManager().GetTaskCount(), 1);
    modal->RemoveChild(window);
    // SafeDestroyWindow only queues the window; the flush that follows destroys it before the
    // timer comes due.
    m_manager->SafeDestroyWindow(window);
    m_manager->DeletePendingWindows();
    qntest::g_now += 100;
    m_manager->Update(0.1f);  // the orphaned task ends itself
    EXPECT_EQ(modal->GetTaskManager().GetTaskCount(), 0);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(Windows, MessagesClimbToTheModalsFocusWindowThenTheScript) {
    m_manager->SetWindowScript(new TWindowScript());
    // Starts the queue empty, so the lengths checked below count only this test's messages.
    RunLua("gMessageQueue = {}");
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 100, 100));
    auto* panel = Probe("panel", TRect(), modal);
    auto* leaf = Probe("leaf", TRect(), panel);
    auto* focus = Probe("focus", TRect(), modal);
    // The focus window is a sibling of the panel, not an ancestor of the leaf, so only the modal's
    // redirection can bring it the message.
    modal->SetFocusWindow(focus);
    g_trace.clear();

    // The message is offered to leaf and panel, then to the focus window in place of the modal.
    // Nobody takes it, so it ends in the script's queue.
    leaf->SendMessage(new TMessage(kGeneric, "hello", 0));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"leaf:message 0 hello", "panel:message 0 hello",
                                                 "focus:message 0 hello"}));
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "#gMessageQueue"), "1");
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "gMessageQueue[1].name"), "hello");

    g_trace.clear();
    // A window that takes the message ends its journey: the queue keeps its length of 1.
    focus->takeMessages = true;
    leaf->SendMessage(new TMessage(kGeneric, "taken", 0));
    EXPECT_EQ(g_trace.back(), "focus:message 0 taken");
    EXPECT_EQ(Eval(*m_manager->GetWindowScript(), "#gMessageQueue"), "1");
}

TEST_F(Windows, LuaMessagesStayOwnedByTheirLuaValue) {
    m_manager->SetWindowScript(new TWindowScript());
    TWindowScript& script = *m_manager->GetWindowScript();
    RunLua("gMessageQueue = {}");
    TModalWindow* modal = PushModal("dialog", TRect(0, 0, 100, 100));
    auto* focus = Probe("focus", TRect(), modal);
    focus->takeMessages = true;
    modal->SetFocusWindow(focus);
    g_trace.clear();

    lua_State* L = script.GetLuaState();
    PushMessageUserdata(L, new TMessage(kButtonPress, "ok", 0));
    // lua_setglobal pops one copy; the other stays on the stack for the TLuaMessageWrapper
    // constructor to take.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "posted");
    modal->SendMessage(new TLuaMessageWrapper(L));
    EXPECT_EQ(g_trace.back(), "focus:message 3 ok");
    // Only the wrapper went: the Lua value still holds its message, and collecting it frees it once.
    EXPECT_EQ(Eval(script, "posted.name"), "ok");
    // Dropping the global and forcing a collection makes a second release of the message show up
    // here, inside the test.
    RunLua("posted = nil; collectgarbage('collect')");

    // A Lua value that holds no message is not offered to the focus window; it goes on to the script.
    g_trace.clear();
    lua_pushnumber(L, 7);
    modal->SendMessage(new TLuaMessageWrapper(L));
    EXPECT_TRUE(g_trace.empty());
    // The focus window would have taken anything it was offered. The first message stopped there,
    // so 7 is the first entry in the queue.
    EXPECT_EQ(Eval(script, "gMessageQueue[1]"), "7");
}

TEST_F(Windows, LayersShowOneSetOfChildrenAtATime) {
    // Lives on the stack, so it has to be detached from the screen before the test returns.
    TLayeredWindow layered(3);
    m_screen->AddChild(&layered, false);
    TProbeWindow* shown[3];
    for (int layer = 0; layer < 3; ++layer) {
        // AddChild files a child under the layer that is current, so the selection must come
        // before the add.
        layered.SelectLayer(layer);
        shown[layer] = new TProbeWindow("l", TRect());
        layered.AddChild(shown[layer], false);
    }
    // With this selection a child joins each of the layers and therefore stays visible whichever
    // one is chosen.
    layered.SelectLayer(TLayeredWindow::kAllLayers);
    auto* everywhere = new TProbeWindow("all", TRect());
    layered.AddChild(everywhere, false);
    for (uint32_t layer = 0; layer < 3; ++layer)
        EXPECT_TRUE(ListContains(layered.GetLayer(layer), (TWindow*)everywhere));

    layered.SelectLayer(2);
    EXPECT_FALSE(shown[0]->GetFlags() & TWindow::kVisible);
    EXPECT_FALSE(shown[1]->GetFlags() & TWindow::kVisible);
    EXPECT_TRUE(shown[2]->GetFlags() & TWindow::kVisible);
    EXPECT_TRUE(everywhere->GetFlags() & TWindow::kVisible);

    // Hidden by hand so that a repeated selection would be noticed: if it did its work again, the
    // child would be shown.
    shown[2]->SetFlags(shown[2]->GetFlags() & ~TWindow::kVisible);
    layered.SelectLayer(2);  // current already: nothing changes
    EXPECT_FALSE(shown[2]->GetFlags() & TWindow::kVisible);
    // An index outside the three layers is ignored and the selection stays at 2.
    layered.SelectLayer(7);  // no such layer
    EXPECT_EQ(layered.GetCurrentLayer(), 2);

    // One call must clear the child from all layers, not just the current one; a layer that kept
    // it would hold a dangling pointer after the delete below.
    EXPECT_TRUE(layered.RemoveChild(everywhere));
    for (uint32_t layer = 0; layer < 3; ++layer)
        EXPECT_FALSE(ListContains(layered.GetLayer(layer), (TWindow*)everywhere));
    delete everywhere;
    // Without this the screen would keep a pointer to a local object that is about to go out of
    // scope.
    m_screen->RemoveChild(&layered);
}

}  // namespace
