// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace zp {

// Letter case of code-page 1251 text: the ASCII letters and the Cyrillic letters of the code page, from
// fixed tables (the player's text is in that code page whatever the system's locale is).
unsigned char UpperChar1251(unsigned char c);
unsigned char LowerChar1251(unsigned char c);
std::string UpperCase1251(std::string_view text);
std::string LowerCase1251(std::string_view text);

}  // namespace zp
