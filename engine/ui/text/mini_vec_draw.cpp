// SPDX-License-Identifier: MIT
#include "engine/ui/text/mini_vec_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace QN50 {

namespace {

TKvMiniVecDraw* g_drawer = nullptr;

// Halves away from zero, as the pen positions and edge crossings are rounded.
int32_t RoundHalfAway(float v) {
    // The cast truncates towards zero, so -2.5 becomes -3.0 and then -3, and 2.5 becomes 3.
    return static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f);
}

// A plain cast would put -0.5 and 0.5 both in row 0; floor gives -1 and 0, so rows above the pen
// stay distinct.
int32_t FloorToInt(float v) {
    return static_cast<int32_t>(std::floor(v));
}

// A bounds-checked walk over an outline stream.
class TOutlineReader {
public:
    explicit TOutlineReader(TGlyphOutline outline) : m_at(outline.data), m_end(outline.data + outline.size) {}

    bool Byte(uint8_t* value) {
        if (m_at >= m_end) return false;
        *value = *m_at++;
        return true;
    }
    // Signed 16 bits, low byte first: 80 FF is 0xFF80, which is -128. A single left-over byte
    // fails and is not consumed.
    bool Coord(float* value) {
        if (m_end - m_at < 2) return false;
        *value = static_cast<float>(static_cast<int16_t>(m_at[0] | m_at[1] << 8));
        m_at += 2;
        return true;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

// Polygons of the round-ended stroke band: a half circle behind the start, then one ahead of the end.
constexpr float kStroke6[][2] = {{0, 1}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}, {0, 1}};
// The first number runs along the segment and the second across it. AddStrokeSegment puts the
// first half of the points round the start and the second half round the end.
constexpr float kStroke10[][2] = {{0, 1},  {-0.7071f, 0.7071f}, {-1, 0}, {-0.7071f, -0.7071f}, {0, -1},
                                  {0, -1}, {0.7071f, -0.7071f}, {1, 0},  {0.7071f, 0.7071f},   {0, 1}};
constexpr float kStroke14[][2] = {
    {0, 1},  {-0.5f, 0.866f}, {-0.866f, 0.5f}, {-1, 0}, {-0.866f, -0.5f}, {-0.5f, -0.866f}, {0, -1},
    {0, -1}, {0.5f, -0.866f}, {0.866f, -0.5f}, {1, 0},  {0.866f, 0.5f},   {0.5f, 0.866f},   {0, 1}};

}  // namespace

TKvMiniVecDraw* TKvMiniVecDraw::Get() {
    if (!g_drawer) {
        g_drawer = new TKvMiniVecDraw();
        g_drawer->Calibrate();
    }
    return g_drawer;
}

TKvMiniVecDraw* TKvMiniVecDraw::GetInstance() {
    return g_drawer;
}

// The destructor nulls g_drawer, so a later Get builds a new drawer.
void TKvMiniVecDraw::Destroy() {
    delete g_drawer;
}

// Cache keys hold an outline's address, not its bytes. Once font memory is freed and reused, an
// old key could match a new glyph, so the cache has to be dropped before that glyph is drawn.
void TKvMiniVecDraw::ForgetOutlines() {
    if (g_drawer) g_drawer->ClearCache();
}

TKvMiniVecDraw::TKvMiniVecDraw() : m_chains(kCacheChains) {
    g_drawer = this;
    for (TScreenVertex& v : m_vertices) {
        // These two are set once for the whole array, because AddLine writes only x, y and colour.
        v.z = 0.1f;
        v.rhw = 0.5f;
    }
    m_vertexSet.InitScreenVertices(m_vertices, 0);
    // Maps a colour number to its coverage layer and ramp: the strokes' 255 and 254 to 0 and 1,
    // colour 1 to 3, the others to 2. EmitRow draws the layers in rising order.
    std::memset(m_layerTable, 2, sizeof m_layerTable);
    m_layerTable[255] = 0;
    m_layerTable[254] = 1;
    m_layerTable[1] = 3;
    for (auto& layer : m_coverage) layer.assign(kCells + 2, 0);
    m_edges.reserve(static_cast<size_t>(m_edgeCapacity));
}

TKvMiniVecDraw::~TKvMiniVecDraw() {
    if (m_hasPixels || m_target) End();
    if (g_drawer == this) g_drawer = nullptr;
}

void TKvMiniVecDraw::SetColour(int32_t number, const TColor& colour, float factor) {
    if (number < 0 || number > 255) return;
    const TColor32 c(colour);
    const uint32_t a = static_cast<uint32_t>(static_cast<float>(c.GetAlpha()) * factor);
    const uint32_t r = c.GetRed(), g = c.GetGreen(), b = c.GetBlue();
    const uint32_t levels[4] = {17, 40, 73, 128};
    for (int i = 0; i < 4; ++i) m_colourEntries[number][i] = TColor32(r, g, b, (a * levels[i]) >> 8);
    TColor32* ramp = m_ramps[m_layerTable[number]];
    // Step i stands for i + 1 covered quarter positions, and a pixel has 4 x 4 = 16 of them. With
    // alpha 200, step 7 (half covered) gives 200 * 128 / 256 = 100 and step 15 the full 200.
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t w = i <= 15 ? 16 * (i + 1) : 255;
        ramp[i] = TColor32(r, g, b, (a * w) >> 8);
    }
}

TKvMiniVecDraw::TWindowHooks& TKvMiniVecDraw::WindowHooks() {
    static TWindowHooks hooks;
    return hooks;
}

void TKvMiniVecDraw::SetWindowHooks(TWindowHooks hooks) {
    WindowHooks() = std::move(hooks);
}

// x = 10.6 gives pixel 10 and quarter 42 % 4 = 2. Both parts truncate towards zero, so -0.5 is
// pixel 0 and quarter -2, which still add up.
void TKvMiniVecDraw::SetOrigin(float x, float y) {
    m_originX = static_cast<int32_t>(x);
    m_originY = static_cast<int32_t>(y);
    m_quarterX = static_cast<int32_t>(4.0f * x) % 4;
    m_quarterY = static_cast<int32_t>(4.0f * y) % 4;
}

bool TKvMiniVecDraw::BeginPixels(float x, float y, const TPixelTarget* target) {
    // Queued lines carry no target of their own, so a locked texture or a different buffer is
    // finished first. The same buffer again keeps its batch.
    if (m_target || (m_hasPixels && (!target || target->pixels != m_pixels.pixels))) End();
    SetOrigin(x, y);
    m_hasPixels = target && target->pixels && target->width > 0 && target->height > 0;
    if (m_hasPixels) m_pixels = *target;
    return true;
}

bool TKvMiniVecDraw::Begin(float x, float y, const TTexturePtr& target) {
    if (!target) {
        BeginOnDevice();
        return BeginPixels(x, y, nullptr);
    }
    // Repeated calls with the same texture keep its lock and queued lines and only move the
    // origin; End releases the lock.
    if (target != m_target) {
        End();
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (!target->Lock(&pixels, &pitch, TTexture::kLockReadWrite)) return false;
        m_target = target;
        m_pixels = {pixels, target->GetWidth(), target->GetHeight(), pitch};
        m_hasPixels = pixels != nullptr;
    }
    SetOrigin(x, y);
    return true;
}

// x and y are in quarter pixels. The shift rounds down for negatives too: xq = -3 gives pixel -1
// and phase 1, and -1 * 4 + 1 = -3.
void TKvMiniVecDraw::SetPosition(int32_t x, int32_t y) {
    const int32_t xq = x + m_quarterX;
    m_glyphX = xq >> 2;
    m_xPhase = xq & 3;
    m_glyphQuarterY = y + m_quarterY;
}

size_t TKvMiniVecDraw::ChainOf(const TCacheKey& key) {
    // Every field takes part: one glyph drawn at many scales or angles must not fill a single chain.
    uint64_t h = reinterpret_cast<uintptr_t>(key.outline);
    for (uint64_t v :
         {uint64_t{key.xPhase}, uint64_t{key.yPhase}, uint64_t{key.italic},
          uint64_t{std::bit_cast<uint32_t>(key.scaleX)}, uint64_t{std::bit_cast<uint32_t>(key.scaleY)},
          uint64_t{std::bit_cast<uint32_t>(key.stroke0)}, uint64_t{std::bit_cast<uint32_t>(key.stroke1)},
          uint64_t{std::bit_cast<uint32_t>(key.cos)}, uint64_t{std::bit_cast<uint32_t>(key.sin)}}) {
        h = (h ^ v) * 0x100000001B3ull;
    }
    return static_cast<size_t>((h ^ (h >> 29)) % static_cast<uint64_t>(kCacheChains));
}

// Compares bits, in step with ChainOf: 0.0 and -0.0 are different keys, and a NaN matches itself
// instead of being scanned and stored again on each draw.
bool TKvMiniVecDraw::SameKey(const TCacheKey& a, const TCacheKey& b) const {
    return a.outline == b.outline && a.xPhase == b.xPhase && a.yPhase == b.yPhase && a.italic == b.italic &&
           std::bit_cast<uint32_t>(a.scaleX) == std::bit_cast<uint32_t>(b.scaleX) &&
           std::bit_cast<uint32_t>(a.scaleY) == std::bit_cast<uint32_t>(b.scaleY) &&
           std::bit_cast<uint32_t>(a.stroke0) == std::bit_cast<uint32_t>(b.stroke0) &&
           std::bit_cast<uint32_t>(a.stroke1) == std::bit_cast<uint32_t>(b.stroke1) &&
           std::bit_cast<uint32_t>(a.cos) == std::bit_cast<uint32_t>(b.cos) &&
           std::bit_cast<uint32_t>(a.sin) == std::bit_cast<uint32_t>(b.sin);
}

// Keys hold indexes into m_runs, so both are emptied together. The chain vectors themselves stay,
// which keeps DrawGlyph's reference to one valid.
void TKvMiniVecDraw::ClearCache() {
    for (auto& chain : m_chains) chain.clear();
    m_keyCount = 0;
    m_runs.clear();
}

void TKvMiniVecDraw::DrawGlyph(TGlyphOutline outline, int32_t x, int32_t y) {
    if (!outline) return;
    SetPosition(x, y);

    TCacheKey key{};
    key.outline = outline.data;
    key.xPhase = static_cast<uint8_t>(m_xPhase);
    // Only the quarter within the pixel affects the shape, by deciding which sample rows share a
    // pixel row. Whole pixels are added at replay.
    key.yPhase = static_cast<uint8_t>(m_glyphQuarterY & 3);
    key.scaleX = m_scaleX;
    key.scaleY = m_scaleY;
    key.stroke0 = m_strokes[0];
    // Segment stops at the first zero stroke, so the second has no effect when the first is 0;
    // keying it as 0 lets such draws share one entry.
    key.stroke1 = m_strokes[0] != 0.0f ? m_strokes[1] : 0.0f;
    key.cos = m_cos;
    key.sin = m_sin;
    key.italic = m_italic;
    std::vector<TCacheKey>& chain = m_chains[ChainOf(key)];
    for (const TCacheKey& k : chain) {
        if (SameKey(k, key)) {
            ++m_stats.replays;
            ReplayRuns(k.firstRun);
            return;
        }
    }

    // Done before firstRun is taken, since clearing empties m_runs and the new glyph's runs then
    // start at 0.
    if (m_runs.size() > kMaxCachedRuns || m_keyCount >= kMaxCacheKeys) ClearCache();
    key.firstRun = m_runs.size();
    ++m_stats.scans;
    m_recording = true;
    // ScanConvert draws while it records, but it fails only before its first line, so a refused
    // glyph puts nothing on the target.
    bool ok = ParseOutline(outline) && ScanConvert();
    if (!ok) {
        // A damaged glyph stays empty; what was recorded of it goes.
        ++m_stats.rejected;
        m_runs.resize(key.firstRun);
    }
    // The end mark is stored for damaged glyphs too, so their next draw replays an empty list
    // instead of parsing the stream again.
    m_runs.push_back({0, 0, 0, kEndOfRuns, 0});
    m_recording = false;
    chain.push_back(key);
    ++m_keyCount;
}

// Runs hold a layer and a coverage step, not a colour, so the ramps are read as they are now.
// Positions are relative to the glyph's pixel, which lets a draw at another whole-pixel position
// reuse them.
void TKvMiniVecDraw::ReplayRuns(size_t first) {
    const float baseX = static_cast<float>(m_originX + m_glyphX);
    const float baseY = static_cast<float>(m_originY + (m_glyphQuarterY >> 2)) + m_lineOffsets.y;
    for (size_t i = first; i < m_runs.size() && m_runs[i].coverage != kEndOfRuns; ++i) {
        const TRun& run = m_runs[i];
        AddLine(baseX + run.startX + m_lineOffsets.startX, baseX + run.endX + m_lineOffsets.endX,
                baseY + run.row, m_ramps[run.layer][run.coverage].value);
    }
}

bool TKvMiniVecDraw::ParseOutline(TGlyphOutline outline) {
    do {
        ++m_stats.parses;
        // AddEdge sets m_restart after enlarging the array. The edges collected so far are gone by
        // then, so the state is reset and the stream read again from its start.
        m_restart = false;
        m_rejected = false;
        for (TColor32& level : m_colourEntries[0]) level = TColor32();
        m_edges.clear();
        m_colourCount = 0;
        m_pathNumber = 2;
        uint8_t left = 0, right = 0;
        int32_t colourBase = 0;
        float penX = 0.0f, penY = 0.0f;

        TOutlineReader reader(outline);
        for (;;) {
            uint8_t op = 0;
            if (!reader.Byte(&op)) return false;
            if (op == 8) break;
            switch (op) {
                case 1:
                    // The fill state holds paths 0 to 3: one fill path after the two strokes.
                    if (++m_pathNumber > 3) return false;
                    // Colour indexes after this opcode count on from the colours defined so far:
                    // with 2 defined, index 1 means colour 3.
                    colourBase = m_colourCount;
                    left = right = 0;
                    break;
                case 2:
                case 3: {
                    uint8_t c = 0;
                    if (!reader.Byte(&c)) return false;
                    // 0 means no colour on that side, so the base is not added to it.
                    const int32_t number = c == 0 ? 0 : c + colourBase;
                    if (number > 253) return false;  // would take a stroke colour
                    (op == 2 ? left : right) = static_cast<uint8_t>(number);
                    break;
                }
                case 4:
                    // Moves the pen without adding an edge. Nothing closes the previous contour,
                    // so the stream has to draw its last side itself.
                    if (!reader.Coord(&penX) || !reader.Coord(&penY)) return false;
                    break;
                case 5: {
                    float x = 0, y = 0;
                    if (!reader.Coord(&x) || !reader.Coord(&y)) return false;
                    Segment(penX, penY, x, y, left, right, m_pathNumber);
                    penX = x;
                    penY = y;
                    break;
                }
                case 6: {
                    float cx = 0, cy = 0, ex = 0, ey = 0;
                    if (!reader.Coord(&cx) || !reader.Coord(&cy) || !reader.Coord(&ex) ||
                        !reader.Coord(&ey)) {
                        return false;
                    }
                    const float px = penX, py = penY;
                    // A quadratic curve becomes three chords, at t = 1/3, 2/3 and 1. With start 0,
                    // control 90 and end 90 on one axis, the points are 50, 80 and 90.
                    for (int i = 1; i <= 3; ++i) {
                        const float t = i / 3.0f;
                        const float x = px + 2 * t * (cx - px) + t * t * (px - 2 * cx + ex);
                        const float y = py + 2 * t * (cy - py) + t * t * (py - 2 * cy + ey);
                        Segment(penX, penY, x, y, left, right, m_pathNumber);
                        penX = x;
                        penY = y;
                    }
                    // Takes the exact end point, so rounding at t = 1 does not shift the next
                    // segment's start.
                    penX = ex;
                    penY = ey;
                    break;
                }
                case 7: {
                    uint8_t rgb[3];
                    if (!reader.Byte(&rgb[0]) || !reader.Byte(&rgb[1]) || !reader.Byte(&rgb[2])) return false;
                    if (++m_colourCount > 253) return false;
                    TColor colour;
                    colour.SetBytes(rgb[0], rgb[1], rgb[2], 255);
                    SetColour(m_colourCount, colour, 1.0f);
                    break;
                }
                default:
                    // Not an opcode: the stream is damaged (it would be read again for ever).
                    return false;
            }
            if (m_rejected) return false;
        }
    } while (m_restart);
    return true;
}

void TKvMiniVecDraw::Segment(float x0, float y0, float x1, float y1, uint8_t left, uint8_t right,
                             int32_t path) {
    // Each segment adds a closed band per stroke, overlapping its neighbours at the joints; the
    // winding count in ScanConvert merges them.
    for (int32_t i = 0; i < 2 && m_strokes[i] != 0.0f; ++i) AddStrokeSegment(x0, y0, x1, y1, i);
    AddEdge(x0, y0, x1, y1, left, right, path, false);
}

void TKvMiniVecDraw::AddStrokeSegment(float x0, float y0, float x1, float y1, int32_t stroke) {
    const float w = m_strokes[stroke];
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negated test so that NaN is refused along with 0. The divisions below need all
    // three values to be non-zero.
    if (!(length > 0.0f) || m_scaleX == 0.0f || m_scaleY == 0.0f) return;
    // The width is divided by the scale because AddEdge multiplies by it later. With w = 1 and
    // both scales 0.5 the offset is 8 outline units, then 4 quarter pixels, so the band reaches 1
    // pixel to each side.
    const float tx = (4.0f * w / m_scaleX) * (dx / length);
    const float ty = (4.0f * w / m_scaleY) * (dy / length);

    const float(*table)[2] = kStroke6;
    int32_t count = 6;
    if (w > 4.0f) {
        table = kStroke14;
        count = 14;
    } else if (w > 2.0f) {
        table = kStroke10;
        count = 10;
    }
    float px[14], py[14];
    for (int32_t i = 0; i < count; ++i) {
        const float ax = i < count / 2 ? x0 : x1, ay = i < count / 2 ? y0 : y1;
        px[i] = ax + tx * table[i][0] + ty * table[i][1];
        py[i] = ay - tx * table[i][1] + ty * table[i][0];
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = (i + 1) % count;
        AddEdge(px[i], py[i], px[j], py[j], 1, 0, stroke, false);
    }
}

void TKvMiniVecDraw::AddEdge(float x0, float y0, float x1, float y1, uint8_t left, uint8_t right,
                             int32_t path, bool raw) {
    if (m_restart || m_rejected) return;
    if (static_cast<int32_t>(m_edges.size()) >= m_edgeCapacity) {
        if (m_edgeCapacity >= kMaxEdges) {
            m_rejected = true;
            return;
        }
        // The array grows and the outline is walked again; nothing was drawn yet.
        m_edgeCapacity *= 2;
        m_edges.clear();
        m_edges.reserve(static_cast<size_t>(m_edgeCapacity));
        m_restart = true;
        return;
    }
    // Raw edges come from DrawBar, already in quarter pixels: they skip slant and scale but not
    // the rotation.
    if (!raw) {
        if (m_italic) {
            // Rows grow downwards, so a point above the pen has a negative y and moves right: y =
            // -90 adds 30.
            x0 -= y0 / 3.0f;
            x1 -= y1 / 3.0f;
        }
        x0 *= m_scaleX;
        x1 *= m_scaleX;
        y0 *= m_scaleY;
        y1 *= m_scaleY;
    }
    if (m_sin != 0.0f) {
        const float rx0 = x0 * m_cos - y0 * m_sin, ry0 = x0 * m_sin + y0 * m_cos;
        const float rx1 = x1 * m_cos - y1 * m_sin, ry1 = x1 * m_sin + y1 * m_cos;
        x0 = rx0;
        y0 = ry0;
        x1 = rx1;
        y1 = ry1;
    }
    bool flipped = false;
    // ScanConvert needs y0 below or equal to y1; flipped keeps the original direction for the
    // stroke test that follows.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        flipped = true;
    }
    uint8_t colour = left != 0 ? left : right;
    // For strokes the colour only carries direction: 1 for an edge that was flipped, 0 for one
    // that already ran down. ScanConvert counts these as +1 and -1.
    if (path < 2 && !flipped) colour = 0;

    // Far outside any target: such a glyph is refused as a whole.
    constexpr float kLimit = 1.0e7f;
    // The negated test refuses NaN as well, and the bound keeps the row numbers from FloorToInt
    // within int32_t.
    if (!(std::fabs(x0) < kLimit && std::fabs(x1) < kLimit && std::fabs(y0) < kLimit &&
          std::fabs(y1) < kLimit)) {
        m_rejected = true;
        return;
    }
    // This also drops horizontal edges, so the slope in ScanConvert never divides by zero.
    if (FloorToInt(y0) == FloorToInt(y1)) return;  // crosses no quarter row
    m_edges.push_back({x0, y0, x1, y1, 0.0f, 0.0f, colour, static_cast<uint8_t>(path)});
}

bool TKvMiniVecDraw::ScanConvert() {
    if (m_edges.empty()) return true;
    // The rows come from the edges themselves, so large, rotated, slanted and stroked glyphs all fit.
    int32_t low = FloorToInt(m_edges[0].y0), high = FloorToInt(m_edges[0].y1);
    for (const TEdge& e : m_edges) {
        low = std::min(low, FloorToInt(e.y0));
        high = std::max(high, FloorToInt(e.y1));
    }
    if (high - low >= kMaxQuarterRows) return false;

    // Edges by their first row; within a row the last added comes first.
    const int32_t rows = high - low + 1;
    m_rowStarts.assign(static_cast<size_t>(rows) + 1, 0);
    for (const TEdge& e : m_edges) ++m_rowStarts[static_cast<size_t>(FloorToInt(e.y0) - low) + 1];
    // Turns counts into starts: rows with 2, 0 and 1 edges give 0, 2, 2, 3. After the next loop
    // has moved them they read 2, 2, 3, 3, so entry r is the end of row r.
    for (int32_t r = 0; r < rows; ++r) m_rowStarts[r + 1] += m_rowStarts[r];
    m_rowEdges.resize(m_edges.size());
    // Taken from the last edge back, so a row's last added edge comes first; each row's start moves on to
    // its end, which is where the next row starts.
    for (int32_t i = static_cast<int32_t>(m_edges.size()) - 1; i >= 0; --i) {
        const int32_t r = FloorToInt(m_edges[i].y0) - low;
        m_rowEdges[static_cast<size_t>(m_rowStarts[static_cast<size_t>(r)]++)] = i;
    }

    m_active.clear();
    m_currentColour = 0;
    m_currentLayer = 0;
    int32_t spanStart = 0, spanEnd = 0;
    auto byX = [this](int32_t a, int32_t b) { return m_edges[a].x < m_edges[b].x; };

    for (int32_t f = low; f <= high; ++f) {
        const int32_t quarterRow = f + m_glyphQuarterY;
        // The pen's quarter shifts how samples group into pixels: with m_glyphQuarterY = 2,
        // samples 0 and 1 fall in one pixel row and 2 to 5 in the next.
        m_pixelRow = (quarterRow >> 2) + m_originY;
        const float sample = static_cast<float>(f);

        // Retire finished edges, step the others, keep the list in x order.
        std::erase_if(m_active, [&](int32_t i) { return m_edges[i].y1 < sample; });
        // Has to come before the insertions below: a new edge gets its x computed for this very
        // row and must not be stepped as well.
        for (int32_t i : m_active) m_edges[i].x += m_edges[i].slope;
        // The list stays nearly sorted from row to row: an insertion sort keeps it cheap (and stable).
        for (size_t k = 1; k < m_active.size(); ++k) {
            const int32_t moving = m_active[k];
            size_t j = k;
            for (; j > 0 && byX(moving, m_active[j - 1]); --j) m_active[j] = m_active[j - 1];
            m_active[j] = moving;
        }
        const size_t row = static_cast<size_t>(f - low);
        for (int32_t k = row == 0 ? 0 : m_rowStarts[row - 1]; k < m_rowStarts[row]; ++k) {
            const int32_t i = m_rowEdges[k];
            TEdge& e = m_edges[i];
            e.slope = (e.x1 - e.x0) / (e.y1 - e.y0);
            // The sample is at or above y0 here, so x is set a little back along the edge's line;
            // the next row's step brings it to the right place.
            e.x = e.slope * (sample - e.y0) + e.x0 + static_cast<float>(m_xPhase);
            m_active.insert(std::upper_bound(m_active.begin(), m_active.end(), i, byX), i);
        }

        int32_t winding[2] = {0, 0};
        int32_t fills[4] = {0, 0, 0, 0};
        for (int32_t i : m_active) {
            const TEdge& e = m_edges[i];
            // An edge counts for samples with y0 < sample <= y1, so of two edges meeting at y = 3
            // the upper one takes row 3 and the lower one starts at row 4. Counting both would
            // flip the fill twice.
            if (!(e.y0 < sample)) continue;
            int32_t m = 0;
            // Finds what fills the stretch left of this edge, before the edge itself takes effect.
            // The highest path wins, so fills hide strokes.
            for (int32_t p = 3; p >= 0; --p) {
                if (fills[p] != 0) {
                    m = fills[p];
                    break;
                }
            }
            const int32_t x = RoundHalfAway(e.x);
            if (m != 0) {
                // A new colour closes the span and starts the next one where it ended. The same
                // colour only extends it, so a stretch is not counted twice where paths of one
                // colour overlap.
                if (m != m_currentColour) {
                    Accumulate(spanStart, spanEnd);
                    spanStart = spanEnd;
                    m_currentColour = m;
                    m_currentLayer = m_layerTable[m];
                }
                spanEnd = x;
            } else {
                Accumulate(spanStart, spanEnd);
                spanStart = spanEnd = x;
            }
            if (e.path > 1) {
                // Crossing an edge of the colour already filling ends the fill; an edge of another
                // colour replaces it.
                fills[e.path] = fills[e.path] == e.colour ? 0 : e.colour;
            } else {
                winding[e.path] += e.colour != 0 ? 1 : -1;
                // 255 stands for the first stroke and 254 for the second, the numbers m_layerTable
                // sends to layers 0 and 1.
                fills[e.path] = winding[e.path] != 0 ? 255 - e.path : 0;
            }
        }
        Accumulate(spanStart, spanEnd);
        spanStart = spanEnd;
        if ((quarterRow & 3) == 3) EmitRow();
    }
    // Writes a last pixel row that did not reach its fourth quarter row. After a complete one
    // nothing is pending and EmitRow returns at once.
    EmitRow();
    return true;
}

void TKvMiniVecDraw::Accumulate(int32_t a, int32_t b) {
    if (a == b) return;
    if (a > b) std::swap(a, b);
    // Both ends are covered; the cells reach 1600 pixels either side of the glyph's pixel.
    int32_t s = a + 4 * kCellMargin;
    int32_t e = b + 4 * kCellMargin + 1;
    if (e <= 0 || s >= 4 * kCells) return;
    s = std::max(s, 0);
    e = std::min(e, 4 * kCells);
    int16_t* cells = m_coverage[m_currentLayer].data();
    // Only changes in coverage are stored. For s = 6 and e = 13, cells 1 and 2 each get +2, cell 3
    // gets -3 and cell 4 gets -1; summed from the left that is 2, 4, 1, 0, the seven quarter
    // positions of the span.
    const int32_t first = s >> 2, last = e >> 2;
    cells[first] = static_cast<int16_t>(cells[first] + 4 - (s & 3));
    cells[first + 1] = static_cast<int16_t>(cells[first + 1] + (s & 3));
    cells[last] = static_cast<int16_t>(cells[last] + (e & 3) - 4);
    cells[last + 1] = static_cast<int16_t>(cells[last + 1] - (e & 3));
    m_dirty[m_currentLayer] = true;
    m_lowCell = std::min(m_lowCell, first);
    m_highCell = std::max(m_highCell, last + 1);
}

void TKvMiniVecDraw::EmitRow() {
    if (m_lowCell > m_highCell) return;
    const float baseX = static_cast<float>(m_originX + m_glyphX - kCellMargin);
    const int32_t recordedRow = m_pixelRow - (m_originY + (m_glyphQuarterY >> 2));
    for (int32_t layer = 0; layer < 4; ++layer) {
        if (!m_dirty[layer]) continue;
        m_dirty[layer] = false;
        int16_t* cells = m_coverage[layer].data();
        // The running sum turns the stored changes back into coverage, and a line is written when
        // it changes, so equal neighbours form one run. Each cell is zeroed as it is read, ready
        // for the next pixel row.
        int32_t coverage = 0, runStart = m_lowCell;
        for (int32_t c = m_lowCell; c <= m_highCell + 1; ++c) {
            const int32_t next = coverage + cells[c];
            cells[c] = 0;
            if (next == coverage) continue;
            if (coverage > 0) {
                // More than 32 covered quarter positions (heavy overlap) take the ramp's last step.
                const int32_t index = std::min(coverage, 32) - 1;
                if (m_recording) {
                    m_runs.push_back({static_cast<int16_t>(runStart - kCellMargin),
                                      static_cast<int16_t>(c - kCellMargin),
                                      static_cast<int16_t>(recordedRow), static_cast<uint8_t>(index),
                                      static_cast<uint8_t>(layer)});
                }
                AddLine(baseX + runStart + m_lineOffsets.startX, baseX + c + m_lineOffsets.endX,
                        static_cast<float>(m_pixelRow) + m_lineOffsets.y, m_ramps[layer][index].value);
            }
            runStart = c;
            coverage = next;
        }
    }
    // Low above high marks the row as empty, and lets the min and max in Accumulate take over the
    // next span's cells.
    m_lowCell = kCells - 1;
    m_highCell = 0;
}

void TKvMiniVecDraw::DrawBar(float x0, float y0, float x1, float y1) {
    SetPosition(RoundHalfAway(x0), RoundHalfAway(y0));
    // Corners relative to the pen, in quarter pixels, turned about it.
    const float w = x1 - x0, h = y1 - y0;
    const float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
    m_edges.clear();
    m_restart = m_rejected = false;
    // Colour 1 on path 3 puts the bar in layer 3, drawn with that layer's ramp. m_recording is
    // false outside DrawGlyph, so the bar's runs do not enter the glyph cache.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t j = (i + 1) % 4;
        AddEdge(cx[i], cy[i], cx[j], cy[j], 1, 0, 3, true);
    }
    ScanConvert();
}

void TKvMiniVecDraw::AddLine(float x0, float x1, float y, uint32_t colour) {
    // A line's two vertices have to be in the same batch, so room for both is checked first.
    if (m_batchCount + 2 > m_batchSize) Flush();
    TScreenVertex* v = m_vertices + m_batchCount;
    v[0].x = x0;
    v[0].y = y;
    v[0].color = colour;
    v[1].x = x1;
    v[1].y = y;
    v[1].color = colour;
    m_batchCount += 2;
}

void TKvMiniVecDraw::Flush() {
    if (m_batchCount == 0) return;
    ++m_stats.flushes;
    // The target is looked up now, not when the lines were added, so lines meant for one target
    // have to be flushed before another is set.
    if (m_hasPixels) {
        BlendLines();
    } else {
        DrawBatchOnDevice();
    }
    m_batchCount = 0;
}

void TKvMiniVecDraw::BlendLines() {
    const TPixelTarget& t = m_pixels;
    for (int32_t i = 0; i + 1 < m_batchCount; i += 2) {
        const TScreenVertex& a = m_vertices[i];
        const TScreenVertex& b = m_vertices[i + 1];
        // Takes off the offsets that were added when the line was queued, to get back to whole
        // pixels; m_lineOffsets therefore has to stay the same until the flush.
        const int32_t row = static_cast<int32_t>(a.y - m_lineOffsets.y);
        if (row < 0 || row >= t.height) continue;
        const int32_t from = std::max(static_cast<int32_t>(a.x - m_lineOffsets.startX), 0);
        const int32_t to = std::min(static_cast<int32_t>(b.x - m_lineOffsets.endX), t.width);
        const TColor32 c(a.color);
        const uint32_t ca = c.GetAlpha(), cr = c.GetRed(), cg = c.GetGreen(), cb = c.GetBlue();
        // Keeps sum above zero for the divisions below, even over a pixel whose own alpha is 0.
        if (m_accumulate && ca == 0) continue;
        uint32_t* pixel = t.pixels + static_cast<ptrdiff_t>(row) * t.pitch;
        for (int32_t x = from; x < to; ++x) {
            const TColor32 d(pixel[x]);
            if (m_accumulate) {
                // Colours are averaged by alpha and the alphas added: red 255 at alpha 128 over
                // red 0 at alpha 64 gives red 170 and alpha 192.
                const uint32_t da = d.GetAlpha(), sum = ca + da;
                pixel[x] = TColor32((cr * ca + d.GetRed() * da) / sum, (cg * ca + d.GetGreen() * da) / sum,
                                    (cb * ca + d.GetBlue() * da) / sum, std::min(sum, 255u))
                               .value;
            } else if (m_copy) {
                pixel[x] = c.value;
            } else {
                // Ordinary blending that keeps the target's alpha: red 255 at alpha 64 over red 0
                // gives 255 * 64 / 255 = 64.
                const uint32_t ia = 255 - ca;
                pixel[x] = TColor32((cr * ca + d.GetRed() * ia) / 255, (cg * ca + d.GetGreen() * ia) / 255,
                                    (cb * ca + d.GetBlue() * ia) / 255, d.GetAlpha())
                               .value;
            }
        }
    }
}

void TKvMiniVecDraw::End() {
    // Comes first, while the texture is still locked and m_hasPixels still sends the lines to
    // BlendLines.
    Flush();
    m_hasPixels = false;
    m_pixels = TPixelTarget();
    // Only a texture locked by Begin is unlocked and reported to the window; a buffer given to
    // BeginPixels is just let go.
    if (m_target) {
        m_target->Unlock();
        m_target.reset();
        if (WindowHooks().invalidate) WindowHooks().invalidate();
    }
}

}  // namespace QN50
