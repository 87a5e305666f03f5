// SPDX-License-Identifier: MIT
#include "player/scene/code_page.h"

#include "shim/win/text_codec.h"

namespace zp {

std::string Utf8FromAnsi(std::string_view text) {
    // The replacement is U+FFFD spelled as its three UTF-8 bytes, since the output is already
    // UTF-8.
    return shim::ConvertText(text, kSceneCodePage, "UTF-8", "\xEF\xBF\xBD");
}

std::string AnsiFromUtf8(std::string_view text) {
    return shim::ConvertText(text, "UTF-8", kSceneCodePage, "");
}

}  // namespace zp
