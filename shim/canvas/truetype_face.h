// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// TrueType text through FreeType: glyph bitmaps of one face at one pixel size, and lines of UTF-16 text
// painted white on black (8-bit coverage), in place of the system's wide-text renderer.
namespace shim::canvas {

// The face used where none is given or the given one does not open: DejaVu Sans.
const char* DefaultFacePath();

class TTrueTypeFace {
public:
    // Pixel sizes from 1 to this are accepted.
    static constexpr int kMaxPixelSize = 512;

    // nullptr, with the reason in `error`, when the file is no font FreeType reads.
    static std::unique_ptr<TTrueTypeFace> Open(const std::string& path, int pixelSize, std::string* error);
    ~TTrueTypeFace();
    TTrueTypeFace(const TTrueTypeFace&) = delete;
    TTrueTypeFace& operator=(const TTrueTypeFace&) = delete;

    struct TGlyph {
        int Width = 0, Height = 0;
        int Left = 0;     // from the pen position to the bitmap's left edge
        int Top = 0;      // from the baseline up to the bitmap's top row
        int Advance = 0;  // whole pixels
        std::vector<uint8_t> Coverage;  // Width x Height, top row first
    };
    // The glyph of a code point; false when the face has none (then the face's missing glyph is not used).
    bool Glyph(char32_t code, TGlyph& out);
    // Pixels from the top of a line to the baseline, and from one line to the next.
    int Ascent() const { return m_ascent; }
    int LineHeight() const { return m_lineHeight; }

    // One line of text painted white on black: the extent is the sum of the advances by the line height;
    // surrogate pairs join into one character. Empty (0 x 0) for an empty text.
    void PaintLine(std::u16string_view text, int& width, int& height, std::vector<uint8_t>& coverage);

private:
    TTrueTypeFace() = default;
    void* m_library = nullptr;  // FT_Library
    void* m_face = nullptr;     // FT_Face
    int m_ascent = 0, m_lineHeight = 0;
};

}  // namespace shim::canvas
