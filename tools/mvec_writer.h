// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writing vector-font files (".mvec"): the magic "MVC4", a 16-bit glyph count, six zero bytes, one 18-byte
// record per glyph sorted by code (code, left, right, top and bottom extents with y growing downwards,
// advance, offset of the outline stream), then the outline streams. Lengths are in 1/128 of the font's
// size unit; everything is little-endian. Used by the mkmvec converter and by the tests, which also build
// broken fonts with it.
namespace mvectool {

// Opcodes of an outline stream.
enum EOpcode : uint8_t {
    kOpBeginPath = 1,  // a fill path
    kOpLeftFill = 2,   // + colour byte
    kOpRightFill = 3,  // + colour byte
    kOpMove = 4,       // + x, y
    kOpLine = 5,       // + x, y
    kOpQuad = 6,       // + control x, control y, end x, end y
    kOpColour = 7,     // + red, green, blue
    kOpEnd = 8,
};

// An outline stream under construction.
class OutlineBuilder {
public:
    // A fill path whose inside (left of the contours' direction does not matter: filling is even-odd)
    // takes drawer colour 1, the text colour.
    void BeginTextFill();
    void Op(uint8_t opcode) { m_bytes.push_back(static_cast<char>(opcode)); }
    void Byte(uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void Coord(int32_t value);
    void Move(int32_t x, int32_t y);
    void Line(int32_t x, int32_t y);
    void Quad(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // A closed rectangle as four lines.
    void Rect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void End() { Op(kOpEnd); }

    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

struct GlyphRecord {
    uint32_t code = 0;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    int32_t advance = 0;
    std::string outline;  // the stream, ending with kOpEnd
};

// Deliberate faults for the tests' broken fonts.
struct FontFaults {
    std::string magic = "MVC4";
    int64_t declaredCount = -1;    // write this count instead of the real one (when not negative)
    int64_t outlineOffset = -1;    // point every record's stream here (when not negative)
    bool reverseOrder = false;     // records in descending code order
    size_t truncateAt = SIZE_MAX;  // cut the finished file to this many bytes
};

// The file bytes for the glyphs (sorted by code here unless the faults say otherwise). False when a value
// does not fit its field (counts over 65535, coordinates outside 16 bits).
bool BuildFont(std::vector<GlyphRecord> glyphs, const FontFaults& faults, std::string& file,
               std::string& error);

// A C++ source carrying the bytes as `extern const unsigned char <symbol>[]` and
// `extern const size_t <symbol>Size` in namespace QN50.
std::string EmbedAsCpp(const std::string& bytes, const std::string& symbol, const std::string& origin);

}  // namespace mvectool
