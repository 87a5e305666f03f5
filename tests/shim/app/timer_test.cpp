// SPDX-License-Identifier: MIT
#include "shim/app/timer.h"

#include <gtest/gtest.h>

#include <thread>

namespace shim::app {
namespace {

// Checks that a stopped timer holds its time and moves on only through Advance, and that the tick
// counters grow by at least about the time slept.
TEST(Timer, StoppedTimeStandsStillAndAdvanceStepsItOnByATenth) {
    TTimer timer;
    timer.Stop();
    const double stopped = timer.GetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(timer.GetTime(), stopped);
    EXPECT_EQ(timer.GetElapsedTime(), 0.0f);
    timer.Advance();
    EXPECT_NEAR(timer.GetTime(), stopped + 0.1, 1e-6);
    EXPECT_NEAR(timer.GetElapsedTime(), 0.1f, 1e-6);
    // Each read of the elapsed time restarts its measure, so a second read while stopped gives
    // zero.
    EXPECT_EQ(timer.GetElapsedTime(), 0.0f);

    // Started again, the stopped stretch does not count.
    timer.Start();
    // The 0.015 is slack for the calls in between; counting the 20 ms sleep would exceed it.
    EXPECT_LT(timer.GetTime() - stopped, 0.1 + 0.015);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const float elapsed = timer.GetElapsedTime();
    EXPECT_GE(elapsed, 0.019f);
    EXPECT_GT(timer.GetTime(), stopped + 0.1);
}

TEST(Timer, CountersAreMonotonic) {
    const uint64_t first = GetPerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t second = GetPerformanceCounter();
    EXPECT_GT(second, first);
    EXPECT_GE((second - first) * 1000 / GetPerformanceFrequency(), 4u);
    const uint32_t ms = GetTickMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Unsigned subtraction stays right when the millisecond count wraps.
    EXPECT_GE(static_cast<uint32_t>(GetTickMilliseconds() - ms), 4u);
}

}  // namespace
}  // namespace shim::app
