// SPDX-License-Identifier: MIT
// Builds Tessaly's bitmap fonts from TrueType fonts (FreeType).
//
//   mkfont [--size PIXELS] OUTPUT.fnt NAME=FONT.ttf...
//       a font archive (the format is described in player/font.h) holding one font per NAME=FONT pair:
//       the 256 byte codes of the scene's code page (CP1251) at the pixel size (default 24); scenes name
//       the archive in the document's FileFonts and a font in a text's Font.
//   mkfont --unicode [--size PIXELS] [--range FIRST-LAST]... FONT.ttf FOLDER
//       the Unicode mode's "unicode.png", "unicode.an" and "unicode.fnt" in FOLDER, for the ranges of
//       hexadecimal UTF-16 codes (default 20-7E and 400-45F, Latin and Cyrillic) at the pixel size
//       (default 30); copy FONT.ttf beside them as "unicode.ttf" for the texts drawn whole.
#include "tools/font_builder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: mkfont [--size PIXELS] OUTPUT.fnt NAME=FONT.ttf...\n"
                 "       mkfont --unicode [--size PIXELS] [--range FIRST-LAST]... FONT.ttf FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool unicode = false;
    int size = 0;
    std::vector<std::pair<unsigned, unsigned>> ranges;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--unicode") {
            unicode = true;
        } else if (arg == "--size" && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else if (arg == "--range" && i + 1 < argc) {
            unsigned first = 0, last = 0;
            if (std::sscanf(argv[++i], "%x-%x", &first, &last) != 2 || first > last || last > 0xFFFF) return Usage();
            ranges.emplace_back(first, last);
        } else {
            rest.push_back(arg);
        }
    }
    std::string error;
    if (unicode) {
        if (rest.size() != 2) return Usage();
        if (ranges.empty()) ranges = {{0x20, 0x7E}, {0x400, 0x45F}};
        std::vector<char16_t> codes;
        for (auto [first, last] : ranges)
            for (unsigned c = first; c <= last; ++c) codes.push_back(char16_t(c));
        if (!zp::tools::WriteUnicodeGlyphs(rest[0], size > 0 ? size : 30, codes, "Unicode", rest[1], error)) {
            std::fprintf(stderr, "mkfont: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (rest.size() < 2) return Usage();
    std::vector<zp::TFontData> fonts;
    for (size_t i = 1; i < rest.size(); ++i) {
        const size_t eq = rest[i].find('=');
        if (eq == std::string::npos || eq == 0) return Usage();
        zp::TFontData font;
        if (!zp::tools::BuildBitmapFont(rest[i].substr(eq + 1), size > 0 ? size : 24, rest[i].substr(0, eq), font, error)) {
            std::fprintf(stderr, "mkfont: %s\n", error.c_str());
            return 1;
        }
        fonts.push_back(std::move(font));
    }
    std::ofstream out(rest[0], std::ios::binary);
    out << zp::EncodeFontArchive(fonts);
    if (!out) {
        std::fprintf(stderr, "mkfont: cannot write %s\n", rest[0].c_str());
        return 1;
    }
    return 0;
}
