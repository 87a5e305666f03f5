// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shim/canvas/canvas.h"

namespace shim::canvas {

// One call the recording canvas received, with the state it was drawn in.
struct TCanvasCall {
    enum class EKind : uint8_t { Clear, FillQuad, FillTriangle, TexMap, DrawPattern, SetRenderTarget };

    EKind kind = EKind::FillQuad;
    // Triangles use the first three corners and colours.
    TQuad quad;
    TColor4 colors;
    uint32_t drawFx = 0;
    // TexMap: the texture and the region in its pixels. DrawPattern: the image, the pattern and the
    // region in pattern pixels.
    const TCanvasTexture* texture = nullptr;
    const TCanvasImage* image = nullptr;
    int pattern = -1;
    TRectF source;
    // The state in force: filtering, clip and target (nullptr for the back buffer).
    bool antialias = false;
    TRect clip;
    const TCanvasTexture* target = nullptr;
    // Clear: the colour.
    TArgb clearColor = 0;
};

// A canvas that draws nothing and records every call, for tests of what is drawn without a GPU.
// Textures keep their pixels in memory: writes are kept and read back, Clear fills the target, and
// drawing leaves the pixels as they are.
class TRecordingCanvas final : public ICanvas {
public:
    explicit TRecordingCanvas(int width = 1024, int height = 768);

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

    void SetAntialias(bool smooth) override { m_antialias = smooth; }
    bool Antialias() const override { return m_antialias; }
    bool SetClipRect(const TRect& rect) override;
    TRect ClipRect() const override { return m_clip; }

    void FillQuad(const TQuad& quad, const TColor4& colors, uint32_t drawFx) override;
    void FillTriangle(TPointF a, TPointF b, TPointF c, TArgb colorA, TArgb colorB, TArgb colorC,
                      uint32_t drawFx) override;
    void TexMap(const TCanvasTexture& texture, const TQuad& quad, const TColor4& colors, const TRectF& source,
                uint32_t drawFx) override;
    bool DrawPattern(const TCanvasImage& image, int pattern, const TQuad& quad, const TColor4& colors,
                     const TRectF& source, uint32_t drawFx) override;
    using ICanvas::DrawPattern;
    void Flush() override {}

    const std::vector<TCanvasCall>& Calls() const { return m_calls; }
    // Calls of one kind, in order.
    std::vector<TCanvasCall> CallsOf(TCanvasCall::EKind kind) const;
    void ClearCalls() { m_calls.clear(); }
    // Textures made so far and not yet destroyed.
    int LiveTextures() const;

private:
    class TMemoryTexture;
    TCanvasCall& Record(TCanvasCall::EKind kind);
    TMemoryTexture* Mine(const TCanvasTexture* texture) const;

    int m_width, m_height;
    std::shared_ptr<TCanvasTexture> m_backBuffer;
    std::shared_ptr<TCanvasTexture> m_target;
    bool m_antialias = false;
    TRect m_clip;
    std::vector<TCanvasCall> m_calls;
    std::shared_ptr<int> m_liveTextures = std::make_shared<int>(0);
};

}  // namespace shim::canvas
