// SPDX-License-Identifier: MIT
#include "shim/canvas/truetype_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace shim::canvas {

// Turns UTF-16 text into one line of 8-bit coverage using FreeType. Open loads a face at a fixed
// pixel size and keeps its rounded ascent and line height; Glyph renders one character, and
// PaintLine places the glyphs on a shared baseline. Glyphs are rendered through the face's single
// slot, so Glyph copies the bitmap out before the next load replaces it.
const char* DefaultFacePath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::unique_ptr<TTrueTypeFace> TTrueTypeFace::Open(const std::string& path, int pixelSize, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (pixelSize < 1 || pixelSize > kMaxPixelSize) return fail("pixel size out of range");
    std::unique_ptr<TTrueTypeFace> face(new TTrueTypeFace);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return fail("FreeType does not start");
    // Each handle is stored as soon as it exists, so the destructor releases it on any later
    // failure.
    face->m_library = library;
    FT_Face ft = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &ft) != 0) return fail("not a font FreeType reads: " + path);
    face->m_face = ft;
    if (FT_Set_Pixel_Sizes(ft, 0, FT_UInt(pixelSize)) != 0) return fail("the face has no size " + std::to_string(pixelSize));
    // FreeType gives these metrics in 1/64 pixel: an ascender of 928 is 14.5 pixels and rounds to
    // 15.
    face->m_ascent = int(std::lround(ft->size->metrics.ascender / 64.0));
    face->m_lineHeight = std::max(1, int(std::lround(ft->size->metrics.height / 64.0)));
    return face;
}

TTrueTypeFace::~TTrueTypeFace() {
    // The face goes first, because FT_Done_FreeType also destroys the library's faces and would
    // leave m_face dangling.
    if (m_face) FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

bool TTrueTypeFace::Glyph(char32_t code, TGlyph& out) {
    out = TGlyph{};
    auto* face = static_cast<FT_Face>(m_face);
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
    // Index 0 means the font lacks the character. The glyph stays blank with no advance, so
    // PaintLine can ignore the result and the character takes no space.
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.Advance = int(std::lround(slot->advance.x / 64.0));
    out.Left = slot->bitmap_left;
    out.Top = slot->bitmap_top;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return true;  // nothing to paint (a blank)
    out.Width = int(bitmap.width);
    out.Height = int(bitmap.rows);
    out.Coverage.resize(size_t(out.Width) * size_t(out.Height));
    for (int y = 0; y < out.Height; ++y) {
        // Source rows are pitch bytes apart, which may exceed the width, while Coverage is packed
        // without gaps.
        const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        std::copy(row, row + out.Width, out.Coverage.begin() + std::ptrdiff_t(y) * out.Width);
    }
    return true;
}

void TTrueTypeFace::PaintLine(std::u16string_view text, int& width, int& height, std::vector<uint8_t>& coverage) {
    std::vector<char32_t> codes;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair and skips its second unit: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. An unpaired surrogate passes through unchanged.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        codes.push_back(c);
    }
    std::vector<TGlyph> glyphs(codes.size());
    width = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        Glyph(codes[i], glyphs[i]);
        width += glyphs[i].Advance;
    }
    // A line with no advance yields 0 x 0 and empty coverage, which also keeps a negative width
    // out of the size computation.
    height = codes.empty() || width <= 0 ? 0 : m_lineHeight;
    if (height == 0) width = 0;
    coverage.assign(size_t(width) * size_t(height), 0);
    int pen = 0;
    for (const TGlyph& g : glyphs) {
        for (int y = 0; y < g.Height; ++y) {
            // The baseline lies m_ascent rows down: with ascent 15 and Top 12, the glyph starts at
            // row 3. Ink outside the line box is dropped.
            const int ty = m_ascent - g.Top + y;
            if (ty < 0 || ty >= height) continue;
            for (int x = 0; x < g.Width; ++x) {
                const int tx = pen + g.Left + x;
                if (tx < 0 || tx >= width) continue;
                uint8_t& c = coverage[size_t(ty) * size_t(width) + size_t(tx)];
                // Where neighbouring glyphs overlap, the stronger coverage wins, so a faint edge
                // cannot erase ink already painted.
                c = std::max(c, g.Coverage[size_t(y) * size_t(g.Width) + size_t(x)]);
            }
        }
        pen += g.Advance;
    }
}

}  // namespace shim::canvas
