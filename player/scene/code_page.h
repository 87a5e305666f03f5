// SPDX-License-Identifier: MIT
// The code page of the scene's 8-bit texts, where they meet Unicode (window titles, typed characters).
#pragma once

#include <string>
#include <string_view>

namespace zp {

constexpr const char* kSceneCodePage = "CP1251";

// Scene text to UTF-8; bytes the code page does not define become U+FFFD.
std::string Utf8FromAnsi(std::string_view text);
// UTF-8 to scene text; characters the code page cannot hold are left out.
std::string AnsiFromUtf8(std::string_view text);

}  // namespace zp
