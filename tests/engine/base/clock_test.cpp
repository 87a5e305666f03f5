// SPDX-License-Identifier: MIT
// Clocks on a time source the test moves by hand.
#include "engine/base/clock.h"

#include <gtest/gtest.h>

namespace QN50 {
namespace {

// Checks the millisecond clocks against a time source that the test moves by hand, so the expected
// readings are exact numbers. SetUp installs a lambda that reads m_now from the fixture; a test
// then advances m_now and compares GetMs with the sum of the running stretches. Because the lambda
// refers to the fixture object, TearDown has to remove the source before that object is destroyed.
// The last test works without the fixture and installs and removes a source of its own.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClockTimeSource([this] { return m_now; });
    }
    void TearDown() override { SetClockTimeSource(nullptr); }

    // Starts away from zero, so a clock that returned the raw source time would not pass for one
    // standing at 0.
    uint32_t m_now = 5000;
};

TEST_F(ClockTest, StandsAtZeroUntilStartedThenCountsFromTheStart) {
    TClockPtr clock = TClock::Create();
    EXPECT_TRUE(clock->IsPaused());
    m_now += 3000;
    EXPECT_EQ(clock->GetMs(), 0);
    clock->Start();
    EXPECT_FALSE(clock->IsPaused());
    EXPECT_EQ(clock->GetMs(), 0);
    m_now += 250;
    EXPECT_EQ(clock->GetMs(), 250);
    clock->Start();  // running already: nothing changes
    m_now += 50;
    EXPECT_EQ(clock->GetMs(), 300);
}

TEST_F(ClockTest, PauseHoldsTheReadingAndStartContinuesFromIt) {
    TClockPtr clock = TClock::Create();
    clock->Start();
    m_now += 500;
    // Pause answers whether the clock was paused before the call: false here, true on the repeated
    // call below.
    EXPECT_FALSE(clock->Pause());
    m_now += 2000;
    EXPECT_EQ(clock->GetMs(), 500);
    EXPECT_TRUE(clock->Pause()) << "already paused";
    EXPECT_EQ(clock->GetMs(), 500);
    clock->Start();
    EXPECT_EQ(clock->GetMs(), 500);
    m_now += 10;
    EXPECT_EQ(clock->GetMs(), 510);
    // A second pause adds to the first.
    clock->Pause();
    m_now += 700;
    clock->Start();
    m_now += 5;
    // 510 from before the second pause plus 5 after it; the 700 spent paused are left out.
    EXPECT_EQ(clock->GetMs(), 515);
}

TEST_F(ClockTest, ResetStopsAtZeroAndTheNextStartDoesNotCountTheTimeBetween) {
    TClockPtr clock = TClock::Create();
    clock->Start();
    m_now += 800;
    clock->Reset();
    EXPECT_TRUE(clock->IsPaused());
    EXPECT_EQ(clock->GetMs(), 0);
    m_now += 4000;
    EXPECT_EQ(clock->GetMs(), 0);
    clock->Start();
    EXPECT_EQ(clock->GetMs(), 0);
    m_now += 40;
    EXPECT_EQ(clock->GetMs(), 40);
}

TEST_F(ClockTest, SetMsChangesTheReadingRunningOrPaused) {
    TClockPtr running = TClock::Create();
    running->Start();
    m_now += 100;
    EXPECT_EQ(running->SetMs(1000), 1000);
    EXPECT_EQ(running->GetMs(), 1000);
    m_now += 20;
    EXPECT_EQ(running->GetMs(), 1020);

    TClockPtr paused = TClock::Create();
    paused->Start();
    paused->Pause();
    paused->SetMs(1000);
    m_now += 300;
    EXPECT_EQ(paused->GetMs(), 1000);
    EXPECT_TRUE(paused->IsPaused());
    paused->Start();
    m_now += 7;
    EXPECT_EQ(paused->GetMs(), 1007);
}

TEST_F(ClockTest, ReadingsWrapAsSigned32BitNumbers) {
    m_now = 0xFFFFFF00u;  // the engine time wraps about every 49 days
    TClockPtr clock = TClock::Create();
    clock->Start();
    m_now += 0x200;  // past the wrap
    // m_now has wrapped to 0x100, yet the unsigned difference 0x100 - 0xFFFFFF00 is still 0x200.
    EXPECT_EQ(clock->GetMs(), 0x200);
    clock->SetMs(0x7FFFFFFF);
    m_now += 1;
    // One past 0x7FFFFFFF is 0x80000000: GetMs gives it as the lowest signed number, GetTime as an
    // unsigned one.
    EXPECT_EQ(clock->GetMs(), INT32_MIN);
    EXPECT_EQ(clock->GetTime(), 0x80000000u);
}

TEST(ClockTimeSource, FallsBackToAMonotonicCount) {
    SetClockTimeSource([] { return 42u; });
    EXPECT_EQ(GetClockTime(), 42u);
    SetClockTimeSource(nullptr);
    const uint32_t first = GetClockTime();
    EXPECT_GE(GetClockTime(), first);
}

}  // namespace
}  // namespace QN50
