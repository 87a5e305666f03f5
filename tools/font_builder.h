// SPDX-License-Identifier: MIT
// Bitmap fonts for Tessaly from TrueType fonts (FreeType): the fonts of a font archive, and the glyph
// picture and table of the scene player's Unicode mode.
#pragma once

#include "player/scene/font.h"

#include <string>
#include <vector>

namespace zp::tools {

// The 256 byte codes of the scene's code page drawn from a TrueType face at a pixel size into one atlas.
// Codes below 32 and codes the code page or the face lack get no glyph. False, with the reason, when the
// face does not open or the glyphs do not fit the largest atlas.
bool BuildBitmapFont(const std::string& ttf, int pixelSize, const std::string& name, TFontData& out,
                     std::string& error);

// The files of the Unicode mode in a folder: "unicode.png" (the glyphs of `codes`, one cell each, row by
// row), its cut "unicode.an" (columns, rows), and "unicode.fnt" (the glyph count, one line per glyph with
// its hexadecimal UTF-16 code and its advance given for a face 1.7 times the picture's, then the font's
// name). Codes the face lacks are left out.
bool WriteUnicodeGlyphs(const std::string& ttf, int pixelSize, const std::vector<char16_t>& codes,
                        const std::string& fontName, const std::string& folder, std::string& error);

}  // namespace zp::tools
