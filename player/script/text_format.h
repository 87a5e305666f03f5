// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/date_time.h"
#include "player/script/var.h"

#include <string>
#include <string_view>
#include <vector>

namespace zp {

// Widths and precisions above these are cut to them, so no script can ask for a huge text.
constexpr int kMaxFormatWidth = 4096;
constexpr int kMaxFormatPrecision = 4096;
constexpr int kMaxFloatPrecision = 18;

// The value with `precision` decimals and a "." point: its 15 significant digits rounded in decimal, halves
// away from zero; no "-" before a result of zero.
std::string FixedText(double v, int precision);

// Formats one value by one directive of Format ("%" [-] [width] [.precision] letter). The letters: d
// (integer), u (unsigned), x (hexadecimal), e (scientific), f (fixed), g (general), n (fixed with thousands
// separators), m (money), s (text); in either case. Integers are also taken by e, f, g, n and m, and every
// value by s; a directive that begins with "%%" writes "%" and the rest of itself. False when the directive
// and the value do not fit each other.
bool FormatDirective(std::string_view directive, const TValue& value, const TFormatSettings& settings,
                     std::string& out);

// The script library's Format: bytes outside directives are copied; a directive runs from "%" to the first
// ASCII letter and takes the next argument (formatted as it is, and when that does not fit and the value is
// no string, as the value truncated to a 64-bit integer); a directive with no argument left is dropped and
// one still open at the end is copied as it stands. False, with `error` set, when a directive does not fit
// its value.
bool FormatText(std::string_view format, const std::vector<TValue>& args, const TFormatSettings& settings,
                std::string& out, std::string& error);

}  // namespace zp
