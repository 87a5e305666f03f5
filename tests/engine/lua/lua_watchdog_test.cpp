// SPDX-License-Identifier: MIT
// The watchdog on Lua code: a script that runs on without waiting is logged once with its place, runs
// handed back to the engine in between start the count again, and a close request stops running code.
// The watchdog reads a time the test drives: every look of the hook is 20 ms after the one before.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/lua/lua_watchdog.h"
#include "engine/lua/script.h"
#include "tests/engine/lua/script_test_support.h"

namespace {

using namespace QN50;

uint64_t g_watchdogMs = 0;

class LuaWatchdog : public qntest::ScriptTree {
protected:
    void SetUp() override {
        ScriptTree::SetUp();
        g_watchdogMs = 0;
        SetLuaWatchdogTime([] { return g_watchdogMs += 20; });
    }
    void TearDown() override {
        SetLuaWatchdogTime(nullptr);
        SetLuaCloseCheck(nullptr);
        ClearLuaCloseRequest();
        ScriptTree::TearDown();
    }

    int Count(const std::string& text) const {
        const std::string log = LogText();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
};

// Loops of this many iterations take about one look of the hook each 10000 iterations, 20 ms per look.
struct TRunCase {
    const char* what;
    int iterations;  // per run (one instruction each)
    int runs;
    bool logged;
};

void PrintTo(const TRunCase& c, std::ostream* out) {
    *out << c.what;
}

class LuaWatchdogRuns : public LuaWatchdog, public ::testing::WithParamInterface<TRunCase> {};

TEST_P(LuaWatchdogRuns, LogsOnlyARunThatGoesOnTooLong) {
    const TRunCase& c = GetParam();
    Write("assets/loop.lua", "local n = ...\nfor i = 1, n do\nend\n");
    ScanFolder("assets", "");
    TScript script;
    const std::string text = "loadfile('loop.lua')(" + std::to_string(c.iterations) + ")";
    for (int run = 0; run < c.runs; ++run) EXPECT_EQ(script.DoLuaString(TString(text.c_str())), 0);
    EXPECT_EQ(Count("without waiting, at loop.lua:"), c.logged ? 1 : 0) << c.what << "\n" << LogText();
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaWatchdogRuns,
                         ::testing::Values(TRunCase{"one short run", 500000, 1, false},
                                           TRunCase{"short runs adding up", 1000000, 3, false},
                                           TRunCase{"one long run", 2500000, 1, true}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(LuaWatchdog, RunawayIsLoggedOnceAndStopsWhenTheProgramIsAskedToClose) {
    int checks = 0;
    // Asked after about six seconds of running.
    SetLuaCloseCheck([&checks] { return ++checks == 60; });
    Write("assets/spin.lua", "local n = 0\nwhile true do\n    n = n + 1\nend\n");
    ScanFolder("assets", "");
    TScript script;
    EXPECT_NE(script.DoLuaString("dofile('spin.lua')"), 0);
    EXPECT_EQ(checks, 60);
    EXPECT_TRUE(IsLuaCloseRequested());
    EXPECT_EQ(Count("A script has run for 3 seconds without waiting, at spin.lua:"), 1) << LogText();
    EXPECT_EQ(Count("Lua error: spin.lua:3: the program is closing"), 1) << LogText();

    // Until the request is cleared, code that runs long enough to be looked at stops too.
    EXPECT_NE(script.DoLuaString("for i = 1, 20000 do end"), 0);
    ClearLuaCloseRequest();
    EXPECT_EQ(script.DoLuaString("for i = 1, 20000 do end"), 0);
}

TEST_F(LuaWatchdog, RunawayCoroutineStops) {
    SetLuaCloseCheck([] { return true; });
    TScript script;
    EXPECT_EQ(script.DoLuaString("return function() while true do end end"), 0);
    ASSERT_NE(script.GetThread(), nullptr);
    EXPECT_FALSE(script.IsYielded());
    EXPECT_EQ(Count("lua_resume ERROR:"), 1) << LogText();
    EXPECT_EQ(Count("the program is closing"), 1) << LogText();
}

TEST_F(LuaWatchdog, CloseCheckRunsOnlyOnItsOwnThread) {
    bool asked = false;
    std::thread other([&asked] { SetLuaCloseCheck([&asked] { return asked = true; }); });
    other.join();
    TScript script;
    EXPECT_EQ(script.DoLuaString("for i = 1, 200000 do end"), 0);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(IsLuaCloseRequested());
}

}  // namespace
