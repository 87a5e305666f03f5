// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shim/canvas/canvas.h"

namespace shim::canvas {

class TGlTexture;
struct TGlState;

// The canvas over OpenGL. The back buffer is a texture of its own (so it reads back like any render
// target) that Present scales into the window. Targets keep their top row first, as textures do, so a
// render target is drawn the way up it was drawn into.
class TGlCanvas final : public ICanvas {
public:
    // Over the GL context current on the calling thread, which must stay current there while the canvas
    // lives (GL 3.0 or later, a compatibility context). Every reason it cannot be made goes to `error`.
    static std::unique_ptr<TGlCanvas> Create(int width, int height, std::string* error);
    ~TGlCanvas() override;

    std::shared_ptr<TCanvasTexture> CreateTexture(int width, int height, ETextureUsage usage) override;
    bool WritePixels(TCanvasTexture& texture, const TArgb* pixels, size_t count) override;
    bool ReadPixels(const TCanvasTexture* texture, std::vector<TArgb>& pixels) override;

    bool SetRenderTarget(std::shared_ptr<TCanvasTexture> target) override;
    const std::shared_ptr<TCanvasTexture>& RenderTarget() const override { return m_target; }
    int BackBufferWidth() const override { return m_width; }
    int BackBufferHeight() const override { return m_height; }
    int TargetWidth() const override;
    int TargetHeight() const override;
    void Clear(TArgb color) override;

    void SetAntialias(bool smooth) override;
    bool Antialias() const override { return m_antialias; }
    bool SetClipRect(const TRect& rect) override;
    TRect ClipRect() const override { return m_clip; }

    void FillQuad(const TQuad& quad, const TColor4& colors, uint32_t drawFx) override;
    void FillTriangle(TPointF a, TPointF b, TPointF c, TArgb colorA, TArgb colorB, TArgb colorC,
                      uint32_t drawFx) override;
    void TexMap(const TCanvasTexture& texture, const TQuad& quad, const TColor4& colors, const TRectF& source,
                uint32_t drawFx) override;
    void Flush() override;

    // Draws the back buffer into the window's framebuffer (drawable pixels): scaled by one factor to fit,
    // centred, black around it. The window then swaps.
    void Present(int drawableWidth, int drawableHeight);
    // Batches sent to GL so far.
    uint64_t BatchCount() const { return m_batches; }

private:
    struct TVertex {
        float x, y, u, v;
        uint8_t rgba[4];
    };

    TGlCanvas(int width, int height);
    bool Init(std::string* error);
    // Makes room for `vertices` more vertices drawn with the texture and blend, sending the batch when
    // the texture or blend differs or the cache is full.
    void Prepare(const TGlTexture* texture, uint32_t drawFx, size_t vertices);
    void AddVertex(float x, float y, float u, float v, TArgb color);
    void BindTarget();
    void ApplyScissor();
    const TGlTexture* Mine(const TCanvasTexture& texture) const;

    std::shared_ptr<TGlState> m_gl;
    int m_width, m_height;
    std::shared_ptr<TCanvasTexture> m_backBuffer;
    std::shared_ptr<TCanvasTexture> m_target;
    std::shared_ptr<TCanvasTexture> m_white;
    bool m_antialias = false;
    TRect m_clip;
    std::vector<TVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    const TGlTexture* m_batchTexture = nullptr;
    TBlend m_batchBlend;
    bool m_blendApplied = false;
    TBlend m_appliedBlend;
    uint64_t m_batches = 0;
};

}  // namespace shim::canvas
