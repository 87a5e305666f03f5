// SPDX-License-Identifier: MIT
#include "shim/gfx/gl/gl_device.h"

#include <cstring>

#include "shim/gfx/gl/gl_shaders.h"
#include "shim/display/window_size.h"
#include "shim/log/log.h"

namespace shim::gfx {

namespace {

// The calls that draw or change targets belong to the device's own thread; resource calls may come
// from any thread and borrow the worker context.
#define QN_DEVICE_THREAD(scope) \
    TGlScope scope(*m_shared);  \
    if (!scope.Usable() || scope.Foreign()) return D3DERR_INVALIDCALL

}  // namespace

// Implements the device on top of GL: it records state, creates resources and manages the back
// buffer, device loss and reset. State setters and getters mostly take just the shared mutex and
// touch m_state or the bound pointers, while calls that reach GL open a TGlScope, and those tied
// to the device's thread refuse a foreign one. Create makes the back buffer before it sets GL
// state, because InitGlState reads the parameters that MakeBackBuffer stores. Reset drops the
// bindings, unloads the volatile objects, rebuilds the buffers, reloads the objects and sets the
// GL state again.
TGlDevice::TGlDevice(std::shared_ptr<TGlShared> shared, const TGfxCaps& caps)
    : m_shared(std::move(shared)), m_caps(caps) {}

// Runs the steps in the order they depend on each other and registers the callbacks last, once
// nothing more can fail. On failure it fills message, which must not be null, and returns null.
std::shared_ptr<TGlDevice> TGlDevice::Create(std::shared_ptr<TGlShared> shared, const TGfxCaps& caps,
                                             const TGfxPresentParams& params, std::string* message) {
    std::shared_ptr<TGlDevice> device(new TGlDevice(std::move(shared), caps));
    // Declared after the device, so on an early return the mutex is released before the device,
    // and perhaps the last reference to the shared state, goes away.
    TGlScope scope(*device->m_shared);
    if (!scope.Usable() || scope.Foreign()) {
        *message = "the device must be made on the thread that opened the GL system";
        return nullptr;
    }
    if (Failed(device->MakeBackBuffer(params, message))) return nullptr;
    device->InitGlState();
    TGlDevice* raw = device.get();
    // Both callbacks hold a bare pointer, since an owning one would keep the device alive through
    // its own shared state. The destructor therefore has to remove them.
    device->m_shared->carryOutHeldDraws = [raw] { raw->CarryOutHeld(); };
    SDL_AddEventWatch(&TGlDevice::WatchWindowEvents, raw);
    return device;
}

// The event watch goes first, so that no window event reaches a device that is being torn down.
// The hook is cleared even when the scope is unusable, because the shared state can outlive the
// device and would call into freed memory.
TGlDevice::~TGlDevice() {
    SDL_DelEventWatch(&TGlDevice::WatchWindowEvents, this);
    TGlScope scope(*m_shared);
    m_shared->carryOutHeldDraws = nullptr;
    if (!scope.Usable() || scope.Foreign()) return;
    DropFrameFences();
    const TGlApi& gl = m_shared->gl;
    // GL only flags a program for deletion while it is in use, so none is left current here.
    m_shared->cache.UseProgram(0);
    for (auto& entry : m_programs) gl.DeleteProgram(entry.second);
    for (GLuint shader : m_compiled) {
        if (shader != 0) gl.DeleteShader(shader);
    }
    if (m_cursor != nullptr) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(m_cursor);
    }
}

void TGlDevice::WarnOnce(const std::string& text) {
    // The insert reports true just for a text not seen before, so each distinct message is logged
    // once per device.
    if (m_warned.insert(text).second) Log("GL device: %s", text.c_str());
}

// Gives null for a null surface, for one of another implementation and for one that belongs to
// another shared state, so callers need a single check.
TGlSurfaceBase* TGlDevice::Ours(IGfxSurface* surface) const {
    auto* ours = dynamic_cast<TGlSurfaceBase*>(surface);
    return ours != nullptr && ours->Shared() == m_shared ? ours : nullptr;
}

// Works in two halves. The checks up to the sample count change no member, so a refused request
// leaves the old buffers in place; after them the old buffers are released, and a failure leaves
// the device with none. Callers need the main context current and run InitGlState after success,
// since part of the GL state is set here without the cache.
HRESULT TGlDevice::MakeBackBuffer(const TGfxPresentParams& requested, std::string* message) {
    TGfxPresentParams params = requested;
    if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
    // A zero side is taken from the window on its own: 0 x 600 in a window 800 pixels wide gives
    // 800 x 600. A window that reports no size gives 1.
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
        int width = 0, height = 0;
        display::WindowPixelSize(m_shared->window, &width, &height);
        if (params.BackBufferWidth == 0)
            params.BackBufferWidth = static_cast<uint32_t>(width > 0 ? width : 1);
        if (params.BackBufferHeight == 0)
            params.BackBufferHeight = static_cast<uint32_t>(height > 0 ? height : 1);
    }
    if (params.BackBufferCount == 0) params.BackBufferCount = 1;
    const auto maxSize = static_cast<uint32_t>(m_shared->facts.maxTextureSize);
    if (params.BackBufferFormat != D3DFMT_X8R8G8B8 && params.BackBufferFormat != D3DFMT_A8R8G8B8) {
        *message = "back-buffer format " + std::to_string(params.BackBufferFormat) + " is not available";
        return D3DERR_NOTAVAILABLE;
    }
    if (params.BackBufferWidth > maxSize || params.BackBufferHeight > maxSize) {
        *message = "a back buffer of " + std::to_string(params.BackBufferWidth) + "x" +
                   std::to_string(params.BackBufferHeight) + " exceeds the largest GL texture (" +
                   std::to_string(maxSize) + ")";
        return D3DERR_NOTAVAILABLE;
    }
    // D3DMULTISAMPLE_NONMASKABLE is 1 and so counts as no multisampling. The larger types are
    // sample counts themselves, as D3DMULTISAMPLE_4_SAMPLES is 4.
    uint32_t samples = params.MultiSampleType >= 2 ? static_cast<uint32_t>(params.MultiSampleType) : 0;
    if (samples > static_cast<uint32_t>(m_shared->facts.maxSamples)) {
        *message = std::to_string(samples) + " samples per pixel are not available (at most " +
                   std::to_string(m_shared->facts.maxSamples) + ")";
        return D3DERR_NOTAVAILABLE;
    }

    // The old buffers go and the queued GL names are purged before new storage is asked for, so
    // that both sets need not fit in memory together. A caller's own reference still keeps its
    // surface object alive.
    m_backBuffer.reset();
    m_autoDepth.reset();
    m_renderTarget.reset();
    m_depth.reset();
    m_shared->PurgeDeleted();

    std::unique_ptr<TGlRenderbuffer> multisampled;
    uint32_t obtained = 0;
    if (samples >= 2) {
        multisampled = std::make_unique<TGlRenderbuffer>(
            m_shared, params.BackBufferWidth, params.BackBufferHeight,
            params.BackBufferFormat == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8, samples);
        HRESULT hr = multisampled->Create(&obtained);
        if (Failed(hr)) {
            *message =
                std::to_string(samples) + " samples per pixel could not be allocated: " + ResultName(hr);
            return hr;
        }
    }
    // From here on the count that was obtained replaces the requested one, both in the stored
    // parameters and in the choices below. A multisampled back buffer also loses its lockable
    // flag.
    params.MultiSampleType = static_cast<TGfxMultiSampleType>(obtained);
    if (obtained >= 2) params.Flags &= ~D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    if (params.EnableAutoDepthStencil && params.AutoDepthStencilFormat == D3DFMT_UNKNOWN)
        params.AutoDepthStencilFormat = D3DFMT_D24S8;

    // Frames go straight into the window where its framebuffer is laid out as the back buffer is, so
    // that nothing a frame draws or reads can tell the two apart.
    const TGlFacts& facts = m_shared->facts;
    // The alpha size has to match exactly: a window with 8 alpha bits does not qualify for
    // D3DFMT_X8R8G8B8, which expects 0, so such frames go through a texture.
    const int alphaBits = params.BackBufferFormat == D3DFMT_A8R8G8B8 ? 8 : 0;
    bool windowCapable = m_shared->gl.ClipControl != nullptr && obtained < 2 &&
                         facts.windowColorBits[0] == 8 && facts.windowColorBits[1] == 8 &&
                         facts.windowColorBits[2] == 8 && facts.windowColorBits[3] == alphaBits;
    if (params.EnableAutoDepthStencil) {
        const bool depth24 =
            params.AutoDepthStencilFormat == D3DFMT_D24S8 || params.AutoDepthStencilFormat == D3DFMT_D24X8;
        // One window framebuffer supplies both colour and depth, so a depth format it cannot match
        // rules the window out for colour too. D3DFMT_D24X8 needs 24 depth bits whatever the
        // stencil size, while D3DFMT_D24S8 needs 8 stencil bits as well.
        windowCapable = windowCapable && depth24 && facts.windowDepthBits == 24 &&
                        (params.AutoDepthStencilFormat != D3DFMT_D24S8 || facts.windowStencilBits == 8);
    }

    const TGfxSurfaceDesc desc = BackBufferDesc(params);
    auto backBuffer = std::make_shared<TGlBackBuffer>(
        m_shared, desc, (params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, windowCapable,
        std::move(multisampled));
    if (windowCapable) {
        // A new back buffer and depth buffer start out all zero, as new storage of the device does.
        TGlStateCache& cache = m_shared->cache;
        // A GL clear obeys the scissor test and the write masks, so these are opened first;
        // otherwise parts of the window would keep their old contents.
        cache.BindFramebuffer(0, 0);
        cache.Enable(TGlCap::ScissorTest, false);
        cache.ColorMaskAll();
        cache.DepthMask(true);
        const TGlApi& gl = m_shared->gl;
        gl.StencilMask(0xFFFFFFFFu);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.ClearDepth(0.0);
        gl.ClearStencil(0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
        const HRESULT hr = backBuffer->MakeTexture();
        if (Failed(hr)) {
            *message = std::string("the back buffer could not be made: ") + ResultName(hr);
            return hr;
        }
    }

    std::shared_ptr<TGlDepthSurface> autoDepth;
    if (params.EnableAutoDepthStencil) {
        GLenum internalFormat = 0;
        bool stencil = false;
        if (!GlDepthFormat(params.AutoDepthStencilFormat, &internalFormat, &stencil)) {
            *message = "depth format " + std::to_string(params.AutoDepthStencilFormat) + " is not available";
            return D3DERR_NOTAVAILABLE;
        }
        TGfxSurfaceDesc depthDesc = desc;
        depthDesc.Format = params.AutoDepthStencilFormat;
        depthDesc.Usage = D3DUSAGE_DEPTHSTENCIL;
        // The window's own depth buffer serves in this case, so the surface is made without a
        // renderbuffer.
        if (windowCapable) {
            autoDepth = std::make_shared<TGlDepthSurface>(m_shared, depthDesc);
        } else {
            // The depth buffer asks for the sample count the colour buffer obtained, not the one
            // requested, because GL treats attachments with differing counts as incomplete.
            auto buffer = std::make_unique<TGlRenderbuffer>(m_shared, desc.Width, desc.Height, internalFormat,
                                                            obtained);
            const HRESULT hr = buffer->Create(nullptr);
            if (Failed(hr)) {
                *message = std::string("the depth buffer could not be made: ") + ResultName(hr);
                return hr;
            }
            autoDepth = std::make_shared<TGlDepthSurface>(m_shared, depthDesc, std::move(buffer));
        }
    }
    // The members are filled only once everything exists. If a step above fails they stay empty,
    // and GetBackBuffer and SetViewport then answer D3DERR_INVALIDCALL.
    m_backBuffer = std::move(backBuffer);
    m_autoDepth = std::move(autoDepth);
    m_params = params;
    m_renderTarget = m_backBuffer;
    m_depth = m_autoDepth;
    // States return to their defaults with each new back buffer, so a caller has to set its own
    // again after Reset.
    m_state.SetDefaults(params.EnableAutoDepthStencil, desc.Width, desc.Height);
    return D3D_OK;
}

// Invalidates the cache first, so that no value remembered from before a reset can suppress a call
// that is needed. It reads m_params, which MakeBackBuffer has to fill beforehand.
void TGlDevice::InitGlState() {
    const TGlApi& gl = m_shared->gl;
    TGlStateCache& cache = m_shared->cache;
    cache.Invalidate();
    gl.FrontFace(GL_CCW);
    // Flat shading takes the first vertex's colour, as the device defines it.
    if (gl.ProvokingVertex != nullptr) {
        gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    } else {
        WarnOnce("flat shading takes the last vertex's colour (no provoking-vertex control)");
    }
    // Picks the material property that vertex colours feed while GL_COLOR_MATERIAL is enabled.
    gl.ColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    // Rows of uploads and reads are padded to a multiple of 4 bytes: three 16-bit pixels take 6
    // bytes and occupy 8.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    cache.UseProgram(0);
    // The default interval waits for the display's refresh where the driver can; drivers that cannot
    // (software ones, virtual displays) refuse or ignore it, and the frame loop paces itself there.
    SDL_GL_SetSwapInterval(m_params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
}

// --- states -----------------------------------------------------------------------------------------

HRESULT TGlDevice::SetRenderState(TGfxRenderStateType state, uint32_t value) {
    // The mutex is enough here, as the value is only recorded. No context has to be current for
    // it.
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    bool changed = false;
    return m_state.SetRenderState(state, value, &changed);
}

HRESULT TGlDevice::GetRenderState(TGfxRenderStateType state, uint32_t* value) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    // The state is bounded before it serves as an index, and a failed call leaves the output
    // untouched.
    if (value == nullptr || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    *value = m_state.RenderState(state);
    return D3D_OK;
}

HRESULT TGlDevice::SetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t value) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    bool changed = false;
    return m_state.SetTextureStageState(stage, type, value, &changed);
}

HRESULT TGlDevice::GetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t* value) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    // Stage and type are checked separately, since either one out of range would read outside the
    // recorded states.
    if (value == nullptr || stage >= kMaxTextureStages || type >= kTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = m_state.StageState(stage, type);
    return D3D_OK;
}

HRESULT TGlDevice::SetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t value) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    bool changed = false;
    return m_state.SetSamplerState(sampler, type, value, &changed);
}

HRESULT TGlDevice::GetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t* value) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    // Samplers have a limit of their own, kMaxSamplers, apart from that of the texture stages.
    if (value == nullptr || sampler >= kMaxSamplers || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    *value = m_state.SamplerState(sampler, type);
    return D3D_OK;
}

// A null texture empties the stage. The device shares ownership of a bound texture, so it stays
// alive until the stage changes or Reset clears it.
HRESULT TGlDevice::SetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture> texture) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (stage >= kMaxTextureStages) return D3DERR_INVALIDCALL;
    if (texture) {
        TGlTextureCore* core = GlTextureCore(texture.get());
        // System-memory textures never reach the device.
        if (core == nullptr || !core->OnDevice()) return D3DERR_INVALIDCALL;
    }
    m_textures[stage] = std::move(texture);
    return D3D_OK;
}

// An empty stage succeeds and hands back a null pointer. Otherwise the caller receives a shared
// reference of its own.
HRESULT TGlDevice::GetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture>* texture) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (texture == nullptr || stage >= kMaxTextureStages) return D3DERR_INVALIDCALL;
    *texture = m_textures[stage];
    return D3D_OK;
}

// Transforms and lights are handed to m_state, whose result is returned as it is; the device adds
// the lock.
HRESULT TGlDevice::SetTransform(TGfxTransformStateType state, const TGfxMatrix& matrix) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    return m_state.SetTransform(state, matrix);
}

HRESULT TGlDevice::GetTransform(TGfxTransformStateType state, TGfxMatrix* matrix) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    return m_state.GetTransform(state, matrix);
}

HRESULT TGlDevice::SetLight(uint32_t index, const TGfxLight& light) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    return m_state.SetLight(index, light);
}

HRESULT TGlDevice::GetLight(uint32_t index, TGfxLight* light) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    return m_state.GetLight(index, light);
}

HRESULT TGlDevice::LightEnable(uint32_t index, bool enable) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    return m_state.LightEnable(index, enable);
}

HRESULT TGlDevice::GetLightEnable(uint32_t index, bool* enable) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    return m_state.GetLightEnable(index, enable);
}

HRESULT TGlDevice::SetMaterial(const TGfxMaterial& material) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    // The material is stored as given, without a check of its values.
    m_state.material = material;
    return D3D_OK;
}

HRESULT TGlDevice::GetMaterial(TGfxMaterial* material) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (material == nullptr) return D3DERR_INVALIDCALL;
    *material = m_state.material;
    return D3D_OK;
}

// The bounds come from the current render target, so a viewport meant for a new target has to be
// set after SetRenderTarget, which overwrites it.
HRESULT TGlDevice::SetViewport(const TGfxViewport& viewport) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    auto* target = Ours(m_renderTarget.get());
    if (target == nullptr) return D3DERR_INVALIDCALL;
    const TGfxSurfaceDesc desc = target->Describe();
    // The sums are made in 64 bits: X = 4294967295 with Width = 2 would wrap to 1 in 32 bits and
    // pass. The negated comparisons also reject NaN depths, and MinZ equal to MaxZ is allowed.
    if (static_cast<uint64_t>(viewport.X) + viewport.Width > desc.Width ||
        static_cast<uint64_t>(viewport.Y) + viewport.Height > desc.Height || !(viewport.MinZ >= 0.0f) ||
        !(viewport.MaxZ <= 1.0f) || viewport.MinZ > viewport.MaxZ) {
        return D3DERR_INVALIDCALL;
    }
    m_state.viewport = viewport;
    return D3D_OK;
}

HRESULT TGlDevice::GetViewport(TGfxViewport* viewport) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (viewport == nullptr) return D3DERR_INVALIDCALL;
    *viewport = m_state.viewport;
    return D3D_OK;
}

HRESULT TGlDevice::SetScissorRect(const TGfxRect& rect) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    // Unlike the viewport, the rectangle is stored without comparing it with the render target.
    m_state.scissor = rect;
    return D3D_OK;
}

HRESULT TGlDevice::GetScissorRect(TGfxRect* rect) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (rect == nullptr) return D3DERR_INVALIDCALL;
    *rect = m_state.scissor;
    return D3D_OK;
}

// The layout is decoded into a local first, so an FVF that cannot be decoded leaves the previous
// layout in force. Success drops the declaration, because the last setter wins.
HRESULT TGlDevice::SetFVF(uint32_t fvf) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    TGfxVertexLayout layout;
    if (!LayoutFromFvf(fvf, &layout)) return D3DERR_INVALIDCALL;
    m_state.fvf = fvf;
    m_layout = layout;
    m_hasLayout = true;
    m_declaration.reset();
    return D3D_OK;
}

// Gives 0 while a declaration is in force, because SetVertexDeclaration clears the stored FVF.
HRESULT TGlDevice::GetFVF(uint32_t* fvf) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (fvf == nullptr) return D3DERR_INVALIDCALL;
    *fvf = m_state.fvf;
    return D3D_OK;
}

// Decodes the elements once, so that setting the declaration later just copies a layout. The
// device pointer stored with it is what SetVertexDeclaration compares to refuse declarations of
// another device.
HRESULT TGlDevice::CreateVertexDeclaration(const TGfxVertexElement* elements,
                                           std::shared_ptr<IGfxVertexDeclaration>* declaration) {
    TGfxVertexLayout layout;
    if (declaration == nullptr || !LayoutFromDeclaration(elements, &layout)) return D3DERR_INVALIDCALL;
    *declaration = std::make_shared<TGlDeclaration>(this, layout);
    return D3D_OK;
}

// Null is accepted and leaves the device without a layout until the next setter. The layout is
// copied into the device, and the declaration is kept as well.
HRESULT TGlDevice::SetVertexDeclaration(std::shared_ptr<IGfxVertexDeclaration> declaration) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    auto* ours = dynamic_cast<TGlDeclaration*>(declaration.get());
    if (declaration && (ours == nullptr || ours->owner != this)) return D3DERR_INVALIDCALL;
    m_hasLayout = ours != nullptr;
    if (ours != nullptr) m_layout = ours->layout;
    m_state.fvf = 0;
    m_declaration = std::move(declaration);
    return D3D_OK;
}

// Compiles the program on first use and keeps the GL shader in m_compiled, so later calls hand out
// new wrappers around the same name, which the device's destructor deletes. A failed compile
// leaves 0 in the slot, so the next call tries again.
HRESULT TGlDevice::CreateVertexShader(TGfxShaderProgram program, std::shared_ptr<IGfxVertexShader>* shader) {
    QN_DEVICE_THREAD(scope);
    if (shader == nullptr || program != TGfxShaderProgram::ToonVertex) return D3DERR_INVALIDCALL;
    GLuint& compiled = m_compiled[static_cast<size_t>(program)];
    if (compiled == 0) {
        std::string error;
        compiled = CompileShader(m_shared->gl, GL_VERTEX_SHADER, BuiltinShaderSource(program), &error);
        if (compiled == 0) {
            Log("GL device: the toon vertex program does not compile: %s", error.c_str());
            return D3DERR_NOTAVAILABLE;
        }
    }
    *shader = std::make_shared<TGlVertexShader>(this, compiled);
    return D3D_OK;
}

HRESULT TGlDevice::CreatePixelShader(TGfxShaderProgram program, std::shared_ptr<IGfxPixelShader>* shader) {
    QN_DEVICE_THREAD(scope);
    // Only the pixel program is accepted, so a vertex program asked for here fails before it
    // reaches the compiler.
    if (shader == nullptr || program != TGfxShaderProgram::ToonPixel) return D3DERR_INVALIDCALL;
    GLuint& compiled = m_compiled[static_cast<size_t>(program)];
    if (compiled == 0) {
        std::string error;
        compiled = CompileShader(m_shared->gl, GL_FRAGMENT_SHADER, BuiltinShaderSource(program), &error);
        if (compiled == 0) {
            Log("GL device: the toon pixel program does not compile: %s", error.c_str());
            return D3DERR_NOTAVAILABLE;
        }
    }
    *shader = std::make_shared<TGlPixelShader>(this, compiled);
    return D3D_OK;
}

// A null shader passes the check and clears the slot. A shader made by another device is refused,
// and the previous one stays set.
HRESULT TGlDevice::SetVertexShader(std::shared_ptr<IGfxVertexShader> shader) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    auto ours = std::dynamic_pointer_cast<TGlVertexShader>(shader);
    if (shader && (!ours || ours->owner != this)) return D3DERR_INVALIDCALL;
    m_vertexShader = std::move(ours);
    return D3D_OK;
}

HRESULT TGlDevice::SetPixelShader(std::shared_ptr<IGfxPixelShader> shader) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    auto ours = std::dynamic_pointer_cast<TGlPixelShader>(shader);
    // The cast gives null both for no shader and for a shader of another type; testing the
    // argument as well tells the two apart.
    if (shader && (!ours || ours->owner != this)) return D3DERR_INVALIDCALL;
    m_pixelShader = std::move(ours);
    return D3D_OK;
}

HRESULT TGlDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    // The start is tested first so that 256 - start cannot wrap. Start 250 leaves room for 6
    // registers, and a count of 7 is refused as a whole, with nothing copied. The data has to hold
    // 4 floats per register.
    if (data == nullptr || start > 256 || count > 256 - start) return D3DERR_INVALIDCALL;
    std::memcpy(m_vertexConstants[start], data, static_cast<size_t>(count) * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT TGlDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    // The pixel side has 32 registers: start 30 takes a count of 2 but not 3, and start 32 takes
    // only a count of 0.
    if (data == nullptr || start > 32 || count > 32 - start) return D3DERR_INVALIDCALL;
    std::memcpy(m_pixelConstants[start], data, static_cast<size_t>(count) * 4 * sizeof(float));
    return D3D_OK;
}

// --- resources --------------------------------------------------------------------------------------

namespace {

// Checks the request itself before the device's condition. A malformed request gives
// D3DERR_INVALIDCALL even during a loss, and a well-formed one in the default pool then gives
// D3DERR_DEVICELOST. Textures in the other pools can still be requested while the device is lost.
HRESULT CheckTextureRequest(const TGlShared& shared, uint32_t width, uint32_t height, uint32_t usage,
                            TGfxFormat format, TGfxPool pool) {
    const auto maxSize = static_cast<uint32_t>(shared.facts.maxTextureSize);
    if (width == 0 || height == 0 || width > maxSize || height > maxSize) return D3DERR_INVALIDCALL;
    const bool deviceOnly = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) != 0;
    // Render targets and dynamic textures have to be in the default pool, and no other texture may
    // be. Usage 0 with D3DPOOL_DEFAULT compares false with true and is refused, as is
    // D3DUSAGE_DYNAMIC with D3DPOOL_MANAGED.
    if (deviceOnly != (pool == D3DPOOL_DEFAULT)) return D3DERR_INVALIDCALL;
    // Pools that reach the device need a format GL can store. The others need a known pixel size
    // instead and cannot have their mipmaps generated.
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) {
        GLint internalFormat = 0;
        if (!GlTextureFormat(format, &internalFormat)) return D3DERR_INVALIDCALL;
    } else if (BytesPerPixel(format) == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP) != 0) {
        return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_DEFAULT && shared.deviceLost) return D3DERR_DEVICELOST;
    return D3D_OK;
}

}  // namespace

// Can be called from any thread, since a foreign scope is accepted and borrows the worker context.
// The output is written only on success.
HRESULT TGlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 TGfxFormat format, TGfxPool pool, std::shared_ptr<IGfxTexture>* texture) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || texture == nullptr) return D3DERR_INVALIDCALL;
    HRESULT hr = CheckTextureRequest(*m_shared, width, height, usage, format, pool);
    if (Failed(hr)) return hr;
    auto core = std::make_unique<TGlTextureCore>(m_shared, 1, width, height, levels, usage, format, pool);
    hr = core->Create();
    if (Failed(hr)) return hr;
    *texture = std::make_shared<TGlTexture>(m_shared, std::move(core));
    return D3D_OK;
}

HRESULT TGlDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, TGfxFormat format,
                                     TGfxPool pool, std::shared_ptr<IGfxCubeTexture>* texture) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || texture == nullptr) return D3DERR_INVALIDCALL;
    HRESULT hr = CheckTextureRequest(*m_shared, edgeLength, edgeLength, usage, format, pool);
    if (Failed(hr)) return hr;
    // A cube is a core with six faces instead of one, and its edge length serves as both width and
    // height.
    auto core =
        std::make_unique<TGlTextureCore>(m_shared, 6, edgeLength, edgeLength, levels, usage, format, pool);
    hr = core->Create();
    if (Failed(hr)) return hr;
    *texture = std::make_shared<TGlCubeTexture>(m_shared, std::move(core));
    return D3D_OK;
}

// Takes just the mutex, because the surface is kept in memory. The managed pool is refused, and so
// are formats without a known byte size, depth formats among them.
HRESULT TGlDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                               TGfxPool pool, std::shared_ptr<IGfxSurface>* surface) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (surface == nullptr || width == 0 || height == 0 || BytesPerPixel(format) == 0 ||
        pool == D3DPOOL_MANAGED) {
        return D3DERR_INVALIDCALL;
    }
    // The pixels are kept in memory; the bound keeps a bad size from asking for an absurd allocation.
    const auto maxSize = static_cast<uint32_t>(m_shared->facts.maxTextureSize);
    if (width > maxSize || height > maxSize) return D3DERR_INVALIDCALL;
    TGfxSurfaceDesc desc;
    desc.Format = format;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    *surface = std::make_shared<TGlPlainSurface>(m_shared, desc);
    return D3D_OK;
}

// The unnamed flag is ignored. A lost device refuses the request only after the size and format
// checks. The description records the sample count that was obtained, while the quality is stored
// as the caller gave it.
HRESULT TGlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                             TGfxMultiSampleType multiSample, uint32_t multiSampleQuality,
                                             bool, std::shared_ptr<IGfxSurface>* surface) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || surface == nullptr) return D3DERR_INVALIDCALL;
    GLenum internalFormat = 0;
    bool stencil = false;
    const auto maxSize = static_cast<uint32_t>(m_shared->facts.maxTextureSize);
    if (!GlDepthFormat(format, &internalFormat, &stencil) || width == 0 || height == 0 || width > maxSize ||
        height > maxSize) {
        return D3DERR_INVALIDCALL;
    }
    if (m_shared->deviceLost) return D3DERR_DEVICELOST;
    const uint32_t samples = multiSample >= 2 ? static_cast<uint32_t>(multiSample) : 0;
    if (samples > static_cast<uint32_t>(m_shared->facts.maxSamples)) return D3DERR_NOTAVAILABLE;
    auto buffer = std::make_unique<TGlRenderbuffer>(m_shared, width, height, internalFormat, samples);
    uint32_t obtained = 0;
    const HRESULT hr = buffer->Create(&obtained);
    if (Failed(hr)) return hr;
    TGfxSurfaceDesc desc;
    desc.Format = format;
    desc.Usage = D3DUSAGE_DEPTHSTENCIL;
    desc.MultiSampleType = static_cast<TGfxMultiSampleType>(obtained);
    desc.MultiSampleQuality = multiSampleQuality;
    desc.Width = width;
    desc.Height = height;
    *surface = std::make_shared<TGlDepthSurface>(m_shared, desc, std::move(buffer));
    return D3D_OK;
}

// Only swap chain 0 and buffer 0 can be reached, whatever BackBufferCount says. The call also
// fails when a failed Reset has left no back buffer.
HRESULT TGlDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, TGfxBackBufferType,
                                 std::shared_ptr<IGfxSurface>* surface) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (surface == nullptr || swapChain != 0 || index != 0 || !m_backBuffer) return D3DERR_INVALIDCALL;
    *surface = m_backBuffer;
    return D3D_OK;
}

HRESULT TGlDevice::GetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface>* surface) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (surface == nullptr || index != 0 || !m_renderTarget) return D3DERR_INVALIDCALL;
    *surface = m_renderTarget;
    return D3D_OK;
}

// Null is refused, since Ours gives null for it, so a render target can be replaced but not
// removed. The depth surface stays as it was.
HRESULT TGlDevice::SetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface> surface) {
    QN_DEVICE_THREAD(scope);
    TGlSurfaceBase* target = Ours(surface.get());
    if (index != 0 || target == nullptr) return D3DERR_INVALIDCALL;
    const TGfxSurfaceDesc desc = target->Describe();
    if ((desc.Usage & D3DUSAGE_RENDERTARGET) == 0) return D3DERR_INVALIDCALL;
    m_renderTarget = std::move(surface);
    // A new target brings a viewport and a scissor rectangle covering all of it.
    m_state.viewport = TGfxViewport{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    m_state.scissor = TGfxRect{0, 0, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
    return D3D_OK;
}

HRESULT TGlDevice::GetDepthStencilSurface(std::shared_ptr<IGfxSurface>* surface) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    // Having no depth surface is a valid state, so it gets a result code distinct from that of a
    // bad argument.
    if (!m_depth) return D3DERR_NOTFOUND;
    *surface = m_depth;
    return D3D_OK;
}

// Null removes the depth surface. Size and sample count are not compared with the render target
// here; for a pair that GL cannot combine, TGlShared::Framebuffer returns 0.
HRESULT TGlDevice::SetDepthStencilSurface(std::shared_ptr<IGfxSurface> surface) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (surface) {
        TGlSurfaceBase* depth = Ours(surface.get());
        if (depth == nullptr || (depth->Describe().Usage & D3DUSAGE_DEPTHSTENCIL) == 0)
            return D3DERR_INVALIDCALL;
    }
    m_depth = std::move(surface);
    return D3D_OK;
}

// --- device -----------------------------------------------------------------------------------------

HRESULT TGlDevice::GetDeviceCaps(TGfxCaps* caps) {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    *caps = m_caps;
    return D3D_OK;
}

// Returns the parameters as MakeBackBuffer adjusted them, with zero sizes filled in and the sample
// count that was obtained, not the caller's original request.
HRESULT TGlDevice::GetPresentParameters(TGfxPresentParams* params) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (params == nullptr) return D3DERR_INVALIDCALL;
    *params = m_params;
    return D3D_OK;
}

// Tells a caller what to do next: D3DERR_DEVICELOST means to wait, and D3DERR_DEVICENOTRESET means
// that Reset will now be attempted.
HRESULT TGlDevice::TestCooperativeLevel() {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (!m_lost) return D3D_OK;
    return m_resettable ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
}

// Takes the same path whether or not the device was lost, so default-pool contents go in both
// cases. A lost device that is not yet resettable is refused before anything changes.
HRESULT TGlDevice::Reset(const TGfxPresentParams& params) {
    QN_DEVICE_THREAD(scope);
    if (m_lost && !m_resettable) return D3DERR_DEVICELOST;
    m_inScene = false;
    ForgetFrames();
    DropFrameFences();
    // The bindings are dropped before the unload, so the device no longer holds textures, shaders
    // or a layout from before the reset. Callers have to bind them again.
    for (auto& texture : m_textures) texture.reset();
    m_vertexShader.reset();
    m_pixelShader.reset();
    m_declaration.reset();
    m_hasLayout = false;
    // A reset loses every default-pool resource, as a display change does.
    m_shared->UnloadAll();
    // While this flag is set, default-pool textures and depth surfaces are refused. It is cleared
    // before the new buffers are made and set again if that fails.
    m_shared->deviceLost = false;
    std::string message;
    const HRESULT hr = MakeBackBuffer(params, &message);
    if (Failed(hr)) {
        Log("GL device: reset failed: %s", message.c_str());
        // A failed reset leaves the device lost but resettable, so the caller can try again with
        // other parameters. The volatile objects stay unloaded until a Reset succeeds, so Unload
        // has to tolerate a second call with no Reload between.
        m_lost = true;
        m_resettable = true;
        m_shared->deviceLost = true;
        return hr;
    }
    m_shared->ReloadAll();
    m_lost = false;
    // Comes after the reload because it invalidates the cache, so no binding remembered from the
    // buffer setup or the uploads carries over into the next frame.
    InitGlState();
    return D3D_OK;
}

// Accepts either value and changes nothing.
HRESULT TGlDevice::SetDialogBoxMode(bool) {
    return D3D_OK;
}

// Makes the device behave as lost: TestCooperativeLevel reports it and the volatile objects are
// unloaded. With resettable false, Reset is refused until AllowReset is called. A call from
// another thread does nothing.
void TGlDevice::SimulateDeviceLoss(bool resettable) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign()) return;
    m_lost = true;
    m_resettable = resettable;
    m_inScene = false;
    ForgetFrames();
    DropFrameFences();
    m_shared->deviceLost = true;
    m_shared->UnloadAll();
}

// Moves a lost device from D3DERR_DEVICELOST to D3DERR_DEVICENOTRESET. A device that is not lost
// keeps reporting D3D_OK.
void TGlDevice::AllowReset() {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    m_resettable = true;
}

namespace {

// An event query over a GL fence. Where GL has no fences (before 3.2 without GL_ARB_sync), Issue waits
// until GL has finished instead.
class TGlQuery final : public IGfxQuery {
public:
    // Shared ownership of the GL state lets a query outlive the device that made it.
    explicit TGlQuery(std::shared_ptr<TGlShared> shared) : m_shared(std::move(shared)) {}
    ~TGlQuery() override { Drop(); }

    // Issuing again replaces the earlier fence, so GetData reports on the latest event only.
    // Threads other than the owner may call this through the worker context, but held draws are
    // carried out just on the owning thread.
    HRESULT Issue(uint32_t flags) override {
        if ((flags & D3DISSUE_END) == 0) return D3DERR_INVALIDCALL;
        TGlScope scope(*m_shared);
        if (!scope.Usable()) return D3DERR_INVALIDCALL;
        // Draws the device holds back were asked for before the event.
        m_shared->CarryOutHeldDraws();
        Drop();
        const TGlApi& gl = m_shared->gl;
        if (gl.FenceSync != nullptr) {
            m_fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        } else {
            gl.Finish();
        }
        return D3D_OK;
    }

    // Polls without waiting: S_FALSE means the fence is still pending. With no fence, because none
    // was issued, it was already seen as done or Issue waited itself, the answer is done. The data
    // pointer may be null to ask for the status alone; otherwise it needs room for 4 bytes.
    HRESULT GetData(void* data, uint32_t size, uint32_t flags) override {
        if (data != nullptr && size < sizeof(uint32_t)) return D3DERR_INVALIDCALL;
        TGlScope scope(*m_shared);
        if (m_fence != nullptr && scope.Usable()) {
            // Without the flush the fence may still sit in GL's command queue, and a loop that
            // only polls might not see it signalled.
            const GLbitfield flush = (flags & D3DGETDATA_FLUSH) != 0 ? GL_SYNC_FLUSH_COMMANDS_BIT : 0;
            if (m_shared->gl.ClientWaitSync(m_fence, flush, 0) == GL_TIMEOUT_EXPIRED) return S_FALSE;
            // The fence goes once it is no longer pending, so later polls answer without asking
            // GL.
            Drop();
        }
        if (data != nullptr) {
            const uint32_t done = 1;
            std::memcpy(data, &done, sizeof(done));
        }
        return D3D_OK;
    }

private:
    // The pointer is cleared even when the scope is unusable, because after a shutdown the fence
    // is gone along with the contexts. The scope may nest inside the one of Issue or GetData,
    // which the recursive mutex allows.
    void Drop() {
        if (m_fence == nullptr) return;
        TGlScope scope(*m_shared);
        if (scope.Usable()) m_shared->gl.DeleteSync(m_fence);
        m_fence = nullptr;
    }

    std::shared_ptr<TGlShared> m_shared;
    GLsync m_fence = nullptr;
};

}  // namespace

// Makes no GL call, as the fence is created by Issue. The separate result for other query types
// tells a caller that the type is unsupported and not that an argument was bad.
HRESULT TGlDevice::CreateQuery(TGfxQueryType type, std::shared_ptr<IGfxQuery>* query) {
    if (query == nullptr) return D3DERR_INVALIDCALL;
    if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
    *query = std::make_shared<TGlQuery>(m_shared);
    return D3D_OK;
}

}  // namespace shim::gfx
