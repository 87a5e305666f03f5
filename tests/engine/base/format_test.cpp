// SPDX-License-Identifier: MIT
#include "engine/base/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace QN50;

namespace {

// Pins down the text that FormatString produces and the directive walk of TStringFormatter. Most
// checks are rows of a table: the text is rendered while the table is being built, and ExpectAll
// then compares it with the expected bytes. The tables go from choosing arguments, through the
// conversion of each argument type, to 64-bit values and addresses. The remaining tests cover
// escaping, assignment through Format, and the walker driven one directive at a time.
struct Case {
    const char* expected;
    TString actual;
};

// Compares as std::string, so contents count and not pointers, and a failure prints both texts.
// The row index is added because the failing source line is the same for each row. EXPECT lets the
// later rows run after a mismatch.
void ExpectAll(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(cases[i].actual.CStr()), cases[i].expected) << "case " << i;
    }
}

}  // namespace

TEST(FormatString, DirectivesAndArgumentSelection) {
    // An engine string handed straight to "%-6ws|": the "w" changes nothing, and two bytes plus
    // four spaces fill the width of 6.
    const TString ab("ab");
    const Case cases[] = {
        {"a-b", FormatString("%1%-%2%", "a", "b")},
        {"b-a", FormatString("%2%-%1%", "a", "b")},
        {"b a", FormatString("%2% %s", "a", "b")},  // a positional directive leaves the sequence alone
        {"x=12", FormatString("%s=%d", TString("x"), 12)},
        {"1 2 1", FormatString("%d %d %d", 1, 2)},  // a missing argument renders argument 1
        {"7 7", FormatString("%0% %9%", 7, 8)},     // so do argument 0 and one past the end
        {"100% done", FormatString("100%% done", 1)},
        {"50%", FormatString("50%", 1)},  // a lone "%" stays
        {"5% off", FormatString("%d%% off", 5)},
        {"%%", FormatString("%%%%", 1)},
        {"%1 left", FormatString("%%%d left", 1)},
        {"x y", FormatString("x%sy", TString(" "))},
        {"xy", FormatString("x%dy")},  // no arguments at all
        {"", FormatString("")},
        {" 5", FormatString("% d", 5)},
        {"ab    |", FormatString("%-6ws|", ab)},
        {"    ab", FormatString("%6s", "ab")},
        {"a", FormatString("%.1s", "abc")},
        {"   \xC3\xA9", FormatString("%5s", "\xC3\xA9")},  // widths count bytes
        {"\xE2\x82\xAC", FormatString("%c", 0x20AC)},
        {"\xE2\x82\xAC", FormatString("%-5c", "\xE2\x82\xAC rest")},  // no width for characters
    };
    // In "%2% %s" the positional directive takes argument 2, "b", and "%s" still starts the
    // sequence at argument 1, "a". In "%d %d %d" with 1 and 2, the third directive finds no
    // argument 3 and falls back to 1.
    ExpectAll(cases, std::size(cases));
}

TEST(FormatString, EachTypeByKind) {
    // Needed just for a non-null address to pass; the value 3 appears in no expected text.
    int counter = 3;
    const Case cases[] = {
        // int
        {"5", FormatString("%s", 5)},
        {"  3.0", FormatString("%5.1f", 3)},
        {"A", FormatString("%c", 65)},
        {"", FormatString("%c", -1)},  // no code point
        {"", FormatString("%c", 0xFEFF)},
        {"ffffffff", FormatString("%x", -1)},  // in-range values print as they always did
        {"4294967295", FormatString("%u", -1)},
        {"+5 00005 0xff 10 FF", FormatString("%+d %05d %#x %o %X", 5, 5, 255, 8, 255)},
        // unsigned and 8-bit
        {"7", FormatString("%s", 7u)},
        {"4000000000", FormatString("%d", 4000000000u)},
        {"200 200 \xC3\x88", FormatString("%d %s %c", uint8_t{200}, uint8_t{200}, uint8_t{200})},
        // floating values
        {"3 -3 A", FormatString("%d %d %c", 3.9f, -3.9f, 65.7f)},
        {"1.500000", FormatString("%s", 1.5f)},
        {"2147483647 0", FormatString("%d %d", 1e30f, std::nan(""))},
        {"1.234500e+03 0.25", FormatString("%e %g", 1234.5, 0.25)},
        {"1.500000", FormatString("%Lf", 1.5)},
        // bool
        {"[true] [false]", FormatString("%s %s", true, false)},
        {"T F", FormatString("%c %c", true, false)},
        {"1 0", FormatString("%d %d", true, false)},
        {"1.000000", FormatString("%f", true)},
        // C texts and engine strings
        {"42", FormatString("%d", "  42x")},
        {"1.500000", FormatString("%f", "1.5")},
        {"\xC3\xA9", FormatString("%c", "\xC3\xA9t\xC3\xA9")},
        {"[]", FormatString("[%s]", static_cast<const char*>(nullptr))},
        {"12", FormatString("%d", TString("12abc"))},
        {"1", FormatString("%c", TString("12abc"))},
        {"0.500000", FormatString("%f", TString(".5"))},
        // addresses
        {"#", FormatString("%c", static_cast<const void*>(&counter))},
        {"[null]", FormatString("%s", static_cast<const void*>(nullptr))},
        {"[null]", FormatString("%s", nullptr)},
        {"(nil)", FormatString("%p", nullptr)},
    };
    // A conversion that does not fit the argument converts the value first. Floating values lose
    // their fraction toward zero, so 3.9 gives 3 and -3.9 gives -3; 1e30 is held at 2147483647 and
    // NaN becomes 0. A text under "%d" yields its leading number, so "  42x" gives 42.
    ExpectAll(cases, std::size(cases));
}

TEST(FormatString, SixtyFourBitValuesAndAddressesKeepAllBits) {
    // 2 to the power 40, which a 32-bit path would cut to 0.
    const long big = 1L << 40;
    // The top bit alone: it prints as 9223372036854775808 only if the value is treated as
    // unsigned.
    const unsigned long huge = 1UL << 63;
    // Built from a number so that the expected digits are known; it is printed and never
    // dereferenced.
    const void* address = reinterpret_cast<const void*>(uintptr_t{0x7f1234567890});
    const Case cases[] = {
        {"1099511627776", FormatString("%ld", big)},
        {"9223372036854775808", FormatString("%lu", huge)},
        {"ffffffffffffffff", FormatString("%lx", -1L)},
        {"-1099511627776", FormatString("%lld", -big)},
        {"18446744073709551615", FormatString("%llu", ~0ULL)},
        {"1099511627776", FormatString("%d", big)},  // length modifiers make no difference
        {"44 300", FormatString("%hhd %hhd", 44, 300)},
        {"5", FormatString("%*d", 5)},  // no extra argument is read for "*"
        {"  5", FormatString("%3.*d", 5)},
        {"0x7f1234567890", FormatString("%p", address)},
        {"7f1234567890:tex:r", FormatString("%x:tex:r", address)},
        {"atlas:7f1234567890", FormatString("atlas:%x", address)},
        {"[7f1234567890]", FormatString("%s", address)},
        {"", FormatString("%n", 5)},  // never stores
    };
    // "%hhd" prints 300 in full, where C's printf would reduce it to 44. A "*" takes no argument
    // either, so in "%3.*d" the 5 is the value printed, with the width of 3 kept.
    ExpectAll(cases, std::size(cases));

    // A memory-file name carries the block's address and size and is parsed back.
    TString name = FormatString("&%lu,%lu", address, size_t{5000000000});
    // strtoull leaves end at the first character that is not a digit, which has to be the comma
    // between the two numbers. The parse starts one byte in, behind the "&".
    char* end = nullptr;
    EXPECT_EQ(std::strtoull(name.CStr() + 1, &end, 10), uintptr_t{0x7f1234567890});
    // Must stop the test on failure, because the next line reads from end + 1, which could lie
    // behind the terminator if the comma were missing.
    ASSERT_EQ(*end, ',');
    EXPECT_EQ(std::strtoull(end + 1, nullptr, 10), 5000000000ULL);
    EXPECT_EQ(std::string(FormatString("@%d:%ld,%ld", 2, 1L << 33, 7L).CStr()), "@2:8589934592,7");
}

TEST(FormatString, EscapePercentRoundTrips) {
    TString text("50% of 30%");
    TString escaped = EscapePercent(text);
    EXPECT_EQ(std::string(escaped.CStr()), "50%% of 30%%");
    // Formatting turns each "%%" back into "%", so the argument 99 is not used. Unescaped, the "%
    // o" in the text would read as a directive with a space flag.
    EXPECT_EQ(FormatString(escaped, 99), text);
    EXPECT_EQ(std::string(text.CStr()), "50% of 30%");
    EXPECT_TRUE(EscapePercent(TString()).IsEmpty());
}

TEST(FormatString, FormatAssignsAndLongOutputsStayWhole) {
    TString s("old");
    // Format replaces the old contents and returns the string itself, so calls can be chained.
    EXPECT_EQ(&s.Format("%d-%s", 1, "two"), &s);
    EXPECT_EQ(std::string(s.CStr()), "1-two");
    TString wide = FormatString("%-5000s|%d", "x", 7);
    // "x" padded to 5000 bytes, then "|" and "7", make 5002. Index -1 counts from the end and
    // shows that the tail was not cut off.
    EXPECT_EQ(wide.ByteLength(), 5002);
    EXPECT_EQ(wide.CharAt(-1), uint32_t{'7'});
}

TEST(StringFormatter, WalksDirectives) {
    TStringFormatter f;
    TString format("a%%b%-8.3Lf c%3%%");
    // The walk copies literal text to the output, with "%%" already reduced to "%", and stops at
    // the directive. A plain directive takes the next argument in sequence, here 1.
    ASSERT_TRUE(f.NextDirective(format));
    EXPECT_EQ(std::string(f.GetDirective().CStr()), "%-8.3Lf");
    EXPECT_EQ(f.GetKind(), TStringFormatter::kLongFloating);
    EXPECT_EQ(f.GetArgumentNumber(), 1);
    EXPECT_EQ(std::string(f.GetOutput().CStr()), "a%b");
    // "%3%" is handed out as the equivalent "%s" together with argument number 3. The output keeps
    // growing from call to call.
    ASSERT_TRUE(f.NextDirective(format));
    EXPECT_EQ(std::string(f.GetDirective().CStr()), "%s");
    EXPECT_EQ(f.GetKind(), TStringFormatter::kText);
    EXPECT_EQ(f.GetArgumentNumber(), 3);
    // The false return still matters: this call moves the trailing "%%" into the output, so the
    // output is complete only after it.
    EXPECT_FALSE(f.NextDirective(format));
    EXPECT_EQ(std::string(f.GetOutput().CStr()), "a%b c%");

    // The last letter picks the kind, with "%p" and "%n" counted as integers; the "L" modifier
    // turns a floating directive into a long floating one.
    struct KindCase {
        const char* directive;
        TStringFormatter::EKind kind;
    } kinds[] = {{"%s", TStringFormatter::kText},         {"%c", TStringFormatter::kCharacter},
                 {"%i", TStringFormatter::kInteger},      {"%p", TStringFormatter::kInteger},
                 {"%n", TStringFormatter::kInteger},      {"%G", TStringFormatter::kFloating},
                 {"%Le", TStringFormatter::kLongFloating}};
    for (const KindCase& k : kinds) {
        TStringFormatter g;
        ASSERT_TRUE(g.ParseDirective(k.directive, 0));
        EXPECT_EQ(g.GetKind(), k.kind) << k.directive;
    }
    TStringFormatter none;
    // Neither an escaped "%%" nor a lone "%" at the end of the text counts as a directive.
    EXPECT_FALSE(none.ParseDirective("100%% sure %", 0));
    EXPECT_FALSE(none.ParseDirective("plain", 0));
}
