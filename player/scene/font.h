// SPDX-License-Identifier: MIT
// The scene's bitmap fonts and the font archive they come in.
//
// A font archive ("FileFonts") holds named bitmap fonts of the 256 byte codes of the scene's code page:
//
//   "ZPFA", uint32 font count (at most kMaxFonts)
//   per font: uint32 name length (at most 255), the name, uint32 packed size, uint32 plain size, then the
//   font record packed by zlib:
//     int32 line height, int32 ascent, int32 atlas width, int32 atlas height (each side 1 .. kMaxAtlasSide),
//     256 glyphs of seven int16 each: x, y, width, height (the glyph's rectangle in the atlas), left, top
//     (from the pen position and the line's top to the rectangle), advance,
//     the atlas: width x height bytes of coverage, top row first.
//
// Integers are little-endian. `tools/mkfont` builds archives from TrueType fonts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shim::canvas {
class ICanvas;
class TCanvasImage;
}  // namespace shim::canvas

namespace zp {

struct TFontGlyph {
    int16_t X = 0, Y = 0, Width = 0, Height = 0, Left = 0, Top = 0, Advance = 0;
};

struct TFontData {
    static constexpr int kMaxAtlasSide = 4096;
    std::string Name;
    int32_t LineHeight = 0;
    int32_t Ascent = 0;
    int32_t AtlasWidth = 0, AtlasHeight = 0;
    std::array<TFontGlyph, 256> Glyphs{};
    std::vector<uint8_t> Atlas;
};

constexpr uint32_t kMaxFonts = 1024;

// The archive of the fonts, packed.
std::string EncodeFontArchive(const std::vector<TFontData>& fonts);
// False, with the reason, for an archive that is damaged anywhere; `fonts` then holds nothing.
bool DecodeFontArchive(std::string_view bytes, std::vector<TFontData>& fonts, std::string& error);

// How a line is drawn: colours at the top and the bottom of the line, the draw effect, and the shadow and
// emboss switches with the shadow colour.
struct TFontStyle {
    uint32_t Top = 0xFFFFFFFF, Bottom = 0xFFFFFFFF;
    uint32_t DrawFx = 1284;
    bool Shadow = false, Emboss = false;
    uint32_t ShadowColour = 0;
};

// One bitmap font. Widths and heights are at a scale (1 = the font's own size).
class TZPFont {
public:
    explicit TZPFont(TFontData data) : data_(std::move(data)) {}
    const std::string& Name() const { return data_.Name; }
    const TFontData& Data() const { return data_; }

    // The sum of the advances of the bytes, times the scale.
    double TextWidth(std::string_view text, double scale) const;
    // The line height times the scale, whatever the text.
    double TextHeight(double scale) const { return data_.LineHeight * scale; }

    // Draws the bytes with the top-left corner of the line at (x, y). The shadow lies two pixels (times
    // the scale) right and down in the shadow colour's RGB with the text's alpha; the emboss is a light
    // copy one pixel up and left and a dark one one pixel down and right, at half the text's alpha.
    void Draw(shim::canvas::ICanvas& canvas, std::string_view text, double x, double y, double scale,
              const TFontStyle& style);

private:
    void DrawGlyphs(shim::canvas::ICanvas& canvas, std::string_view text, double x, double y, double scale,
                    uint32_t top, uint32_t bottom, uint32_t drawFx);

    TFontData data_;
    // The atlas as a picture of the canvas it was made on, at first draw.
    std::shared_ptr<shim::canvas::TCanvasImage> atlas_;
    const shim::canvas::ICanvas* atlasCanvas_ = nullptr;
};

// The fonts of the document's font archive, by name without regard to case.
class TZPFontList {
public:
    // Reads an archive; false, logged with its name, when it is damaged (the list is then empty).
    bool Load(std::string_view bytes, std::string_view name);
    void Add(std::shared_ptr<TZPFont> font);
    void Clear() { fonts_.clear(); }
    // nullptr for a name the archive does not hold.
    std::shared_ptr<TZPFont> Find(std::string_view name) const;
    size_t Count() const { return fonts_.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<TZPFont>> fonts_;
};

}  // namespace zp
