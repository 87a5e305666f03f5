// SPDX-License-Identifier: MIT
// Runs from a folder that holds a test "kvlocale.so" reversing the byte order.
#include <gtest/gtest.h>

#include "engine/base/string.h"

using namespace QN50;

TEST(LocaleCollation, LibraryBesideTheProgramDecidesComparisons) {
    EXPECT_GT(TString("a").Compare(TString("b")), 0);
    EXPECT_TRUE(TString("b") < TString("a"));
    // The case flag no longer counts: the library decides.
    EXPECT_NE(TString("a").Compare(TString("A"), kSearchIgnoreCase), 0);
}
