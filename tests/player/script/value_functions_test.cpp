// SPDX-License-Identifier: MIT
// The built-ins that compute values: text and conversion, arithmetic, dates. Each row evaluates one
// expression in a script and compares what R holds (or the first error).
#include "player/script/wide_text.h"
#include "shim/win/locale_info.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

namespace zp::test {
namespace {

// One table row. The expected text starts with the kind of the result ("integer:", "int64:",
// "word:"), so a row pins the type a built-in returns as well as its value, and a failing call is
// compared by its full "error: ..." message. Bytes such as 0xC0 stand in the expected text as the
// four characters \xC0.
struct TCase {
    std::string expr;
    std::string expected;
};

// Rows are checked with EXPECT, so one wrong row does not hide those after it, and the expression
// is printed to tell them apart. They share one runner, so host settings made before the call hold
// for the whole table.
void CheckTable(TScriptRunner& runner, std::initializer_list<TCase> cases) {
    for (const TCase& c : cases) EXPECT_EQ(runner.Eval(c.expr), c.expected) << c.expr;
}

// Runs statements and gives the named variables as DumpValue shows them, or the first error.
std::string RunAndShow(TScriptRunner& runner, const std::string& source,
                       std::initializer_list<const char*> names) {
    // The error is looked at first: after a failed run only the message is returned and the names
    // are ignored, which is why callers that expect an error may pass an empty list.
    TPasCalc& calc = runner.Exec(source);
    if (calc.ErrorCode() != 0) return "error: " + calc.ErrorMessage();
    std::string out;
    for (const char* name : names) {
        // Made anew for each name, so a name that is not found cannot show the value of the one
        // before it.
        TVar v;
        calc.Vars().Find(name, v);
        out += std::string(out.empty() ? "" : " ") + name + "=" + DumpValue(runner.context(), v.Value);
    }
    return out;
}

// Numeric arguments are rounded to integers with halves going to even, so IntToStr(2.5) is 2, and
// Char keeps the low byte: 321 - 256 = 65. The two string parsers differ on bad input: StrToInt
// gives 0 for text that is no number or does not fit 32 bits, while StrToFloat raises an error.
TEST(TextFunctions, Conversions) {
    TScriptRunner runner;
    // StrToFloat takes an exponent ('1e3') that ParseNumber refuses, so the two do not accept the
    // same texts. A tiny negative number must print as 0 without a minus sign.
    CheckTable(
        runner,
        {
            {"Char(65)", "string:A"},
            {"Char(321)", "string:A"},
            {"Char(65.5)", "string:B"},  // halves go to the even neighbour
            {"Char(66.5)", "string:B"},
            {"Char('x')", "error: Invalid parameters, function CHAR : Not an integer: 'x'"},
            {"Char(1, 2)", "error: Invalid parameters, function CHAR"},
            {"IntToStr(-12)", "string:-12"},
            {"IntToStr(2.5)", "string:2"},
            {"StrToInt(' 42 ')", "integer:42"},
            {"StrToInt('$1F')", "integer:31"},
            {"StrToInt('-$10')", "integer:-16"},
            {"StrToInt('abc')", "integer:0"},
            {"StrToInt('99999999999')", "integer:0"},
            {"FloatToStr(1.5)", "string:1.5"},
            {"FloatToStr(2)", "string:2"},
            {"FloatToStr(0.1)", "string:0.1"},
            {"FloatToStr(-3)", "string:-3"},
            {"FloatToStr(-0.0000000000000001)", "string:0"},
            {"StrToFloat(' 12.25 ')", "float:12.25"},
            {"StrToFloat('1e3')", "float:1000"},
            {"StrToFloat('abc')", "error: Invalid parameters, function STRTOFLOAT : 'abc' is not a number"},
            {"StrToFloat('1.5x')", "error: Invalid parameters, function STRTOFLOAT : '1.5x' is not a number"},
        });
}

// Val reports through its third argument: 0 on success, otherwise the 1-based position of the
// first character that does not fit. Unlike StrToFloat it raises no error for bad text and does
// not skip a leading blank.
TEST(TextFunctions, ValReadsWithoutTrimmingAndNeedsVariables) {
    TScriptRunner runner;
    EXPECT_EQ(RunAndShow(runner, "V := 0; C := 0; Val('12.5', V, C)", {"V", "C"}),
              "V=float:12.5 C=integer:0");
    // The x is the third character, so C is 3, and V becomes 0 rather than the 12 read so far.
    EXPECT_EQ(RunAndShow(runner, "V := 0; C := 0; Val('12x', V, C)", {"V", "C"}), "V=float:0 C=integer:3");
    EXPECT_EQ(RunAndShow(runner, "V := 0; C := 0; Val(' 1', V, C)", {"C"}), "C=integer:1");
    // Empty text fails as well, with position 1 although there is no first character.
    EXPECT_EQ(RunAndShow(runner, "V := 0; C := 0; Val('', V, C)", {"C"}), "C=integer:1");
    // The second argument is a literal, so there is nowhere to store the result, and the call is
    // refused although '1' itself would parse.
    EXPECT_EQ(RunAndShow(runner, "C := 0; Val('1', 5, C)", {"C"}),
              "error: Invalid parameters, function VAL : Variables expected");
}

// Positions count from 1 and are clamped instead of refused. A start of 0 becomes 1 without
// shortening the count, so Copy('ABC', 0, 2) still gives two characters. Copy truncates its
// numbers where Char rounds them: 1.9 and 1.9 mean start 1, count 1, while rounding would give
// 'BC'. Length of a number is the length of its text.
TEST(TextFunctions, SubstringsAndEdits) {
    TScriptRunner runner;
    CheckTable(runner, {
                           {"Copy('ABCDEF', 2, 3)", "string:BCD"},
                           {"Copy('ABC', 0, 2)", "string:AB"},
                           {"Copy('ABC', 2, 99)", "string:BC"},
                           {"Copy('ABC', 4, 1)", "string:"},
                           {"Copy('ABC', 1, -1)", "string:"},
                           {"Copy('ABC', 1.9, 1.9)", "string:A"},  // truncated
                           {"Poss('CD', 'ABCD')", "integer:3"},
                           {"Poss('', 'ABCD')", "integer:0"},
                           {"Poss('X', 'ABCD')", "integer:0"},
                           {"Length('abc')", "integer:3"},
                           {"Length(12345)", "integer:5"},
                           {"DelLastChar('abc')", "string:ab"},
                           {"DelLastChar('')", "string:"},
                           {"Trim('  a b ' + Char(9))", "string:a b"},
                           {"TrimLeft('  a ')", "string:a "},
                           {"TrimRight('  a ')", "string:  a"},
                       });
    // Insert changes the variable in place and also returns the new text, so both must agree. The
    // new text goes in front of the given position.
    EXPECT_EQ(RunAndShow(runner, "S := 'ABC'; R := Insert('X', S, 2)", {"S", "R"}),
              "S=string:AXBC R=string:AXBC");
    EXPECT_EQ(RunAndShow(runner, "S := 'ABC'; Insert('X', S, -5)", {"S"}), "S=string:XABC");
    // Position 4 is one past the end of 'ABC' and appends; larger positions are brought back to
    // it.
    EXPECT_EQ(RunAndShow(runner, "S := 'ABC'; Insert('X', S, 4)", {"S"}), "S=string:ABCX");
    EXPECT_EQ(RunAndShow(runner, "S := 'ABC'; Insert('X', S, 99)", {"S"}), "S=string:ABCX");
    EXPECT_EQ(RunAndShow(runner, "S := 'ABC'; Delete(S, 1, 1)", {"S"}), "S=string:BC");
    // A start behind the end removes nothing and is no error, and a count that reaches too far
    // stops at the end of the text.
    EXPECT_EQ(RunAndShow(runner, "S := 'ABC'; Delete(S, 9, 1)", {"S"}), "S=string:ABC");
    EXPECT_EQ(RunAndShow(runner, "S := 'ABC'; Delete(S, 2, 99)", {"S"}), "S=string:A");
    // Delete works only through a variable, so a literal is an error instead of a call without
    // effect.
    EXPECT_EQ(RunAndShow(runner, "Delete('ABC', 1, 1)", {}),
              "error: Invalid parameters, function DELETE : Variable expected");
}

// No single offset maps the whole code page. The main alphabet is 32 apart (224 to 192, 255 to
// 223), yo is 16 apart (184 to 168), and byte 131 goes down by 2 to 129. The digit at the end must
// pass unchanged.
TEST(TextFunctions, CaseOfCodePage1251) {
    TScriptRunner runner;
    // a-z, the Cyrillic alphabet and the letters outside its run (yo, Ukrainian and Serbian letters).
    EXPECT_EQ(
        runner.Eval("UpperCase('abc' + Char(224) + Char(255) + Char(184) + Char(186) + Char(131) + '1')"),
        "string:ABC\\xC0\\xDF\\xA8\\xAA\\x81"
        "1");
    // The way back has its own odd pairs: 178 becomes 179, only 1 higher, and 128 becomes 144, 16
    // higher.
    EXPECT_EQ(runner.Eval("LowerCase('ABC' + Char(192) + Char(223) + Char(168) + Char(178) + Char(128))"),
              "string:abc\\xE0\\xFF\\xB8\\xB3\\x90");
    // The micro sign has no capital in the code page.
    EXPECT_EQ(runner.Eval("UpperCase(Char(181))"), "string:\\xB5");
}

// In this mode byte 1 starts a three-byte escape whose other two bytes hold a UTF-16 unit, low
// byte first: 1, 16, 4 is U+0410. Text has to be walked from the front, because the payload may
// itself contain byte 1. In the row with three such bytes before 'b', they form one character and
// only 'b' is removed.
TEST(TextFunctions, UnicodeModeCountsEscapesAsOneCharacter) {
    TScriptRunner runner;
    // Set before the table runs, because the same bytes are counted differently depending on this
    // flag.
    runner.host.unicode = true;
    CheckTable(runner, {
                           {"Length(Char(1) + Char(16) + Char(4) + 'a')", "integer:2"},
                           {"DelLastChar('a' + Char(1) + Char(16) + Char(4))", "string:a"},
                           {"DelLastChar(Char(1) + Char(1) + Char(1) + 'b')", "string:\\x01\\x01\\x01"},
                           // A byte 1 whose escape is cut short is one character.
                           {"Length('a' + Char(1))", "integer:2"},
                       });
}

// Values are fitted to the directive: %d truncates 2.7 to 2, and %x and %u show -1 as its 32-bit
// pattern, 4294967295. A directive without a value left gives empty text, while one that cannot
// take its value is an error naming the directive. Precision on %d is a minimum number of digits
// and does not count the sign, so -7 with .4 is -0007.
TEST(TextFunctions, FormatParsesItsOwnDirectives) {
    TScriptRunner runner;
    // In the '100%% done' row the directive is "%% d", which comes out as "% d" and is followed by
    // "one". A percent sign with no letter after it, as in '50%' or '%10', stays as text. Without
    // a precision %f, %n and %m print two decimals, and a result that rounds to zero loses its
    // minus sign.
    CheckTable(runner,
               {
                   {"Format('%d items', 3)", "string:3 items"},
                   {"Format('Total: %s', 'abc')", "string:Total: abc"},
                   {"Format('%d and %d', 1)", "string:1 and "},
                   {"Format('%d', 2.7)", "string:2"},  // retried truncated
                   {"Format('%.2f', 3)", "string:3.00"},
                   {"Format('%.2f', 2.345)", "string:2.35"},
                   {"Format('%f', -0.001)", "string:0.00"},
                   {"Format('%5d|%-5d|', 42, 42)", "string:   42|42   |"},
                   {"Format('%.4d', -7)", "string:-0007"},
                   {"Format('%x', 255)", "string:FF"},
                   {"Format('%x', -1)", "string:FFFFFFFF"},
                   {"Format('%u', -1)", "string:4294967295"},
                   {"Format('%e', 1234.5)", "string:1.23450000000000E+003"},
                   {"Format('%g', 0.5)", "string:0.5"},
                   {"Format('%n', 1234567.891)", "string:1,234,567.89"},
                   {"Format('%.0n', -1234)", "string:-1,234"},
                   {"Format('%.2s', 'abc')", "string:ab"},
                   {"Format('%s', 12)", "string:12"},
                   // No escape for a percent sign: "%%" opens a directive that runs to the next letter.
                   {"Format('100%% done', 5)", "string:100% done"},
                   // C's %n and %m mean other things here: numbers and money, nothing written to memory.
                   {"Format('%n|%m', 5, 6)", "string:5.00|6.00"},
                   {"Format('50%', 1)", "string:50%"},
                   {"Format('%10', 1)", "string:%10"},
                   {"Format('%d', 'x')", "error: Invalid parameters, function FORMAT : Invalid format %d"},
                   {"Format('%q', 1)", "error: Invalid parameters, function FORMAT : Invalid format %q"},
                   {"Format('%#x', 1)", "error: Invalid parameters, function FORMAT : Invalid format %#x"},
                   {"Format('abc')", "error: Invalid parameters, function FORMAT"},
               });
    // Widths and precisions are capped.
    EXPECT_EQ(runner.Eval("Length(Format('%999999999d', 1))"), "integer:4096");
}

// After the first argument come pairs of key and result, and a single argument left at the end is
// the default: in Decode(3, 1, 'a', 'z') that is 'z'. Pairs are tried from the left, so the first
// of two equal keys wins. The string '2' matches the number 2, although CompareVars refuses such a
// pair. With neither a match nor a default the call fails.
TEST(TextFunctions, Decode) {
    TScriptRunner runner;
    CheckTable(runner, {
                           {"Decode(2, 1, 'a', 2, 'b')", "string:b"},
                           {"Decode(3, 1, 'a', 'z')", "string:z"},
                           {"Decode('2', 2, 'num')", "string:num"},
                           {"Decode(1, 1, 'first', 1, 'second')", "string:first"},
                           {"Decode(3, 1, 'a', 2, 'b')",
                            "error: Invalid parameters, function DECODE : No value matched"},
                           {"Decode(1, 2)", "error: Invalid parameters, function DECODE"},
                       });
}

// The result kind does not always follow the argument. Round gives an integer while the value fits
// 32 bits and int64 above that, Int gives int64 even for -2, and Abs gives a float even for -3.
// Sign rounds first, so -0.4 counts as 0 and -0.6 as -1. A number too large for any integer kind
// is refused, not wrapped.
TEST(MathFunctions, RoundingAndParts) {
    TScriptRunner runner;
    CheckTable(runner, {
                           {"Round(2.5)", "integer:2"},
                           {"Round(3.5)", "integer:4"},
                           {"Round(-2.5)", "integer:-2"},
                           {"Round(1000000000000.4)", "int64:1000000000000"},
                           {"Trunc(-2.7)", "integer:-2"},
                           {"Ceil(-2.7)", "integer:-2"},
                           {"Floor(-2.2)", "integer:-3"},
                           {"Int(-2.7)", "int64:-2"},
                           {"Frac(2.75)", "float:0.75"},
                           {"Abs(-3)", "float:3"},
                           {"Sign(-0.4)", "shortint:0"},
                           {"Sign(-0.6)", "shortint:-1"},
                           {"Sign(7)", "shortint:1"},
                           {"Round(StrToFloat('1e300'))",
                            "error: Invalid parameters, function ROUND : Not an integer: '1E300'"},
                           {"Round('x')", "error: Invalid parameters, function ROUND : Not a number: 'x'"},
                       });
}

// A result that is NaN or infinite becomes a script error at the call, so it cannot spread through
// later arithmetic: Sqrt(-1) has no real value, Ln(0) is minus infinity and Exp(1000) is beyond
// the range of a double. IntPower truncates its exponent, 10.9 to 10, since 2 to the 11th would be
// 2048.
TEST(MathFunctions, FloatFunctionsRefuseResultsThatAreNoNumbers) {
    TScriptRunner runner;
    // The trigonometric rows are scaled and rounded, so they do not depend on the last digits of
    // the C library: pi times 1000 is 3141.59, which rounds to 3142.
    CheckTable(
        runner,
        {
            {"Sqrt(16)", "float:4"},
            {"Sqr(-3)", "float:9"},
            {"IntPower(2, 10.9)", "float:1024"},
            {"IntPower(2, -1)", "float:0.5"},
            {"Exp(0)", "float:1"},
            {"Ln(1)", "float:0"},
            {"Round(Sin(0) * 1000)", "integer:0"},
            {"Round(Cos(0))", "integer:1"},
            {"Round(ArcTan(1) * 4 * 1000)", "integer:3142"},
            {"Sqrt(-1)", "error: Invalid parameters, function SQRT : Invalid floating point operation"},
            {"Ln(0)", "error: Invalid parameters, function LN : Invalid floating point operation"},
            {"Exp(1000)", "error: Invalid parameters, function EXP : Invalid floating point operation"},
            {"ArcSin(2)", "error: Invalid parameters, function ARCSIN : Invalid floating point operation"},
        });
}

// Both work on 32-bit integers and truncate toward zero, so the remainder takes the sign of the
// dividend: -7 = 3 * -2 - 1. The smallest integer divided by -1 would be 2147483648, which does
// not fit. C++ leaves that division undefined and it can stop the process, so the expected results
// are the same number and a remainder of 0. An operand outside 32 bits is refused before dividing.
TEST(MathFunctions, DivisionNeverTraps) {
    TScriptRunner runner;
    CheckTable(runner, {
                           {"Mod(-7, 3)", "integer:-1"},
                           {"Mod(7, -3)", "integer:1"},
                           {"Div(-7, 2)", "integer:-3"},
                           {"Div(7.5, 2)", "integer:4"},  // as integer: 7.5 halves to 8
                           {"Mod(1, 0)", "error: Invalid parameters, function MOD : Division by zero"},
                           {"Div(1, 0)", "error: Invalid parameters, function DIV : Division by zero"},
                           {"Div(-2147483648, -1)", "integer:-2147483648"},
                           {"Mod(-2147483648, -1)", "integer:0"},
                           {"Div(1, 2147483648)",
                            "error: Invalid parameters, function DIV : Not an integer: '2147483648'"},
                       });
}

// An integer and a float may not be mixed here, although CompareVars can order them, so the result
// always has the kind of the arguments. One argument is enough, none is an error.
TEST(MathFunctions, MinMaxNeedOneKind) {
    TScriptRunner runner;
    CheckTable(runner,
               {
                   {"Min(3, 1, 2)", "integer:1"},
                   {"Max(3, 1, 2)", "integer:3"},
                   {"Max('b', 'a')", "string:b"},
                   {"Min(2.5)", "float:2.5"},
                   {"Max(1, 2.5)",
                    "error: Invalid parameters, function MAX : Values of different kinds: '1', '2.5'"},
                   {"Min()", "error: Invalid parameters, function MIN"},
               });
    // The first of equal values wins.
    EXPECT_EQ(RunAndShow(runner, "A := 'x'; B := 'x'; R := Max(A, B)", {"R"}), "R=string:x");
}

// The step is added as the + operator would, which keeps the integer an integer, takes 1.5 down to
// -0.5 and joins two strings.
TEST(MathFunctions, IncAndDecChangePlainVariablesOnly) {
    TScriptRunner runner;
    EXPECT_EQ(
        RunAndShow(runner, "X := 5; Inc(X); Y := 1.5; Dec(Y, 2); S := 'a'; Inc(S, 'b')", {"X", "Y", "S"}),
        "X=integer:6 Y=float:-0.5 S=string:ab");
    // X + 0 is an expression and not a variable, so there is nothing to change. Unlike Delete and
    // Val this raises no error, and X keeps its 5.
    EXPECT_EQ(RunAndShow(runner, "X := 5; Inc(X + 0)", {"X"}), "X=integer:5");
    // With no step given the number 1 is used, and it cannot be added to a string; the message
    // shows it as '1'.
    EXPECT_EQ(RunAndShow(runner, "X := 'a'; Inc(X)", {"X"}),
              "error: Invalid parameters, function INC : Values cannot be added: 'a', '1'");
}

// Each host has its own generator. Two hosts with the same seed must give the same sequence, so
// the runs are compared with each other and no drawn number is written into the test.
TEST(MathFunctions, RandomDrawsFromTheSeededGenerator) {
    TScriptRunner a, b;
    a.host.Random().Seed(1234);
    b.host.Random().Seed(1234);
    EXPECT_EQ(RunAndShow(a, "X := Random(100); Y := Random(100); Z := Random(0); W := Random(-5)",
                         {"X", "Y", "Z", "W"}),
              RunAndShow(b, "X := Random(100); Y := Random(100); Z := Random(0); W := Random(-5)",
                         {"X", "Y", "Z", "W"}));
    // A range of zero or less leaves nothing to draw from and gives 0 instead of an error.
    EXPECT_EQ(RunAndShow(a, "Z := Random(0); W := Random(-5)", {"Z", "W"}), "Z=integer:0 W=integer:0");
    // The upper bound is exclusive: Random(3) may give 0, 1 or 2. Repeated draws make a wrong
    // bound likely to show.
    for (int i = 0; i < 200; ++i) {
        const std::string r = a.Eval("Random(3)");
        EXPECT_TRUE(r == "integer:0" || r == "integer:1" || r == "integer:2") << r;
    }
}

// Dates are day numbers counted from 1899-12-30, a Saturday, and DayOfWeek starts with Sunday as
// 1, so day 0 gives 7. Years run from 1 to 9999, and both EncodeDate and IncMonth refuse to go
// past that. IncMonth cuts the day to the length of the target month and keeps the time of day.
// 1900 has 365 days because it is divisible by 100 but not by 400.
TEST(DateFunctions, CalendarValues) {
    TScriptRunner runner;
    // YearFrac ignores the order of its dates and weighs days by the length of the year they fall
    // in. From 2003-07-02 to 2004-07-01 that is 183/365 + 182/366 = 0.9986, hence 999 after
    // scaling; dividing all 365 days by 365 would give 1000.
    CheckTable(runner,
               {
                   {"DayOfWeek(0)", "word:7"},
                   {"DayOfWeek(EncodeDate(2024, 6, 2))", "word:1"},
                   {"EncodeDate(2004, 2, 29)", "datetime:2004-02-29"},
                   {"Round(EncodeDate(1899, 12, 30))", "integer:0"},
                   {"Round(EncodeDate(1, 1, 1))", "integer:-693593"},
                   {"EncodeDate(2003, 2, 29)",
                    "error: Invalid parameters, function ENCODEDATE : Invalid date: 2003-2-29"},
                   {"EncodeDate(10000, 1, 1)",
                    "error: Invalid parameters, function ENCODEDATE : Invalid date: 10000-1-1"},
                   {"EncodeTime(25, 0, 0, 0)",
                    "error: Invalid parameters, function ENCODETIME : Invalid time: 25:0:0.0"},
                   {"Round(EncodeTime(12, 0, 0, 0) * 100)", "integer:50"},
                   {"IncMonth(EncodeDate(2004, 1, 31), 1)", "datetime:2004-02-29"},
                   {"IncMonth(EncodeDate(2004, 3, 31), -1)", "datetime:2004-02-29"},
                   {"IncMonth(EncodeDate(2003, 12, 31), 2)", "datetime:2004-02-29"},
                   {"IncMonth(EncodeDate(2004, 1, 15) + 0.25, -13)", "datetime:2002-12-15 06:00:00"},
                   {"IncMonth(EncodeDate(9999, 12, 1), 1)",
                    "error: Invalid parameters, function INCMONTH : Not a date: '9999-12-01'"},
                   {"YearDays(EncodeDate(2004, 5, 5))", "word:366"},
                   {"YearDays(EncodeDate(1900, 5, 5))", "word:365"},
                   {"YearFrac(EncodeDate(2004, 1, 1), EncodeDate(2005, 1, 1))", "float:1"},
                   {"YearFrac(EncodeDate(2004, 7, 1), EncodeDate(2004, 1, 1)) * 366", "float:182"},
                   {"Round(YearFrac(EncodeDate(2003, 7, 2), EncodeDate(2004, 7, 1)) * 1000)", "integer:999"},
                   {"DayOfWeek(StrToFloat('1e20'))",
                    "error: Invalid parameters, function DAYOFWEEK : Not a date: '1E20'"},
               });
}

// The parts are stored as words, and DecodeDate also returns the date it was given. For -1.25 the
// whole part -1 is 1899-12-29 and the fraction .25 is 6 hours; rounding down to -2 would give the
// wrong day and 18 hours.
TEST(DateFunctions, DecodeWritesVariables) {
    TScriptRunner runner;
    EXPECT_EQ(RunAndShow(runner, "Y := 0; M := 0; D := 0; R := DecodeDate(EncodeDate(2004, 2, 29), Y, M, D)",
                         {"Y", "M", "D", "R"}),
              "Y=word:2004 M=word:2 D=word:29 R=datetime:2004-02-29");
    // A day has 86400000 milliseconds, so this is 18:00 plus 5 of them. That fraction has no exact
    // binary form, yet it must come out as 5 and not 4.
    EXPECT_EQ(
        RunAndShow(runner, "H := 0; N := 0; S := 0; Z := 0; DecodeTime(0.75 + 1 / 86400000 * 5, H, N, S, Z)",
                   {"H", "N", "S", "Z"}),
        "H=word:18 N=word:0 S=word:0 Z=word:5");
    // Before 1899-12-30 the fraction still counts forward from midnight.
    EXPECT_EQ(RunAndShow(runner,
                         "Y := 0; M := 0; D := 0; H := 0; N := 0; S := 0; Z := 0; "
                         "DecodeDate(-1.25, Y, M, D); DecodeTime(-1.25, H, N, S, Z)",
                         {"D", "H"}),
              "D=word:29 H=word:6");
    // The last argument is a literal, and one argument that is not a variable is enough to refuse
    // the call.
    EXPECT_EQ(RunAndShow(runner, "Y := 0; M := 0; DecodeDate(1, Y, M, 5)", {}),
              "error: Invalid parameters, function DECODEDATE : Variables expected");
}

// A fixed clock and fixed formats make the rows independent of the machine and the day of the run.
// StrToDate takes the order of day and month from ShortDateFormat, so '5.3' is 5 March.
TEST(DateFunctions, ClockAndLocaleForms) {
    TScriptRunner runner;
    // Day 38017 plus half a day plus 61 seconds. The time alone is 43200 + 61 = 43261 seconds.
    runner.host.now = 38017.5 + 1.0 / 86400 * 61;  // 2004-01-31 12:01:01
    runner.host.formats.ShortDateFormat = "dd/mm/yyyy";
    // The slash in the pattern is only a placeholder: this character replaces it on output and
    // separates the parts on input.
    runner.host.formats.DateSeparator = '.';
    runner.host.formats.LongTimeFormat = "hh:nn:ss";
    // The clock's year 2004 decides two-digit years: 2049 is 45 years ahead and stays, 2060 would
    // be 56 ahead and becomes 1960. A time needs a colon or an AM/PM mark, so '10' alone is
    // refused while '12 AM' is midnight.
    CheckTable(
        runner,
        {
            {"Now", "datetime:2004-01-31 12:01:01"},
            {"Date", "datetime:2004-01-31"},
            {"Round(Time * 86400)", "integer:43261"},
            {"DateToStr(Now)", "string:31.01.2004"},
            {"TimeToStr(Now)", "string:12:01:01"},
            {"StrToDate('29.02.2004')", "datetime:2004-02-29"},
            {"StrToDate('5.3')", "datetime:2004-03-05"},     // the current year
            {"StrToDate('1.1.49')", "datetime:2049-01-01"},  // two digits: within 50 years
            {"StrToDate('1.1.60')", "datetime:1960-01-01"},
            {"StrToDate('30.02.2004')",
             "error: Invalid parameters, function STRTODATE : Not a date: '30.02.2004'"},
            {"StrToDate('x')", "error: Invalid parameters, function STRTODATE : Not a date: 'x'"},
            {"Round(StrToTime('18:30') * 1440)", "integer:1110"},
            {"Round(StrToTime('6:30:15 PM') * 86400)", "integer:66615"},
            {"Round(StrToTime('12 AM') * 24)", "integer:0"},
            {"StrToTime('24:00')", "error: Invalid parameters, function STRTOTIME : Not a time: '24:00'"},
            {"StrToTime('10')", "error: Invalid parameters, function STRTOTIME : Not a time: '10'"},
        });
}

// The C library's strftime forms are turned into script patterns. Whatever separator the locale
// uses, the pattern gets '/' or ':' and the real character goes into its own field: "%H.%M" gives
// "hh:nn" and '.'. Minutes become nn because mm means the month.
TEST(DateFunctions, LocaleFormsBecomePatterns) {
    // The first two fields are the input, the other four the expected settings. Date and time are
    // converted separately, so one row can cover a form of each.
    const struct {
        const char* date;
        const char* time;
        const char* shortDate;
        char dateSeparator;
        const char* longTime;
        char timeSeparator;
    } cases[] = {
        {"%m/%d/%y", "%H:%M:%S", "mm/dd/yy", '/', "hh:nn:ss", ':'},
        {"%d.%m.%Y", "%T", "dd/mm/yyyy", '.', "hh:nn:ss", ':'},
        {"%Y-%m-%d", "%I:%M:%S %p", "yyyy/mm/dd", '-', "hh:nn:ss ampm", ':'},
        {"%e %b %Y", "%H.%M", "d mmm yyyy", '/', "hh:nn", '.'},
        {"%Ey/%m/%d", "%r", "yy/mm/dd", '/', "hh:nn:ss ampm", ':'},
        // Forms without an equivalent keep the defaults.
        {"%x", "%Z", "mm/dd/yyyy", '/', "hh:nn:ss", ':'},
        {"%Y\xE5\xB9\xB4%m", "", "mm/dd/yyyy", '/', "hh:nn:ss", ':'},
    };
    for (const auto& c : cases) {
        // Created for each case, so no form is left over from the row before.
        shim::LocaleFormats locale;
        locale.dateFormat = c.date;
        locale.timeFormat = c.time;
        const TFormatSettings s = FormatSettingsFromLocale(locale);
        EXPECT_EQ(s.ShortDateFormat, c.shortDate) << c.date;
        EXPECT_EQ(s.DateSeparator, c.dateSeparator) << c.date;
        EXPECT_EQ(s.LongTimeFormat, c.longTime) << c.time;
        EXPECT_EQ(s.TimeSeparator, c.timeSeparator) << c.time;
    }
}

// Three encodings meet here: program text with three-byte escapes, UTF-16 and UTF-8. The sample
// needs its explicit length of 10, since it contains a zero byte that would end a plain C string.
TEST(WideText, ConversionsOfTheUnicodeMode) {
    // U+0410 and the pair D83D DE00 (U+1F600) in the program's escape form.
    const std::string program = std::string("a\x01\x10\x04\x01\x3D\xD8\x01\x00\xDE", 10);
    // The escape 01 10 04 holds its low byte first and gives 0x0410. Each half of a surrogate pair
    // has an escape of its own, and both halves are kept as separate units.
    const std::u16string wide = WideFromProgramText(program);
    EXPECT_EQ(wide, (std::u16string{u'a', 0x0410, 0xD83D, 0xDE00}));
    EXPECT_EQ(ProgramTextFromWide(wide), program);
    // UTF-8 has to join the pair into one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600,
    // written as four bytes and not as two encoded halves.
    EXPECT_EQ(Utf8FromWide(wide), "a\xD0\x90\xF0\x9F\x98\x80");
    EXPECT_EQ(WideFromUtf8("a\xD0\x90\xF0\x9F\x98\x80"), wide);
    // A lone surrogate and malformed UTF-8 become U+FFFD; an escape cut short ends the text.
    EXPECT_EQ(Utf8FromWide(std::u16string{0xDC00, u'x'}), "\xEF\xBF\xBDx");
    // There is one replacement character for each bad byte: two for the overlong C0 AF, two for
    // the sequence E2 82 that lacks its third byte. The valid x between them survives.
    EXPECT_EQ(WideFromUtf8("\xC0\xAFx\xE2\x82"), (std::u16string{0xFFFD, 0xFFFD, u'x', 0xFFFD, 0xFFFD}));
    EXPECT_FALSE(IsUtf8("\xED\xA0\x80"));  // an encoded surrogate
    // The unfinished escape is dropped here, whereas Length in the unicode mode counts it as one
    // character.
    EXPECT_EQ(WideFromProgramText(std::string("ab\x01\x10")), u"ab");
}

// Letters in a pattern are read without regard to case, and an AM/PM or a/p mark switches the
// hours to the 12-hour clock: 7:05 plus half a day is 19:05 and prints as 07:05 PM.
TEST(DateFunctions, FormatDateTimePatterns) {
    TScriptRunner runner;
    // Used by 'ddddd' and by the date part of 'c', with '-' in place of the slash.
    runner.host.formats.ShortDateFormat = "yyyy/mm/dd";
    runner.host.formats.DateSeparator = '-';
    // 2004-02-09 07:05:03.004, a Monday.
    const std::string dt = "(EncodeDate(2004, 2, 9) + EncodeTime(7, 5, 3, 4))";
    // The meaning of mm depends on what stands before it: a month on its own, minutes after an
    // hour. The 'c' form leaves out the time when it is midnight. In '%n%s' the percent signs are
    // plain text and only n and s are replaced, by minute 5 and second 3. Char(39) and Char(34)
    // build the quote characters inside the script string.
    CheckTable(
        runner,
        {
            {"FormatDateTime('yyyy yy y', " + dt + ")", "string:2004 04 04"},
            {"FormatDateTime('m mm mmm mmmm', " + dt + ")", "string:2 02 Feb February"},
            {"FormatDateTime('d dd ddd dddd', " + dt + ")", "string:9 09 Mon Monday"},
            {"FormatDateTime('h hh n nn s ss z zzz', " + dt + ")", "string:7 07 5 05 3 03 4 004"},
            {"FormatDateTime('hh:mm', " + dt + ")", "string:07:05"},  // minutes after an hour
            {"FormatDateTime('HH:NN AM/PM', " + dt + " + 0.5)", "string:07:05 PM"},
            {"FormatDateTime('h a/p', " + dt + ")", "string:7 a"},
            {"FormatDateTime('ddddd', " + dt + ")", "string:2004-02-09"},
            {"FormatDateTime('c', " + dt + ")", "string:2004-02-09 07:05:03"},
            {"FormatDateTime('c', EncodeDate(2004, 2, 9))", "string:2004-02-09"},
            // Quoted text stands as it is ('at' and "h").
            {"FormatDateTime(Char(39) + 'at' + Char(39) + ' hh ' + Char(34) + 'h' + Char(34), " + dt + ")",
             "string:at 07 h"},
            // Script patterns never reach the C library: %n and %s are text here.
            {"FormatDateTime('%n%s', " + dt + ")", "string:%5%3"},
            {"FormatDateTime('yyyy', 5000000000)",
             "error: Invalid parameters, function FORMATDATETIME : Not a date: '5000000000'"},
        });
}

}  // namespace
}  // namespace zp::test
