// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/string.h"

namespace QN50 {

// A glyph's outline stream inside its font's bytes: size is the number of bytes from its start to the end
// of the file (at most TFont::kMaxOutlineBytes), so a reader never walks past the font.
struct TGlyphOutline {
    const uint8_t* data = nullptr;
    size_t size = 0;

    explicit operator bool() const { return data != nullptr; }
};

// A vector font read from an ".mvec" image: the "MVC4" glyph table with per-glyph metrics and outline
// streams (engine/ui/text/mini_vec_draw.h draws them), and the line metrics derived from it. Lengths in the
// file are 1/128 of the font's size unit; the metrics returned here are in size units.
//
// Line metrics: a full line L = (ascent + descent) / 0.8; 15 % of it lies above the ascent and 5 % below
// the descent. Glyphs reaching above or below those margins get a vertical fit scale below 1.
//
// A damaged image (wrong magic, a count the file cannot hold, records out of code order, a stream offset
// outside the file) leaves the font empty: every lookup answers -1. Outline streams are checked when they
// are drawn. Main thread only.
class TFont {
public:
    // A stream is read no further than this: a glyph needing more is damaged.
    static constexpr size_t kMaxOutlineBytes = 64 * 1024;
    // Images larger than this are refused before they are read.
    static constexpr size_t kMaxFileBytes = 32 * 1024 * 1024;

    TFont() = default;
    ~TFont();
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    // Takes the image and reads its table; false (and an empty font) when the image is damaged or does
    // not begin with "MVC4".
    bool Parse(std::vector<uint8_t> image);

    // The record index of a code point by binary search; -1 when absent.
    int32_t FindGlyph(uint32_t code) const;
    int32_t GetGlyphCount() const { return m_count; }

    float GetAscent() const { return m_ascent; }
    float GetDescent() const { return m_descent; }
    // 0.15 L for the top margin, 0.05 L for the bottom one.
    float GetLineMargin(bool top) const;
    // The part of the line the glyphs use.
    static constexpr float GetGlyphFraction() { return 0.8f; }
    // A font without glyphs or without height (ascent + descent not above 0) cannot lay out text.
    bool IsUsable() const { return m_count > 0 && m_ascent + m_descent > 0.0f; }

    // Per glyph; an index outside the table gives 1 for the fit scale, 0 for the lengths, an empty outline.
    float GetFitScale(int32_t index) const;
    float GetAdvance(int32_t index) const;
    float GetLeft(int32_t index) const;
    float GetRight(int32_t index) const;
    float GetTop(int32_t index) const;
    float GetBottom(int32_t index) const;
    TGlyphOutline GetOutline(int32_t index) const;

    bool IsOutlined() const { return m_outlined; }
    float GetOutlineScale() const { return m_outlineScale; }

private:
    struct TRecord {
        int16_t left, right, top, bottom, advance;
        uint32_t offset;
    };

    void Clear();

    std::vector<uint8_t> m_data;
    int32_t m_count = 0;
    std::vector<uint32_t> m_codes;
    std::vector<TRecord> m_records;
    std::vector<float> m_fitScales;
    float m_ascent = 0.0f;
    float m_descent = 0.0f;
    bool m_outlined = false;
    float m_outlineScale = 1.0f;
};

}  // namespace QN50
