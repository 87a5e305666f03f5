// SPDX-License-Identifier: MIT
// The level's clock and the hints window on a driven clock: the hint period and its growth, the find stamp
// going stale after 20 s, holds and pauses added to the level's time with their dark overlay; the hint
// button disabled by a request until the period has passed, the "ShowHint" binding following the hints
// windows' lives.
#include "engine/ui/widgets/image.h"
#include "engine/ui/window_list.h"
#include "game/hints_window.h"
#include "game/level_timer.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

using LevelTimerTest = LevelHarness;

// A timer in a holder window of a pushed modal, not ticking by itself.
CTimer* MakeTimer() {
    auto* modal = new TModalWindow();
    EXPECT_TRUE(Manager()->RunWindowString(
        modal, "MakeDialog{ Window{ name='holder', x=0, y=0, w=1024, h=768, Timer{ name='Timer' } } }"));
    Manager()->PushModal(modal);
    return WindowCast<CTimer>(modal->FindChild("Timer", -1));
}

size_t OverlayCount(CTimer* timer) {
    size_t count = 0;
    for (TWindow* child : ListToVector(static_cast<TWindow*>(timer)->GetParent()->GetChildren())) {
        if (WindowCast<TImage>(child)) ++count;
    }
    return count;
}

TEST_F(LevelTimerTest, TheHintPeriodGrowsToItsLongestAndTheHintIsReadyAfterIt) {
    EXPECT_EQ(RunGame([] {
                  CTimer* timer = MakeTimer();
                  ASSERT_NE(timer, nullptr);
                  const uint32_t start = Now();
                  timer->RestartHintClock();
                  // A new timer has no period: the hint is ready one millisecond later.
                  EXPECT_FALSE(timer->HintReady());
                  SetNow(start + 1);
                  EXPECT_TRUE(timer->HintReady());

                  for (uint32_t period : {20000u, 25000u, 30000u, 35000u, 35000u, 35000u}) {
                      timer->GrowHintPeriod();
                      EXPECT_EQ(timer->GetHintPeriod(), period);
                  }
                  timer->RestartHintClock();
                  SetNow(start + 1 + 35000);
                  EXPECT_FALSE(timer->HintReady());
                  SetNow(start + 1 + 35001);
                  EXPECT_TRUE(timer->HintReady());
                  // The clock wraps as 32-bit milliseconds do.
                  SetNow(0xFFFFFF00u);
                  timer->RestartHintClock();
                  SetNow(0xFFFFFF00u + 35001u);
                  EXPECT_TRUE(timer->HintReady());
              }),
              0);
}

TEST_F(LevelTimerTest, TheFindStampGoesStaleAfterTwentySeconds) {
    EXPECT_EQ(RunGame([] {
                  CTimer* timer = MakeTimer();
                  timer->StampFind();
                  const uint32_t stamp = Now();
                  EXPECT_EQ(timer->GetFindStamp(), stamp);
                  SetNow(stamp + 19999);
                  timer->OnTimer();
                  EXPECT_EQ(timer->GetFindStamp(), stamp);
                  SetNow(stamp + 20000);
                  timer->OnTimer();
                  EXPECT_EQ(timer->GetFindStamp(), 0u);
              }),
              0);
}

TEST_F(LevelTimerTest, HoldsAndPausesExtendTheLevelTimeAndRestartTheClocks) {
    EXPECT_EQ(RunGame([] {
                  CTimer* timer = MakeTimer();
                  const uint32_t t0 = Now();
                  timer->SetTime(300);
                  EXPECT_EQ(timer->GetTimeAllowance(), 300000);
                  EXPECT_EQ(timer->GetLevelStart(), t0);
                  timer->Start();
                  EXPECT_TRUE(timer->IsPaused());

                  // Held: a pause moves the start of the held time and shows the overlay; ticks only
                  // take the overlay away.
                  SetNow(t0 + 3000);
                  timer->StampFind();
                  timer->Pause();
                  EXPECT_TRUE(timer->HasPauseOverlay());
                  EXPECT_EQ(OverlayCount(timer), 1u);
                  SetNow(t0 + 30000);
                  timer->OnTimer();
                  EXPECT_FALSE(timer->HasPauseOverlay());
                  EXPECT_EQ(timer->GetTimeAllowance(), 300000);
                  EXPECT_EQ(timer->GetFindStamp(), t0 + 3000);

                  // The level begins: the next tick adds the held time, from the pause on.
                  timer->ClearPaused();
                  SetNow(t0 + 31000);
                  timer->OnTimer();
                  EXPECT_EQ(timer->GetTimeAllowance(), 300000 + 28000);
                  EXPECT_EQ(timer->GetFindStamp(), t0 + 31000);
                  EXPECT_EQ(timer->GetHintClockStart(), t0 + 31000);
                  EXPECT_EQ(timer->GetPauseStart(), -1);

                  // Two pauses before a tick: one overlay, counted from the second.
                  SetNow(t0 + 40000);
                  timer->Pause();
                  SetNow(t0 + 41000);
                  timer->Pause();
                  EXPECT_EQ(OverlayCount(timer), 1u);
                  auto* overlay = static_cast<TImage*>(
                      static_cast<TWindow*>(timer)->GetParent()->GetChildren().GetFirst());
                  ASSERT_NE(WindowCast<TImage>(overlay), nullptr);
                  EXPECT_EQ(overlay->GetWidth(), 1024);
                  EXPECT_EQ(overlay->GetHeight(), 768);
                  SetNow(t0 + 41500);
                  timer->OnTimer();
                  EXPECT_EQ(timer->GetTimeAllowance(), 300000 + 28000 + 500);
                  Manager()->Update(0.0f);
                  EXPECT_EQ(OverlayCount(timer), 0u);
              }),
              0);
}

TEST_F(LevelTimerTest, AHintDisablesTheButtonForTheHintPeriod) {
    CopyDemoAssets();
    static TTestLevel* level = nullptr;
    static uint32_t askedAt = 0;
    static uint32_t disabledAt = 0;
    auto init = [] {
        level = BuildLevel("levelName='pub', time=60");
        Manager()->RunWindowString(level->GetParentModal(),
                                   "MakeDialog{ Hints{ name='Hints', x=0, y=0, w=120, h=520 },"
                                   " Button{ name='hintButton', x=0, y=396, w=64, h=64,"
                                   " command=function() ShowHint() end } }");
    };
    // After the level's fade from black, which takes the messages of the screen while it lasts.
    constexpr int kAskFrame = 80;
    auto frames = [](int frame) {
        auto* hints = WindowCast<CHints>(Find("Hints"));
        auto* timer = WindowCast<CTimer>(Find("Timer"));
        TWindow* button = Find("hintButton");
        ASSERT_TRUE(hints && timer && button);
        const bool enabled = button->HasFlags(TWindow::kEnabled);
        if (frame == kAskFrame) {
            // Ready at once; the level's first hint grows the period.
            EXPECT_TRUE(hints->IsReady());
            timer->GrowHintPeriod();
            RunLua("ShowHint()");
            askedAt = Now();
            ASSERT_FALSE(level->messages.empty());
            EXPECT_EQ(level->messages.back(), "ShowHint");
            EXPECT_FALSE(hints->IsReady());
            EXPECT_FALSE(button->HasFlags(TWindow::kEnabled));
        } else if (frame > kAskFrame && !disabledAt && enabled) {
            // Enabled again by the first draw after the period (a frame's draw follows its update).
            EXPECT_GT(Now() - askedAt, 20000u);
            EXPECT_LE(Now() - askedAt, 20000u + 2 * kFrameMs);
            EXPECT_TRUE(hints->IsReady());
            // Nothing left to hint: a request still restarts the clock and disables the button, and
            // nothing enables it again.
            hints->SetDisabled(true);
            RunLua("ShowHint()");
            disabledAt = Now();
            EXPECT_FALSE(button->HasFlags(TWindow::kEnabled));
        } else if (disabledAt && Now() - disabledAt > 25000) {
            EXPECT_FALSE(enabled);
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
}

TEST_F(LevelTimerTest, ShowHintReachesTheNewestLiveHintsWindow) {
    EXPECT_EQ(RunGame([] {
                  EXPECT_EQ(GlobalType("ShowHint"), "nil");
                  RunLua("MakeDialog{ Hints{ name='first' }, Hints{ name='second' } }");
                  auto* first = WindowCast<CHints>(Find("first"));
                  auto* second = WindowCast<CHints>(Find("second"));
                  // Without a timer a request only sends the message: the window stays ready.
                  RunLua("ShowHint()");
                  EXPECT_TRUE(second->IsReady());
                  MakeTimer();
                  RunLua("ShowHint()");
                  EXPECT_TRUE(first->IsReady());
                  EXPECT_FALSE(second->IsReady());

                  auto drop = [](CHints* hints) {
                      static_cast<TWindow*>(hints)->GetParent()->RemoveChild(hints);
                      delete hints;
                  };
                  // The earlier one goes: the binding stays with the later one.
                  drop(first);
                  EXPECT_EQ(GlobalType("ShowHint"), "function");
                  RunLua("MakeDialog{ Hints{ name='third' } }");
                  auto* third = WindowCast<CHints>(Find("third"));
                  // The newest goes while an older one lives: cleared, never reaching a deleted window.
                  drop(third);
                  EXPECT_EQ(GlobalType("ShowHint"), "nil");
                  drop(second);
                  EXPECT_EQ(GlobalType("ShowHint"), "nil");
              }),
              0);
}

}  // namespace
}  // namespace qntest
