// SPDX-License-Identifier: MIT
#include "player/script/var.h"

#include "player/script/token.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zp {

namespace {

// Builds script values, converts them between kinds and applies the operators to them. Numeric
// work goes through ToNum, which reduces a value to a 64-bit integer or a float, and ParseNumber
// decides which strings count as numbers. ApplyBinary first settles empty operands, then computes
// the result itself or hands the pair to Arithmetic, Bitwise, Shift or Compare. Failure is
// reported as a false return, and the helpers that store into left do so only after both operands
// have converted.
constexpr double kTwoPow63 = 9223372036854775808.0;

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Rounds to the nearest integer, halves to the even neighbour; refuses NaN, infinities and values beyond
// 64 bits, so no script value reaches an undefined float-to-integer conversion.
bool RoundToInt64(double v, int64_t& out) {
    if (!std::isfinite(v)) return false;
    // nearbyint follows the current rounding mode; the default one gives 2 for 2.5 and 4 for 3.5.
    double r = std::nearbyint(v);
    // The limits are uneven because -2^63 fits in 64 bits and 2^63 does not. The largest int64_t
    // has no exact double, so the upper test uses the power of two with >=.
    if (r < -kTwoPow63 || r >= kTwoPow63) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// Same limits as RoundToInt64, but the fraction is dropped: -2.7 gives -2 here and -3 there.
bool TruncToInt64(double v, int64_t& out) {
    if (!std::isfinite(v)) return false;
    double r = std::trunc(v);
    if (r < -kTwoPow63 || r >= kTwoPow63) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
void CivilFromSerial(int64_t serial, int64_t& y, unsigned& m, unsigned& d) {
    // Day 0 moves to March 1 of year 0, which puts the leap day at the end of each counted year.
    // Serial 0 gives z = 693899, era 4 and doe 109511, and ends as 1899-12-30.
    int64_t z = serial - 25569 + 719468;  // 25569 = days from 1899-12-30 to 1970-01-01
    // Integer division truncates toward zero, so negative days are shifted first to get the floor:
    // z = -1 gives era -1 and doe 146096, keeping doe in 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe so that dividing by 365 gives the year within the 400-year
    // era, 0..399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five of them in a row span 153 days. For serial 0, doy 304
    // gives mp 9, which is December, and day 30.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    if (m <= 2) ++y;
}

std::string DateTimeToText(double v) {
    // Beyond about 27 million years either way the calendar arithmetic is meaningless; show the number.
    if (!std::isfinite(v) || std::fabs(v) > 1e10) return FloatToText(v);
    // floor, not truncation, keeps the time of day positive before day 0: -0.25 is day -1 plus
    // 0.75, shown as 1899-12-29 18:00:00.
    double day = std::floor(v);
    int64_t serial = static_cast<int64_t>(day);
    int64_t ms = static_cast<int64_t>(std::llround((v - day) * 86400000.0));
    // Rounding to milliseconds can reach a full day; the carry turns what would print as 24:00:00
    // into midnight of the next date.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++serial;
    }
    int64_t y;
    unsigned m, d;
    CivilFromSerial(serial, y, m, d);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    // A whole day prints as the date alone. Milliseconds are cut from the text, so half a second
    // past midnight still prints 00:00:00.
    if (ms != 0) {
        int64_t s = ms / 1000;
        std::snprintf(buf + n, sizeof buf - n, " %02d:%02d:%02d", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    }
    return buf;
}

// An operand of arithmetic: a 64-bit integer (integer kinds, booleans, empty) or a float.
struct TNum {
    bool isInt = true;
    bool wide = false;  // an Int64 operand makes an integer result Int64
    int64_t i = 0;
    double f = 0;
    double AsDouble() const { return isInt ? static_cast<double>(i) : f; }
};

// Reduces a value to an operand; false comes only from a string that is not a number. True counts
// as -1, all bits set, so True + 1 is 0.
bool ToNum(const TValue& v, TNum& n) {
    n = TNum{};
    switch (v.Kind()) {
        case TVarKind::Empty:
            return true;
        case TVarKind::Boolean:
            n.i = v.RawInt() ? -1 : 0;
            return true;
        case TVarKind::Float:
        case TVarKind::DateTime:
            n.isInt = false;
            n.f = v.RawFloat();
            return true;
        case TVarKind::String: {
            TValue num;
            if (!StringToNumberValue(v.RawString(), num)) return false;
            // Recurses one level at most, since StringToNumberValue yields an Integer or a Float.
            return ToNum(num, n);
        }
        default:
            n.i = v.RawInt();
            // A LongWord does not set wide, yet its results still become Int64 when FromInt64
            // finds that they do not fit 32 bits.
            n.wide = v.Kind() == TVarKind::Int64;
            return true;
    }
}

// wide is accumulated, not set, so one flag can collect both operands; the caller must initialize
// it. Float operands are rounded, so 2.5 takes part as 2.
bool ToBitwiseInt(const TValue& v, int64_t& out, bool& wide) {
    TNum n;
    if (!ToNum(v, n)) return false;
    wide = wide || n.wide;
    if (n.isInt) {
        out = n.i;
        return true;
    }
    return RoundToInt64(n.f, out);
}

bool Arithmetic(int op, TValue& left, const TValue& right) {
    TNum a, b;
    if (!ToNum(left, a) || !ToNum(right, b)) return false;
    if (a.isInt && b.isInt) {
        int64_t r;
        bool overflow = false;
        switch (op) {
            case tkPlus:
                overflow = __builtin_add_overflow(a.i, b.i, &r);
                break;
            case tkMinus:
                overflow = __builtin_sub_overflow(a.i, b.i, &r);
                break;
            default:
                overflow = __builtin_mul_overflow(a.i, b.i, &r);
                break;
        }
        if (!overflow) {
            // 2147483647 + 1 does not overflow 64 bits and becomes an Int64 here; with an Int64
            // operand even 1 + 1 stays Int64.
            left = TValue::FromInt64(r, a.wide || b.wide);
            return true;
        }
        // Beyond 64 bits the result is kept as a float rather than wrapped.
    }
    double x = a.AsDouble(), y = b.AsDouble();
    double r = op == tkPlus ? x + y : op == tkMinus ? x - y : x * y;
    left = TValue::Float(r);
    return true;
}

// Two booleans give a boolean. Any other pair works on bits, where True is -1, so True AND 6 gives
// the integer 6.
bool Bitwise(int op, TValue& left, const TValue& right) {
    if (left.IsBoolean() && right.IsBoolean()) {
        bool a = left.RawInt() != 0, b = right.RawInt() != 0;
        left = TValue::Boolean(op == tkAnd ? (a && b) : op == tkOr ? (a || b) : (a != b));
        return true;
    }
    int64_t a, b;
    bool wide = false;
    if (!ToBitwiseInt(left, a, wide) || !ToBitwiseInt(right, b, wide)) return false;
    left = TValue::FromInt64(op == tkAnd ? (a & b) : op == tkOr ? (a | b) : (a ^ b), wide);
    return true;
}

bool Shift(int op, TValue& left, const TValue& right) {
    int64_t value, count;
    // The left operand alone sets the width; an Int64 count does not widen the result, so its flag
    // goes to ignored.
    bool wide = false, ignored = false;
    if (!ToBitwiseInt(left, value, wide) || !ToBitwiseInt(right, count, ignored)) return false;
    // Counts outside the operand's width shift every bit out.
    if (wide) {
        // The shift is done unsigned, which fills with zeros from the left and avoids shifting a
        // negative number.
        uint64_t u = static_cast<uint64_t>(value);
        uint64_t r = (count < 0 || count > 63) ? 0 : op == tkShl ? u << count : u >> count;
        left = TValue::Int64(static_cast<int64_t>(r));
    } else {
        // The operand is cut to its low 32 bits first. -1 SHR 28 gives 15, and a result with the
        // top bit set reads as a negative Integer.
        uint32_t u = static_cast<uint32_t>(value);
        uint32_t r = (count < 0 || count > 31) ? 0 : op == tkShl ? u << count : u >> count;
        left = TValue::Integer(static_cast<int32_t>(r));
    }
    return true;
}

// Three-way comparison for the comparison operators; `unordered` is set for NaN operands.
bool Compare(const TValue& a, const TValue& b, int& order, bool& unordered) {
    unordered = false;
    if (a.IsString() && b.IsString()) {
        // Strings compare byte by byte as unsigned codes, so case counts: "B" sorts before "a".
        int c = a.RawString().compare(b.RawString());
        order = c < 0 ? -1 : c > 0 ? 1 : 0;
        return true;
    }
    if (a.IsBoolean() || b.IsBoolean()) {
        // Booleans order as False < True; a string or number beside a boolean is read as a condition.
        bool x, y;
        // Here True equals any nonzero number, so 5 = True holds, although arithmetic reads True
        // as -1. Text that is neither TRUE, FALSE nor a number makes the comparison fail.
        if (!a.ToBoolean(x) || !b.ToBoolean(y)) return false;
        order = x == y ? 0 : (x ? 1 : -1);
        return true;
    }
    TNum x, y;
    if (!ToNum(a, x) || !ToNum(b, y)) return false;
    if (x.isInt && y.isInt) {
        order = x.i < y.i ? -1 : x.i > y.i ? 1 : 0;
        return true;
    }
    double p = x.AsDouble(), q = y.AsDouble();
    if (std::isnan(p) || std::isnan(q)) {
        // order is set to 0 only to have a value; callers must look at unordered first, or NaN
        // would pass as equal.
        unordered = true;
        order = 0;
        return true;
    }
    order = p < q ? -1 : p > q ? 1 : 0;
    return true;
}

}  // namespace

TValue TValue::Float(double v) {
    TValue r;
    r.kind_ = TVarKind::Float;
    r.float_ = v;
    return r;
}

TValue TValue::DateTime(double v) {
    TValue r;
    r.kind_ = TVarKind::DateTime;
    r.float_ = v;
    return r;
}

TValue TValue::String(std::string v) {
    TValue r;
    r.kind_ = TVarKind::String;
    r.str_ = std::move(v);
    return r;
}

TValue TValue::FromInt64(int64_t v, bool wide) {
    if (!wide && FitsInt32(v)) return Integer(static_cast<int32_t>(v));
    return Int64(v);
}

bool TValue::IsIntegerKind() const {
    switch (kind_) {
        case TVarKind::Integer:
        case TVarKind::Byte:
        case TVarKind::ShortInt:
        case TVarKind::Word:
        case TVarKind::LongWord:
        case TVarKind::Int64:
            return true;
        default:
            return false;
    }
}

void TValue::Clear() {
    kind_ = TVarKind::Empty;
    // The number has to be reset too, because operator== compares int_ for two empty values.
    int_ = 0;
    float_ = 0;
    str_.clear();
}

std::string TValue::AsText() const {
    switch (kind_) {
        case TVarKind::Empty:
            return {};
        case TVarKind::Boolean:
            return int_ ? "True" : "False";
        case TVarKind::Float:
            return FloatToText(float_);
        case TVarKind::DateTime:
            return DateTimeToText(float_);
        case TVarKind::String:
            return str_;
        default:
            return std::to_string(int_);
    }
}

bool TValue::ToNumber(double& out) const {
    TNum n;
    if (!ToNum(*this, n)) return false;
    out = n.AsDouble();
    return true;
}

bool TValue::ToInt64(int64_t& out) const {
    TNum n;
    if (!ToNum(*this, n)) return false;
    // Integers are returned directly; going through a double would lose digits above 2^53.
    if (n.isInt) {
        out = n.i;
        return true;
    }
    return RoundToInt64(n.f, out);
}

bool TValue::ToInteger(int32_t& out) const {
    int64_t v;
    // The range is checked after rounding: 2147483647.4 converts, while 2147483647.5 rounds to
    // 2147483648 and is refused.
    if (!ToInt64(v) || !FitsInt32(v)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool TValue::ToTruncated(int32_t& out) const {
    TNum n;
    if (!ToNum(*this, n)) return false;
    int64_t v = n.i;
    // v already holds the integer case and is replaced only for floats. 2147483647.9 becomes
    // 2147483647 here, though ToInteger refuses it.
    if (!n.isInt && !TruncToInt64(n.f, v)) return false;
    if (!FitsInt32(v)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool TValue::ToBoolean(bool& out) const {
    switch (kind_) {
        case TVarKind::Empty:
            out = false;
            return true;
        case TVarKind::Boolean:
            out = int_ != 0;
            return true;
        case TVarKind::Float:
        case TVarKind::DateTime:
            // NaN differs from 0 and therefore reads as true.
            out = float_ != 0;
            return true;
        case TVarKind::String: {
            // Blanks around the word are ignored, so " true " converts. Other text must parse as a
            // number: "0,0" is false, while "yes" and the empty string do not convert.
            std::string t = UpperCaseName(TrimBytes(str_));
            if (t == "TRUE" || t == "FALSE") {
                out = t == "TRUE";
                return true;
            }
            double d;
            if (!ParseNumber(str_, d)) return false;
            out = d != 0;
            return true;
        }
        default:
            out = int_ != 0;
            return true;
    }
}

// Stricter than the script's = operator: kinds must match, so Integer 1 and Byte 1 differ. A NaN
// is not equal even to itself.
bool TValue::operator==(const TValue& other) const {
    if (kind_ != other.kind_) return false;
    if (IsFloatKind()) return float_ == other.float_;
    if (kind_ == TVarKind::String) return str_ == other.str_;
    return int_ == other.int_;
}

std::string_view KindName(TVarKind kind) {
    switch (kind) {
        case TVarKind::Empty:
            return "empty";
        case TVarKind::Integer:
            return "integer";
        case TVarKind::Byte:
            return "byte";
        case TVarKind::ShortInt:
            return "shortint";
        case TVarKind::Word:
            return "word";
        case TVarKind::LongWord:
            return "longword";
        case TVarKind::Int64:
            return "int64";
        case TVarKind::Float:
            return "float";
        case TVarKind::DateTime:
            return "datetime";
        case TVarKind::Boolean:
            return "boolean";
        case TVarKind::String:
            return "string";
    }
    return "?";
}

std::string FloatToText(double v, int significant) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // Catches negative zero as well, which would otherwise print as "-0".
    if (v == 0) return "0";
    char buf[64];
    // %g switches to an exponent below 1e-4 or once the digits before the point exceed the
    // precision, so 1e15 takes that form at 15 digits.
    std::snprintf(buf, sizeof buf, "%.*g", std::clamp(significant, 1, 17), v);
    std::string s(buf);
    size_t e = s.find('e');
    if (e == std::string::npos) return s;
    // "1.5e-07" -> "1.5E-7"
    std::string out = s.substr(0, e) + "E";
    size_t p = e + 1;
    if (s[p] == '-') out += '-';
    // A plus sign is dropped, so "1e+15" becomes "1E15". The zero skipping that follows stops
    // before the last digit, so the exponent cannot end up empty.
    if (s[p] == '-' || s[p] == '+') ++p;
    while (p + 1 < s.size() && s[p] == '0') ++p;
    out += s.substr(p);
    return out;
}

bool ParseNumber(std::string_view text, double& out) {
    // number = [ "+" | "-" ] digits [ point digits ], where point is the last of "." and "," when it occurs
    // once; the other of the two groups digits and is dropped
    std::string_view t = TrimBytes(text);
    if (t.empty()) return false;
    // The scan counts separators and remembers the last one. It also turns away letters, so
    // exponents and words such as "inf" do not reach from_chars.
    int dots = 0, commas = 0;
    char last = 0;
    for (char c : t) {
        if (c == '.')
            ++dots, last = c;
        else if (c == ',')
            ++commas, last = c;
        else if (!IsDigit(c) && c != '+' && c != '-')
            return false;
    }
    std::string s;
    s.reserve(t.size());
    // "1,234.5" and "1.234,5" both read as 1234.5. A single comma is a decimal point, so "1,234"
    // is 1.234.
    if (last == '.' && dots == 1) {
        for (char c : t)
            if (c != ',') s += c;
    } else if (last == ',' && commas == 1) {
        for (char c : t)
            if (c != '.') s += (c == ',' ? '.' : c);
    } else {
        // Reached without separators or when the last one repeats. "1,234,567" stays as it is and
        // fails below, because from_chars stops at the first comma.
        s.assign(t);
    }
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars takes a leading minus but no plus, so one plus is skipped here; the next test
    // refuses "+", "++1" and "+-1".
    if (b < e && *b == '+') ++b;
    if (b == e || *b == '+' || (b != s.data() && *b == '-')) return false;
    auto [ptr, ec] = std::from_chars(b, e, out);
    // Requiring ptr == e rejects leftovers such as the "-2" of "1-2". out may already hold the
    // part that was read, so it has no meaning after a false return.
    return ec == std::errc() && ptr == e;
}

bool StringToNumberValue(std::string_view text, TValue& out) {
    double d;
    if (!ParseNumber(text, d)) return false;
    // Any separator forces a Float, so "5.0" is a Float while "5" is an Integer. "3000000000" also
    // becomes a Float, not an Int64.
    bool separator = text.find_first_of(".,") != std::string_view::npos;
    if (!separator && d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d))
        out = TValue::Integer(static_cast<int32_t>(d));
    else
        out = TValue::Float(d);
    return true;
}

bool CompareVars(const TValue& a, const TValue& b, int& order) {
    // Compare would read "5" beside 5 as a number, so mixed pairs are turned away before it is
    // called.
    if (a.IsString() != b.IsString()) return false;
    bool unordered;
    if (!Compare(a, b, order, unordered)) return false;
    return !unordered;
}

bool ApplyBinary(int opKind, TValue& left, const TValue& right) {
    // An empty value beside a string reads as the empty string, beside anything else as 0.
    static const TValue kEmptyText = TValue::String({});
    // right is const, so r points either at it or at the shared empty string; the code below must
    // use r, not right.
    const TValue& r = (right.IsEmpty() && left.IsString()) ? kEmptyText : right;
    // This happens before the operator runs, so left stays an empty string even if the operator
    // then fails. Empty + "abc" gives "abc", but empty * "3" fails because "" is not a number,
    // while empty * 3 gives 0.
    if (left.IsEmpty() && r.IsString()) left = kEmptyText;

    switch (opKind) {
        case tkPlus:
            // Only two strings are joined; "2" + 3 goes to Arithmetic and gives 5, and "a" + 1
            // fails there.
            if (left.IsString() && r.IsString()) {
                left = TValue::String(left.RawString() + r.RawString());
                return true;
            }
            return Arithmetic(opKind, left, r);
        case tkMinus:
        case tkStar:
            return Arithmetic(opKind, left, r);
        case tkSlash: {
            double x, y;
            // The quotient is a Float even for 6 / 3. A divisor that reads as 0, such as an empty
            // value or False, makes the operator fail.
            if (!left.ToNumber(x) || !r.ToNumber(y) || y == 0) return false;
            left = TValue::Float(x / y);
            return true;
        }
        case tkPower: {
            double x, y;
            if (!left.ToNumber(x) || !r.ToNumber(y)) return false;
            // The float casts select single-precision pow, so the result carries about 7
            // significant digits and becomes infinite above roughly 3.4e38.
            left = TValue::Float(std::pow(static_cast<float>(x), static_cast<float>(y)));
            return true;
        }
        case tkAnd:
        case tkOr:
        case tkXor:
            return Bitwise(opKind, left, r);
        case tkShl:
        case tkShr:
            return Shift(opKind, left, r);
        case tkEqual:
        case tkNotEqual:
        case tkLess:
        case tkGreater:
        case tkLessEqual:
        case tkGreaterEqual: {
            int order;
            bool unordered;
            if (!Compare(left, r, order, unordered)) return false;
            bool result;
            if (unordered) {
                // With NaN on either side <> is true and the other comparisons are false.
                result = opKind == tkNotEqual;
            } else {
                switch (opKind) {
                    case tkEqual:
                        result = order == 0;
                        break;
                    case tkNotEqual:
                        result = order != 0;
                        break;
                    case tkLess:
                        result = order < 0;
                        break;
                    case tkGreater:
                        result = order > 0;
                        break;
                    case tkLessEqual:
                        result = order <= 0;
                        break;
                    default:
                        result = order >= 0;
                        break;
                }
            }
            left = TValue::Boolean(result);
            return true;
        }
        default:
            return false;
    }
}

bool ApplyUnary(int opKind, TValue& value) {
    TNum n;
    switch (opKind) {
        case tkPlus:
            // The operand is not examined, so text that is not a number also passes unchanged.
            return true;
        case tkMinus:
            if (!ToNum(value, n)) return false;
            if (n.isInt) {
                // The smallest 64-bit integer has no positive counterpart and negating it would be
                // undefined, so the result becomes a Float.
                if (n.i == std::numeric_limits<int64_t>::min()) {
                    value = TValue::Float(-static_cast<double>(n.i));
                } else {
                    // FromInt64 picks the kind anew: negating the Integer -2147483648 gives an
                    // Int64, and negating True gives the Integer 1.
                    value = TValue::FromInt64(-n.i, n.wide);
                }
            } else {
                value = TValue::Float(-n.f);
            }
            return true;
        case tkNot:
            if (!ToNum(value, n)) return false;
            // The result is a Byte, not a Boolean, so True AND NOT False is computed on bits, -1
            // AND 1, and gives the integer 1. Text must be numeric here; "TRUE" fails, although
            // ToBoolean accepts it.
            value = TValue::Byte(n.isInt ? (n.i == 0) : (n.f == 0));
            return true;
        default:
            return false;
    }
}

}  // namespace zp
