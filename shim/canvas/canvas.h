// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "shim/canvas/draw_fx.h"

// The player's 2-D canvas: textured and filled quads and triangles in pixels of the current target
// (x to the right, y downward, (0, 0) the top-left corner of the top-left pixel), blended by draw effect
// codes, with a clip rectangle, smoothed or point texture filtering, render targets that can be read
// back, and pictures cut into patterns. Two canvases implement it: the GL canvas of the window and a
// recording canvas that keeps every call for tests.
namespace shim::canvas {

// Packed colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TArgb = uint32_t;

struct TPointF {
    float x = 0, y = 0;
    bool operator==(const TPointF&) const = default;
};

// A quadrilateral, corners in the order top-left, top-right, bottom-right, bottom-left of the texture
// region mapped onto it.
struct TQuad {
    TPointF p[4];
    bool operator==(const TQuad&) const = default;
};

// The axis-aligned rectangle from (x, y) of width x height.
TQuad RectQuad(float x, float y, float width, float height);
// A width x height rectangle centred on (cx, cy) and turned about its centre by `angle` radians;
// positive angles turn clockwise on the screen.
TQuad RotatedQuad(float cx, float cy, float width, float height, float angle);

// Corner colours in the order of the quad's corners.
struct TColor4 {
    TArgb c[4] = {0, 0, 0, 0};
    bool operator==(const TColor4&) const = default;
};
constexpr TColor4 Color4(TArgb all) {
    return TColor4{{all, all, all, all}};
}
// A vertical gradient: `top` on the two top corners, `bottom` on the two bottom ones.
constexpr TColor4 Color4(TArgb top, TArgb bottom) {
    return TColor4{{top, top, bottom, bottom}};
}

// A region of a texture or pattern in its pixels.
struct TRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool operator==(const TRectF&) const = default;
};

// Pixels of a target; right and bottom are exclusive.
struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const TRect&) const = default;
};

enum class ETextureUsage : uint8_t {
    Static,        // written once, from pictures
    Dynamic,       // written often (the pictures of masked and filtered shapes)
    RenderTarget,  // drawn into, and read back
};

// A texture of one canvas; every other canvas refuses it. Made transparent black.
class TCanvasTexture {
public:
    virtual ~TCanvasTexture() = default;
    TCanvasTexture(const TCanvasTexture&) = delete;
    TCanvasTexture& operator=(const TCanvasTexture&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    ETextureUsage Usage() const { return m_usage; }
    const void* Owner() const { return m_owner; }

protected:
    TCanvasTexture(const void* owner, int width, int height, ETextureUsage usage)
        : m_owner(owner), m_width(width), m_height(height), m_usage(usage) {}

private:
    const void* m_owner;
    int m_width, m_height;
    ETextureUsage m_usage;
};

// A picture cut into columns x rows patterns (frames) of equal size, numbered row by row from the top
// left; what is left over at the right and bottom edges belongs to no pattern. Each pattern is a texture
// of its own, (pattern width + 2) x (pattern height + 2) with each side rounded up to an even number; the
// pattern lies at (1, 1) with its edge pixels repeated once around it, so smoothed drawing near its edge
// takes in neither a neighbour pattern nor the transparent outside.
class TCanvasImage {
public:
    static constexpr int kBorder = 1;

    int PictureWidth() const { return m_pictureWidth; }
    int PictureHeight() const { return m_pictureHeight; }
    int PatternWidth() const { return m_patternWidth; }
    int PatternHeight() const { return m_patternHeight; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int PatternCount() const { return static_cast<int>(m_patterns.size()); }
    // nullptr outside 0 .. PatternCount() - 1.
    const TCanvasTexture* Pattern(int index) const;
    // The alpha of pixel (x, y) of a pattern, as the picture had it (kept beside the textures for hit
    // tests); 0 outside the pattern and for a pattern the image does not have.
    uint8_t PatternAlpha(int index, int x, int y) const;

private:
    friend class ICanvas;
    int m_pictureWidth = 0, m_pictureHeight = 0;
    int m_patternWidth = 0, m_patternHeight = 0;
    int m_columns = 0, m_rows = 0;
    std::vector<std::shared_ptr<TCanvasTexture>> m_patterns;
    std::vector<uint8_t> m_alpha;  // the picture's, row by row
};

class ICanvas {
public:
    // Vertices the canvas gathers before it sends a batch to the device; a change of texture, blending,
    // filtering, clip or target sends it earlier.
    static constexpr size_t kVertexCache = 4096;

    virtual ~ICanvas() = default;

    // --- Textures. A failure is logged and gives nullptr or false.
    virtual std::shared_ptr<TCanvasTexture> CreateTexture(int width, int height, ETextureUsage usage) = 0;
    // Writes `count` pixels into the texture from its first pixel on, row by row (count <= width x height).
    virtual bool WritePixels(TCanvasTexture& texture, const TArgb* pixels, size_t count) = 0;
    // Every pixel of a texture, or of the back buffer when `texture` is nullptr, top row first. Whatever
    // is batched is drawn first.
    virtual bool ReadPixels(const TCanvasTexture* texture, std::vector<TArgb>& pixels) = 0;

    // The pixels of one pattern (PatternWidth x PatternHeight, top row first), without the border around
    // it; false for a pattern the image does not have.
    bool ReadPattern(const TCanvasImage& image, int pattern, std::vector<TArgb>& pixels);
    // Cuts a width x height picture (ARGB, top row first) into columns x rows patterns; a count below 1
    // counts as 1 and one above the picture's side is cut down to it. nullptr for an empty picture or
    // when a texture cannot be made.
    std::shared_ptr<TCanvasImage> CreateImage(const TArgb* pixels, int width, int height, int columns,
                                              int rows);

    // --- Targets. Drawing goes to the back buffer, or to a render-target texture of this canvas. Setting
    // a target sends what is batched and makes the clip the whole target.
    virtual bool SetRenderTarget(std::shared_ptr<TCanvasTexture> target) = 0;
    virtual const std::shared_ptr<TCanvasTexture>& RenderTarget() const = 0;
    virtual int BackBufferWidth() const = 0;
    virtual int BackBufferHeight() const = 0;
    virtual int TargetWidth() const = 0;
    virtual int TargetHeight() const = 0;
    // Fills the whole target, clip or no clip, without blending.
    virtual void Clear(TArgb color) = 0;

    // --- State.
    // Smoothed (linear) texture filtering when on, nearest pixel when off. Off at creation.
    virtual void SetAntialias(bool smooth) = 0;
    virtual bool Antialias() const = 0;
    // Limits drawing to the rectangle's part inside the target (which may be empty: then nothing is
    // drawn). False, and nothing changes, for a rectangle whose right is left of its left or whose bottom
    // is above its top.
    virtual bool SetClipRect(const TRect& rect) = 0;
    virtual TRect ClipRect() const = 0;

    // --- Drawing. Colours multiply the texture; pixels whose alpha comes out 0 are not drawn (alpha
    // testing). An unknown draw effect code draws as ordinary alpha blending (see draw_fx.h).
    virtual void FillQuad(const TQuad& quad, const TColor4& colors, uint32_t drawFx) = 0;
    virtual void FillTriangle(TPointF a, TPointF b, TPointF c, TArgb colorA, TArgb colorB, TArgb colorC,
                              uint32_t drawFx) = 0;
    // The `source` region of the texture (in its pixels; outside the texture its edge pixels repeat)
    // mapped onto the quad.
    virtual void TexMap(const TCanvasTexture& texture, const TQuad& quad, const TColor4& colors,
                        const TRectF& source, uint32_t drawFx) = 0;
    // The `source` region of a pattern (in pattern pixels) mapped onto the quad; false, drawing nothing,
    // for a pattern the image does not have.
    virtual bool DrawPattern(const TCanvasImage& image, int pattern, const TQuad& quad, const TColor4& colors,
                             const TRectF& source, uint32_t drawFx);
    // Sends what is batched to the device.
    virtual void Flush() = 0;

    void FillRect(float x, float y, float width, float height, TArgb color, uint32_t drawFx) {
        FillQuad(RectQuad(x, y, width, height), Color4(color), drawFx);
    }
    // The whole pattern.
    bool DrawPattern(const TCanvasImage& image, int pattern, const TQuad& quad, const TColor4& colors,
                     uint32_t drawFx);
};

}  // namespace shim::canvas
