// SPDX-License-Identifier: MIT
#include "player/script/pas_calc.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

namespace zp::test {
namespace {

// Evaluates `expr` after running `setup`; "kind:value", or "error CODE MESSAGE".
std::string Eval(TScriptRunner& runner, const std::string& setup, const std::string& expr) {
    // Calls that share a runner work on the same calculator, so the variables of the previous call
    // are cleared first. Without that, an array A left by one case would turn the next case's
    // plain A into an error.
    TPasCalc& calc = runner.pool().At(0);
    calc.Vars().Clear();
    // A setup that fails is returned as text of its own, so it shows up as a mismatch against the
    // expected value and is not mistaken for an error of the expression.
    if (!setup.empty() && !calc.Execute(setup)) return "setup failed: " + calc.ErrorMessage();
    // The state is reset between setup and expression so that the code read below belongs to the
    // expression. The variables made by the setup are still needed and stay.
    calc.ResetState();
    TVar result;
    const bool ok = calc.Evaluate(TPasCalc::Compile(expr), result);
    // The error code is looked at before the return value, because only a false result with code 0
    // means that a value was read and tokens remained, as in "1 2".
    if (calc.ErrorCode() != 0)
        return "error " + std::to_string(calc.ErrorCode()) + " " + Escape(calc.ErrorMessage());
    if (!ok) return "left-over tokens";
    // The kind is part of the text, so 6 / 3 giving "float:2" is told apart from an integer 2.
    return DumpValue(runner.context(), result.Value);
}

// One row of the table: `setup` is a script that may be empty, `expr` is a single expression, and
// `expected` is the exact text Eval returns, either "kind:value" or "error CODE MESSAGE".
struct TExprCase {
    const char* setup;
    const char* expr;
    const char* expected;
};

// Some rows fix an order of evaluation by their number. 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64, not 2 ^ 9 =
// 512, so powers group from the left; -2 ^ 2 is 4, so the sign applies before the power. 0 - 1 SHR
// 28 shifts first, giving 0 - 0 = 0, while (0 - 1) SHR 28 shifts 32 one-bits right without the
// sign and leaves 15.
TEST(Expression, ValuesAndErrors) {
    // Kinds change at the edges of the integer range: the literal 2147483646 is an integer but
    // 2147483647 is already a float, whereas the sum 2147483646 + 2 becomes an int64. A shift
    // count outside the width gives 0, as with 1 SHL 32 and 1 SHL -1.
    const TExprCase cases[] = {
        // Precedence and associativity.
        {"", "1 + 2 * 3", "integer:7"},
        {"", "(1 + 2) * 3", "integer:9"},
        {"", "2 ^ 3 ^ 2", "float:64"},
        {"", "7 / 2", "float:3.5"},
        {"", "6 / 3", "float:2"},
        {"", "-2 ^ 2", "float:4"},
        {"", "2 * 3 SHL 1", "integer:12"},
        {"", "1 + 2 = 3", "boolean:True"},
        {"", "1 = 1 = TRUE", "boolean:True"},
        {"", "1 < 2 AND 3", "integer:3"},  // (1 < 2) AND 3, TRUE counting as -1
        {"", "(1 < 2) AND (2 < 3) OR FALSE", "boolean:True"},
        // Strings.
        {"", "'AB' + 'CD'", "string:ABCD"},
        {"", "'12' + 3", "integer:15"},
        {"", "'12'+3", "integer:15"},
        {"", "'1.5' * 2", "float:3"},
        {"", "'AB' + 3", "error 5 Invalid operand types for \"+\""},
        {"", "'AB' - 'A'", "error 5 Invalid operand types for \"-\""},
        {"", "'B' > 'A'", "boolean:True"},
        {"", "'a' > 'B'", "boolean:True"},
        {"", "'10' = 10", "boolean:True"},
        {"", "'abc' < 1", "error 5 Invalid operand types for \"<\""},
        // Booleans and NOT: NOT gives a byte, never a boolean.
        {"B := FALSE", "TRUE AND B", "boolean:False"},
        {"B := FALSE", "B AND TRUE", "boolean:False"},
        {"B := TRUE", "B = TRUE", "boolean:True"},
        {"", "TRUE XOR FALSE", "boolean:True"},
        {"", "NOT 0", "byte:1"},
        {"", "NOT 5", "byte:0"},
        {"", "NOT TRUE", "byte:0"},
        {"", "NOT FALSE", "byte:1"},
        {"", "NOT 'abc'", "error 5 Invalid operand types for \"NOT\""},
        {"X := 1", "NOT X AND 0", "integer:0"},
        {"X := 1", "- -X", "error 1 Unknown or invalid operator in expression: -"},
        {"X := 1", "NOT NOT X", "error 1 Unknown or invalid operator in expression: NOT"},
        {"", "+'abc'", "string:abc"},
        {"", "-'abc'", "error 5 Invalid operand types for \"-\""},
        // Integer kinds, overflow and shifts: always a number or error 5.
        {"", "6 OR 1", "integer:7"},
        {"", "6 AND 3", "integer:2"},
        {"", "2147483646", "integer:2147483646"},
        {"", "2147483647", "float:2147483647"},
        {"", "1.0", "float:1"},
        {"", "2147483646 + 2", "int64:2147483648"},
        {"", "65536 * 65536", "int64:4294967296"},
        {"X := 65536 * 65536", "X * X * X", "float:7.92281625142643E28"},
        {"X := 0 - 2147483646 - 2", "-X", "int64:2147483648"},
        {"", "1 SHL 31", "integer:-2147483648"},
        {"", "1 SHL 32", "integer:0"},
        {"", "1 SHL -1", "integer:0"},
        {"", "0 - 1 SHR 28", "integer:0"},
        {"", "(0 - 1) SHR 28", "integer:15"},
        {"X := 65536 * 65536", "X SHL 8", "int64:1099511627776"},
        {"X := 65536 * 65536", "X SHL 64", "int64:0"},
        {"", "1 / 0", "error 5 Invalid operand types for \"/\""},
        {"", "2 ^ 1000", "float:INF"},
        {"", "(0 - 1) ^ 0.5", "float:NAN"},
        // Literals.
        {"", "'abc", "error 6 Unterminated string: 'abc"},
        {"", "'", "error 6 Unterminated string: '"},
        {"", "1ABC", "error 1 Invalid number: 1ABC"},
        {"", "1.2.3", "error 1 Invalid number: 1.2.3"},
        // Parentheses and operands.
        {"", "(1 + 2", "error 2 ')' expected"},
        {"", "1 +", "error 1 Unknown or invalid operator in expression: "},
        {"", "", "error 1 Empty string - not expression"},
        {"", "1 2", "left-over tokens"},
        {"", "NOSUCH", "error 3 Variable not found: NOSUCH"},
        // String indices and arrays.
        {"S := 'HELLO'", "S[1]", "string:H"},
        {"S := 'HELLO'", "S[5]", "string:O"},
        {"S := 'HELLO'", "S[0]", "error 19 String index out of range: 0"},
        {"S := 'HELLO'", "S[6]", "error 19 String index out of range: 6"},
        {"S := 'HELLO'", "S[1,2]", "error 19 Invalid string index"},
        {"S := 'HELLO'", "S[]", "error 19 Empty string index"},
        {"S := 'HELLO'", "S[1.4]", "string:H"},
        {"S := 'HELLO'", "S['x']", "error 5 Invalid index: 'x'"},
        {"S := 'HELLO'", "S[0 * (2 ^ 1000)]", "error 5 Invalid index: 0 * ( 2 ^ 1000 )"},
        {"S := 'HELLO'", "S[1", "error 21 ] expected"},
        {"S := 'HELLO'", "S[1 +]", "error 1 Unknown or invalid operator in expression: "},
        {"N := 5", "N[1]", "error 5 Invalid variable type: N"},
        {"A[1] := 10; A[2] := 20", "A[1+1]", "integer:20"},
        {"A[1] := 10; A[2] := 20", "A", "error 24 Array with same name exist : A"},
        {"A[1] := 10", "A[3]", "error 3 Variable not found: A[3]"},
        {"A[1] := 'XY'", "A[1][2]", "string:Y"},
        {"A := 'XY'", "A[1][2]", "error 24 Variable with same name exist : A"},
        {"M[2,3] := 7", "M[2,3]", "integer:7"},
        {"M[1,2] := 8; I := 1; J := 1", "M[I, J + 1]", "integer:8"},
        {"B[-1] := 3", "B[0 - 1]", "integer:3"},
        // Calls.
        {"", "TWICE(4)", "integer:8"},
        {"", "TWICE(TWICE(1) + 1)", "integer:6"},
        {"", "TWICE", "error 7 Invalid parameters, function TWICE"},
        {"", "NOTHING()", "empty:"},
        {"", "NOTHING() + 1", "integer:1"},
        {"", "NOTHING() + 'a'", "string:a"},
        {"", "REFUSE()", "error 7 Invalid parameters, function REFUSE : refused on purpose"},
        {"", "NOSUCHFN(1)", "error 8 Unknown function: NOSUCHFN"},
        {"", "TWICE(1", "error 1 Invalid function params: ( 1"},
        {"", "TWICE((1, 2)", "error 1 Invalid function params: ( ( 1 , 2 )"},
        {"", "TWICE(1 +)", "error 1 Unknown or invalid operator in expression: "},
        {"TWICE := 5", "TWICE(2)", "integer:4"},
        // A line break inside a literal splits the argument; the first part lacks its closing quote.
        {"", "TWICE('A\nB')", "error 6 Unterminated string: 'A"},
        // The comma inside brackets splits arguments; inside parentheses it does not.
        {"M[1,2] := 4", "TWICE(M[1,2])", "error 21 ] expected"},
        {"M[1,2] := 4", "TWICE((M[1,2]))", "integer:8"},
    };
    // One runner serves the whole table, so the rows also check that an error in one leaves the
    // calculator usable for the next.
    TScriptRunner runner;
    for (const auto& c : cases) {
        // The setup and expression are printed on a mismatch because the loop gives every row the
        // same source position.
        EXPECT_EQ(Eval(runner, c.setup, c.expr), c.expected) << "setup: " << c.setup << "\nexpr: " << c.expr;
    }
}

// An exception thrown inside a built-in has to end as the ordinary error 7 of a refused call, not
// leave the calculator.
TEST(Expression, ExceptionFromTheStandardLibraryFailsTheCall) {
    TScriptRunner runner;
    const std::string r = Eval(runner, "", "RAISE()");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The exception's own wording differs between standard libraries, which is why the rest is
    // checked only for "substr".
    EXPECT_EQ(r.rfind("error 7 Invalid parameters, function RAISE : ", 0), 0u) << r;
    EXPECT_NE(r.find("substr"), std::string::npos) << r;
}

// A double-quoted literal is an id for the host's text table. It is replaced by its text when it
// becomes an operand, and an id the table lacks stays as written, quotes included.
TEST(Expression, QuotedTextIdsResolveBeforeBinaryOperators) {
    TScriptRunner runner;
    runner.host.texts["HELLO"] = "Hi there";
    // Alone, a double-quoted literal keeps its quotes.
    EXPECT_EQ(Eval(runner, "", "\"HELLO\""), "string:\"HELLO\"");
    EXPECT_EQ(Eval(runner, "", "\"HELLO\" + '!'"), "string:Hi there!");
    EXPECT_EQ(Eval(runner, "", "\"NOPE\" + '!'"), "string:\"NOPE\"!");
    EXPECT_EQ(Eval(runner, "S := \"HELLO\"", "S = 'Hi there'"), "boolean:True");
}

// Parentheses nested too deeply must give an error instead of exhausting the stack. The test holds
// the limit only loosely: 200 levels work and 2100 do not.
TEST(Expression, NestingIsBounded) {
    TScriptRunner runner;
    std::string deep(2100, '(');
    deep += "1";
    deep += std::string(2100, ')');
    // The parentheses balance and the content is a plain 1, so depth is the only thing that can
    // fail here.
    EXPECT_EQ(Eval(runner, "", deep), "error 1 Error in expression");
    std::string fine(200, '(');
    fine += "1" + std::string(200, ')');
    // The same runner goes on after the failure, so this also shows that the depth reached before
    // does not carry over.
    EXPECT_EQ(Eval(runner, "", fine), "integer:1");
}

}  // namespace
}  // namespace zp::test
