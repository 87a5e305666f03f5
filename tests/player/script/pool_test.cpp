// SPDX-License-Identifier: MIT
#include "player/script/calc_pool.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

namespace zp::test {
namespace {

int g_runs = 0;
int g_deepest = 0;

// RECORD() counts the runs and the deepest pool depth seen.
bool Record(TPasCalc& calc, TVarList&, TVar&) {
    ++g_runs;
    g_deepest = std::max(g_deepest, calc.Context().Pool()->Depth());
    return true;
}

TEST(CalcPool, FourteenNestedRunsAndTheFifteenthIsRefused) {
    TScriptRunner runner;
    for (int i = 0; i < TCalcPool::kSize; ++i) runner.pool().At(i).RegisterFunction("Record", Record);
    // Each run shows its own element again, so the runs nest until the pool refuses one.
    runner.SetScript("OBJ1", "Show", "RECORD(); SHOW(SELF); AFTER := 1");
    g_runs = g_deepest = 0;
    TFakeElement* obj1 = runner.host.Find("OBJ1");
    ASSERT_TRUE(runner.pool().RunScript(obj1, "Show", obj1->scripts["Show"]));
    EXPECT_EQ(g_runs, 14);
    EXPECT_EQ(g_deepest, 15);
    EXPECT_EQ(runner.pool().Depth(), 1);
    // Every run went on after the refusal.
    for (int i = 1; i < TCalcPool::kSize; ++i) {
        TVar v;
        EXPECT_TRUE(runner.pool().At(i).Vars().Find("AFTER", v)) << "interpreter " << i;
        EXPECT_EQ(runner.pool().At(i).ErrorCode(), 0);
    }
}

TEST(CalcPool, NestedRunsKeepTheOuterState) {
    TScriptRunner runner;
    runner.SetScript("OBJ1", "Show", "A := 1; MINE := X; SHOW(.OBJ2); B := A; AGAIN := X; WHO := SELF");
    runner.SetScript("OBJ2", "Show", "A := 2; SHOW(ZPDB.SCREEN1.OBJ1.SUB)");
    runner.SetScript("SUB", "Show", "A := 3; MINE := X; CALLER := PREEXZPE");
    runner.host.Find("OBJ2")->SetProp("X", TValue::Integer(2));
    TFakeElement* obj1 = runner.host.Find("OBJ1");
    runner.context().SetEventName("Idle");
    ASSERT_TRUE(runner.pool().RunScript(obj1, "Show", obj1->scripts["Show"]));

    auto var = [&](int calc, const char* name) {
        TVar v;
        runner.pool().At(calc).Vars().Find(name, v);
        return DumpValue(runner.context(), v.Value);
    };
    EXPECT_EQ(var(1, "A"), "integer:1");
    EXPECT_EQ(var(1, "B"), "integer:1");
    EXPECT_EQ(var(1, "MINE"), "integer:10");
    EXPECT_EQ(var(1, "AGAIN"), "integer:10");
    EXPECT_EQ(var(1, "WHO"), "longword:@OBJ1");
    EXPECT_EQ(var(2, "A"), "integer:2");
    EXPECT_EQ(var(3, "A"), "integer:3");
    EXPECT_EQ(var(3, "MINE"), "integer:1");
    EXPECT_EQ(var(3, "CALLER"), "longword:@OBJ2");
    // Current and previous element and the event name come back after the runs.
    EXPECT_EQ(runner.context().CurrentElement(), nullptr);
    EXPECT_EQ(runner.context().PreviousElement(), nullptr);
    EXPECT_EQ(runner.context().EventName(), "Idle");
}

TEST(CalcPool, RunStateAndKeptVariables) {
    TScriptRunner runner;
    TFakeElement* obj1 = runner.host.Find("OBJ1");
    TVarList keep;
    keep.AddNew(TVar{"B", TValue::Integer(9)});
    // Errors are recorded on the interpreter and do not leave the run; the run still counts as done.
    const std::string compiled = runner.pool().Current().Prepare("A := 1; B := 2; C := NOSUCH + 'x'");
    runner.context().SetQuiet(true);
    EXPECT_TRUE(runner.pool().RunScript(obj1, "Init", compiled, &keep));
    EXPECT_TRUE(runner.context().Quiet());
    EXPECT_EQ(runner.pool().At(1).ErrorCode(), 5);
    TVar v;
    ASSERT_TRUE(keep.Find("A", v));
    EXPECT_EQ(v.Value, TValue::Integer(1));
    ASSERT_TRUE(keep.Find("B", v));
    EXPECT_EQ(v.Value, TValue::Integer(9));  // names the list has are kept
    // The next run on that interpreter starts with no variables.
    EXPECT_TRUE(runner.pool().RunScript(obj1, "Init", runner.pool().Current().Prepare("Z := 1")));
    EXPECT_EQ(runner.pool().At(1).Vars().Count(), 1);
    EXPECT_EQ(runner.pool().At(1).ErrorCode(), 0);
}

TEST(CalcPool, EveryInterpreterKnowsTheRegisteredFunctions) {
    TScriptContext context;
    int calls = 0;
    context.CreateCalcPool({RegisterStdFunctions, RegisterTestFunctions, [&](TPasCalc& calc) {
                                ++calls;
                                // A later registration of a name replaces the callback.
                                calc.RegisterFunction("twice", Record);
                            }});
    EXPECT_EQ(calls, TCalcPool::kSize);
    for (int i = 0; i < TCalcPool::kSize; ++i) {
        TPasCalc& calc = context.Pool()->At(i);
        const int stdCount = static_cast<int>(StdFunctionNames().size());
        EXPECT_EQ(calc.Functions().Count(), stdCount + 5);
        ASSERT_NE(calc.Functions().Find("TWICE"), nullptr);
        EXPECT_EQ(calc.Functions().Find("TWICE")->Callback, &Record);
        // The standard names come first, in their registration order.
        for (int k = 0; k < stdCount; ++k)
            EXPECT_EQ(calc.Functions().At(k).Name, UpperCaseName(StdFunctionNames()[static_cast<size_t>(k)]));
    }
}

}  // namespace
}  // namespace zp::test
