// SPDX-License-Identifier: MIT
#include "tools/font_builder.h"

#include "player/scene/code_page.h"
#include "player/script/wide_text.h"
#include "shim/canvas/screenshot.h"
#include "shim/canvas/truetype_face.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace zp::tools {

namespace {

// The character a byte of the code page stands for; 0 for none.
char32_t CodeOfByte(int byte) {
    if (byte < 32) return 0;
    // Goes through UTF-8 to reach UTF-16. A result that is not exactly one unit, or is the
    // replacement character U+FFFD, counts as no character.
    const std::u16string wide = WideFromUtf8(Utf8FromAnsi(std::string(1, char(byte))));
    return wide.size() == 1 && wide[0] != 0xFFFD ? wide[0] : 0;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

}  // namespace

bool BuildBitmapFont(const std::string& ttf, int pixelSize, const std::string& name, TFontData& out,
                     std::string& error) {
    auto face = shim::canvas::TTrueTypeFace::Open(ttf, pixelSize, &error);
    if (!face) return false;
    // Cleared only once the face is open, so a font that fails to open leaves the caller's data as
    // it was.
    out = TFontData{};
    out.Name = name;
    out.LineHeight = face->LineHeight();
    out.Ascent = face->Ascent();
    // Indexed by byte, as are `places` and the font's entries, so one index c links a glyph, its
    // place and its entry.
    std::vector<shim::canvas::TTrueTypeFace::TGlyph> glyphs(256);
    for (int c = 0; c < 256; ++c) {
        const char32_t code = CodeOfByte(c);
        if (code != 0) face->Glyph(code, glyphs[size_t(c)]);
    }
    // Shelves of the tallest glyph, one pixel apart, in an atlas as wide as 16 of the widest.
    int widest = 1, tallest = 1;
    for (const auto& g : glyphs) {
        widest = std::max(widest, g.Width);
        tallest = std::max(tallest, g.Height);
    }
    // The + 1 is the gap beside a glyph: a widest glyph of 20 gives 16 * 21 = 336. Narrower glyphs
    // pack closer, so a shelf can hold more than 16.
    const int width = std::min(TFontData::kMaxAtlasSide, 16 * (widest + 1));
    int x = 0, y = 0;
    std::vector<std::pair<int, int>> places(256);
    for (int c = 0; c < 256; ++c) {
        const auto& g = glyphs[size_t(c)];
        if (g.Width == 0 || g.Height == 0) continue;
        // The gap is left out of the test, so a shelf's last glyph may end exactly at the right
        // edge.
        if (x + g.Width > width) {
            x = 0;
            y += tallest + 1;
        }
        places[size_t(c)] = {x, y};
        x += g.Width + 1;
    }
    const int height = y + tallest;
    // Tested before the atlas is allocated. By now `out` already holds the name and line metrics,
    // so after a failure it is only partly filled.
    if (height > TFontData::kMaxAtlasSide) {
        error = "the glyphs do not fit an atlas";
        return false;
    }
    out.AtlasWidth = width;
    out.AtlasHeight = height;
    out.Atlas.assign(size_t(width) * size_t(height), 0);
    for (int c = 0; c < 256; ++c) {
        const auto& g = glyphs[size_t(c)];
        zp::TFontGlyph& entry = out.Glyphs[size_t(c)];
        // Set before the empty glyphs are skipped, so a space still moves the pen.
        entry.Advance = int16_t(g.Advance);
        entry.Left = int16_t(g.Left);
        // Turns a height above the baseline into a distance down from the line's top: ascent 20
        // and glyph top 15 give 5.
        entry.Top = int16_t(out.Ascent - g.Top);
        if (g.Width == 0 || g.Height == 0) continue;
        entry.X = int16_t(places[size_t(c)].first);
        entry.Y = int16_t(places[size_t(c)].second);
        entry.Width = int16_t(g.Width);
        entry.Height = int16_t(g.Height);
        for (int row = 0; row < g.Height; ++row)
            std::copy_n(g.Coverage.begin() + std::ptrdiff_t(row) * g.Width, g.Width,
                        out.Atlas.begin() + std::ptrdiff_t(entry.Y + row) * width + entry.X);
    }
    return true;
}

bool WriteUnicodeGlyphs(const std::string& ttf, int pixelSize, const std::vector<char16_t>& codes,
                        const std::string& fontName, const std::string& folder, std::string& error) {
    auto face = shim::canvas::TTrueTypeFace::Open(ttf, pixelSize, &error);
    if (!face) return false;
    std::vector<std::pair<char16_t, shim::canvas::TTrueTypeFace::TGlyph>> glyphs;
    int cell = 1;
    for (char16_t code : codes) {
        shim::canvas::TTrueTypeFace::TGlyph g;
        if (!face->Glyph(code, g)) continue;
        // Covers both the advance and the right edge of the ink: advance 19 with left 2 and width
        // 18 needs a cell of 20.
        cell = std::max({cell, g.Advance, g.Left + g.Width});
        glyphs.emplace_back(code, std::move(g));
    }
    if (glyphs.empty()) {
        error = "the face has none of the characters";
        return false;
    }
    // Cells as wide as the widest glyph and as high as a line, 32 to a row.
    const int cellHeight = face->LineHeight();
    const int columns = std::min<int>(32, int(glyphs.size()));
    // Rounds up: 95 glyphs at 32 columns give (95 + 31) / 32 = 3 rows.
    const int rows = (int(glyphs.size()) + columns - 1) / columns;
    const int width = columns * cell, height = rows * cellHeight;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
    // Counts the glyphs found, not the codes asked for. The lines follow in the order of the
    // cells.
    std::string fnt = std::to_string(glyphs.size()) + "\r\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const auto& [code, g] = glyphs[i];
        const int left = int(i % size_t(columns)) * cell, top = int(i / size_t(columns)) * cellHeight;
        for (int y = 0; y < g.Height; ++y) {
            const int py = top + face->Ascent() - g.Top + y;
            // Rows above or below the cell are dropped, or they would show up in the neighbouring
            // cells.
            if (py < top || py >= top + cellHeight) continue;
            for (int x = 0; x < g.Width; ++x) {
                // A negative left bearing is drawn from the cell's edge, so the ink never enters
                // the cell to its left.
                const int px = left + std::max(0, g.Left) + x;
                const uint8_t c = g.Coverage[size_t(y) * size_t(g.Width) + size_t(x)];
                // White with the coverage as alpha in the top byte: coverage 0x80 becomes
                // 0x80FFFFFF.
                if (px < left + cell && c) pixels[size_t(py) * size_t(width) + size_t(px)] = uint32_t(c) << 24 | 0xFFFFFF;
            }
        }
        char line[32];
        std::snprintf(line, sizeof line, "%04X %d\r\n", unsigned(code), int(std::lround(g.Advance * 1.7)));
        fnt += line;
    }
    fnt += fontName + "\r\n";
    // The files are written in turn and the first failure stops the rest; those already written
    // stay in the folder.
    if (!shim::canvas::SavePng(folder + "/unicode.png", pixels, width, height) ||
        !WriteText(folder + "/unicode.an", std::to_string(columns) + "\r\n" + std::to_string(rows) + "\r\n") ||
        !WriteText(folder + "/unicode.fnt", fnt)) {
        error = "cannot write into " + folder;
        return false;
    }
    return true;
}

}  // namespace zp::tools
