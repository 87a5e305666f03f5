// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/mutex.h"
#include "engine/base/string.h"
#include "engine/render/effect.h"
#include "engine/render/texture.h"

namespace QN50 {

class TDrawCache;
class TRendererImpl;
class TVertexSet;

// The text of the statistics overlay. The text layout makes one (512 x 512, default font, size 16, red)
// on the first overlay frame through the factory it installs with TRenderer::SetStatisticsTextFactory.
class TStatisticsText {
public:
    virtual ~TStatisticsText() = default;
    // Markup text.
    virtual void SetText(const TString& text) = 0;
    // At (0, 0) of the screen, scale 1, alpha 1.
    virtual void Draw() = 0;
};
using TStatisticsTextFactory = std::function<std::unique_ptr<TStatisticsText>()>;

// The memory figures the statistics overlay shows, in bytes. The back end keeps the texture figures
// (device texture bytes, TRendererImpl::AddTextureMemory), which go with the renderer; the overlay takes the heap figures from the
// system as it draws them: the memory the process holds and the most it has held.
struct TMemoryCounters {
    std::atomic<int32_t> heapBytes{0};
    std::atomic<int32_t> peakHeapBytes{0};
    std::atomic<int32_t> textureBytes{0};
    std::atomic<int32_t> peakTextureBytes{0};
};
TMemoryCounters& GetMemoryCounters();

// The front end's state: frame-rate ring, overlay, bound textures, the clip and viewport stacks, the pass
// flags, the draw cache, the renderer lock and the effects. Effects receive it when they apply their
// states and when they draw by themselves.
class TRendererData {
public:
    static constexpr int32_t kFrameRing = 15;

    TRendererData();
    ~TRendererData();
    TRendererData(const TRendererData&) = delete;
    TRendererData& operator=(const TRendererData&) = delete;

    // Makes the texture the one drawn next and returns it as resolved: a texture not loaded yet is loaded
    // at once, a system-memory texture binds nothing, an atlas proxy binds its page, and a frame
    // animation stands for its current frame's proxy (nothing without one). The draw cache is flushed
    // when the device texture changes (not between proxies of one page).
    TTexturePtr BindTexture(const TTexturePtr& texture);

    TDrawCache& GetDrawCache() { return *m_drawCache; }

private:
    friend class TRenderer;

    uint32_t m_frameIndex = 0;
    float m_framesPerSecond = 0.0f;
    uint32_t m_frameTimes[kFrameRing] = {};
    bool m_showStatistics = false;
    std::unique_ptr<TStatisticsText> m_statisticsText;
    TTexturePtr m_currentTexture;
    TTexturePtr m_boundTexture;
    TTexturePtr m_captureTexture;
    std::vector<TRect> m_clipStack;
    std::vector<TRect> m_viewportStack;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_in2d = false;
    bool m_in3d = false;
    bool m_inDraw = false;
    bool m_inRenderTarget = false;
    bool m_frameRateReport = true;
    std::unique_ptr<TDrawCache> m_drawCache;
    TMutex m_renderLock;
    TEffectPtr m_currentEffect;
    std::shared_ptr<T2dEffect> m_2dEffect;
};

// The process-wide renderer every drawing client talks to (textures through TTextureRenderer). Frames are
// bracketed by BeginDraw and EndDraw; 2-D drawing happens in a 2-D pass (Begin2d / End2d), 3-D drawing in a
// 3-D pass; textures are drawn into between frames with BeginRenderTarget / EndRenderTarget. The front end
// checks the pass state machine (misuse logs a fixed message and changes nothing), batches vertices through
// the draw cache, keeps the transform, clip and viewport stacks and the current effect, and measures the
// frame rate. Everything touching the device goes through the back end (TRendererImpl).
//
// Threads: the main thread. The renderer lock is held from a successful BeginDraw to EndDraw and through a
// render-target block; the loader thread takes it around texture uploads, the platform around a
// display-mode change and a device reset. The renderer lock is taken before the loader lock.
class TRenderer final : public TTextureRenderer {
public:
    // Primitive types as the device numbers them.
    enum EPrimitive : int32_t {
        kPointList = 1,
        kLineList = 2,
        kLineStrip = 3,
        kTriangleList = 4,
        kTriangleStrip = 5,
        kTriangleFan = 6,
    };

    // The renderer, made on first use with its back end, draw cache and 2-D effect.
    static TRenderer* Get();
    // The renderer when one exists, else null (never makes one).
    static TRenderer* GetInstance();
    // Deletes the renderer (platform teardown).
    static void Destroy();
    // The renderer lock; null without a renderer.
    static TMutex* GetRenderLock();

    // Hooks of later layers: the overlay's text, and the size of the root screen window that a capture
    // texture must match (the drawing size until the window manager installs its own).
    static void SetStatisticsTextFactory(TStatisticsTextFactory factory);
    static void SetScreenSizeSource(std::function<TPoint()> source);

    ~TRenderer() override;
    TRenderer(const TRenderer&) = delete;
    TRenderer& operator=(const TRenderer&) = delete;

    // ---- Pass state machine ----
    // Takes the renderer lock and opens the device scene; false (lock released) without a device, with a
    // lost one, or when the scene does not open. Every success is paired with one EndDraw.
    bool BeginDraw();
    // Draws what is batched, measures the frame rate, draws the statistics overlay when it is on, closes
    // the scene (and takes a pending back-buffer capture) and releases the lock. With `present` the frame
    // is shown at once (for loops outside the framework, which otherwise presents).
    void EndDraw(bool present = false);
    bool Begin2d();
    void End2d();
    bool Begin3d();
    void End3d();
    // Draws into a render-target texture between frames: false without a message inside a frame or
    // another target block, and false (lock released) when the back end cannot set the target.
    bool BeginRenderTarget(const TTexturePtr& texture);
    // Logs and does nothing when no target block is open.
    void EndRenderTarget();
    bool IsIn2d() const override { return m_data->m_in2d; }
    bool IsIn3d() const { return m_data->m_in3d; }
    bool IsInDraw() const override { return m_data->m_inDraw || m_data->m_inRenderTarget; }
    bool IsDrawingToScreen() const { return !m_data->m_inRenderTarget; }

    // ---- Drawing (inside a 2-D or 3-D pass) ----
    // Primitive types EPrimitive; each pass of the current effect draws the vertices.
    void DrawVertices(int32_t type, const TVertexSet& set) override;
    void DrawIndexedVertices(int32_t type, const TVertexSet& set, const uint16_t* indices,
                             int32_t indexCount);
    // Fills a rectangle with the colour copied as it is. With no texture: on the current target, in the
    // current viewport's coordinates, clipped to the viewport and the drawing size. With a render-target
    // texture: in a target block of its own (between frames only). With any other texture: in its pixels.
    void FillRect(const TRect& rect, const TColor& color, const TTexturePtr& texture) override;
    void ClearDepthBuffer(float depth);

    // ---- State ----
    // Ignored during a 2-D pass, whose effect stays current.
    void SetEffect(const TEffectPtr& effect);
    const TEffectPtr& GetCurrentEffect() const { return m_data->m_currentEffect; }
    // Callers set its texture and blend mode before drawing.
    std::shared_ptr<T2dEffect> Get2dEffect() const override { return m_data->m_2dEffect; }

    void SetWorldMatrix(const TMat4& matrix);
    void SetViewMatrix(const TMat4& matrix);
    void SetProjectionMatrix(const TMat4& matrix);
    TMat4 GetWorldMatrix() const;
    TMat4 GetViewMatrix() const;
    TMat4 GetProjectionMatrix() const;

    // The clip stack's top is in force; its bottom entry is never popped.
    void PushClipRect(const TRect& rect);
    void PopClipRect();
    // (0, 0, 0, 0) while the stack is empty.
    TRect GetClipRect() const override;

    // The viewport stack's top equals the viewport in force once anything was set.
    void SetViewport(const TRect& rect);
    void PushViewport(const TRect& rect);
    void PopViewport();
    TRect GetViewport() const override;

    // A texture the back buffer is copied into at the next frame end (once). Only a surface texture of the
    // root screen window's size is taken; anything else is ignored. Null clears it.
    void SetCaptureTexture(const TTexturePtr& texture);
    const TTexturePtr& GetCaptureTexture() const { return m_data->m_captureTexture; }

    // The renderer's options: "fps" (frame-rate report on or off), "initcache" (the draw cache sizes its
    // buffers to the device; not passed on), "width" and "height" (the drawing size); every other name
    // and "fps", "width", "height" go on to the back end, which answers every query ("gfxnull").
    void SetOption(const TString& name, const TString& value);
    TString GetOption(const TString& name) const;

    // Alt+F1.
    void ToggleDebugOverlay() { m_data->m_showStatistics = !m_data->m_showStatistics; }
    float GetFramesPerSecond() const { return m_data->m_framesPerSecond; }

    TRendererData* GetData() { return m_data.get(); }
    TRendererImpl* GetBackEnd() { return m_backEnd.get(); }

private:
    TRenderer();

    // The checks of a pass begin, in order (a 2-D pass open, a 3-D pass open, no frame or target block),
    // each logging its message: false when one fails.
    bool MayBeginPass(const char* in2d, const char* in3d, const char* outside) const;
    // A pass end: false (logged) when the pass is not open; outside a frame or target block it is logged
    // and closed all the same.
    bool MayEndPass(bool open, const char* notOpen, const char* outside) const;
    void DrawPasses(int32_t type, const TVertexSet& set, const uint16_t* indices, int32_t indexCount);
    void DrawStatistics();
    TPoint ScreenSize() const;

    std::unique_ptr<TRendererData> m_data;
    std::unique_ptr<TRendererImpl> m_backEnd;
};

// Brackets a 2-D pass: Begin2d at construction, End2d at End or destruction, only when Begin2d succeeded.
class TRender2dScope {
public:
    TRender2dScope();
    ~TRender2dScope() { End(); }
    TRender2dScope(const TRender2dScope&) = delete;
    TRender2dScope& operator=(const TRender2dScope&) = delete;

    bool HasBegun() const { return m_began; }
    void End();

private:
    bool m_began = false;
};

}  // namespace QN50
