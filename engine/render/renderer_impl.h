// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/render_state.h"
#include "shim/gfx/device.h"

namespace QN50 {

class T2dEffect;
class TVertexSet;

// Blend modes, numbered alike in effects, draw specs and particle scripts.
enum EBlendMode : int32_t {
    kBlendNormal = 0,          // source alpha over
    kBlendOpaque = 1,          // no blending, alpha 255
    kBlendAdditiveAlpha = 2,   // source x alpha added
    kBlendSubtractive = 3,     // target x (1 - source colour)
    kBlendMultiplicative = 4,  // target x source colour
    kBlendCopy = 5,            // source colour and alpha replace the target's
    kBlendAlphaWeighted = 6,   // source alpha over, target alpha kept weighted
};

// Where the back end finds the device and what it needs of the platform's display; the platform fills it
// from the application framework, tests with their own device. Any function may be empty, which reads as
// "none" (no device, no adapter, no offset, no scaling, no multisampling, the cursor at (0, 0)).
struct TDeviceSource {
    // The device, or null while there is none (before creation, after destruction).
    std::function<std::shared_ptr<shim::gfx::IGfxDevice>()> device;
    // The adapter object devices are made from; null when it could not be made.
    std::function<shim::gfx::IGfxSystem*()> system;
    // Where the drawing area sits inside a letterboxed back buffer, in back-buffer pixels.
    std::function<TPoint()> centeringOffset;
    // The factor the platform scales the drawing by (a hosted window); 1 for none.
    std::function<float()> drawingScale;
    // True while the device draws multisampled (render targets then need a depth surface of their own).
    std::function<bool()> multisampled;
    // The cursor in the window's client area, in back-buffer pixels.
    std::function<TPoint()> cursorPosition;
};
// A source that always answers with these two.
TDeviceSource MakeDeviceSource(std::shared_ptr<shim::gfx::IGfxSystem> system,
                               std::shared_ptr<shim::gfx::IGfxDevice> device);

// Called when a device call reports that video memory ran out, before the failure is logged; the platform
// installs its notice here. An empty hook (the default) does nothing.
void SetOutOfVideoMemoryHook(std::function<void()> hook);
// Calls the hook (device textures report their own failures).
void NotifyOutOfVideoMemory();

// The one part of the renderer that talks to the device. Effects and the front end write a pending
// render-state block freely; before every draw the back end sends only the states that differ from the
// applied block (which mirrors the device), and caches single device states so that a repeated value is
// never sent twice. Every device call that fails is logged ("DX Error: ...") and processing goes on;
// without a device every operation does nothing or answers the zero value.
//
// Threads: the main thread, inside the renderer lock while a frame is open; the device textures ask for
// the capabilities from the loader thread while they hold that lock.
class TRendererImpl {
public:
    TRendererImpl();
    ~TRendererImpl();
    TRendererImpl(const TRendererImpl&) = delete;
    TRendererImpl& operator=(const TRendererImpl&) = delete;

    // What the platform reports through OnDeviceChange.
    enum EDeviceState : int32_t {
        kDeviceNormal = 0,     // the reset sequence has ended
        kDeviceResetting = 1,  // a reset has begun
        kDeviceCreated = 2,
        kDeviceDestroyed = 3,
        kDeviceLost = 4,
    };

    // The instance, null when none exists.
    static TRendererImpl* Get();

    void SetDeviceSource(TDeviceSource source);
    // The device, null while there is none (device textures create and fill their textures on it).
    std::shared_ptr<shim::gfx::IGfxDevice> GetDevice() const;
    // The 2-D effect whose texture every 2-D pass end releases (the front end's).
    void Set2dEffect(const std::shared_ptr<T2dEffect>& effect);

    // False while the device is lost: from a BeginDraw that found it lost to the end of the reset
    // sequence (OnDeviceChange with kDeviceNormal).
    bool IsDeviceReady() const { return !m_lost; }
    // The platform's report of the device's life. A reset (kDeviceResetting) sets the viewport over the
    // screen and forgets every applied state; its end (kDeviceNormal after kDeviceResetting) builds the
    // normalisation cube map when there is none and makes the device ready again. Creation, loss and
    // destruction drop a saved render target; loss and destruction also the cube map.
    void OnDeviceChange(int32_t state);
    int32_t GetDeviceState() const { return m_deviceState; }
    bool HasNormalisationCubeMap() const { return m_normalisationCubeMap != nullptr; }
    const std::shared_ptr<shim::gfx::IGfxCubeTexture>& GetNormalisationCubeMap() const {
        return m_normalisationCubeMap;
    }

    // Device texture bytes (width x height x 4 of each, whatever its format): the running total changed by
    // `delta`, never below 0; returns it. Any thread (the device textures count from the loader thread).
    int32_t AddTextureMemory(int32_t delta);
    int32_t GetTextureMemory() const { return m_textureMemory.load(std::memory_order_relaxed); }

    // Pending states; nothing reaches the device before the next draw.
    void SetShadeMode(int32_t mode);
    void SetBlendMode(int32_t mode);
    void SetFilter(int32_t filter);
    // Stage 0..7; other stages are ignored.
    void SetAddressModes(int32_t u, int32_t v, int32_t stage);
    void SetCullMode(int32_t mode);
    void SetTexture(const TTexturePtr& texture);
    const TTexturePtr& GetTexture() const { return m_pending.texture; }
    // The shading ramp of per-pixel lighting (stage 2).
    void SetSecondaryTexture(const TTexturePtr& texture);
    void SetDepthWrite(bool on);
    void SetDepthTest(bool on);
    void SetColorWrite(bool on);
    void SetAlphaWrite(bool on);
    void SetMaterial(const TMaterial& material);
    // The pending list grows with default lights up to the index; indices outside the device's eight
    // lights are refused with a log line.
    void SetLight(int32_t index, const TLight& light);
    // Accepted and ignored: the fixed-function path has no effect colour.
    void SetEffectColor(const TColor& color);

    // Opens the device scene; false without a device, while lost, or when the scene does not open.
    bool BeginDraw();
    void EndDraw();
    // Specular and clipping off, and the pixel projection of the viewport within the screen rectangle.
    bool Begin2d();
    // Releases the 2-D effect's texture.
    void End2d();
    bool Begin3d();
    void End3d() {}

    // Primitive types as the device numbers them (1 point list .. 6 triangle fan). A stream of another
    // format than 0..3, without vertices, or too short for one primitive draws nothing.
    void DrawVertices(int32_t type, const TVertexSet& set);
    void DrawIndexedVertices(int32_t type, const TVertexSet& set, const uint16_t* indices,
                             int32_t indexCount);

    // ---- Rectangles, fills and targets ----
    // The drawing area: (0, 0, width, height), and the viewport over all of it.
    void SetScreenSize(int32_t width, int32_t height);
    const TRect& GetScreenRect() const { return m_screenRect; }
    // The viewport in drawing coordinates. The device gets the part inside the screen rectangle, moved by
    // the centring offset on the screen and scaled with the drawing. Without a device nothing changes;
    // when the device refuses the viewport the old one stays.
    void SetViewport(const TRect& rect);
    const TRect& GetViewport() const { return m_viewport; }
    // The clip rectangle in drawing coordinates; scissor testing is on exactly when it lies inside the
    // screen rectangle on at least one side.
    void SetClipRect(const TRect& rect);
    const TRect& GetClipRect() const { return m_clipRect; }
    // Clears the depth buffer of the whole target (not only the viewport).
    void ClearDepthBuffer(float depth);
    // With a texture: the rectangle, clipped to the texture, is filled with the colour in its pixels.
    // Without: the rectangle is drawn on the current target with the colour copied as it is (alpha
    // included), opening a frame and a 2-D pass through the front end when none is open.
    void FillRect(const TRect& rect, const TColor& color, const TTexturePtr& texture);
    // Makes a render-target surface texture the target, with its size as the screen rectangle and the
    // viewport pushed on the front end's stack, and opens its scene. False, with the previous target left
    // in place, for any other texture, without a device, or when the target cannot be set.
    bool BeginRenderTarget(const TTexturePtr& texture);
    // Ends the target's scene and restores the back buffer, its depth surface, the screen rectangle and
    // the viewport.
    void EndRenderTarget();
    bool IsInRenderTarget() const { return m_savedTarget != nullptr; }

    // The hardware cursor's image (level 0 of the texture's device texture) and hot spot; nothing
    // without a texture.
    void SetCursorTexture(const TTexturePtr& texture, int32_t hotSpotX, int32_t hotSpotY);
    // The cursor in drawing coordinates (the client position less the centring offset on the screen).
    TPoint GetMousePosition() const;
    // Moves the device cursor (unless x is -1); returns GetMousePosition.
    TPoint SetMousePosition(int32_t x, int32_t y);

    // The device transforms.
    void SetWorldMatrix(const TMat4& matrix);
    void SetViewMatrix(const TMat4& matrix);
    void SetProjectionMatrix(const TMat4& matrix);
    TMat4 GetWorldMatrix() const;
    TMat4 GetViewMatrix() const;
    TMat4 GetProjectionMatrix() const;

    // "gfxnull" is "1" when there is no adapter object or the setting "shutdown" is "1", else "0"; any
    // other name gives the empty text.
    TString GetOption(const TString& name) const;
    // "failure" logs "DirectX Failure: " and the value; other names do nothing.
    void SetOption(const TString& name, const TString& value);
    int32_t GetMaxPrimitiveCount() const;
    // The adapter and its driver with version, as one line; empty without an adapter object.
    TString GetAdapterName() const;
    bool RequiresSquareTextures() const;
    bool RequiresPowerOfTwoTextures() const;
    static int32_t GetVertexSize(int32_t format);
    // Primitives a stream of `count` vertices (or indices) makes; 0 or less draws nothing.
    static int32_t PrimitiveCount(int32_t type, int32_t count);

    // After a device reset: every cached device state unknown, and the applied block invalidated, so
    // that the next draw sends every state again.
    void ResetStateCaches();
    void InvalidateAppliedState();

private:
    static constexpr uint32_t kCacheStages = 8;
    static constexpr uint32_t kStatesPerStage = 64;

    void Report(shim::gfx::HRESULT hr, int line) const;
    // True for success; a failure is reported.
    bool Sent(shim::gfx::HRESULT hr, int line) const;

    // Cached device states: the call is skipped when the cache holds the value. False when the device
    // refused the value (logged; the cache then holds "unknown").
    bool SetRenderState(shim::gfx::IGfxDevice& device, shim::gfx::TGfxRenderStateType state, uint32_t value);
    bool SetTextureStageState(shim::gfx::IGfxDevice& device, uint32_t stage,
                              shim::gfx::TGfxTextureStageStateType type, uint32_t value);
    bool SetSamplerState(shim::gfx::IGfxDevice& device, uint32_t sampler,
                         shim::gfx::TGfxSamplerStateType type, uint32_t value);
    void SetDeviceTexture(shim::gfx::IGfxDevice& device, uint32_t stage, const TTexturePtr& texture);
    void SetTransform(shim::gfx::TGfxTransformStateType state, const TMat4& matrix);
    TMat4 GetTransform(shim::gfx::TGfxTransformStateType state) const;

    void Apply(shim::gfx::IGfxDevice& device);
    void ApplyTexture(shim::gfx::IGfxDevice& device);
    void ApplyLights(shim::gfx::IGfxDevice& device);
    void SetDeviceShadeMode(shim::gfx::IGfxDevice& device, int32_t mode);
    void SetDeviceBlendMode(shim::gfx::IGfxDevice& device, int32_t mode);
    void SetDeviceFilter(shim::gfx::IGfxDevice& device, int32_t filter);
    void SetDeviceCullMode(shim::gfx::IGfxDevice& device, int32_t mode);
    void SetDeviceAddressModes(shim::gfx::IGfxDevice& device);
    void SetupTextureStage(shim::gfx::IGfxDevice& device);
    // Applies the pending states and readies the vertex path of the format.
    void PrepareDraw(shim::gfx::IGfxDevice& device, int32_t format);
    void FinishDraw(shim::gfx::IGfxDevice& device);
    void SetVertexFormat(shim::gfx::IGfxDevice& device, int32_t format);
    void SetWireframe(shim::gfx::IGfxDevice& device, bool on);
    void SetupPerPixelLighting(shim::gfx::IGfxDevice& device);
    void Set2dProjection();
    void ReportDraw(shim::gfx::HRESULT hr, int line) const;

    // renderer_impl_targets.cpp
    TPoint CenteringOffset() const;
    // The drawing scale on the screen; 1 inside a render target, which is never scaled.
    float DrawingScale() const;
    // The device viewport of a rectangle in drawing coordinates.
    shim::gfx::TGfxViewport DeviceViewport(const TRect& rect) const;
    bool ApplyViewport(const TRect& rect);
    void ApplyClipRect();
    // The screen fill: a quad drawn directly in the copy blend mode.
    void FillScreenRect(TRect rect, const TColor& color);
    void FillTextureRect(const TRect& rect, const TColor& color, const TTexturePtr& texture);
    // Puts the back buffer, its depth surface and the screen rectangle back after a render target.
    void RestoreScreenTarget(shim::gfx::IGfxDevice& device);
    // The one-shot copy of the back buffer into the front end's capture texture.
    void CaptureBackBuffer(shim::gfx::IGfxDevice& device);
    void BuildNormalisationCubeMap(shim::gfx::IGfxDevice& device);

    TDeviceSource m_source;
    std::weak_ptr<T2dEffect> m_2dEffect;
    bool m_lost = false;
    std::atomic<int32_t> m_textureMemory{0};
    TRenderState m_pending;
    TRenderState m_applied;
    TRect m_screenRect;       // the drawing area (the target's size while a render target is set)
    TRect m_savedScreenRect;  // the screen's while a render target is set
    TRect m_viewport;         // in drawing coordinates
    TRect m_clipRect;         // in drawing coordinates
    int32_t m_deviceState = kDeviceNormal;
    // The back buffer while a render target is set, and its depth surface while the target has its own.
    std::shared_ptr<shim::gfx::IGfxSurface> m_savedTarget;
    std::shared_ptr<shim::gfx::IGfxSurface> m_savedDepth;
    bool m_ownDepth = false;  // the render target has a depth surface of its own
    // Stage 0 of per-pixel lighting; built after a device reset.
    std::shared_ptr<shim::gfx::IGfxCubeTexture> m_normalisationCubeMap;
    // Per-pixel lighting put the cube map on stage 0 behind the applied block's back; the next apply
    // binds the applied texture again.
    bool m_stage0Overridden = false;
    bool m_noCursorPicturesLogged = false;

    std::array<uint32_t, shim::gfx::kRenderStateCount> m_renderStates;
    std::array<uint32_t, kCacheStages * kStatesPerStage> m_stageStates;
    std::array<uint32_t, kCacheStages * kStatesPerStage> m_samplerStates;
};

}  // namespace QN50
