// SPDX-License-Identifier: MIT
#include "engine/base/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>

using namespace QN50;

TEST(Random, SeedMatchesTheReferenceGenerator) {
    TRandom r;
    r.Seed(5489);
    std::mt19937 reference(5489);
    EXPECT_EQ(r.Next(), 3499211612u);
    reference();
    for (int i = 1; i < 3000; ++i) ASSERT_EQ(r.Next(), reference()) << i;  // across several regenerations
}

TEST(Random, SeedByArrayMatchesThePublishedOutputs) {
    // The first outputs of the reference init_by_array({0x123, 0x234, 0x345, 0x456}).
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    const uint32_t expected[] = {1067595299u, 955945823u,  477289528u, 4107218783u, 4228976476u,
                                 3344332714u, 3355579695u, 227628506u, 810200273u,  2591290167u};
    TRandom r;
    r.SeedByArray(key, 4);
    for (uint32_t e : expected) EXPECT_EQ(r.Next(), e);

    // A default generator always gives the same sequence; an empty key is one zero word.
    TRandom a, b, empty, zero;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Next(), b.Next());
    const uint32_t zeroKey[] = {0};
    empty.SeedByArray(nullptr, 0);
    zero.SeedByArray(zeroKey, 1);
    EXPECT_EQ(empty.Next(), zero.Next());
}

TEST(Random, DoublesAndRanges) {
    TRandom r, twin;
    r.Seed(42);
    twin.Seed(42);
    for (int i = 0; i < 100; ++i) {
        uint32_t a = twin.Next() >> 5, b = twin.Next() >> 6;
        double d = r.GenRandRes53();
        EXPECT_EQ(d, (a * 67108864.0 + b) / 9007199254740992.0);
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        int v = r.RandomInt(1, 4);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 4);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(r.RandomInt(7, 7), 7);
    for (int i = 0; i < 100; ++i) {
        int v = r.RangeInt(INT_MIN, INT_MAX);  // the full range does not overflow
        (void)v;
    }
    EXPECT_GE(r.RangeInt(-3, -1), -3);
}
