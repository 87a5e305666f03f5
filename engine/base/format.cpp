// SPDX-License-Identifier: MIT
#include "engine/base/format.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace QN50 {

namespace {

using EKind = TStringFormatter::EKind;

// ---- walking the format ----

EKind KindOf(uint32_t conversion, uint32_t before) {
    // Walks a printf-style format and renders each argument as the directive asks, whatever the
    // argument's C++ type. NextDirective finds the next directive, copies the literal text before
    // it to m_output and leaves the directive, its kind and its argument number in the formatter.
    // A FormatArgument overload then reads that state and converts its value to the kind wanted,
    // through Render for most types. Conversions with flags, width or precision go to the C
    // library through a directive rebuilt by TPrintfSpec, so a format never reaches it as written.
    switch (conversion) {
        case 's':
            return TStringFormatter::kText;
        case 'c':
            return TStringFormatter::kCharacter;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            return before == 'L' ? TStringFormatter::kLongFloating : TStringFormatter::kFloating;
        default:
            return TStringFormatter::kInteger;
    }
}

// ---- rendering ----

// A directive rebuilt as a well-formed printf conversion: the flags the conversion defines, width and
// precision as written (at most nine digits each), then the given length modifier and the conversion.
// Everything else in the directive (length modifiers, "*", "w", stray characters) is dropped, so that
// the C library always receives exactly one argument of the type it expects.
class TPrintfSpec {
public:
    // For "%05ld" with length "ll" the zero is kept as a flag, 5 as the width, the single "l" is
    // dropped, and the result is "%05lld". The state only moves forward, from flags to width to
    // precision, so a flag character after the width has begun is ignored.
    TPrintfSpec(const TString& directive, const char* length) {
        const char* d = directive.CStr();
        size_t n = std::strlen(d);
        char conversion = n > 0 ? d[n - 1] : 's';
        const char* allowedFlags = "-";
        bool precision = conversion != 'p';
        switch (conversion) {
            case 'd':
            case 'i':
                allowedFlags = "-+ 0";
                break;
            case 'o':
            case 'x':
            case 'X':
                allowedFlags = "-#0";
                break;
            case 'u':
                allowedFlags = "-0";
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                allowedFlags = "-+ #0";
                break;
            default:
                break;
        }
        // Must come first: the search for repeated flags starts at m_text + 1 and covers m_length
        // - 1 characters.
        Put('%');
        enum { kFlags, kWidth, kPrecision } state = kFlags;
        int digits = 0;
        for (size_t i = 1; i + 1 < n; ++i) {
            char c = d[i];
            if (state == kFlags && c != 0 && std::strchr("-+ #0", c)) {
                // A zero here is a flag and not a width digit, so "%05s" loses the zero, which "s"
                // does not define, and keeps width 5.
                if (std::strchr(allowedFlags, c) && !std::memchr(m_text + 1, c, m_length - 1)) Put(c);
            } else if (c >= '0' && c <= '9' && state != kPrecision) {
                state = kWidth;
                // Nine digits always fit an int, which is how the C library reads a width.
                if (digits++ < 9) Put(c);
            } else if (c == '.' && state != kPrecision) {
                // The state changes even when the precision is dropped, as for "p", so that its
                // digits are not taken for a width.
                state = kPrecision;
                digits = 0;
                if (precision) Put('.');
            } else if (c >= '0' && c <= '9') {
                if (precision && digits++ < 9) Put(c);
            }
        }
        // Measured before the length modifier is added, since that does not alter how the value
        // looks.
        m_plain = m_length == 1;
        while (*length) Put(*length++);
        Put(conversion);
        m_text[m_length] = 0;
    }

    const char* Text() const { return m_text; }
    // Nothing between "%" and the length modifier: no flags, width or precision.
    bool IsPlain() const { return m_plain; }

private:
    void Put(char c) {
        // The longest result is 27 characters, for example "%", four flags, nine digits, a point,
        // nine digits, "ll" and "d", so the limit is not reached.
        if (m_length < sizeof m_text - 1) m_text[m_length++] = c;
    }

    char m_text[48];
    size_t m_length = 0;
    bool m_plain = false;
};

// A plain conversion without the C library: the digits in the given base.
template <typename T>
TString Digits(T value, int base = 10, bool upper = false) {
    // Enough for 64 bits in the bases used: 22 digits in octal, or 20 characters for a signed
    // decimal with its minus.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    if (upper) {
        for (char* p = digits; p < end; ++p) {
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        }
    }
    return TString(digits, static_cast<int32_t>(end - digits));
}

struct TInteger {
    long long value;          // for d and i
    unsigned long long bits;  // for o, u, x, X and p: the value in its own unsigned width
};

// Expects a directive that ends in its conversion letter, as ParseDirective leaves it; an empty
// one would make the index below negative.
TString RenderInteger(const TStringFormatter& f, TInteger v) {
    const TString& directive = f.GetDirective();
    const char* text = directive.CStr();
    switch (text[directive.ByteLength() - 1]) {
        // Uses up its argument but prints nothing. It must not reach the C library, where "n"
        // stores through a pointer.
        case 'n':
            return TString();
        case 'p': {
            TPrintfSpec spec(directive, "");
            return TString::FormatPrintf(spec.Text(),
                                         reinterpret_cast<void*>(static_cast<uintptr_t>(v.bits)));
        }
        case 'd':
        case 'i': {
            TPrintfSpec spec(directive, "ll");
            if (spec.IsPlain()) return Digits(v.value);
            return TString::FormatPrintf(spec.Text(), v.value);
        }
        default: {
            TPrintfSpec spec(directive, "ll");
            if (spec.IsPlain()) {
                char conversion = text[directive.ByteLength() - 1];
                int base = conversion == 'o' ? 8 : conversion == 'u' ? 10 : 16;
                return Digits(v.bits, base, conversion == 'X');
            }
            return TString::FormatPrintf(spec.Text(), v.bits);
        }
    }
}

TString RenderFloating(const TStringFormatter& f, double v) {
    // The "L" modifier and the long double argument must go together, as printf reads the argument
    // by the type its directive names.
    if (f.GetKind() == TStringFormatter::kLongFloating) {
        TPrintfSpec spec(f.GetDirective(), "L");
        return TString::FormatPrintf(spec.Text(), static_cast<long double>(v));
    }
    TPrintfSpec spec(f.GetDirective(), "");
    return TString::FormatPrintf(spec.Text(), v);
}

TString RenderText(const TStringFormatter& f, const TString& text) {
    TPrintfSpec spec(f.GetDirective(), "");
    // Returns the text directly, so embedded zero bytes and length do not depend on a C string
    // here.
    if (spec.IsPlain()) return text;
    return TString::FormatPrintf(spec.Text(), text.CStr());
}

// Picks the conversion the directive asks for; only that one is computed.
template <typename FCharacter, typename FInteger, typename FFloating, typename FText>
TString Render(const TStringFormatter& f, FCharacter character, FInteger integer, FFloating floating,
               FText text) {
    switch (f.GetKind()) {
        case TStringFormatter::kCharacter:
            return character();
        case TStringFormatter::kInteger:
            return RenderInteger(f, integer());
        case TStringFormatter::kFloating:
        case TStringFormatter::kLongFloating:
            return RenderFloating(f, floating());
        case TStringFormatter::kText:
        default:
            return text();
    }
}

// A value as a code point; values that are no code point render nothing.
template <typename T>
TString CodePoint(T value) {
    if constexpr (std::is_signed_v<T>) {
        if (value < 0) return TString();
    }
    // Checked before the cast, so a 64-bit 0x100000041 renders nothing instead of being cut down
    // to 0x41, "A".
    return value > 0x10FFFF ? TString() : TString(static_cast<uint32_t>(value));
}

// Floating values as integers: truncated toward zero, held to the int range (NaN gives 0).
int TruncateToInt(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it, as it
    // is for values out of range.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The rendering of an integer type. Unsigned conversions see the value in the unsigned type of its own
// width, so an int -1 prints as ffffffff with "%x", as it always did.
template <typename T>
TString RenderIntegral(const TStringFormatter& f, T value) {
    using TUnsigned = std::make_unsigned_t<T>;
    return Render(
        f, [&] { return CodePoint(value); },
        [&] {
            // The cast to TUnsigned comes before the widening; a direct cast of int -1 to 64 bits
            // would extend the sign and print sixteen f's.
            return TInteger{static_cast<long long>(value),
                            static_cast<unsigned long long>(static_cast<TUnsigned>(value))};
        },
        [&] { return static_cast<double>(value); }, [&] { return RenderText(f, Digits(value)); });
}

TString RenderAddress(const TStringFormatter& f, const void* value) {
    auto address = reinterpret_cast<uintptr_t>(value);
    return Render(
        f, [] { return TString("#"); },
        [&] {
            return TInteger{static_cast<long long>(address), address};
        },
        [&] { return static_cast<double>(address); },
        [&] {
            // The address is bracketed in hexadecimal first and then treated as text, so width and
            // precision apply to the whole of "[1f40]".
            return RenderText(
                f, value ? TString::FormatPrintf("[%llx]", static_cast<unsigned long long>(address))
                         : TString("[null]"));
        });
}

}  // namespace

// ---- the walk ----

bool TStringFormatter::ParseDirective(const TString& format, int32_t start) {
    static const TString kConversions("cdieEfgGosuxXpn");
    int32_t from = start;
    for (;;) {
        // Positions in this walk count characters, not bytes; AppendLiteral converts them. A
        // percent sign begins a directive that runs to the next conversion letter, so in "100%
        // sure" the directive is "% s".
        int32_t percent = format.FindChar('%', from);
        if (percent < 0) return false;
        uint32_t next = format.CharAt(percent + 1);
        if (next == '%') {
            from = percent + 2;  // "%%" is literal text
            continue;
        }
        // Moved before it is known whether a conversion follows, so after a false return it may
        // stand past literal text not yet copied.
        m_scanPosition = percent;
        // "%0%" to "%9%" name their argument by number and render as "%s". They leave
        // m_nextArgument alone, so ordinary directives keep counting as if these were absent.
        if (AsciiIsDigit(next) && format.CharAt(percent + 2) == '%') {
            m_argument = static_cast<int32_t>(next - '0');
            m_directiveEnd = percent + 2;
            static const TString kPositional("%s");
            m_directive = kPositional;
            m_kind = kText;
            return true;
        }
        int32_t end = format.FindFirstOf(kConversions, percent);
        if (end < 0) return false;
        m_argument = -1;
        m_directiveEnd = end;
        // The end is inclusive: in "a%05d" the percent is at 1 and "d" at 4, so four characters
        // are taken.
        m_directive = format.Substr(percent, end - percent + 1);
        m_kind = KindOf(format.CharAt(end), format.CharAt(end - 1));
        return true;
    }
}

bool TStringFormatter::NextDirective(const TString& format) {
    // Kept because ParseDirective overwrites m_scanPosition with the percent it finds; the literal
    // text lies between the two.
    int32_t p = m_scanPosition;
    // Room for the usual result at the start, rather than growing at every piece.
    if (p == 0 && m_directiveEnd < 0) m_output.Reallocate(format.ByteLength() + 64);
    if (ParseDirective(format, p)) {
        if (m_scanPosition > p) AppendLiteral(format, p, m_scanPosition);
        if (m_argument < 0) m_argument = m_nextArgument++;
        m_scanPosition = m_directiveEnd + 1;
        return true;
    }
    // Counts from the last directive's end, not from m_scanPosition. In "%d 5%!" the second
    // percent has no conversion and the scan stands at 4, but the text still owed is " 5%!" from
    // 2. Each call that gets here appends the rest, so stop at the first false.
    int32_t rest = m_directiveEnd + 1;
    if (rest < format.Length()) AppendLiteral(format, rest, format.Length());
    return false;
}

// Appends format characters [from, to) with every "%%" made one "%", pairs taken from the left.
void TStringFormatter::AppendLiteral(const TString& format, int32_t from, int32_t to) {
    // From here on the scan goes by bytes, which is sound in UTF-8 because "%" never occurs inside
    // a longer sequence.
    int32_t begin = format.ByteOffset(from);
    int32_t end = format.ByteOffset(to);
    const char* text = format.CStr();
    int32_t run = begin;
    for (int32_t i = begin; i + 1 < end; ++i) {
        if (text[i] == '%' && text[i + 1] == '%') {
            // Takes the run with the first "%" and resumes after the second: "a%%b" appends "a%"
            // and later "b", while "%%%" gives "%%".
            m_output.Append(text + run, i + 1 - run);
            run = i + 2;
            ++i;
        }
    }
    m_output.Append(text + run, end - run);
}

// ---- the argument types ----

TString FormatArgument(const TStringFormatter& f, int value) {
    return RenderIntegral(f, value);
}

TString FormatArgument(const TStringFormatter& f, unsigned value) {
    return RenderIntegral(f, value);
}

TString FormatArgument(const TStringFormatter& f, long value) {
    return RenderIntegral(f, value);
}

TString FormatArgument(const TStringFormatter& f, unsigned long value) {
    return RenderIntegral(f, value);
}

TString FormatArgument(const TStringFormatter& f, long long value) {
    return RenderIntegral(f, value);
}

TString FormatArgument(const TStringFormatter& f, unsigned long long value) {
    return RenderIntegral(f, value);
}

TString FormatArgument(const TStringFormatter& f, unsigned char value) {
    // Rendered as a number, so 65 with "%s" gives "65"; "%c" is needed to get "A".
    return FormatArgument(f, static_cast<unsigned>(value));
}

TString FormatArgument(const TStringFormatter& f, float value) {
    return FormatArgument(f, static_cast<double>(value));  // every float is exactly a double
}

TString FormatArgument(const TStringFormatter& f, double value) {
    return Render(
        f, [&] { return CodePoint(TruncateToInt(value)); },
        [&] {
            int v = TruncateToInt(value);
            // The integer is limited to int first, so -1.5 becomes -1 and prints as ffffffff with
            // "%x", just as an int would.
            return TInteger{v, static_cast<unsigned>(v)};
        },
        [&] { return value; }, [&] { return RenderText(f, TString::FormatPrintf("%f", value)); });
}

TString FormatArgument(const TStringFormatter& f, bool value) {
    return Render(
        f, [&] { return TString(value ? "T" : "F"); },
        [&] {
            return TInteger{value, value};
        },
        [&] { return value ? 1.0 : 0.0; },
        [&] { return RenderText(f, TString(value ? "[true]" : "[false]")); });
}

TString FormatArgument(const TStringFormatter& f, const char* value) {
    // A null pointer counts as empty text, so "%d" prints 0 for it, unlike a null const void*,
    // which "%s" shows as "[null]".
    const char* text = value ? value : "";
    switch (f.GetKind()) {
        case TStringFormatter::kCharacter:
            return CodePoint(Utf8Decode(text));
        case TStringFormatter::kInteger:
            // atoi reads leading digits and ignores the rest, so "12abc" gives 12 and text without
            // a number gives 0.
            return RenderIntegral(f, std::atoi(text));
        case TStringFormatter::kFloating:
        case TStringFormatter::kLongFloating:
            return RenderFloating(f, TString(text).ToFloat());
        case TStringFormatter::kText:
        default:
            return RenderText(f, TString(text));
    }
}

TString FormatArgument(const TStringFormatter& f, const TString& value) {
    // Numeric kinds parse the string and then follow the same path as a real number, so width and
    // flags work alike for "42" and 42.
    switch (f.GetKind()) {
        case TStringFormatter::kCharacter:
            return CodePoint(value.CharAt(0));
        case TStringFormatter::kInteger:
            return RenderIntegral(f, value.ToInt());
        case TStringFormatter::kFloating:
        case TStringFormatter::kLongFloating:
            return RenderFloating(f, value.ToFloat());
        case TStringFormatter::kText:
        default:
            return RenderText(f, value);
    }
}

TString FormatArgument(const TStringFormatter& f, const void* value) {
    return RenderAddress(f, value);
}

// Without this overload a literal nullptr would be ambiguous, since it converts equally well to
// const char* and const void*.
TString FormatArgument(const TStringFormatter& f, std::nullptr_t) {
    return RenderAddress(f, nullptr);
}

TString EscapePercent(const TString& text) {
    TString copy(text);
    // Doubling makes text harmless as part of a format: "50%" becomes "50%%", which AppendLiteral
    // turns back into "50%".
    copy.Replace("%", "%%", kSearchAll);
    return copy;
}

}  // namespace QN50
