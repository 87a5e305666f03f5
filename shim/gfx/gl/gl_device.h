// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shim/gfx/device.h"
#include "shim/gfx/gl/gl_context.h"
#include "shim/gfx/gl/gl_resources.h"
#include "shim/gfx/state_block.h"

namespace shim::gfx {

class TGlDevice;

// The target a draw or clear goes to, as bound.
struct TGlTarget {
    uint32_t width = 0, height = 0;
    bool bottomUp = false;                    // the window's framebuffer, whose GL rows run bottom up
    bool depth = false;                       // a depth buffer is attached
    TGlDepthSurface* depthSurface = nullptr;  // the device's surface of that depth buffer
    // GL's y of a rectangle `top` rows down from the target's top edge, `height` rows high.
    GLint GlY(int32_t top, int32_t rows) const {
        return bottomUp ? static_cast<GLint>(height) - top - rows : top;
    }
};

// Handles the device gives out for declarations and the built-in programs.
class TGlDeclaration final : public IGfxVertexDeclaration {
public:
    TGlDeclaration(const TGlDevice* owner, const TGfxVertexLayout& layout) : owner(owner), layout(layout) {}
    const TGlDevice* owner;
    TGfxVertexLayout layout;
};

class TGlVertexShader final : public IGfxVertexShader {
public:
    TGlVertexShader(const TGlDevice* owner, GLuint name) : owner(owner), name(name) {}
    const TGlDevice* owner;
    GLuint name;
};

class TGlPixelShader final : public IGfxPixelShader {
public:
    TGlPixelShader(const TGlDevice* owner, GLuint name) : owner(owner), name(name) {}
    const TGlDevice* owner;
    GLuint name;
};

// The device state a draw or clear reads, as a frame's record keeps it (see TGlDevice, frames that repeat).
struct TGlDrawState {
    TGfxStateBlock state;
    std::shared_ptr<IGfxBaseTexture> textures[kMaxTextureStages];
    std::shared_ptr<IGfxVertexDeclaration> declaration;
    TGfxVertexLayout layout;
    bool hasLayout = false;
    std::shared_ptr<TGlVertexShader> vertexShader;
    std::shared_ptr<TGlPixelShader> pixelShader;
    float vertexConstants[256][4] = {};
    float pixelConstants[32][4] = {};
    std::shared_ptr<IGfxSurface> renderTarget, depth;
    // What the objects were, for comparing once the record has let go of them: a texture's contents are
    // told apart by the serials each call keeps.
    const void* textureKeys[kMaxTextureStages] = {};
    const void* renderTargetKey = nullptr;
    const void* depthKey = nullptr;

    // Whether a draw would come out the same in both (constants count where a program reads them).
    bool SameAs(const TGlDrawState& other) const;
    // Lets go of the textures, the declaration and the targets; the shaders stay (the device keeps their
    // programs for its life anyway).
    void DropObjects();
};

// A clear or draw as a frame's record keeps it.
struct TGlRecordedCall {
    enum class TKind : uint8_t { Clear, Draw, DrawIndexed };
    TKind kind = TKind::Clear;
    uint32_t state = 0;  // index of its TGlDrawState in the record
    uint64_t textureSerials[kMaxTextureStages] = {};
    // Clear
    uint32_t rectCount = 0, flags = 0, stencil = 0;
    TGfxColor color = 0;
    float z = 0.0f;
    // Draws
    TGfxPrimitiveType type = D3DPT_POINTLIST;
    uint32_t primitiveCount = 0, minIndex = 0, vertexCount = 0, stride = 0, indexCount = 0;
    TGfxFormat indexFormat = D3DFMT_UNKNOWN;
    // Bytes in the record's data: a clear's rectangles; a draw's vertices from the first (zeros before
    // `minIndex`), then its indices.
    size_t offset = 0, bytes = 0, indexBytes = 0;

    // The same call, apart from where its state and bytes are kept.
    bool SameAs(const TGlRecordedCall& other) const;
};

struct TGlFrameRecord {
    std::vector<TGlRecordedCall> calls;
    std::vector<std::unique_ptr<TGlDrawState>> states;
    std::vector<uint8_t> data;
    bool usable = true;  // every call was carried out without a failure

    void Reset();
};

// The Direct3D 9-shaped device over an OpenGL 2.1 compatibility context. States are recorded as set and
// turned into GL state at each draw through the tracked-state cache. How the conventions meet:
//  * storage: every texture target is a framebuffer object whose GL row 0 is the device's top row, so
//    viewports, scissor rectangles, locks and read-backs pass unchanged. The back buffer is the window's
//    own framebuffer where the window holds it (TGlBackBuffer), whose GL rows run bottom up: there the
//    clip origin is GL's upper left, which turns the picture over (with the winding and the rule for
//    pixels on an edge), and viewports, scissor rectangles and read-backs are turned over by hand;
//  * projection: the device projection is followed by y' = -y, z' = 2z - w and a shift of half a pixel
//    (+1/W in x, +1/H in y), which puts pixel centres on integer coordinates as the device defines them;
//  * winding: with y turned, a triangle clockwise on the device's screen is counter-clockwise for GL, so
//    culling clockwise triangles culls GL front faces.
// Frames that repeat: the clears and draws of each frame drawn in the back buffer are recorded. While a
// frame makes the same calls as the one before (the same states, vertices, indices and texture contents),
// they are held back; a frame that starts by clearing the whole back buffer, uses no depth buffer and ends
// the same as the one before is not drawn again, and Present leaves the window showing it. At the first
// call that differs (or anything that reads or changes what the held calls touch) the held calls are
// carried out in order, and the frame goes on drawn as usual. Frames that keep changing are recorded less
// and less often, so a moving picture pays little for it.
class TGlDevice final : public IGfxDevice {
public:
    // Builds the device on the system's context; `message` says why when it returns null.
    static std::shared_ptr<TGlDevice> Create(std::shared_ptr<TGlShared> shared, const TGfxCaps& caps,
                                             const TGfxPresentParams& params, std::string* message);
    ~TGlDevice() override;

    // IGfxStateDevice
    HRESULT SetRenderState(TGfxRenderStateType state, uint32_t value) override;
    HRESULT GetRenderState(TGfxRenderStateType state, uint32_t* value) override;
    HRESULT SetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t value) override;
    HRESULT GetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t* value) override;
    HRESULT SetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t* value) override;
    HRESULT SetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture> texture) override;
    HRESULT GetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture>* texture) override;
    HRESULT SetTransform(TGfxTransformStateType state, const TGfxMatrix& matrix) override;
    HRESULT GetTransform(TGfxTransformStateType state, TGfxMatrix* matrix) override;
    HRESULT SetLight(uint32_t index, const TGfxLight& light) override;
    HRESULT GetLight(uint32_t index, TGfxLight* light) override;
    HRESULT LightEnable(uint32_t index, bool enable) override;
    HRESULT GetLightEnable(uint32_t index, bool* enable) override;
    HRESULT SetMaterial(const TGfxMaterial& material) override;
    HRESULT GetMaterial(TGfxMaterial* material) override;
    HRESULT SetViewport(const TGfxViewport& viewport) override;
    HRESULT GetViewport(TGfxViewport* viewport) override;
    HRESULT SetScissorRect(const TGfxRect& rect) override;
    HRESULT GetScissorRect(TGfxRect* rect) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT GetFVF(uint32_t* fvf) override;
    HRESULT CreateVertexDeclaration(const TGfxVertexElement* elements,
                                    std::shared_ptr<IGfxVertexDeclaration>* declaration) override;
    HRESULT SetVertexDeclaration(std::shared_ptr<IGfxVertexDeclaration> declaration) override;
    HRESULT CreateVertexShader(TGfxShaderProgram program, std::shared_ptr<IGfxVertexShader>* shader) override;
    HRESULT CreatePixelShader(TGfxShaderProgram program, std::shared_ptr<IGfxPixelShader>* shader) override;
    HRESULT SetVertexShader(std::shared_ptr<IGfxVertexShader> shader) override;
    HRESULT SetPixelShader(std::shared_ptr<IGfxPixelShader> shader) override;
    HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float* data,
                                     uint32_t vector4Count) override;
    HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float* data,
                                    uint32_t vector4Count) override;

    // IGfxResourceDevice
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, TGfxFormat format,
                          TGfxPool pool, std::shared_ptr<IGfxTexture>* texture) override;
    HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, TGfxFormat format,
                              TGfxPool pool, std::shared_ptr<IGfxCubeTexture>* texture) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TGfxFormat format, TGfxPool pool,
                                        std::shared_ptr<IGfxSurface>* surface) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                      TGfxMultiSampleType multiSample, uint32_t multiSampleQuality,
                                      bool discard, std::shared_ptr<IGfxSurface>* surface) override;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, TGfxBackBufferType type,
                          std::shared_ptr<IGfxSurface>* surface) override;
    HRESULT GetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface>* surface) override;
    HRESULT SetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface> surface) override;
    HRESULT GetDepthStencilSurface(std::shared_ptr<IGfxSurface>* surface) override;
    HRESULT SetDepthStencilSurface(std::shared_ptr<IGfxSurface> surface) override;
    HRESULT GetRenderTargetData(std::shared_ptr<IGfxSurface> renderTarget,
                                std::shared_ptr<IGfxSurface> destination) override;
    HRESULT SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY,
                                std::shared_ptr<IGfxSurface> image) override;
    void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) override;
    bool ShowCursor(bool show) override;

    // IGfxDrawDevice
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t rectCount, const TGfxRect* rects, uint32_t flags, TGfxColor color, float z,
                  uint32_t stencil) override;
    HRESULT DrawPrimitiveUP(TGfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    HRESULT DrawIndexedPrimitiveUP(TGfxPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t primitiveCount, const void* indices, TGfxFormat indexFormat,
                                   const void* vertices, uint32_t stride) override;
    HRESULT Present() override;

    // IGfxDevice
    HRESULT GetDeviceCaps(TGfxCaps* caps) override;
    HRESULT GetPresentParameters(TGfxPresentParams* params) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(const TGfxPresentParams& params) override;
    HRESULT SetDialogBoxMode(bool enable) override;
    void SimulateDeviceLoss(bool resettable) override;
    void AllowReset() override;
    HRESULT CreateQuery(TGfxQueryType type, std::shared_ptr<IGfxQuery>* query) override;

    uint64_t StateChangeCount() const { return m_shared->cache.IssuedCalls(); }
    // Frames Present left undrawn because they repeated the one before.
    uint64_t RepeatedFrames() const { return m_repeatedFrames; }

private:
    TGlDevice(std::shared_ptr<TGlShared> shared, const TGfxCaps& caps);

    // gl_device.cpp
    HRESULT MakeBackBuffer(const TGfxPresentParams& requested, std::string* message);
    void InitGlState();
    void WarnOnce(const std::string& text);
    TGlSurfaceBase* Ours(IGfxSurface* surface) const;

    // gl_targets.cpp
    HRESULT BindTarget(TGlTarget* bound);
    HRESULT CarryOutClear(uint32_t rectCount, const TGfxRect* rects, uint32_t flags, TGfxColor color, float z,
                          uint32_t stencil);
    // Whether a clear covers the whole back buffer's colour.
    bool ClearsWholeBackBuffer(uint32_t rectCount, uint32_t flags) const;
    // What a clear of a width x height target reaches: the viewport, within the scissor rectangle when
    // the scissor test is on.
    TGfxRect ClearArea(int32_t width, int32_t height) const;

    // gl_repeat.cpp
    // Records a call of the frame; true when it is held back (the frame repeats the last so far), false
    // when it is to be carried out now (after any calls held before it).
    bool RecordCall(TGlRecordedCall call, const void* bytes, size_t size, const void* indices,
                    size_t indexBytes, bool mayHold);
    // Carries out the calls held so far; the frame is drawn as usual from here on.
    void CarryOutHeld();
    HRESULT CarryOut(const TGlRecordedCall& call);
    void SaveDrawState(TGlDrawState* saved) const;
    void LoadDrawState(const TGlDrawState& saved);
    // A call carried out failed: the frame is not one to compare the next with.
    void CallFailed() { m_record.usable = false; }
    // Present, for a frame that repeated the last one in full: whether it may be left undrawn, the window
    // still showing the last one.
    bool KeepShownFrame();
    // After Present: the record becomes the one the next frame is compared with; `matched` tells whether
    // the frame repeated the one before in full.
    void FinishFrame(bool matched);
    void ForgetFrames();
    // Present: hands the frame on to be drawn, then waits until at most kFramesInFlight frames are
    // waiting to be drawn, this one among them.
    void HandOnFrame();
    // Drops the fences of frames handed on (reset, loss, end of the device).
    void DropFrameFences();
    static int WatchWindowEvents(void* device, SDL_Event* event);
    // Carries out a clear of the bound depth buffer that was put off (TGlDepthSurface::PendingClear).
    void ClearPendingDepth(const TGlTarget& target);
    void Resolve(TGlBackBuffer& backBuffer);

    // gl_draw.cpp
    HRESULT CarryOutDraw(TGfxPrimitiveType type, uint32_t count, const uint8_t* vertices, uint32_t stride,
                         uint32_t minIndex, uint32_t vertexCount, const void* indices,
                         TGfxFormat indexFormat);
    // Bytes of `count` vertices `stride` apart, the last one only as long as the layout reads.
    size_t VertexBytes(uint32_t count, uint32_t stride) const;
    // Whether a draw may be held back: one into the back buffer that leaves depth alone.
    bool MayHoldDraw() const;
    // `first` and `count` give the vertices the draw reads.
    HRESULT PrepareDraw(const uint8_t* vertices, uint32_t stride, uint32_t first, uint32_t count);
    // Whether blending by source alpha would leave every pixel of the draw as the source has it: the
    // fragments' alpha is exactly 1.
    bool DrawIsOpaque(const uint8_t* vertices, uint32_t stride, uint32_t first, uint32_t count) const;
    // Whether every pixel of a fixed-function triangle draw samples stage 0's texture exactly at a texel
    // centre: each triangle moves the texture by whole texels onto the target, unscaled, unturned and
    // without perspective. Filtering between texels then weighs one texel fully, as point sampling does,
    // so the draw takes the cheaper point sampling for the same pixels. `indices` may be null.
    bool DrawSamplesTexelCentres(TGfxPrimitiveType type, const uint8_t* vertices, uint32_t stride,
                                 uint32_t first, uint32_t vertexCount, const void* indices,
                                 TGfxFormat indexFormat, uint32_t indexCount);
    void ApplyFixedFunction(const uint8_t* vertices, uint32_t stride, uint32_t width, uint32_t height);
    void ApplyProgram(GLuint program);
    void ApplyLighting();
    void ApplyStages();
    void ApplySampler(uint32_t stage, TGlTextureCore& core);
    // Textures about to be sampled are cleared where they were never written; before any unit is bound,
    // since clearing binds on the active unit.
    void ClearUnwrittenTextures();
    void ApplyArrays(const uint8_t* vertices, uint32_t stride, bool programmable);
    GLuint CurrentProgram();

    std::shared_ptr<TGlShared> m_shared;
    TGfxCaps m_caps;
    TGfxPresentParams m_params;
    TGfxStateBlock m_state;
    std::shared_ptr<TGlBackBuffer> m_backBuffer;
    std::shared_ptr<IGfxSurface> m_autoDepth;
    std::shared_ptr<IGfxSurface> m_renderTarget, m_depth;
    std::shared_ptr<IGfxBaseTexture> m_textures[kMaxTextureStages];
    std::shared_ptr<IGfxVertexDeclaration> m_declaration;
    TGfxVertexLayout m_layout;
    bool m_hasLayout = false;
    // Whether the draw being prepared samples stage 0 at texel centres only (DrawSamplesTexelCentres),
    // and the texel offsets of its vertices found on the way.
    bool m_pointSampleStage0 = false;
    std::vector<double> m_texelOffsets;
    std::shared_ptr<TGlVertexShader> m_vertexShader;
    std::shared_ptr<TGlPixelShader> m_pixelShader;
    GLuint m_compiled[3] = {};  // by TGfxShaderProgram
    std::map<std::pair<GLuint, GLuint>, GLuint> m_programs;
    float m_vertexConstants[256][4] = {};
    float m_pixelConstants[32][4] = {};
    bool m_inScene = false;
    bool m_lost = false;
    bool m_resettable = true;
    SDL_Cursor* m_cursor = nullptr;
    bool m_cursorShown = true;
    std::set<std::string> m_warned;

    // Frames that repeat (gl_repeat.cpp).
    enum class TRepeat { Drawing, Matching };
    TRepeat m_repeat = TRepeat::Drawing;
    bool m_recording = true;
    TGlFrameRecord m_record, m_previous;
    std::unique_ptr<TGlDrawState> m_scratchState;
    uint32_t m_held = 0;      // calls of m_record held back
    bool m_compared = false;  // the frame is compared with m_previous
    std::pair<uint32_t, uint32_t> m_alikeStates{UINT32_MAX, UINT32_MAX};
    uint32_t m_changingFrames = 0, m_framesToSkipRecording = 0;
    int m_shownWidth = 0, m_shownHeight = 0;  // the window's framebuffer when a frame was last shown
    std::atomic<bool> m_windowDamaged{false};
    uint64_t m_repeatedFrames = 0;

    // Frames handed on to be drawn (Present): a fence after each of the last ones, oldest first from
    // m_nextFence. Present returns only once the frame kFramesInFlight before the one it presents is
    // drawn.
    static constexpr uint32_t kFramesInFlight = 2;
    GLsync m_frameFences[kFramesInFlight] = {};
    uint32_t m_nextFence = 0;
};

}  // namespace shim::gfx
