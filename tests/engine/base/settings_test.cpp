// SPDX-License-Identifier: MIT
#include "engine/base/settings.h"

#include <gtest/gtest.h>

using namespace QN50;

TEST(Settings, AbsentPresentAndReplaced) {
    EXPECT_EQ(GetConfig("gamename", "fallback"), TString("fallback"));
    SetConfig("gamename", "first");
    SetConfig("gamename", "second");
    EXPECT_EQ(GetConfig("gamename", "fallback"), TString("second"));
    SetConfig("publisher", "");
    EXPECT_EQ(GetConfig("publisher", "Kestrova"), TString(""));  // present, though empty
    EXPECT_EQ(GetConfig("GameName", "x"), TString("x"));         // keys compare exactly
    ClearConfig();
    EXPECT_EQ(GetConfig("gamename", "gone"), TString("gone"));
}

TEST(Settings, BoolReadsTheLeadingNumber) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"1", true},    {"2", true},     {"-1", true},   {" 7", true}, {"0", false},
                 {"0x1", false}, {"true", false}, {"yes", false}, {"", false}};
    for (const auto& c : cases) {
        SetConfig("flag", c.text);
        EXPECT_EQ(GetConfigBool("flag"), c.value) << c.text;
    }
    EXPECT_FALSE(GetConfigBool("never set"));
}
