// SPDX-License-Identifier: MIT
#include "engine/base/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/base/base_test_support.h"

using namespace QN50;

using Settings = qntest::FreshEngineBase;

TEST_F(Settings, AbsentPresentAndReplaced) {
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

TEST_F(Settings, BoolReadsTheLeadingNumber) {
    const struct {
        const char* text;
        // Parsing skips leading blanks and stops at the first character that is not part of a
        // decimal number. " 7" gives 7 and is true, \"0x1\" stops after the 0 and is false, and
        // words have no number at all and are false too.
        bool value;
    } cases[] = {{"1", true},    {"2", true},     {"-1", true},   {" 7", true}, {"0", false},
                 {"0x1", false}, {"true", false}, {"yes", false}, {"", false}};
    for (const auto& c : cases) {
        SetConfig("flag", c.text);
        EXPECT_EQ(GetConfigBool("flag"), c.value) << c.text;
    }
    EXPECT_FALSE(GetConfigBool("never set"));
}

namespace {

std::string g_seen;

void FirstObserver(const TString& key, const TString& value) {
    // The entry is written before the nested SetConfig below, so the log shows the outer change
    // first.
    g_seen += std::string("1:") + key.CStr() + "=" + value.CStr() + ";";
    // An observer may set settings itself; the others still hear of the first change after it.
    if (key == TString("a")) SetConfig("b", "from observer");
}

void SecondObserver(const TString& key, const TString&) {
    g_seen += std::string("2:") + key.CStr() + ";";
}

}  // namespace

TEST_F(Settings, ObserversHearEveryChangeInOrder) {
    AddSettingObserver(FirstObserver);
    AddSettingObserver(SecondObserver);
    AddSettingObserver(FirstObserver);  // already there
    SetConfig("a", "x");
    // Setting b from inside the first observer runs a whole round for b, giving 1:b and 2:b,
    // before the round for a goes on to the second observer. That is why 2:a comes last. A
    // duplicate registration would have added a further 1: entry.
    EXPECT_EQ(g_seen, "1:a=x;1:b=from observer;2:b;2:a;");
    EXPECT_TRUE(HasConfig("b"));
    SetConfig("c", "");
    EXPECT_TRUE(HasConfig("c"));
    EXPECT_FALSE(HasConfig("d"));

    RemoveSettingObserver(FirstObserver);
    g_seen.clear();
    SetConfig("a", "y");
    // With the first observer gone, nothing sets b any more, so one entry is left.
    EXPECT_EQ(g_seen, "2:a;");
    RemoveSettingObserver(SecondObserver);
}
