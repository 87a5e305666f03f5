// SPDX-License-Identifier: MIT
#pragma once

// Fonts for the text tests: the DejaVu-derived font the build makes, and small fonts built in code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/text/font.h"
#include "tools/mvec_writer.h"

namespace qntest {

// The font mkmvec converted from DejaVu Sans at build time (also the built-in font).
inline std::string DefaultFontBytes() {
    const char* binary = std::getenv("QN_BINARY_DIR");
    std::ifstream in(std::string(binary ? binary : ".") + "/engine/ui/text/default.mvec", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::vector<uint8_t> Image(const std::string& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A glyph whose outline is a filled rectangle (outline units, y down), advancing by `advance`.
inline mvectool::GlyphRecord BoxGlyph(uint32_t code, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int32_t advance) {
    mvectool::OutlineBuilder outline;
    outline.BeginTextFill();
    outline.Rect(left, top, right, bottom);
    outline.End();
    mvectool::GlyphRecord g;
    g.code = code;
    g.left = left;
    g.right = right;
    g.top = top;
    g.bottom = bottom;
    g.advance = advance;
    g.outline = outline.Bytes();
    return g;
}

// A glyph with the metrics given and the outline stream as it stands.
inline mvectool::GlyphRecord RawGlyph(uint32_t code, const std::string& outline) {
    mvectool::GlyphRecord g = BoxGlyph(code, 0, -1024, 512, 0, 640);
    g.outline = outline;
    return g;
}

inline std::string BuildFont(const std::vector<mvectool::GlyphRecord>& glyphs,
                             const mvectool::FontFaults& faults = mvectool::FontFaults()) {
    std::string file, error;
    EXPECT_TRUE(mvectool::BuildFont(glyphs, faults, file, error)) << error;
    return file;
}

// "W" 1024 units tall (8 size units: ascent 8), "p" reaching 256 below the baseline (descent 2), and a
// square "o": L = 12.5 size units.
inline std::vector<mvectool::GlyphRecord> BoxFontGlyphs() {
    return {BoxGlyph('W', 64, -1024, 960, 0, 1024), BoxGlyph('p', 64, -512, 448, 256, 512),
            BoxGlyph('o', 64, -512, 448, 0, 512), BoxGlyph(' ', 0, 0, 0, 0, 256)};
}

}  // namespace qntest
