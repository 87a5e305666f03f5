// SPDX-License-Identifier: MIT
#include "player/elements/picture_draw.h"

#include "player/media/image_cache.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

#include <algorithm>
#include <cmath>

namespace zp {

using shim::canvas::TCanvasImage;

// Places and draws element pictures. TPictureRef turns a property's name into an image cache entry
// and leaves loading to the cache, so callers must expect null from Loaded and Texture.
// DrawPictureCentred takes the cut from CutToWindow, moves the centre to match what remains and
// passes one quad with its source rectangle to the canvas. AnchoredEdge treats an anchor other
// than 1 or 2 as the near edge; at 100 with size 31, the middle anchor gives 85.
int32_t AnchoredEdge(int32_t at, int32_t size, uint8_t anchor) {
    // Anchors are ordered near edge, middle, far edge in both directions.
    int64_t edge = at;
    if (anchor == 1) edge -= size / 2;
    if (anchor == 2) edge -= size;
    return static_cast<int32_t>(static_cast<uint32_t>(edge));
}

void TPictureRef::Set(TZPPlayer& player, const std::string& name) {
    name_ = name;
    TImageCache* images = player.Images();
    entry_ = images && !name.empty() ? images->LoadImage(name, false) : nullptr;
}

std::string TPictureRef::Name() const {
    return entry_ ? entry_->Name : name_;
}

const TCanvasImage* TPictureRef::Loaded() const {
    return entry_ ? entry_->Texture.get() : nullptr;
}

std::shared_ptr<TCanvasImage> TPictureRef::Texture(TZPPlayer& player) const {
    TImageCache* images = player.Images();
    return images && entry_ ? images->GetImTexture(entry_) : nullptr;
}

void TPictureRef::LoadDeferred(TZPPlayer& player) const {
    TImageCache* images = player.Images();
    if (!images || !entry_ || entry_->Texture || entry_->Missing) return;
    // The switch belongs to the player's cache, not to this picture, so its earlier value is put
    // back after the request.
    const bool loadNow = images->LoadNow();
    images->SetLoadNow(true);
    images->LoadImage(entry_->Name, false);
    images->SetLoadNow(loadNow);
}

namespace {

// Columns (or rows) to drop at the low and the high end of one axis.
void CutAxis(double centre, int size, double k, int32_t& low, int32_t& high) {
    low = high = 0;
    // Also stops a NaN scale, before the divisions below.
    if (!(k > 0) || size <= 0) return;
    const double half = size * k / 2;
    const double lowEdge = centre - half, highEdge = centre + half;
    // Within the pattern's size: a picture wholly outside the region loses all of it.
    if (lowEdge < TWindowCut::kLow)
        low = static_cast<int32_t>(
            std::clamp(std::round((TWindowCut::kLow - lowEdge) / k) - 1, 0.0, double(size)));
    if (highEdge > TWindowCut::kHigh)
        high = static_cast<int32_t>(
            std::clamp(std::round((highEdge - TWindowCut::kHigh) / k) + 1, 0.0, double(size)));
}

}  // namespace

TWindowCut CutToWindow(double cx, double cy, int patternWidth, int patternHeight, double kx, double ky) {
    TWindowCut cut;
    // On one axis, centre 0, size 4096 and scale 1 put the low edge at -2048, so 1024 - 1 = 1023
    // columns go; the high edge, exactly 2048, loses none.
    CutAxis(cx, patternWidth, kx, cut.Left, cut.Right);
    CutAxis(cy, patternHeight, ky, cut.Top, cut.Bottom);
    return cut;
}

void DrawPictureCentred(shim::canvas::ICanvas& canvas, const TCanvasImage& picture, int pattern, double cx,
                        double cy, double kx, double ky, double angle, uint32_t colour, uint32_t drawFx) {
    const int pw = picture.PatternWidth(), ph = picture.PatternHeight();
    const TWindowCut cut = CutToWindow(cx, cy, pw, ph, kx, ky);
    const int sw = pw - cut.Left - cut.Right, sh = ph - cut.Top - cut.Bottom;
    // Each end may claim the whole pattern, so the two cuts together can exceed it and leave a
    // negative size.
    if (sw <= 0 || sh <= 0) return;
    // What is left keeps its place: its centre moves by half of what the two ends lost.
    double ox = (cut.Left - cut.Right) * kx / 2, oy = (cut.Top - cut.Bottom) * ky / 2;
    const double w = sw * kx, h = sh * ky;
    const shim::canvas::TRectF source{float(cut.Left), float(cut.Top), float(pw - cut.Right),
                                      float(ph - cut.Bottom)};
    shim::canvas::TQuad quad;
    if (angle != 0) {
        const double a = angle * kDegree, c = std::cos(a), s = std::sin(a);
        // The cut was worked out on the unturned picture, so the shift of its centre has to turn
        // with it.
        const double rx = ox * c - oy * s, ry = ox * s + oy * c;
        quad = shim::canvas::RotatedQuad(float(cx + rx), float(cy + ry), float(w), float(h), float(a));
    } else {
        quad = shim::canvas::RectQuad(float(cx + ox - w / 2), float(cy + oy - h / 2), float(w), float(h));
    }
    canvas.DrawPattern(picture, pattern, quad, shim::canvas::Color4(colour), source, drawFx);
}

}  // namespace zp
