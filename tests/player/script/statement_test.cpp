// SPDX-License-Identifier: MIT
// The first error of scripts run through Execute: code, message and context, byte for byte.
#include "player/script/pas_calc.h"
#include "player/script/script_code.h"
#include "player/script/script_context.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

namespace zp::test {
namespace {

// Checks how the interpreter reports errors and how it handles prepared programs and registered
// functions. A table pairs scripts with the code and message they must end with, and two further
// tests look at the context text and at what a failed run leaves behind. The Program tests cover
// the split into main text and procedures, the function table and the reuse of parsed statements.
// Several of them run many scripts on one interpreter, relying on Execute to keep variables from
// one run to the next while it resets the error.
struct TErrorCase {
    const char* script;
    // 0 stands for a run without error, so each row has a nonzero code.
    int code;
    const char* message;
};

// Some rows depend on how the text is cut into tokens. In "CASE X OF 1..3:" the scanner reads the
// number 1 and then the name "..3", because only a blank makes ".." the range operator, so the row
// expects an expression error and not a range. Several FOR rows begin with "I := 0" because a loop
// does not create its variable: the row with the unset J shows the error that would otherwise come
// first.
TEST(StatementErrors, FirstErrorOfTheRun) {
    // The literal with \xEE\xF0 is split in two because a hex escape takes in all hex digits that
    // follow it, and the next letter is "e".
    const TErrorCase cases[] = {
        // Assignments and calls.
        {"X := ;", 1, "Empty string - not expression"},
        {"X := 1 +", 1, "Unknown or invalid operator in expression: "},
        {"X 5", 1, "Found 5, expected :=, (, [ or ;"},
        {"X := (1", 2, "')' expected"},
        {"X := 1 2", 1, "Error in expression"},
        {"TWICE(1) 2", 1, "Error in expression"},
        {"#X := 1", 4, "Invalid variable name: #X"},
        {"A[1] := 1; A := 2", 24, "Array with same name exist : A"},
        {"A := 'x'; A[1][1] := 'y'", 24, "Variable with same name exist : A"},
        {"S := 5; S[1] := 'x'", 5, "Invalid variable type: S"},
        {"S := 'ABC'; S[2] := 'XY'", 20, "Character expected: 'XY'"},
        {"S := 'ABC'; S[5] := 'X'", 19, "String index out of range: 5"},
        {"S := 'ABC'; S[0] := 'X'", 19, "String index out of range: 0"},
        {"S := 'ABC'; S[1,2] := 'X'", 19, "Invalid string index"},
        {"S := 'ABC'; S[] := 'X'", 19, "Empty string index"},
        {"S := 'ABC'; S[2] := 300", 20, "Character value out of range: 300"},
        {"S := 'ABC'; S[2] := 'x' + 1", 5, "Invalid operand types for \"+\""},
        {"S := 'ABC'; S[2] := 1 / 3 * (2 ^ 1000)", 5, "Invalid variable type: S"},
        {"A[1] := 'AB'; A[1][5] := 'x'", 19, "String index out of range: 5"},
        {"Q[1][1] := 'a'", 3, "Variable not found :Q[1]"},
        {"X := NOSUCH", 3, "Variable not found: NOSUCH"},
        {"X := TWICE(1, 2)", 7, "Invalid parameters, function TWICE"},
        {"X := TWICE(1 +)", 1, "Unknown or invalid operator in expression: "},
        {"NOSUCHFN(1)", 8, "Unknown function: NOSUCHFN"},
        {"5", 9, "Invalid operator: 5"},
        {"ELSE X := 1", 9, "ELSE without IF"},
        {"THEN X := 1", 9, "Invalid operator: THEN"},
        // Blocks and statement cutting.
        {"BEGIN X := 1", 10, "END expected"},
        {"BEGIN", 10, "END expected"},
        {"BEGIN X := 1 END Y := 2", 10, "END expected"},
        {"BEGIN X := 1 END END", 11, "Too many END"},
        {"X := 1 END; Y := 2", 11, "Too many END"},
        {"REPEAT X := 1", 16, "UNTIL expected"},
        {"UNTIL X", 17, "Too many UNTIL"},
        {"X := 0; REPEAT REPEAT X := 1 UNTIL TRUE UNTIL TRUE", 16, "UNTIL expected"},
        // IF, WHILE, REPEAT conditions.
        {"IF 'abc' THEN X := 1", 5, "Invalid condition type"},
        {"IF 1 + THEN X := 1", 1, "Unknown or invalid operator in expression: "},
        {"WHILE 'abc' DO X := 1", 5, "Invalid condition type"},
        {"WHILE 1 X := 1", 14, "DO expected"},
        {"X := 0; REPEAT X := X + 1 UNTIL 'abc'", 5, "Invalid condition type"},
        // FOR.
        {"FOR I := 1 3 DO X := 1", 12, "TO or DOWNTO expected"},
        {"FOR 1 := 1 TO 3 DO X := 1", 13, "FOR control variable expected"},
        {"FOR I = 1 TO 3 DO X := 1", 9,
         "Invalid \xEE\xF0"
         "erator:  ('FOR' expected "},
        {"I := 0; FOR I := 1 TO 3 X := 1", 14, "DO expected"},
        {"I := 0; FOR I := 'a' TO 3 DO X := 1", 5, "Invalid loop variable value 'a'"},
        {"I := 0; FOR I := 1 TO 2 ^ 1000 DO X := 1", 5, "Invalid loop variable value 2 ^ 1000"},
        {"I := 0; FOR I := 1 + TO 3 DO X := 1", 1, "Unknown or invalid operator in expression: "},
        {"FOR J := 1 TO 3 DO X := 1", 1, "Invalid variable name: J"},
        // Flow keywords and GOTO.
        {"BREAK 1", 1, "Invalid BREAK operator"},
        {"WHILE TRUE DO CONTINUE X", 1, "Invalid CONTINUE operator"},
        {"EXIT NOW", 1, "Invalid EXIT operator"},
        {"BREAK", 15, "BREAK outside loop"},
        {"IF TRUE THEN CONTINUE", 15, "CONTINUE outside loop"},
        {"GOTO 'x'", 1, "Invalid label in GOTO"},
        {"GOTO", 1, "Invalid label in GOTO"},
        {"GOTO L M", 1, "Error in GOTO statement"},
        {"GOTO NOWHERE", 18, "Label NOWHERE not exist or unreacheble"},
        // CASE.
        {"X := 1; CASE X 1: A := 1; END", 14, "OF expected"},
        {"X := 1; CASE X OF 1: A := 1;", 10, "END expected"},
        {"X := 1; CASE X OF 1 A := 1; END", 29, ": expected"},
        {"X := 1; CASE X OF : A := 1; END", 29, "Range defininition expected"},
        {"X := 1; CASE X OF 1 .. 'A': A := 1; END", 1, "Invalid typecast in CASE range"},
        {"X := 1; CASE X OF 1 + : A := 1; END", 1, "Unknown or invalid operator in expression: "},
        {"X := 2; CASE X OF 1: A := 1; ELSE B := 1; ELSE C := 1; END", 28, "Too many ELSEin CASE statement"},
        {"X := 1; CASE X OF 1: A := 1 END", 11, "Too many END"},
        {"X := 3; CASE X OF 1..3: A := 1; END", 1, "Error in expression"},
        {"CASE NOSUCH OF 1: A := 1; END", 3, "Variable not found: NOSUCH"},
        // Procedures and functions.
        {"PROCEDURE 5(A); BEGIN END", 4, "Invalid procedure name"},
        {"PROCEDURE; BEGIN END", 4, "Invalid procedure name"},
        {"PROCEDURE P(A); BEGIN END; PROCEDURE P(B); BEGIN END", 24, "Duplicate procedure name"},
        {"PROCEDURE P A; BEGIN END", 2, "( expected"},
        {"PROCEDURE P(A B); BEGIN END", 7, "Invalid function call"},
        {"PROCEDURE P(A,); BEGIN END", 7, "Invalid function call"},
        {"FUNCTION F(1); BEGIN END", 7, "Invalid function call"},
        {"PROCEDURE P(A); BEGIN END; P(1, 2)", 7, "Wrong parameters amount, procedure P"},
        {"PROCEDURE P(A); BEGIN END; P(1 +)", 1, "Unknown or invalid operator in expression: "},
        {"PROCEDURE P(A); BEGIN X := NOSUCH END; P(1)", 3, "Variable not found: NOSUCH"},
        {"FUNCTION F(A); BEGIN X := 1 END; Y := F(1)", 26, "Function must return result : F"},
        {"PROCEDURE P(); BEGIN BREAK END; P()", 15, "BREAK outside loop"},
        {"PROCEDURE P(); BEGIN GOTO L END; P()", 18, "Label L not exist or unreacheble"},
        {"FUNCTION F(N); BEGIN RESULT := F(N + 1) END; X := F(1)", 7, "Error in function: F"},
        {"PROCEDURE P(N); BEGIN P(N + 1) END; P(1)", 7, "Error in procedure: P"},
        // Files.
        {"INCLUDE 1 2", 1, "Invalid filename \"1 2\" in INCLUDE statement"},
        {"USES NOTHING()", 1, "Invalid filename \"NOTHING ( )\" in USES statement"},
        {"INCLUDE 'no such file.pas'", 25, "Can't open file \"'no such file.pas'\", error code 2"},
        {"INCLUDE '..\\outside.pas'", 25, "Can't open file \"'..\\outside.pas'\", error code 13"},
        {"USES '/etc/passwd'", 25, "Can't open file \"'/etc/passwd'\", error code 13"},
        {"INCLUDE '.'", 25, "Can't open file \"'.'\", error code 21"},
    };
    for (const auto& c : cases) {
        // A new runner for each row gives it its own tree, pool and context, so the rows do not
        // depend on their order. It must outlive calc, which is a reference into its pool.
        TScriptRunner runner;
        TPasCalc& calc = runner.Exec(c.script);
        // EXPECT lets the remaining rows run after a mismatch, and the script in the output tells
        // which row failed.
        EXPECT_EQ(calc.ErrorCode(), c.code) << "script: " << c.script << "\nmessage: " << calc.ErrorMessage();
        EXPECT_EQ(calc.ErrorMessage(), c.message) << "script: " << c.script;
    }
}

TEST(StatementErrors, ContextIsTheStatementAsSpacedTokens) {
    TScriptRunner runner;
    // "I = 1" in place of "I := 1" makes the FOR statement fail inside a block that follows a
    // valid statement.
    TPasCalc& calc = runner.Exec("X := 1; BEGIN Y := 2; FOR I = 1 TO 3 DO Z := 1 END");
    EXPECT_EQ(calc.ErrorCode(), 9);
    // Only the failing FOR is given, without the block around it or the END behind it. Each token
    // is followed by a blank and one more closes the text, hence the two at the end.
    EXPECT_EQ(calc.ErrorContext(), "FOR I = 1 TO 3 DO Z := 1  ");
}

TEST(StatementErrors, OnlyTheFirstErrorIsKeptAndTheRunEnds) {
    TScriptRunner runner;
    // Two statements are faulty: NOSUCH gives code 3, and "1 +" would give code 1. Reading 3
    // afterwards shows that the second did not replace the first.
    TPasCalc& calc = runner.Exec("X := 1; Y := NOSUCH; Z := 1 +; W := 2");
    EXPECT_EQ(calc.ErrorCode(), 3);
    EXPECT_EQ(calc.ErrorMessage(), "Variable not found: NOSUCH");
    TVar v;
    // A failed run is not rolled back: X was set before the error and stays, while W comes after
    // it and is never set.
    EXPECT_TRUE(calc.Vars().Find("X", v));
    EXPECT_FALSE(calc.Vars().Find("W", v));
    // The next run starts afresh.
    EXPECT_TRUE(calc.Execute("W := 2"));
    // Execute itself resets the code and the message, so a caller can reuse an interpreter after a
    // failure without clearing anything.
    EXPECT_EQ(calc.ErrorCode(), 0);
    EXPECT_EQ(calc.ErrorMessage(), "");
}

}  // namespace
}  // namespace zp::test

namespace zp::test {
namespace {

TEST(Program, PrepareTakesSourceOrTokenText) {
    TScriptRunner runner;
    TPasCalc& calc = runner.pool().At(0);
    const std::string source = "PROCEDURE P(A); BEGIN A := 1 END; X := 1; L: Y := 2";
    // Prepare splits the program: the statements come back as token text, and procedure P goes
    // into the interpreter's own table. The label L stays in the main text as ordinary tokens.
    const std::string main = calc.Prepare(source);
    // The main text holds the statements outside procedures, each closed by ';'.
    EXPECT_EQ(TPasCalc::TokensToText(main, true), "X := 1 ; L : Y := 2 ;  ");
    EXPECT_EQ(calc.Procedures().Count(), 1);
    // Token text is prepared as it is; the same source again comes from the cache.
    EXPECT_EQ(calc.Prepare(TPasCalc::Compile(source)), main);
    // Source text, its token text and the repeated source must all give the same main text, so
    // callers may pass either form.
    EXPECT_EQ(calc.Prepare(source), main);
    // A failed preparation leaves its error readable until the next run.
    calc.Prepare("PROCEDURE (A); BEGIN END");
    // Code 4 is the invalid procedure name: "(" stands where the name should be. RunCompiled then
    // clears it.
    EXPECT_EQ(calc.ErrorCode(), 4);
    EXPECT_TRUE(calc.RunCompiled(main));
    EXPECT_EQ(calc.ErrorCode(), 0);
    // The main text carries no procedures, so running it alone leaves the table empty although P
    // was prepared earlier.
    EXPECT_EQ(calc.Procedures().Count(), 0);
}

TEST(Program, RegisteringFunctions) {
    // A bare context and interpreter have no built-ins, which lets the count at the end be
    // compared with 0.
    TScriptContext context;
    TPasCalc calc(context);
    // Returning true reports a successful call; the value goes out through r.
    auto fn = [](TPasCalc&, TVarList&, TVar& r) {
        r.Value = TValue::Integer(1);
        return true;
    };
    // Names are trimmed and compared without regard to case: "  one " is found as "ONE", and "One"
    // removes it further down.
    EXPECT_TRUE(calc.RegisterFunction("  one ", fn));
    ASSERT_NE(calc.Functions().Find("ONE"), nullptr);
    // A name may not begin with a digit.
    EXPECT_FALSE(calc.RegisterFunction("1ONE", fn));
    // TWO was never registered, so there is nothing to remove and the call gives false.
    EXPECT_FALSE(calc.RegisterFunction("TWO", nullptr));
    // A null callback removes a registered name.
    EXPECT_TRUE(calc.RegisterFunction("One", nullptr));
    EXPECT_EQ(calc.Functions().Find("ONE"), nullptr);
    // The two refused registrations must have left no entry either.
    EXPECT_EQ(calc.Functions().Count(), 0);
}


// Parsed statements are kept by text and reused on the next run, so what depends on the interpreter's
// names must be decided again when they change: the same text reads a variable, then calls a function
// registered under that name, then reads the variable again once the function is gone.
TEST(Program, RerunTextFollowsTheRegisteredNames) {
    TScriptContext context;
    TPasCalc calc(context);
    const std::string text = "Y := F + 1";
    // Y keeps its old value when a run fails, so every Execute below is asserted before y() is
    // compared.
    auto y = [&calc] {
        TVar v;
        return calc.Vars().Find("Y", v) ? v.Value : TValue();
    };
    ASSERT_TRUE(calc.Execute("F := 5"));
    ASSERT_TRUE(calc.Execute(text));
    // F is the variable here: 5 + 1 = 6.
    EXPECT_EQ(y(), TValue::Integer(6));
    ASSERT_TRUE(calc.RegisterFunction("F", [](TPasCalc&, TVarList&, TVar& r) {
        r.Value = TValue::Integer(100);
        return true;
    }));
    ASSERT_TRUE(calc.Execute(text));
    // The function now wins over the variable of the same name: 100 + 1 = 101.
    EXPECT_EQ(y(), TValue::Integer(101));
    ASSERT_TRUE(calc.RegisterFunction("F", nullptr));
    ASSERT_TRUE(calc.Execute(text));
    // Variable F still holds 5, since registering and removing the function did not touch it.
    EXPECT_EQ(y(), TValue::Integer(6));
    // A program's procedure of that name is called by the same statement; the next program has none.
    ASSERT_TRUE(calc.Execute("FUNCTION F(); BEGIN RESULT := 7 END; " + text));
    // The program's own function gives 7 + 1 = 8.
    EXPECT_EQ(y(), TValue::Integer(8));
    ASSERT_TRUE(calc.Execute(text));
    // Procedures last for one program only, so F is the variable again.
    EXPECT_EQ(y(), TValue::Integer(6));
}

// Texts that Exec builds on the fly are parsed and kept like any other; the kept texts stay within the
// cache's bounds while the runs go on giving the right results.
TEST(Program, ParsedTextsStayBounded) {
    TScriptContext context;
    TPasCalc calc(context);
    // The long literal makes each text larger than 64 KiB, so the cache bound is reached after few
    // runs.
    const std::string body = "X := X + K; S := '" + std::string(64 * 1024, 'x') + "'";
    // Twice as many runs as bodies that fit within the bound: if 10 fitted, there would be 20
    // runs. That forces the cache to give up texts along the way.
    const int runs = static_cast<int>(TCodeCache::kMaxBytes / body.size()) * 2;
    // The body reads X before assigning it, so without this the first run would end with "Variable
    // not found".
    ASSERT_TRUE(calc.Execute("X := 0"));
    for (int k = 1; k <= runs; ++k) {
        // The changing K makes every program text a new one, even though the body stays the same.
        ASSERT_TRUE(calc.Execute("K := " + std::to_string(k) + "; " + body)) << k;
        // Checked after each run, so that going over the bound for a while shows too.
        EXPECT_LE(context.Code().Bytes(), TCodeCache::kMaxBytes);
    }
    TVar x;
    ASSERT_TRUE(calc.Vars().Find("X", x));
    // X adds up every K: 4 runs would give 1 + 2 + 3 + 4 = 4 * 5 / 2 = 10. A run that used the
    // statements of another text would spoil the sum.
    EXPECT_EQ(x.Value, TValue::Integer(runs * (runs + 1) / 2));
    // Each run brought a different text, so fewer entries than runs means that not all of them are
    // kept.
    EXPECT_LT(context.Code().Count(), static_cast<size_t>(runs));
}

}  // namespace
}  // namespace zp::test
