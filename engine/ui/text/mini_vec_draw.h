// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"
#include "engine/ui/text/font.h"

namespace QN50 {

// A locked 32-bit image the drawer blends runs into: pixels as 0xAARRGGBB words (blue, green, red, alpha
// in memory), rows `pitch` pixels apart, top row first.
struct TPixelTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// The process-wide glyph rasteriser. An outline (engine/ui/text/font.h) is scan-converted at the requested
// scale, slant, rotation and outline strokes with 4 x 4 sub-sampling into horizontal runs of equal
// coverage; each run is drawn as one line of pre-transformed vertices through the renderer, or blended into
// a locked image. Runs are cached per glyph, scale, style and quarter-pixel phase, so a glyph is converted
// once and replayed afterwards; the cache is emptied when it grows past its cap and when a font is freed.
//
// Colour numbers: 1 is the glyph fill (the text colour), 255 and 254 the two outline strokes; each maps to
// one of four layers (255 -> 0, 254 -> 1, 1 -> 3, others -> 2) whose 32-step ramp gives a run its colour by
// coverage.
//
// Coordinates: DrawGlyph takes the pen position in quarter pixels relative to the origin given to Begin;
// outline units times the scale give quarter pixels; y grows downwards. Line end points are moved by the
// offsets Calibrate measures on the device.
//
// Main thread only; used between the renderer's BeginDraw and EndDraw, or into a locked image.
class TKvMiniVecDraw {
public:
    static constexpr int32_t kMaxBatchVertices = 256;
    static constexpr int32_t kCacheChains = 2039;
    // Past these the run cache is emptied at the next miss (scale and rotation are part of the key, so
    // animated text would otherwise grow it without end).
    static constexpr size_t kMaxCachedRuns = 1u << 20;
    static constexpr size_t kMaxCacheKeys = 1u << 16;
    // Outlines needing more edges, or spanning more quarter rows, than these are drawn empty.
    static constexpr int32_t kMaxEdges = 1 << 18;
    static constexpr int32_t kMaxQuarterRows = 1 << 16;

    struct TLineOffsets {
        float startX = 0.25f;
        float endX = 0.25f;
        float y = 0.25f;
    };

    // What the drawer has done, for tests and benchmarks.
    struct TStats {
        uint64_t scans = 0;     // glyphs scan-converted (cache misses)
        uint64_t parses = 0;    // outline walks (a growing edge array walks an outline again)
        uint64_t replays = 0;   // glyphs drawn from the cache
        uint64_t rejected = 0;  // damaged outlines drawn empty
        uint64_t flushes = 0;   // batches handed on
    };

    // What the drawer needs of the window system: the windows are redrawn after text was blended into a
    // texture, and the screen's rectangle is cleared after calibrating. The window manager installs them.
    struct TWindowHooks {
        std::function<void()> invalidate;
        std::function<TRect()> screenRect;
    };
    static void SetWindowHooks(TWindowHooks hooks);

    // The drawer, made (and calibrated) on first use.
    static TKvMiniVecDraw* Get();
    // The drawer when it exists, else null.
    static TKvMiniVecDraw* GetInstance();
    // Deletes the drawer (platform teardown).
    static void Destroy();
    // Empties the run cache of the drawer when there is one (a font's outlines are about to be freed).
    static void ForgetOutlines();

    virtual ~TKvMiniVecDraw();
    TKvMiniVecDraw(const TKvMiniVecDraw&) = delete;
    TKvMiniVecDraw& operator=(const TKvMiniVecDraw&) = delete;

    // Sets a colour number: its four edge levels and the ramp of its layer, at alpha times factor.
    void SetColour(int32_t number, const TColor& colour, float factor);

    // Starts drawing at (x, y) on the device (no target) or into a texture, which is locked until End.
    // A target other than the current one ends the current one first. False when the target cannot be
    // locked.
    bool Begin(float x, float y, const TTexturePtr& target);
    // The same into an image the caller has locked (null: on the device).
    bool BeginPixels(float x, float y, const TPixelTarget* target);

    // Drawing state of the next glyphs.
    void SetScale(float x, float y) {
        m_scaleX = x;
        m_scaleY = y;
    }
    void SetRotation(float cosine, float sine) {
        m_cos = cosine;
        m_sin = sine;
    }
    // Outline stroke widths in pixels; the list ends at the first 0.
    void SetStrokes(float first, float second) {
        m_strokes[0] = first;
        m_strokes[1] = second;
    }
    void SetItalic(bool italic) { m_italic = italic; }
    // How runs are blended into an image: copied as they are, or accumulated with the alpha already there;
    // neither blends over the image keeping its alpha.
    void SetBlendFlags(bool copy, bool accumulate) {
        m_copy = copy;
        m_accumulate = accumulate;
    }
    // Two options the text layout hands on from its callers; the drawer keeps them.
    void SetOptions(bool first, bool second) {
        m_options[0] = first;
        m_options[1] = second;
    }

    // Draws an outline with its pen at (x, y) quarter pixels from the origin.
    void DrawGlyph(TGlyphOutline outline, int32_t x, int32_t y);
    // Fills a rectangle given in quarter pixels from the origin (turned by the rotation about its first
    // corner) in colour 1: underlines and the text cursor. Not cached.
    void DrawBar(float x0, float y0, float x1, float y1);

    // Hands the batched lines on: blends them into the image, or draws them as a line list.
    void Flush();
    // Flushes; with a texture target also unlocks it and has the windows redrawn.
    void End();

    // Measures where the device puts line end points (render target 800 x 512, read back), and clears the
    // screen afterwards. Falls back to (-0.75, -0.75, 0.25) and smaller batches when nothing fits. What
    // was measured is kept in "user:linecalibration.txt" with the adapter's name and driver, and taken
    // from there while they stay the same.
    void Calibrate();

    // Reads the text of the kept calibration file: false unless it is for this adapter and holds offsets and
    // a batch size as Calibrate writes them.
    static bool ParseCalibration(const std::string& text, const TString& adapter, TLineOffsets* offsets,
                                 int32_t* batch);

    const TLineOffsets& GetLineOffsets() const { return m_lineOffsets; }
    void SetLineOffsets(const TLineOffsets& offsets) { m_lineOffsets = offsets; }
    int32_t GetBatchSize() const { return m_batchSize; }
    int32_t GetEdgeCapacity() const { return m_edgeCapacity; }
    size_t GetCachedRunCount() const { return m_runs.size(); }
    size_t GetCacheKeyCount() const { return m_keyCount; }
    const TStats& GetStats() const { return m_stats; }

private:
    struct TEdge {
        float x0, y0, x1, y1;
        float x, slope;
        uint8_t colour, path;
    };
    struct TRun {
        int16_t startX, endX, row;
        uint8_t coverage, layer;
    };
    struct TCacheKey {
        const uint8_t* outline;
        uint8_t xPhase, yPhase;
        float scaleX, scaleY, stroke0, stroke1, cos, sin;
        bool italic;
        size_t firstRun;
    };

    static constexpr int32_t kCells = 3200;
    static constexpr int32_t kCellMargin = 1600;
    static constexpr uint8_t kEndOfRuns = 255;

    TKvMiniVecDraw();

    void SetOrigin(float x, float y);
    void SetPosition(int32_t x, int32_t y);
    static size_t ChainOf(const TCacheKey& key);
    bool SameKey(const TCacheKey& a, const TCacheKey& b) const;
    void ClearCache();
    void ReplayRuns(size_t first);
    // Walks an outline into edges; false when it is damaged.
    bool ParseOutline(TGlyphOutline outline);
    void Segment(float x0, float y0, float x1, float y1, uint8_t left, uint8_t right, int32_t path);
    void AddStrokeSegment(float x0, float y0, float x1, float y1, int32_t stroke);
    void AddEdge(float x0, float y0, float x1, float y1, uint8_t left, uint8_t right, int32_t path, bool raw);
    // Scan-converts the collected edges; false when they span too many rows.
    bool ScanConvert();
    void Accumulate(int32_t a, int32_t b);
    void EmitRow();
    void AddLine(float x0, float x1, float y, uint32_t colour);
    void BlendLines();
    static TWindowHooks& WindowHooks();
    void BeginOnDevice();
    void DrawBatchOnDevice();
    void DrawTestSpan(int32_t x, int32_t row);
    // found: the test lines found offsets (not the fallback).
    bool RunCalibration(bool* empty, bool* found);
    // The kept result for this adapter, when there is a sound one.
    bool LoadCalibration(const TString& adapter);
    void SaveCalibration(const TString& adapter) const;

    // Batch.
    int32_t m_batchSize = kMaxBatchVertices;
    TScreenVertex m_vertices[kMaxBatchVertices];
    TVertexSet m_vertexSet;
    int32_t m_batchCount = 0;

    // Colours.
    TColor32 m_colourEntries[256][4];
    int32_t m_currentColour = 0;
    TColor32 m_ramps[4][32];
    uint8_t m_layerTable[256];
    int32_t m_currentLayer = 0;

    // Edges of the outline being converted.
    std::vector<TEdge> m_edges;
    int32_t m_edgeCapacity = 512;
    bool m_restart = false;
    bool m_rejected = false;
    std::vector<int32_t> m_rowStarts;
    std::vector<int32_t> m_rowEdges;
    std::vector<int32_t> m_active;

    // Path state of a walk.
    int32_t m_pathNumber = 2;
    int32_t m_colourCount = 0;

    // Position.
    int32_t m_originX = 0, m_originY = 0;
    int32_t m_quarterX = 0, m_quarterY = 0;
    int32_t m_glyphX = 0;
    int32_t m_xPhase = 0;
    int32_t m_glyphQuarterY = 0;  // y' of the glyph: its quarter row from the origin
    int32_t m_pixelRow = 0;

    // Drawing state.
    float m_scaleX = 1.0f, m_scaleY = 1.0f;
    float m_cos = 1.0f, m_sin = 0.0f;
    float m_strokes[2] = {0.0f, 0.0f};
    bool m_italic = false;
    bool m_copy = false, m_accumulate = false;
    bool m_options[2] = {false, false};

    // Coverage of one pixel row: per layer, deltas of covered quarter positions per cell.
    std::vector<int16_t> m_coverage[4];
    bool m_dirty[4] = {false, false, false, false};
    int32_t m_lowCell = kCells - 1, m_highCell = 0;

    // Run cache.
    std::vector<std::vector<TCacheKey>> m_chains;
    size_t m_keyCount = 0;
    std::vector<TRun> m_runs;
    bool m_recording = false;

    TLineOffsets m_lineOffsets;

    // Target.
    TTexturePtr m_target;
    TPixelTarget m_pixels;
    bool m_hasPixels = false;

    TStats m_stats;
};

}  // namespace QN50
