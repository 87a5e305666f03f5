// SPDX-License-Identifier: MIT
#include "shim/canvas/fixed_rate_timer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace shim::canvas {
namespace {

// A timer on a driven clock whose frame runs the due ticks, as the player's frame does.
struct TimerRig {
    TManualClock clock;
    TFixedRateTimer timer{clock};
    int ticks = 0;
    std::vector<int> ticksPerFrame;

    TimerRig() {
        timer.OnProcess = [this] { ++ticks; };
        timer.OnTimer = [this] { ticksPerFrame.push_back(timer.Process()); };
        timer.SetEnabled(true);
    }
};

TEST(FixedRateTimer, RunsThirtyTicksASecondWhateverTheFrameRate) {
    TimerRig rig;
    // Frames as fast as the timer lets them come: it sleeps them down to 35 a second.
    while (rig.clock.Now() < 10.0) rig.timer.Idle();
    // Frames at 0, 1/35, ... 10 s.
    EXPECT_NEAR(static_cast<double>(rig.timer.Frames()), 351.0, 1.0);
    EXPECT_NEAR(rig.ticks, 300, 1);
    // Never two ticks in one frame at this pace.
    for (int n : rig.ticksPerFrame) EXPECT_LE(n, 1);
}

TEST(FixedRateTimer, SlowFramesCatchUpAtMostTenTicksAndDropTheRest) {
    TimerRig rig;
    rig.timer.Idle();
    // Frame gaps in seconds (binary fractions, so the sums are exact) and the ticks each frame runs:
    // 1/8 s owes 3.75 ticks and runs 3; 1/2 s owes 15.75, runs 10 and drops 5; 2 s would owe 60.75,
    // counts only 32, runs 10 and drops the rest with the fraction; 1/16 s owes 1.875 and runs 1; 1/32 s
    // brings it to 1.8125 and runs 1; a frame asked for at once first waits 1/35 s (6/7 of a tick).
    const struct {
        double gap;
        int ran;
    } cases[] = {{0.125, 3}, {0.5, 10}, {2.0, 10}, {0.0625, 1}, {0.03125, 1}, {0.0, 1}};
    for (const auto& c : cases) {
        rig.clock.Advance(c.gap);
        rig.timer.Idle();
        EXPECT_EQ(rig.ticksPerFrame.back(), c.ran) << "after a gap of " << c.gap << " s";
        EXPECT_LT(rig.timer.Owed(), 1.0);
    }
}

TEST(FixedRateTimer, ResetForgetsTheTimeSinceTheLastFrame) {
    TimerRig rig;
    rig.timer.Idle();
    rig.clock.Advance(0.4);  // a long load
    rig.timer.Reset();
    rig.clock.Advance(0.125);
    rig.timer.Idle();
    EXPECT_EQ(rig.ticksPerFrame.back(), 3);
}

TEST(FixedRateTimer, DisabledItSleepsAndRaisesNothing) {
    TimerRig rig;
    rig.timer.SetEnabled(false);
    for (int i = 0; i < 4; ++i) rig.timer.Idle();
    EXPECT_TRUE(rig.ticksPerFrame.empty());
    EXPECT_DOUBLE_EQ(rig.clock.Slept(), 4 * TFixedRateTimer::kDisabledSleep);
    // Time spent disabled is not owed once enabled again.
    rig.clock.Advance(5.0);
    rig.timer.SetEnabled(true);
    rig.timer.Idle();
    EXPECT_EQ(rig.ticksPerFrame.back(), 0);
}

TEST(FixedRateTimer, AFailingTickDoesNotStopTheNext) {
    TimerRig rig;
    int calls = 0;
    rig.timer.OnProcess = [&calls] {
        if (++calls == 1) throw std::runtime_error("script host failed");
    };
    rig.timer.Idle();
    rig.clock.Advance(0.125);
    rig.timer.Idle();
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace shim::canvas
