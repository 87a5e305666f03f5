// SPDX-License-Identifier: MIT
// Any bytes as a language file or "unicode\unicode.lng" (UTF-16 after a byte-order mark, else UTF-8 or the
// code page): each line of the input is also a text id ("Section.Key") looked up in it, and a value found
// is turned into the player's wide-character text form, as the document's GetText does.
#include "player/scene/text_table.h"
#include "player/script/wide_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zp::TTextTable table;
    table.LoadFile(bytes);
    std::string section, key, value;
    for (size_t b = 0, lines = 0; b < bytes.size() && lines < 64; ++lines) {
        size_t e = bytes.find('\n', b);
        if (e == std::string_view::npos) e = bytes.size();
        if (zp::SplitTextId(bytes.substr(b, e - b), section, key) && table.Lookup(section, key, value))
            zp::ProgramTextFromWide(zp::WideFromUtf8(value));
        b = e + 1;
    }
    return 0;
}
