// SPDX-License-Identifier: MIT
#include "player/script/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zp {

namespace {

// Formats script values as text, from single numbers up to whole format strings. FormatText cuts
// the format into directives and hands each with its argument to FormatDirective, which parses
// flag, width and precision, then picks a converter by letter. Fixed-point output goes through
// FixedText, which rounds in decimal digits and not in binary. Failure is reported by returning
// false up the chain, and FormatText alone turns it into an error message.
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads decimal digits, saturating at `limit`; false when there are none.
bool ReadCount(std::string_view s, size_t& at, int limit, int& out) {
    // Set even when no digit follows, so the caller's previous value is lost; a caller that needs
    // a default has to restore it.
    out = 0;
    const size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        out = out >= limit ? limit : out * 10 + (s[at] - '0');
        if (out > limit) out = limit;
        ++at;
    }
    return at > start;
}

// Inserts "," between groups of three digits of the integer part of a plain decimal text.
std::string GroupThousands(const std::string& text) {
    // A leading "-" is kept out of the count so that no comma can follow it directly. For
    // 1234567.89 commas go in where 6 and 3 integer digits are left, giving 1,234,567.89.
    size_t begin = (text.empty() || text[0] != '-') ? 0 : 1;
    size_t end = text.find('.');
    if (end == std::string::npos) end = text.size();
    std::string out = text.substr(0, begin);
    for (size_t i = begin; i < end; ++i) {
        out += text[i];
        const size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    out += text.substr(end);
    return out;
}

std::string Fixed(double v, int precision) {
    return FixedText(v, precision);
}

std::string Scientific(double v, int precision) {
    char buf[64];
    // The precision counts all significant digits, but %E counts only those after the point, hence
    // the minus one. 1500 with precision 2 prints as 1.5E+03 and leaves as 1.5E+003.
    std::snprintf(buf, sizeof buf, "%.*E", precision > 0 ? precision - 1 : 0, v);
    std::string s = buf;
    // The exponent is written with three digits: 1.5E+003.
    const size_t e = s.find('E');
    if (e != std::string::npos && e + 2 < s.size()) {
        // Skips the "E" and the exponent's sign, leaving only its digits to be padded.
        std::string digits = s.substr(e + 2);
        while (digits.size() < 3) digits.insert(digits.begin(), '0');
        s = s.substr(0, e + 2) + digits;
    }
    return s;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    return v > 0 ? "INF" : "-INF";
}

std::string MinDigits(std::string digits, int precision) {
    // The sign does not count as a digit: -5 with precision 3 becomes -005. A precision of -1,
    // meaning none was given, pads nothing.
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    if (static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

}  // namespace

std::string FixedText(double v, int precision) {
    char buf[512];
    if (!std::isfinite(v)) return NonFinite(v);
    if (std::fabs(v) >= 1e15) {
        // Beyond 15 digits before the point there are no decimals to round; huge values go as %E rather
        // than hundreds of digits.
        std::snprintf(buf, sizeof buf, std::fabs(v) >= 1e300 ? "%.*E" : "%.*f", precision, v);
        return buf;
    }
    // The value's 15 significant digits are rounded in decimal, so 2.345 shows as 2.35 to two places.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    const int exponent = *p ? std::atoi(p + 1) : 0;
    // digits[k] weighs 10^(exponent - k); the units of the result weigh 10^-precision.
    const int keep = exponent + precision + 1;
    std::string units;
    bool roundUp = false;
    // All 15 digits are kept and zeros fill the places after them. This branch also covers keep
    // equal to the digit count, where there is no next digit to look at for rounding.
    if (keep >= static_cast<int>(digits.size())) {
        units = digits + std::string(static_cast<size_t>(keep) - digits.size(), '0');
    } else if (keep >= 0) {
        // With keep at 0 units is empty but can still round up: 0.005 to two places has exponent
        // -3, so its first digit 5 decides, the carry inserts "1" and the result is 0.01. A
        // negative keep means the value is too small to round up and gives zero.
        units = digits.substr(0, static_cast<size_t>(keep));
        roundUp = digits[static_cast<size_t>(keep)] >= '5';
    }
    if (roundUp) {
        int i = static_cast<int>(units.size()) - 1;
        // Carries through trailing nines. 9.999 to two places turns "999" into "000", runs off the
        // front and gains a leading 1, giving 10.00.
        for (; i >= 0 && units[static_cast<size_t>(i)] == '9'; --i) units[static_cast<size_t>(i)] = '0';
        if (i >= 0)
            ++units[static_cast<size_t>(i)];
        else
            units.insert(units.begin(), '1');
    }
    const size_t nonZero = units.find_first_not_of('0');
    const bool zero = nonZero == std::string::npos;
    units = zero ? std::string() : units.substr(nonZero);
    // Ensures at least one digit stands before the point: "1" with precision 2 is padded to "001"
    // and then becomes 0.01. A zero result, emptied above, is filled back up the same way.
    if (units.size() < static_cast<size_t>(precision) + 1)
        units.insert(0, static_cast<size_t>(precision) + 1 - units.size(), '0');
    if (precision > 0) units.insert(units.end() - precision, '.');
    return (v < 0 && !zero) ? "-" + units : units;
}

bool FormatDirective(std::string_view directive, const TValue& value, const TFormatSettings& settings,
                     std::string& out) {
    out.clear();
    if (directive.size() < 2 || directive[0] != '%' || !IsAsciiLetter(directive.back())) return false;
    if (directive[1] == '%') {
        out.assign(1, '%');
        out.append(directive.substr(2));
        return true;
    }
    size_t at = 1;
    const bool left = directive[at] == '-';
    if (left) ++at;
    int width = 0, precision = -1;
    ReadCount(directive, at, kMaxFormatWidth, width);
    if (at < directive.size() && directive[at] == '.') {
        ++at;
        if (!ReadCount(directive, at, kMaxFormatPrecision, precision)) precision = 0;
    }
    // The parse must have stopped exactly at the final letter; anything unread in between, such as
    // a blank or a second "-", makes the directive invalid.
    if (at != directive.size() - 1) return false;
    // Setting this bit lowers an ASCII letter, so both cases share one branch. The last byte is
    // already known to be a letter.
    const char kind = static_cast<char>(directive.back() | 0x20);

    const bool isInt = value.IsIntegerKind();
    const bool isNumber = isInt || value.IsFloatKind();
    std::string text;
    switch (kind) {
        case 'd':
            if (!isInt) return false;
            text = MinDigits(std::to_string(value.RawInt()), precision);
            break;
        case 'u':
        case 'x': {
            if (!isInt) return false;
            // Values of the 32-bit kinds show their 32 bits, int64 values all 64.
            uint64_t bits = static_cast<uint64_t>(value.RawInt());
            if (value.Kind() != TVarKind::Int64) bits &= 0xFFFFFFFFu;
            char buf[32];
            std::snprintf(buf, sizeof buf, kind == 'u' ? "%llu" : "%llX",
                          static_cast<unsigned long long>(bits));
            text = MinDigits(buf, precision);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            if (!isNumber) return false;
            double v;
            value.ToNumber(v);
            if (!std::isfinite(v)) {
                text = NonFinite(v);
                // Leaves the outer switch, so infinities and NaN skip grouping and currency but
                // are still padded to the width.
                break;
            }
            switch (kind) {
                case 'e':
                    text = Scientific(v, precision < 0 ? 15 : std::min(precision, kMaxFloatPrecision));
                    break;
                case 'g':
                    // Unlike the other float letters, g treats an explicit precision of 0 like a
                    // missing one and uses 15.
                    text = FloatToText(v, precision <= 0 ? 15 : std::min(precision, kMaxFloatPrecision));
                    break;
                case 'f':
                    text = Fixed(v, precision < 0 ? 2 : std::min(precision, kMaxFloatPrecision));
                    break;
                default: {
                    text =
                        GroupThousands(Fixed(v, precision < 0 ? 2 : std::min(precision, kMaxFloatPrecision)));
                    if (kind == 'm' && !settings.CurrencyString.empty()) {
                        // The sign is taken off and put back last so that it stays in front of the
                        // currency string: -5 with "$" before the number gives -$5.00.
                        const bool negative = text[0] == '-';
                        if (negative) text.erase(0, 1);
                        text = settings.CurrencyAfter ? text + " " + settings.CurrencyString
                                                      : settings.CurrencyString + text;
                        if (negative) text.insert(0, "-");
                    }
                    break;
                }
            }
            break;
        }
        case 's':
            text = value.AsText();
            // For text the precision is a maximum length in bytes; shorter text is left alone.
            if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text.resize(precision);
            break;
        default:
            return false;
    }
    if (static_cast<int>(text.size()) < width) {
        const std::string pad(static_cast<size_t>(width) - text.size(), ' ');
        text = left ? text + pad : pad + text;
    }
    out = std::move(text);
    return true;
}

bool FormatText(std::string_view format, const std::vector<TValue>& args, const TFormatSettings& settings,
                std::string& out, std::string& error) {
    out.clear();
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        size_t end = i + 1;
        while (end < format.size() && !IsAsciiLetter(format[end])) ++end;
        if (end == format.size()) {
            out.append(format.substr(i));
            break;
        }
        const std::string_view directive = format.substr(i, end - i + 1);
        i = end + 1;
        if (next >= args.size()) continue;
        const TValue& value = args[next++];
        std::string piece;
        bool ok = FormatDirective(directive, value, settings, piece);
        // Second try for values whose kind does not suit the letter: 3.7 under %d becomes the
        // int64 3. The 9.2e18 bound lies below 2^63, so the cast cannot overflow. Strings get no
        // second try.
        if (!ok && !value.IsString()) {
            double d;
            if (value.ToNumber(d) && std::isfinite(d) && std::fabs(d) < 9.2e18)
                ok = FormatDirective(directive, TValue::Int64(static_cast<int64_t>(std::trunc(d))), settings,
                                     piece);
        }
        // On failure out still holds the pieces formatted so far, so callers should use only the
        // error.
        if (!ok) {
            error = "Invalid format " + std::string(directive);
            return false;
        }
        out += piece;
    }
    return true;
}

}  // namespace zp
