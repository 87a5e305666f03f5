// SPDX-License-Identifier: MIT
// Text and conversion built-ins: Val, Char, IntToStr, StrToInt, FloatToStr, StrToFloat, Copy, Poss, Length,
// DelLastChar, Insert, Delete, Trim, TrimLeft, TrimRight, UpperCase, LowerCase, Format, Decode.
#include "player/script/builtin_call.h"
#include "player/script/char_case.h"
#include "player/script/star_table.h"
#include "player/script/text_format.h"
#include "player/script/wide_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zp {

namespace {

// A decimal number at the start of `s`: sign, digits, "." and digits, an exponent. Returns the position
// (0-based) of the first byte not read; `digits` tells whether the mantissa had any digit.
size_t ScanDecimal(std::string_view s, bool& digits) {
    size_t i = 0;
    digits = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && IsDigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
    }
    // The exponent is taken only when at least one digit follows it. For "1.5e+" the scan stops at
    // 3, before the "e", leaving the mantissa as the number.
    if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && IsDigit(static_cast<unsigned char>(s[j]))) ++j;
            i = j;
        }
    }
    return i;
}

// The value of text ScanDecimal read whole (read the same way whatever the process's locale is).
double DecimalValue(std::string_view s) {
    // std::from_chars accepts a leading "-" but not "+", so the plus must go first.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    // The starting value matters: from_chars leaves v untouched when the number is out of range
    // for a double, so such text yields 0.
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Reads argument 0 as a number into variable 1 and an error position into variable 2. Code 0 means
// the whole text was read; otherwise it is the 1-based position where reading stopped and the
// value is 0. "12a" gives value 0 and code 3, empty text gives code 1. Blanks are not skipped, so
// " 5" also gives code 1.
bool Val(TBuiltinCall& c) {
    if (!c.IsVar(1) || !c.IsVar(2)) return c.Fail("Variables expected");
    const std::string s = c.Text(0);
    bool digits;
    const size_t end = ScanDecimal(s, digits);
    int32_t code = 0;
    double value = 0;
    if (!digits)
        code = static_cast<int32_t>(std::min<size_t>(end + 1, INT32_MAX));
    else if (end < s.size())
        code = static_cast<int32_t>(std::min<size_t>(end + 1, INT32_MAX));
    else
        value = DecimalValue(s);
    c.Value(1) = TValue::Float(value);
    c.Value(2) = TValue::Integer(code);
    return true;
}

bool Char(TBuiltinCall& c) {
    int32_t n;
    if (!c.Integer(0, n)) return false;
    // Only the low eight bits count, so 321 gives the same byte as 65.
    c.SetResult(TValue::String(std::string(1, static_cast<char>(n & 0xFF))));
    return true;
}

bool IntToStr(TBuiltinCall& c) {
    int64_t n;
    if (!c.Value(0).ToInt64(n)) return c.Fail("Not an integer: " + Quoted(c.Text(0)));
    c.SetResult(TValue::String(std::to_string(n)));
    return true;
}

bool StrToInt(TBuiltinCall& c) {
    int32_t n;
    // Text that is no number, or is outside the 32-bit range, gives 0 and not a script error,
    // unlike StrToFloat. The "$" form works here too: "$FF" gives 255.
    c.SetResult(TValue::Integer(ParseIntegerText(c.Text(0), n) ? n : 0));
    return true;
}

bool FloatToStr(TBuiltinCall& c) {
    double x;
    if (!c.Number(0, x)) return false;
    if (!std::isfinite(x)) {
        c.SetResult(TValue::String(FloatToText(x)));
        return true;
    }
    std::string s = FixedText(x, 15);
    // Trailing zeros are dropped only behind a decimal point, so 0.5 comes back from 15 places as
    // "0.5" and 3 as "3". Text with an exponent is left alone because its last zeros belong to the
    // exponent, as in E+300.
    if (s.find('.') != std::string::npos && s.find('E') == std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    c.SetResult(TValue::String(s));
    return true;
}

bool StrToFloat(TBuiltinCall& c) {
    const std::string text = c.Text(0);
    // A view into text, which must therefore outlive it.
    const std::string_view s = TrimBytes(text);
    bool digits;
    // The order of the tests matters: digits is written by ScanDecimal and may be read only after
    // that call. The scan must reach the end, so trailing bytes other than blanks are an error.
    if (s.empty() || ScanDecimal(s, digits) != s.size() || !digits)
        return c.Fail(Quoted(text) + " is not a number");
    c.SetResult(TValue::Float(DecimalValue(s)));
    return true;
}

bool Copy(TBuiltinCall& c) {
    int32_t from, count;
    if (!c.Truncated(1, from) || !c.Truncated(2, count)) return false;
    const std::string s = c.Text(0);
    // Script positions count bytes from 1. A start below 1 is moved to the first byte without
    // shortening the count, so Copy of "abc" from -1 for 2 gives "ab".
    const size_t start = from < 1 ? 0 : static_cast<size_t>(from) - 1;
    if (count <= 0 || start >= s.size()) {
        c.SetResult(TValue::String({}));
        return true;
    }
    // substr cuts a count that runs past the end, so no check is needed for it.
    c.SetResult(TValue::String(s.substr(start, static_cast<size_t>(count))));
    return true;
}

bool Poss(TBuiltinCall& c) {
    const std::string sub = c.Text(0), s = c.Text(1);
    // An empty search text is handled apart because find would report a match at offset 0, which
    // would come out as position 1 and not as 0 for "not found".
    const size_t at = sub.empty() ? std::string::npos : s.find(sub);
    c.SetResult(TValue::Integer(at == std::string::npos ? 0 : static_cast<int32_t>(at + 1)));
    return true;
}

bool Length(TBuiltinCall& c) {
    const std::string s = c.Text(0);
    // In Unicode mode the length comes from WideTextLength; otherwise it is the number of bytes.
    const size_t n = c.Host().UnicodeMode() ? WideTextLength(s) : s.size();
    c.SetResult(TValue::Integer(static_cast<int32_t>(std::min<size_t>(n, INT32_MAX))));
    return true;
}

bool DelLastChar(TBuiltinCall& c) {
    std::string s = c.Text(0);
    // The empty check keeps size() - 1 from wrapping round to a huge size. In Unicode mode
    // WideTextLastChar supplies the byte length to keep.
    if (!s.empty()) s.resize(c.Host().UnicodeMode() ? WideTextLastChar(s) : s.size() - 1);
    c.SetResult(TValue::String(std::move(s)));
    return true;
}

bool Insert(TBuiltinCall& c) {
    if (!c.IsVar(1)) return c.Fail("Variable expected");
    int32_t index;
    if (!c.Truncated(2, index)) return false;
    const std::string source = c.Text(0);
    std::string s = c.Text(1);
    // Clamped to both ends: an index below 1 inserts at the front and one past the end appends.
    // Without the upper clamp insert would throw.
    const size_t at = index < 1 ? 0 : std::min(static_cast<size_t>(index) - 1, s.size());
    s.insert(at, source);
    // The new text is both stored in the variable and returned as the result, so it is copied here
    // and moved only afterwards.
    c.Value(1) = TValue::String(s);
    c.SetResult(TValue::String(std::move(s)));
    return true;
}

bool Delete(TBuiltinCall& c) {
    if (!c.IsVar(0)) return c.Fail("Variable expected");
    int32_t index, count;
    if (!c.Truncated(1, index) || !c.Truncated(2, count)) return false;
    std::string s = c.Text(0);
    // An index outside the text or a count below 1 removes nothing, yet the text is still written
    // back and returned. erase limits a count that is too long.
    if (index >= 1 && static_cast<size_t>(index) <= s.size() && count > 0)
        s.erase(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
    c.Value(0) = TValue::String(s);
    c.SetResult(TValue::String(std::move(s)));
    return true;
}

// Shared body of Trim, TrimLeft and TrimRight; the flags choose the ends to cut. Every byte up to
// 32 is cut, control characters included. The unsigned cast is needed because bytes from 128 up
// would be negative as signed char and be cut as well. Text made only of such bytes becomes empty.
template <bool kLeft, bool kRight>
bool TrimText(TBuiltinCall& c) {
    const std::string s = c.Text(0);
    size_t b = 0, e = s.size();
    if (kLeft)
        while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    if (kRight)
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    c.SetResult(TValue::String(s.substr(b, e - b)));
    return true;
}

template <bool kUpper>
bool ChangeCase(TBuiltinCall& c) {
    const std::string s = c.Text(0);
    c.SetResult(TValue::String(kUpper ? UpperCase1251(s) : LowerCase1251(s)));
    return true;
}

bool Format(TBuiltinCall& c) {
    std::vector<TValue> values;
    // Argument 0 is the format itself, so the values start at 1.
    for (int i = 1; i < c.Count(); ++i) values.push_back(c.Value(i));
    std::string out, error;
    if (!FormatText(c.Text(0), values, c.Host().FormatSettings(), out, error)) return c.Fail(error);
    c.SetResult(TValue::String(std::move(out)));
    return true;
}

// Compares argument 0 with the first member of each following pair and returns the second member
// of the first pair that matches. An even argument count means a default stands last. With 4
// arguments there is one pair and a default at index 3; with 5 there are two pairs and no default,
// so a miss is an error.
bool Decode(TBuiltinCall& c) {
    const int n = c.Count();
    const int pairs = (n - 1) / 2;
    for (int k = 0; k < pairs; ++k) {
        // A fresh copy for each round, because ApplyBinary puts the outcome of the comparison into
        // its operand.
        TValue equal = c.Value(0);
        if (!ApplyBinary(tkEqual, equal, c.Value(1 + 2 * k)))
            return c.Fail("Values cannot be compared: " + Quoted(c.Text(0)) + ", " +
                          Quoted(c.Text(1 + 2 * k)));
        if (equal.RawInt() != 0) {
            c.SetResult(c.Value(2 + 2 * k));
            return true;
        }
    }
    if (n % 2 == 0) {
        c.SetResult(c.Value(n - 1));
        return true;
    }
    return c.Fail("No value matched");
}

}  // namespace

// Adds this family to the map under the names scripts use. The handlers read their arguments by
// fixed index, so each arity here must cover the highest index its handler uses. Decode, for
// instance, needs at least a value and one pair.
void AddTextFunctions(TBuiltinMap& map) {
    map["Val"] = {CallBuiltin<Val>, Exactly(3)};
    map["Char"] = {CallBuiltin<Char>, Exactly(1)};
    map["IntToStr"] = {CallBuiltin<IntToStr>, Exactly(1)};
    map["StrToInt"] = {CallBuiltin<StrToInt>, Exactly(1)};
    map["FloatToStr"] = {CallBuiltin<FloatToStr>, Exactly(1)};
    map["StrToFloat"] = {CallBuiltin<StrToFloat>, Exactly(1)};
    map["Copy"] = {CallBuiltin<Copy>, Exactly(3)};
    map["Poss"] = {CallBuiltin<Poss>, Exactly(2)};
    map["Length"] = {CallBuiltin<Length>, Exactly(1)};
    map["DelLastChar"] = {CallBuiltin<DelLastChar>, Exactly(1)};
    map["Insert"] = {CallBuiltin<Insert>, Exactly(3)};
    map["Delete"] = {CallBuiltin<Delete>, Exactly(3)};
    map["Trim"] = {CallBuiltin<TrimText<true, true>>, Exactly(1)};
    map["TrimLeft"] = {CallBuiltin<TrimText<true, false>>, Exactly(1)};
    map["TrimRight"] = {CallBuiltin<TrimText<false, true>>, Exactly(1)};
    map["UpperCase"] = {CallBuiltin<ChangeCase<true>>, Exactly(1)};
    map["LowerCase"] = {CallBuiltin<ChangeCase<false>>, Exactly(1)};
    map["Format"] = {CallBuiltin<Format>, AtLeast(2)};
    map["Decode"] = {CallBuiltin<Decode>, AtLeast(3)};
}

}  // namespace zp
