// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace zp {

// The player's text form in the scene's Unicode mode: a 16-bit character above 127 is held as three bytes,
// the byte 1, its low byte and its high byte; other characters as one byte.
constexpr char kWideEscape = 1;

// Characters of program text: a wide escape counts as one (and a byte 1 with fewer than two bytes after it
// as one more).
size_t WideTextLength(std::string_view text);
// Where the last character of program text begins; text.size() for empty text.
size_t WideTextLastChar(std::string_view text);

// Program text to 16-bit characters; a byte 1 without two bytes after it ends the text.
std::u16string WideFromProgramText(std::string_view text);
std::string ProgramTextFromWide(std::u16string_view text);

// UTF-8 of 16-bit text (surrogate pairs joined, a lone surrogate as U+FFFD) and back (a malformed sequence
// as U+FFFD, characters beyond U+FFFF as surrogate pairs).
std::string Utf8FromWide(std::u16string_view text);
std::u16string WideFromUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace zp
