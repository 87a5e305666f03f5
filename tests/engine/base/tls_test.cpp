// SPDX-License-Identifier: MIT
#include "engine/base/tls.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/base/base_test_support.h"

using namespace QN50;

using ThreadIndex = qntest::FreshEngineBase;

TEST_F(ThreadIndex, MainIsZeroAndStartedThreadsCountUp) {
    SetCurrentThreadIndex();
    EXPECT_EQ(GetCurrentThreadIndex(), 0);

    int first = -1, second = -1, foreign = -1;
    // Each thread is joined before the next one starts, so the indices are handed out in a fixed
    // order. The start value of -1 shows that the lambda really stored something.
    std::thread([&] { SetCurrentThreadIndex(); first = GetCurrentThreadIndex(); }).join();
    std::thread([&] { SetCurrentThreadIndex(); second = GetCurrentThreadIndex(); }).join();
    std::thread([&] { foreign = GetCurrentThreadIndex(); }).join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(foreign, 0);  // a thread the engine did not start
    EXPECT_EQ(GetCurrentThreadIndex(), 0);
}

TEST_F(ThreadIndex, IdentityTellsForeignThreadsFromMain) {
    uint64_t mine = GetCurrentThreadIdentity();
    uint64_t other = 0;
    std::thread([&] { other = GetCurrentThreadIdentity(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, GetCurrentThreadIdentity());
}

TEST(KvTLS, SlotsAreIndependentPerThreadAndObject) {
    TKvTLS a, b;
    a.Set(7);
    b.Set(9);
    intptr_t seen = -1;
    // The new thread finds its own slot of a still at 0, not the 7 set by main, and its 3 stays
    // out of main's slot. The slot of b must not change either, although it belongs to the same
    // thread as a's 7.
    std::thread([&] { seen = a.Get(); a.Set(3); }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(a.Get(), 7);
    EXPECT_EQ(b.Get(), 9);
}
