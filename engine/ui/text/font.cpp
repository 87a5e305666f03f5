// SPDX-License-Identifier: MIT
#include "engine/ui/text/font.h"

#include <algorithm>
#include <cstring>

#include "engine/ui/text/mini_vec_draw.h"

namespace QN50 {

namespace {

// Reads a font image into sorted character codes with matching glyph records, and answers metric
// and outline queries by glyph index. Parse checks the whole table before storing it, then derives
// ascent, descent and the fit scales in that order, since each step uses the earlier ones. Callers
// turn a code into an index with FindGlyph and pass it to the getters, which accept -1 and give
// neutral values. Outlines point into the stored image, so they depend on its lifetime.
constexpr size_t kHeaderBytes = 12;
constexpr size_t kRecordBytes = 18;
constexpr float kUnitsPerSize = 128.0f;

// Assembles the value byte by byte, low byte first, so neither alignment nor the host's byte order
// matters.
uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
int16_t ReadS16(const uint8_t* p) {
    // The bytes 80 FF read as 65408 and become -128, which is -1.0 after division by
    // kUnitsPerSize.
    return static_cast<int16_t>(ReadU16(p));
}
uint32_t ReadU32(const uint8_t* p) {
    // Widening before the shift keeps a high top byte out of the sign bit of int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

TFont::~TFont() {
    // The drawer's run cache is keyed by outline addresses; they must not outlive the bytes.
    if (!m_data.empty()) TKvMiniVecDraw::ForgetOutlines();
}

void TFont::Clear() {
    m_data.clear();
    m_count = 0;
    m_codes.clear();
    m_records.clear();
    m_fitScales.clear();
    m_ascent = 0.0f;
    m_descent = 0.0f;
    m_outlined = false;
    m_outlineScale = 1.0f;
}

bool TFont::Parse(std::vector<uint8_t> image) {
    // Must precede Clear, which empties m_data and would make this test fail. Any rejection below
    // leaves the font empty, not with its earlier contents.
    if (!m_data.empty()) TKvMiniVecDraw::ForgetOutlines();
    Clear();
    const size_t size = image.size();
    // The size test comes first, so the comparison and the count read stay inside the image.
    if (size < kHeaderBytes || size > kMaxFileBytes || std::memcmp(image.data(), "MVC4", 4) != 0)
        return false;
    const size_t count = ReadU16(image.data() + 4);
    // Two glyphs need 12 + 18 * 2 = 48 bytes; a shorter file is refused before any record is read.
    if (kHeaderBytes + kRecordBytes * count > size) return false;

    std::vector<uint32_t> codes(count);
    std::vector<TRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = image.data() + kHeaderBytes + kRecordBytes * i;
        codes[i] = ReadU32(r);
        records[i] = {ReadS16(r + 4),  ReadS16(r + 6),  ReadS16(r + 8),
                      ReadS16(r + 10), ReadS16(r + 12), ReadU32(r + 14)};
        // The lookup is a binary search, and a stream must start inside the file.
        if ((i > 0 && codes[i] <= codes[i - 1]) || records[i].offset >= size) return false;
    }

    m_data = std::move(image);
    m_count = static_cast<int32_t>(count);
    m_codes = std::move(codes);
    m_records = std::move(records);

    int32_t w = FindGlyph('W');
    if (w >= 0) {
        // Tops above the baseline are negative: a top of -96 gives an ascent of 0.75.
        m_ascent = -m_records[w].top / kUnitsPerSize;
    } else {
        // No "W": the tallest ASCII glyph stands in, so the glyph scale never divides by zero.
        for (int32_t i = 0; i < m_count && m_codes[i] < 128; ++i) {
            m_ascent = std::max(m_ascent, -m_records[i].top / kUnitsPerSize);
        }
    }
    for (int32_t i = 0; i < m_count && m_codes[i] < 128; ++i) {
        // The codes ascend, so the loop ends at the first one outside ASCII. The underscore is
        // left out so that it cannot deepen the descent.
        if (m_codes[i] != '_') m_descent = std::max(m_descent, m_records[i].bottom / kUnitsPerSize);
    }

    const float top = m_ascent + GetLineMargin(true);
    const float bottom = m_descent + GetLineMargin(false);
    m_fitScales.assign(count, 1.0f);
    for (size_t i = 0; i < count; ++i) {
        float p = top > 0.0f ? (-m_records[i].top / kUnitsPerSize) / top : 0.0f;
        float q = bottom > 0.0f ? (m_records[i].bottom / kUnitsPerSize) / bottom : 0.0f;
        // A glyph reaching past the line's room shrinks to fit: a reach of 1.25 times the limit
        // gives 1 / 1.25 = 0.8. The larger overshoot decides, so both ends fit.
        if (p > 1.0f || q > 1.0f) m_fitScales[i] = 1.0f / std::max(p, q);
    }
    return true;
}

int32_t TFont::FindGlyph(uint32_t code) const {
    // Relies on the strictly ascending codes that Parse enforces.
    auto it = std::lower_bound(m_codes.begin(), m_codes.end(), code);
    if (it == m_codes.end() || *it != code) return -1;
    return static_cast<int32_t>(it - m_codes.begin());
}

float TFont::GetLineMargin(bool top) const {
    // With ascent plus descent at 0.8 and a glyph fraction of 0.8, the line is 1.0 and the margins
    // are 0.15 above and 0.05 below.
    const float line = (m_ascent + m_descent) / GetGlyphFraction();
    return top ? 0.15f * line : 0.05f * line;
}

float TFont::GetFitScale(int32_t index) const {
    return index >= 0 && index < m_count ? m_fitScales[index] : 1.0f;
}

float TFont::GetAdvance(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].advance / kUnitsPerSize : 0.0f;
}

float TFont::GetLeft(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].left / kUnitsPerSize : 0.0f;
}

float TFont::GetRight(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].right / kUnitsPerSize : 0.0f;
}

float TFont::GetTop(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].top / kUnitsPerSize : 0.0f;
}

float TFont::GetBottom(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].bottom / kUnitsPerSize : 0.0f;
}

TGlyphOutline TFont::GetOutline(int32_t index) const {
    if (index < 0 || index >= m_count) return {};
    const size_t offset = m_records[index].offset;
    // A view, not a copy: it ends with the next Parse, Clear or destruction. Parse made sure the
    // offset lies inside the file, so the subtraction cannot wrap. The length is only an upper
    // bound, not the glyph's own size.
    return {m_data.data() + offset, std::min(m_data.size() - offset, kMaxOutlineBytes)};
}

}  // namespace QN50
