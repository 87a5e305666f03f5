// SPDX-License-Identifier: MIT
// Script input that must never crash the interpreter: foreign token text, deep nesting of every kind,
// include chains and the extremes of the loop counter.
#include "player/script/pas_calc.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zp::test {
namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Robustness, ForeignTokenText) {
    // The literals break after \x7F where the next letter is a hex digit, because a hex escape
    // takes in every digit that follows: "\x7FAX" would be read as the escape 7FA and not as byte
    // 7F, then A.
    struct {
        std::string text;
        int code;
        const char* message;
    } cases[] = {
        {"\x7F", 0, ""},
        {"\x7F\x01X", 0, ""},
        {"abc\x7F"
         "AX",
         0, ""},
        {"\x7F[//", 9, "Invalid operator: //"},
        {"\x7F"
         "AX\x7F^:=\x7F"
         "B",
         1, "Invalid number: "},
        {"\x7F"
         "AX\x7F^:=\x7F"
         "B\"",
         6, "Unterminated string: \""},
        {"\x7F"
         "AX\x7F^:=\x7F"
         "B1garbage",
         1, "Invalid number: 1garbage"},
        {"\x7F"
         "AX\x7F^:=\x7F"
         "B1\x7F\xFFtail",
         0, ""},
        {"\x7F"
         "Ax\x7F^:=\x7F"
         "B1\x7FZ;\x7F"
         "Ay\x7F^:=\x7F"
         "Ax",
         0, ""},
    };
    // A runner for each case keeps variables and errors of one text from reaching the next.
    for (const auto& c : cases) {
        TScriptRunner runner;
        TPasCalc& calc = runner.Exec(c.text);
        EXPECT_EQ(calc.ErrorCode(), c.code) << Escape(c.text);
        EXPECT_EQ(calc.ErrorMessage(), c.message) << Escape(c.text);
    }
    // Every kind byte, alone and before an assignment.
    TScriptRunner runner;
    // One runner takes all 256 values, so each text also meets whatever state the ones before it
    // left. Byte 0 is appended as a char, so it stays inside the string and does not end it.
    for (int k = 0; k < 256; ++k) {
        std::string text = "\x7F";
        text += static_cast<char>(k);
        text += "X";
        runner.Exec(text);
        runner.Exec(text +
                    "\x7F^:=\x7F"
                    "B1");
        // Which kinds succeed is left open; the result only has to agree with the error code.
        const bool ok = runner.pool().Current().RunCompiled(text + "\x7FZ;" + text);
        EXPECT_EQ(ok, runner.pool().Current().ErrorCode() == 0);
    }
}

// The name becomes part of the gtest name, so it must be unique and made of letters and digits.
struct TDeepCase {
    const char* name;
    std::string script;
};

// Deep scripts cost time that grows with the square of their depth (every level walks the text below it),
// so each runs as a test of its own.
class DeepNesting : public ::testing::TestWithParam<TDeepCase> {};

TEST_P(DeepNesting, EndsInAnErrorAndTheInterpreterGoesOn) {
    TScriptRunner runner;
    TPasCalc& calc = runner.Exec(GetParam().script);
    EXPECT_NE(calc.ErrorCode(), 0);
    // The same interpreter must run a plain statement afterwards, so the error may not stick to
    // it.
    EXPECT_TRUE(calc.Execute("Y := 2")) << calc.ErrorMessage();
    EXPECT_EQ(runner.context().CallDepth(), 0);
}

// Most scripts nest 2100 levels in their text. In "Indices" each "[S[1]" opens two brackets and
// closes one, which leaves 2100 for the tail to close. The last two are short and nest only when
// run: S executes itself, and F calls itself without an end.
INSTANTIATE_TEST_SUITE_P(
    Robustness, DeepNesting,
    ::testing::Values(
        TDeepCase{"If", Repeat("IF TRUE THEN ", 2100) + "X := 1"},
        TDeepCase{"Begin", Repeat("BEGIN ", 2100) + "X := 1" + Repeat(" END", 2100)},
        TDeepCase{"Parentheses", "X := " + Repeat("(", 2100) + "1" + Repeat(")", 2100)},
        TDeepCase{"Arguments", "X := " + Repeat("TWICE(", 2100) + "1" + Repeat(")", 2100)},
        TDeepCase{"Indices", "S := 'abc'; X := S" + Repeat("[S[1]", 2100) + Repeat("]", 2100)},
        TDeepCase{"While", "X := 1; " + Repeat("WHILE TRUE DO ", 2100) + "BREAK"},
        TDeepCase{"Case", "X := 1; " + Repeat("CASE 1 OF 1: ", 2100) + "X := 2" + Repeat("; END", 2100)},
        TDeepCase{"For", "I := 0; " + Repeat("FOR I := 1 TO 1 DO ", 2100) + "X := 1"},
        TDeepCase{"Exec", "S := 'EXEC(S)'; EXEC(S)"},
        TDeepCase{"Recursion", "FUNCTION F(N); BEGIN RESULT := F((((((((((N)))))))))) END; X := F(1)"}),
    [](const ::testing::TestParamInfo<TDeepCase>& info) { return std::string(info.param.name); });

TEST(Robustness, RecursionInEveryNestedPoolRun) {
    // Each nested run recurses and then starts the next run from the bottom of its recursion; the call
    // limit is shared by all of them.
    TScriptRunner runner;
    // F(100) down to F(0) makes 101 nested calls before SHOW starts the next run, so fourteen pool
    // runs would need 1414 calls at once.
    runner.SetScript(
        "OBJ1", "Show",
        "EXEC('FUNCTION F(N); BEGIN IF N > 0 THEN RESULT := F(N - 1) ELSE RESULT := SHOW(SELF) END; "
        "X := F(100)')");
    TFakeElement* obj1 = runner.host.Find("OBJ1");
    // This succeeds even though inner runs fail, because an error stays on the interpreter that
    // met it.
    EXPECT_TRUE(runner.pool().RunScript(obj1, "Show", obj1->scripts["Show"]));
    int failed = 0;
    // Interpreter 0 is the idle base level, so the nested runs begin at 1.
    for (int i = 1; i < TCalcPool::kSize; ++i)
        if (runner.pool().At(i).ErrorCode() == 7) ++failed;
    EXPECT_GT(failed, 0);
    EXPECT_EQ(runner.pool().Depth(), 1);
    EXPECT_EQ(runner.context().CallDepth(), 0);
}

TEST(Robustness, LoopCounterAtTheEndsOfItsRange) {
    TScriptRunner runner;
    // Stepping past either bound would overflow 32 bits, so the loop has to end on its last value
    // without stepping again. Each loop runs twice. The lower bound is written as 0 - 2147483646 -
    // 2 because 2147483648 itself does not fit a signed 32-bit integer.
    TPasCalc& calc = runner.Exec(
        "I := 0; N := 0; FOR I := 2147483646 TO 2147483647 DO N := N + 1;"
        "J := 0; M := 0; FOR J := 0 - 2147483647 DOWNTO 0 - 2147483646 - 2 DO M := M + 1");
    EXPECT_EQ(runner.Report(calc),
              "error 0\nvars\n  I = integer:2147483647\n  N = integer:2\n  J = integer:-2147483648\n  M = "
              "integer:2\n");
}

TEST(Robustness, IncludeChainsEndAtTheDepthLimit) {
    TScriptRunner runner;
    runner.host.includeFolder = runner.folder();
    for (int i = 0; i <= 20; ++i) {
        // The include comes first in each file, so the chain goes down before any D variable is
        // set.
        std::ofstream(runner.folder() + "/deep" + std::to_string(i) + ".pas")
            << "INCLUDE 'deep" << i + 1 << ".pas'; D" << i << " := 1";
        // The chain stops at fine14, which includes nothing: fifteen files, hence the fifteen
        // variables F0 to F14 expected below.
        std::ofstream(runner.folder() + "/fine" + std::to_string(i) + ".pas")
            << (i < 14 ? "INCLUDE 'fine" + std::to_string(i + 1) + ".pas'; " : std::string()) << "F" << i
            << " := 1";
    }
    TPasCalc& deep = runner.Exec("INCLUDE 'deep0.pas'");
    EXPECT_EQ(deep.ErrorCode(), 25);
    // deep16 exists on disk, so this is the depth limit and not a missing file: deep0 to deep15
    // open, and the seventeenth level is refused.
    EXPECT_EQ(deep.ErrorMessage(), "Can't open file \"'deep16.pas'\", error code 40");
    TPasCalc& fine = runner.Exec("INCLUDE 'fine0.pas'");
    EXPECT_EQ(fine.ErrorCode(), 0) << fine.ErrorMessage();
    EXPECT_EQ(fine.Vars().Count(), 15);
}

}  // namespace
}  // namespace zp::test
