// SPDX-License-Identifier: MIT
// What the drawing element classes share: a picture property that names an entry of the image cache, the
// cut that keeps huge pictures inside the region around the window, and drawing a picture by its centre.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace shim::canvas {
class ICanvas;
class TCanvasImage;
}  // namespace shim::canvas

namespace zp {

struct TZPIm;
class TZPPlayer;

// The left (top) edge of something `size` wide (high) anchored at `at`: at the edge, its middle (size div 2,
// truncated) or its far edge.
int32_t AnchoredEdge(int32_t at, int32_t size, uint8_t anchor);
template <class TAnchor>
int32_t AnchoredEdge(int32_t at, int32_t size, TAnchor anchor) {
    return AnchoredEdge(at, size, static_cast<uint8_t>(anchor));
}

// Degrees to radians, as the elements turn their pictures.
constexpr double kDegree = 0.017453292519943295769;

// A picture named by a property (imImage, ImBack): setting it asks the player's image cache for the entry,
// without forcing a deferred picture to load. A player without media keeps only the name.
class TPictureRef {
public:
    void Set(TZPPlayer& player, const std::string& name);
    // The entry's name (upper case, as the cache keeps it); the name as set when there is no image cache;
    // empty when none is set.
    std::string Name() const;
    TZPIm* Entry() const { return entry_; }
    // The picture, when it is loaded (without touching the cache's clock).
    const shim::canvas::TCanvasImage* Loaded() const;
    // The picture for drawing: the cache's texture request, which marks it used now (nullptr when none).
    std::shared_ptr<shim::canvas::TCanvasImage> Texture(TZPPlayer& player) const;
    // A deferred picture loads now (the cache's load-now switch is on for the request).
    void LoadDeferred(TZPPlayer& player) const;

private:
    std::string name_;
    TZPIm* entry_ = nullptr;
};

// Source columns and rows dropped from a picture whose edges lie far outside the window: beyond -1024 at
// the left or top and 2048 at the right or bottom.
struct TWindowCut {
    static constexpr double kLow = -1024, kHigh = 2048;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// The cut of a picture of patternWidth x patternHeight pixels drawn centred on (cx, cy) at kx, ky screen
// pixels per picture pixel. No cut is ever more than the pattern holds.
TWindowCut CutToWindow(double cx, double cy, int patternWidth, int patternHeight, double kx, double ky);

// A pattern drawn centred on (cx, cy) at kx, ky screen pixels per picture pixel, turned clockwise by
// `angle` degrees (an axis-aligned rectangle when it is 0), cut to the window region, with one colour on
// all corners and the draw effect. Nothing is drawn when the cut leaves nothing.
void DrawPictureCentred(shim::canvas::ICanvas& canvas, const shim::canvas::TCanvasImage& picture, int pattern,
                        double cx, double cy, double kx, double ky, double angle, uint32_t colour,
                        uint32_t drawFx);

}  // namespace zp
