// SPDX-License-Identifier: MIT
#include "shim/canvas/recording_canvas.h"

#include <algorithm>

#include "shim/log/log.h"

namespace shim::canvas {

// Keeps accepted draw requests as TCanvasCall entries in m_calls instead of rasterising them,
// while textures are plain pixel vectors that only WritePixels and Clear change. Record stamps a
// new entry with the current antialias flag, clip and target, and the drawing method then fills in
// its own arguments. Textures go through Mine first, so one owned by another canvas is neither
// touched nor recorded.
class TRecordingCanvas::TMemoryTexture final : public TCanvasTexture {
public:
    TMemoryTexture(const void* owner, std::shared_ptr<int> live, int width, int height, ETextureUsage usage)
        : TCanvasTexture(owner, width, height, usage),
          pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
          m_live(std::move(live)) {
        // Counted after the pixel vector is allocated, so a failed allocation leaves the count
        // alone. The counter is shared, so a texture that outlives the canvas can still decrement
        // it.
        ++*m_live;
    }
    ~TMemoryTexture() override { --*m_live; }

    std::vector<TArgb> pixels;

private:
    std::shared_ptr<int> m_live;
};

TRecordingCanvas::TRecordingCanvas(int width, int height)
    : m_width(width), m_height(height), m_clip{0, 0, width, height} {
    // Built in the body because m_liveTextures is declared last: in the initializer of
    // m_backBuffer it would not be constructed yet.
    m_backBuffer =
        std::make_shared<TMemoryTexture>(this, m_liveTextures, width, height, ETextureUsage::RenderTarget);
}

TRecordingCanvas::TMemoryTexture* TRecordingCanvas::Mine(const TCanvasTexture* texture) const {
    if (texture == nullptr || texture->Owner() != this) {
        if (texture != nullptr) Log("Canvas: a texture of another canvas is refused");
        return nullptr;
    }
    // The owner check makes this downcast valid, as textures carrying this owner are created only
    // as TMemoryTexture.
    return static_cast<TMemoryTexture*>(const_cast<TCanvasTexture*>(texture));
}

std::shared_ptr<TCanvasTexture> TRecordingCanvas::CreateTexture(int width, int height, ETextureUsage usage) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        Log("Canvas: no texture of %d x %d", width, height);
        return nullptr;
    }
    return std::make_shared<TMemoryTexture>(this, m_liveTextures, width, height, usage);
}

bool TRecordingCanvas::WritePixels(TCanvasTexture& texture, const TArgb* pixels, size_t count) {
    TMemoryTexture* mine = Mine(&texture);
    // A count below the texture's size is accepted and leaves the remaining pixels as they were.
    if (mine == nullptr || pixels == nullptr || count > mine->pixels.size()) return false;
    std::copy(pixels, pixels + count, mine->pixels.begin());
    return true;
}

bool TRecordingCanvas::ReadPixels(const TCanvasTexture* texture, std::vector<TArgb>& pixels) {
    const TMemoryTexture* mine = Mine(texture != nullptr ? texture : m_backBuffer.get());
    if (mine == nullptr) return false;
    pixels = mine->pixels;
    return true;
}

bool TRecordingCanvas::SetRenderTarget(std::shared_ptr<TCanvasTexture> target) {
    if (target && (Mine(target.get()) == nullptr || target->Usage() != ETextureUsage::RenderTarget))
        return false;
    // TargetWidth and TargetHeight read m_target, so it changes before the clip is reset, and
    // Record comes last so the call shows the new target with its full clip. A null target selects
    // the back buffer.
    m_target = std::move(target);
    m_clip = TRect{0, 0, TargetWidth(), TargetHeight()};
    Record(TCanvasCall::EKind::SetRenderTarget);
    return true;
}

int TRecordingCanvas::TargetWidth() const {
    return m_target ? m_target->Width() : m_width;
}

int TRecordingCanvas::TargetHeight() const {
    return m_target ? m_target->Height() : m_height;
}

void TRecordingCanvas::Clear(TArgb color) {
    TMemoryTexture* target = Mine(m_target ? m_target.get() : m_backBuffer.get());
    // The whole target is filled; the clip is recorded with the call but does not limit the fill.
    std::fill(target->pixels.begin(), target->pixels.end(), color);
    Record(TCanvasCall::EKind::Clear).clearColor = color;
}

bool TRecordingCanvas::SetClipRect(const TRect& rect) {
    if (rect.right < rect.left || rect.bottom < rect.top) return false;
    // On a 1024 x 768 target, {-10, 700, 200, 900} becomes {0, 700, 200, 768}. A rectangle wholly
    // outside collapses to all zeros, so nothing is visible but the call still succeeds.
    TRect clip{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, TargetWidth()),
               std::min(rect.bottom, TargetHeight())};
    if (clip.Empty()) clip = TRect{0, 0, 0, 0};
    m_clip = clip;
    return true;
}

// The returned reference points into m_calls and holds only until the next Record or ClearCalls,
// so callers fill it at once. Texture, image and target are stored as plain pointers that do not
// keep their objects alive.
TCanvasCall& TRecordingCanvas::Record(TCanvasCall::EKind kind) {
    TCanvasCall& call = m_calls.emplace_back();
    call.kind = kind;
    call.antialias = m_antialias;
    call.clip = m_clip;
    call.target = m_target.get();
    return call;
}

void TRecordingCanvas::FillQuad(const TQuad& quad, const TColor4& colors, uint32_t drawFx) {
    TCanvasCall& call = Record(TCanvasCall::EKind::FillQuad);
    call.quad = quad;
    call.colors = colors;
    call.drawFx = drawFx;
}

void TRecordingCanvas::FillTriangle(TPointF a, TPointF b, TPointF c, TArgb colorA, TArgb colorB, TArgb colorC,
                                    uint32_t drawFx) {
    TCanvasCall& call = Record(TCanvasCall::EKind::FillTriangle);
    call.quad = TQuad{{a, b, c, c}};
    call.colors = TColor4{{colorA, colorB, colorC, colorC}};
    call.drawFx = drawFx;
}

void TRecordingCanvas::TexMap(const TCanvasTexture& texture, const TQuad& quad, const TColor4& colors,
                              const TRectF& source, uint32_t drawFx) {
    if (Mine(&texture) == nullptr) return;
    TCanvasCall& call = Record(TCanvasCall::EKind::TexMap);
    call.texture = &texture;
    call.quad = quad;
    call.colors = colors;
    call.source = source;
    call.drawFx = drawFx;
}

bool TRecordingCanvas::DrawPattern(const TCanvasImage& image, int pattern, const TQuad& quad,
                                   const TColor4& colors, const TRectF& source, uint32_t drawFx) {
    const TCanvasTexture* texture = image.Pattern(pattern);
    // Both checks come before Record, so a failed call leaves no half-filled entry behind.
    if (texture == nullptr || Mine(texture) == nullptr) return false;
    TCanvasCall& call = Record(TCanvasCall::EKind::DrawPattern);
    call.texture = texture;
    call.image = &image;
    call.pattern = pattern;
    call.quad = quad;
    call.colors = colors;
    call.source = source;
    call.drawFx = drawFx;
    return true;
}

std::vector<TCanvasCall> TRecordingCanvas::CallsOf(TCanvasCall::EKind kind) const {
    std::vector<TCanvasCall> calls;
    for (const TCanvasCall& call : m_calls) {
        if (call.kind == kind) calls.push_back(call);
    }
    return calls;
}

int TRecordingCanvas::LiveTextures() const {
    // The back buffer is the canvas's own.
    return *m_liveTextures - 1;
}

}  // namespace shim::canvas
