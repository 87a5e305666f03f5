// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/string.h"

namespace QN50 {

// Type-safe text formatting.
//
//   FormatString("%s=%d", name, 12)      printf directives take the arguments in order
//   FormatString("%2% of %1%", a, b)     "%N%" names argument N (one digit) and renders it as "%s"
//   FormatString("100%% done")           "%%" is one "%"
//
// Each argument is converted to what its directive asks for, whatever its type: "%d" with a TString
// holding "12abc" renders 12, "%s" with an int renders its decimal text, "%c" with true renders "T".
// Formatting never fails: a directive naming a missing argument renders argument 1 (nothing when there
// are no arguments), a "%" that no conversion character follows is copied as it stands, "%n" renders
// nothing and stores nothing. Flags, width and precision apply as in printf (counting bytes for texts);
// length modifiers and "*" are ignored, since every value arrives with its own type.
//
// Use EscapePercent on any text that is not a format but goes where one is expected.

// The state of one walk over a format text.
class TStringFormatter {
public:
    enum EKind { kText = 0, kCharacter = 1, kInteger = 2, kFloating = 3, kLongFloating = 4 };

    TStringFormatter() = default;
    ~TStringFormatter() = default;

    // Finds the next directive at or after a character index and fills the directive fields; false when
    // there is none.
    bool ParseDirective(const TString& format, int32_t start);
    // Appends the literal text before the next directive to the output and prepares that directive;
    // false when no directive is left (the trailing literal text has then been appended).
    bool NextDirective(const TString& format);

    // The argument the current directive renders, from 1; 0 for "%0%".
    int32_t GetArgumentNumber() const { return m_argument; }
    // The printf directive from "%" to the conversion character ("%s" for "%N%").
    const TString& GetDirective() const { return m_directive; }
    EKind GetKind() const { return m_kind; }

    void Append(const TString& text) { m_output += text; }
    const TString& GetOutput() const { return m_output; }

private:
    void AppendLiteral(const TString& format, int32_t from, int32_t to);

    int32_t m_scanPosition = 0;
    int32_t m_directiveEnd = -1;
    int32_t m_argument = 0;  // -1 until the walk gives a printf directive its sequential number
    int32_t m_nextArgument = 1;
    TString m_directive;
    TString m_output;
    EKind m_kind = kText;
};

// The rendering of one value for the formatter's current directive, one overload per argument type.
// Other integer types promote to these (char and short to int).
TString FormatArgument(const TStringFormatter& formatter, int value);
TString FormatArgument(const TStringFormatter& formatter, unsigned value);
TString FormatArgument(const TStringFormatter& formatter, long value);
TString FormatArgument(const TStringFormatter& formatter, unsigned long value);
TString FormatArgument(const TStringFormatter& formatter, long long value);
TString FormatArgument(const TStringFormatter& formatter, unsigned long long value);
TString FormatArgument(const TStringFormatter& formatter, unsigned char value);
TString FormatArgument(const TStringFormatter& formatter, float value);
TString FormatArgument(const TStringFormatter& formatter, double value);
TString FormatArgument(const TStringFormatter& formatter, bool value);
TString FormatArgument(const TStringFormatter& formatter, const char* value);  // null renders as ""
TString FormatArgument(const TStringFormatter& formatter, const TString& value);
// Untyped addresses: "%p" and "%x" keep all 64 bits; "%s" renders "[hex]" or "[null]", "%c" renders "#".
TString FormatArgument(const TStringFormatter& formatter, const void* value);
TString FormatArgument(const TStringFormatter& formatter, std::nullptr_t);

template <typename... TArgs>
TString FormatString(const TString& format, const TArgs&... args) {
    TStringFormatter formatter;
    while (formatter.NextDirective(format)) {
        if constexpr (sizeof...(TArgs) > 0) {
            int32_t chosen = formatter.GetArgumentNumber();
            if (chosen < 1 || chosen > static_cast<int32_t>(sizeof...(TArgs))) chosen = 1;
            int32_t i = 0;
            ((++i == chosen ? formatter.Append(FormatArgument(formatter, args)) : void()), ...);
        }
    }
    return formatter.GetOutput();
}

template <typename... TArgs>
TString& TString::Format(const TString& format, const TArgs&... args) {
    return *this = FormatString(format, args...);
}

// A copy of the text with every "%" doubled, so that it formats back to itself.
TString EscapePercent(const TString& text);

}  // namespace QN50
