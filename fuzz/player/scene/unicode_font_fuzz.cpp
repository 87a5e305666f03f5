// SPDX-License-Identifier: MIT
// Any bytes as "unicode\unicode.fnt", the glyph table of the Unicode mode: a count, lines of a UTF-16 code
// and a width, the font's name.
#include "player/scene/db.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<zp::TZPDB::TGlyph> glyphs;
    std::string name;
    zp::TZPDB::ReadGlyphTable(std::string_view(reinterpret_cast<const char*>(data), size), glyphs, name);
    return 0;
}
