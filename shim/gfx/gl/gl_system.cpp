// SPDX-License-Identifier: MIT
#include "shim/gfx/gl/gl_system.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "shim/gfx/gl/gl_context.h"
#include "shim/gfx/gl/gl_device.h"
#include "shim/gl/gl_driver.h"

namespace shim::gfx {

namespace {

// Opens the GL adapter on an SDL window and answers questions about what it can do. OpenGlSystem
// makes the main context, checks the features it needs, records the context's facts in a
// TGlShared, then adds the upload context and the white texture. CapsFromFacts turns those facts
// into the capability record, and TGlSystem hands both the shared state and the record to the one
// device it allows at a time. Failures are collected as text, and an object is returned only while
// that text is empty.
bool HasExtension(const TGlApi& gl, const char* name) {
    const auto* all = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
    if (all == nullptr) return false;
    const size_t length = std::strlen(name);
    // A hit inside a longer name is not a match: looking for GL_ARB_sync in "GL_ARB_sync_extra
    // GL_ARB_sync" rejects the first hit, because '_' follows it, and goes on to the second.
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += length) {
        // The start of the list is tested first, so p[-1] never reads in front of the string.
        const bool startOk = p == all || p[-1] == ' ';
        const bool endOk = p[length] == ' ' || p[length] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

// Puts each reason on its own line. OpenGlSystem also uses an empty message as its sign of
// success, so only real failures may be added.
void Append(std::string* message, const std::string& line) {
    if (!message->empty()) *message += "\n";
    *message += line;
}

// Shares ownership of the GL state with whatever else holds it, and keeps the capabilities as they
// were worked out at creation.
class TGlSystem final : public IGfxSystem {
public:
    TGlSystem(std::shared_ptr<TGlShared> shared, const TGfxCaps& caps)
        : m_shared(std::move(shared)), m_caps(caps) {}
    ~TGlSystem() override {
        // Resources and a device that outlive the system find the contexts gone and do nothing.
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        // The GL calls below need the main context, which belongs to the thread that created the
        // system.
        if (m_shared->OnOwnerThread()) {
            // The texture has to go before Shutdown, while there is still a context to delete it
            // in; zeroing the name keeps it from being deleted twice.
            if (m_shared->whiteTexture != 0 && m_shared->alive) {
                m_shared->gl.DeleteTextures(1, &m_shared->whiteTexture);
                m_shared->whiteTexture = 0;
            }
            m_shared->Shutdown();
        }
    }

    uint32_t GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(uint32_t adapter, TGfxDisplayMode* mode) override {
        if (adapter != 0 || mode == nullptr) return D3DERR_INVALIDCALL;
        SDL_DisplayMode desktop;
        const int display = SDL_GetWindowDisplayIndex(m_shared->window);
        // SDL gives a negative index when it cannot tell which display the window is on; the first
        // display is used then.
        if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) != 0) return D3DERR_NOTAVAILABLE;
        mode->Width = static_cast<uint32_t>(desktop.w);
        mode->Height = static_cast<uint32_t>(desktop.h);
        mode->RefreshRate = static_cast<uint32_t>(desktop.refresh_rate);
        // This is also the only adapter format CheckDeviceFormat accepts, so the two must change
        // together.
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT GetAdapterIdentifier(uint32_t adapter, TGfxAdapterIdentifier* identifier) override {
        if (adapter != 0 || identifier == nullptr) return D3DERR_INVALIDCALL;
        // The description is GL's renderer string and the driver field its version string; either
        // is empty if GL reported none.
        identifier->Description = m_shared->facts.renderer;
        identifier->Driver = m_shared->facts.version;
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(uint32_t adapter, TGfxDeviceType, TGfxCaps* caps) override {
        if (adapter != 0 || caps == nullptr) return D3DERR_INVALIDCALL;
        *caps = m_caps;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(uint32_t adapter, TGfxDeviceType, TGfxFormat adapterFormat, uint32_t usage,
                              TGfxResourceType resourceType, TGfxFormat checkFormat) override {
        if (adapter != 0 || adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
        // Depth formats are looked up in their own table and only as plain surfaces. This branch
        // returns at once, so other usage bits given along with depth are not examined.
        if (usage & D3DUSAGE_DEPTHSTENCIL) {
            GLenum internalFormat = 0;
            bool stencil = false;
            return resourceType == D3DRTYPE_SURFACE && GlDepthFormat(checkFormat, &internalFormat, &stencil)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        }
        constexpr uint32_t kKnown = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP |
                                    D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING |
                                    D3DUSAGE_QUERY_WRAPANDMIP;
        // A usage bit outside the list is refused rather than ignored, so a caller does not take
        // an unknown request for a supported one.
        if ((usage & ~kKnown) != 0) return D3DERR_NOTAVAILABLE;
        if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_CUBETEXTURE &&
            resourceType != D3DRTYPE_SURFACE) {
            return D3DERR_NOTAVAILABLE;
        }
        GLint internalFormat = 0;
        // Only whether the format has a GL counterpart matters here; the internal format itself is
        // dropped.
        return GlTextureFormat(checkFormat, &internalFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, TGfxDeviceType, TGfxFormat surfaceFormat, bool,
                                       TGfxMultiSampleType multiSample, uint32_t* qualityLevels) override {
        GLint internalFormat = 0;
        GLenum depthFormat = 0;
        bool stencil = false;
        const bool formatOk = GlTextureFormat(surfaceFormat, &internalFormat) ||
                              GlDepthFormat(surfaceFormat, &depthFormat, &stencil);
        // No multisampling is fine whatever GL's limit is. Otherwise the value is a sample count:
        // with maxSamples at 4, the values 2, 3 and 4 pass, while 1 and 5 are refused.
        const bool ok =
            adapter == 0 && formatOk &&
            (multiSample == D3DMULTISAMPLE_NONE ||
             (multiSample >= 2 && multiSample <= static_cast<uint32_t>(m_shared->facts.maxSamples)));
        // Written on success only, so after a refusal the caller's variable keeps its old value.
        if (ok && qualityLevels != nullptr) *qualityLevels = 1;
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    TCreated<IGfxDevice> CreateDevice(uint32_t adapter, TGfxDeviceType, uint32_t,
                                      const TGfxPresentParams& params) override {
        TCreated<IGfxDevice> result;
        if (adapter != 0) {
            result.message = "there is one adapter";
            return result;
        }
        // The system watches the device through a weak pointer and does not keep it alive. Once
        // the last owner lets go, the pointer expires and a new device can be made.
        if (!m_device.expired()) {
            result.message = "a device already exists on this window";
            return result;
        }
        auto device = TGlDevice::Create(m_shared, m_caps, params, &result.message);
        // Must come before the move below, which empties the local pointer. If creation failed,
        // the weak pointer stays expired and a later attempt is not blocked.
        m_device = device;
        result.object = std::move(device);
        return result;
    }

private:
    std::shared_ptr<TGlShared> m_shared;
    TGfxCaps m_caps;
    std::weak_ptr<TGlDevice> m_device;
};


// Turns GL's limits into the adapter's terms. Texture units and lights are cut to the device's own
// constants, so a context that offers more never makes callers use slots beyond them.
TGfxCaps CapsFromFacts(const TGlFacts& facts, const TGlSystemOptions& options) {
    TGfxCaps caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
    caps.TextureCaps =
        D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | options.extraTextureCaps;
    caps.MaxTextureWidth = caps.MaxTextureHeight = static_cast<uint32_t>(facts.maxTextureSize);
    const auto units = static_cast<uint32_t>(facts.textureUnits < kGlUnits ? facts.textureUnits : kGlUnits);
    caps.MaxSimultaneousTextures = units;
    caps.MaxTextureBlendStages = units;
    caps.MaxActiveLights = static_cast<uint32_t>(facts.maxLights < kGlLights ? facts.maxLights : kGlLights);
    // Draws are user-pointer draws; this bounds one of them, and sizes the renderer's draw cache.
    caps.MaxPrimitiveCount = 1048575;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.NumSimultaneousRTs = 1;
    // Shader versions in the adapter's terms, from the GLSL version the context offers.
    const bool glsl130 = facts.glslMajor > 1 || (facts.glslMajor == 1 && facts.glslMinor >= 30);
    // The minor version is read as two digits: GLSL 1.20 gives major 1 and minor 20, hence shader
    // model 2.0, while 1.30 or 4.60 gives 3.0.
    caps.VertexShaderVersion = glsl130 ? VertexShaderVersion(3, 0) : VertexShaderVersion(2, 0);
    caps.PixelShaderVersion = glsl130 ? PixelShaderVersion(3, 0) : PixelShaderVersion(2, 0);
    caps.MaxVertexShaderConst = 256;
    return caps;
}

}  // namespace

// SDL keeps these values globally and applies them to windows and contexts made afterwards, so
// calling this after the window exists does not change its pixel format.
void PrepareGlWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window's framebuffer is laid out as the usual back buffer (X8R8G8B8 with D24S8), so that the
    // device can draw frames straight into it.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // X8R8G8B8 has no alpha channel, so none is asked for.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

// Failures before the context exists return at once. Later ones are gathered, so one message can
// name several, and both exits after that point call Shutdown to release what was made so far.
TCreated<IGfxSystem> OpenGlSystem(void* sdlWindow, const TGlSystemOptions& options) {
    TCreated<IGfxSystem> result;
    auto* window = static_cast<SDL_Window*>(sdlWindow);
    if (window == nullptr) {
        result.message = "no window to draw into";
        return result;
    }
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        result.message = "the window was not made for OpenGL";
        return result;
    }
    auto shared = std::make_shared<TGlShared>();
    shared->window = window;
    // The calling thread becomes the owner, which the destructor of TGlSystem compares against.
    shared->owner = std::this_thread::get_id();
    // The attribute is global to SDL and may have been left on; the main context must not share
    // with whatever context happens to be current.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    shared->mainContext = SDL_GL_CreateContext(window);
    if (shared->mainContext == nullptr) {
        result.message = std::string("no OpenGL context (video driver \"") +
                         (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") +
                         "\"): " + SDL_GetError();
        return result;
    }
    SDL_GL_MakeCurrent(window, shared->mainContext);
    shared->alive = true;
    KeepGlDriverMapped();

    std::string missing;
    // A missing function does not end the checks, so the version and extension problems that often
    // explain it are reported too.
    if (!shared->gl.Load(&missing)) Append(&result.message, "GL functions missing: " + missing);
    // GetString may itself be among the functions that did not load.
    if (shared->gl.GetString != nullptr) {
        const auto* version = reinterpret_cast<const char*>(shared->gl.GetString(GL_VERSION));
        const auto* renderer = reinterpret_cast<const char*>(shared->gl.GetString(GL_RENDERER));
        shared->facts.version = version ? version : "";
        shared->facts.renderer = renderer ? renderer : "";
        int major = 0, minor = 0;
        // Major and minor are folded into one number: "2.1" becomes 21 and passes, "1.4" becomes
        // 14 and fails. Text after the numbers is ignored.
        if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2 ||
            major * 10 + minor < 21) {
            Append(&result.message,
                   "OpenGL 2.1 is needed; the context offers " +
                       (shared->facts.version.empty() ? std::string("none") : shared->facts.version));
        }
        const auto* glsl = reinterpret_cast<const char*>(shared->gl.GetString(GL_SHADING_LANGUAGE_VERSION));
        if (glsl == nullptr ||
            std::sscanf(glsl, "%d.%d", &shared->facts.glslMajor, &shared->facts.glslMinor) != 2) {
            Append(&result.message, "no GLSL version reported");
        }
        // Framebuffer objects are core from GL 3.0, so the extension is looked up only below that.
        if (major < 3 && !HasExtension(shared->gl, "GL_ARB_framebuffer_object")) {
            Append(&result.message, "framebuffer objects (GL 3.0 or GL_ARB_framebuffer_object) are needed");
        }
        // The window can take frames straight in only where GL's clip origin can be turned over.
        if (major * 10 + minor < 45 && !HasExtension(shared->gl, "GL_ARB_clip_control"))
            shared->gl.ClipControl = nullptr;
        // Sync objects are optional, so their absence adds no failure; HandOnFrame tests FenceSync
        // for null before using it.
        if (major * 10 + minor < 32 && !HasExtension(shared->gl, "GL_ARB_sync")) shared->gl.DropSync();
        if (major * 10 + minor < 32 && !HasExtension(shared->gl, "GL_EXT_vertex_array_bgra") &&
            !HasExtension(shared->gl, "GL_ARB_vertex_array_bgra")) {
            Append(&result.message, "packed vertex colours (GL 3.2 or GL_ARB_vertex_array_bgra) are needed");
        }
    }
    // Everything below calls GL through the loaded table, so it must not be reached with functions
    // missing.
    if (!result.message.empty()) {
        shared->Shutdown();
        return result;
    }
    const TGlApi& gl = shared->gl;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &shared->facts.maxTextureSize);
    gl.GetIntegerv(GL_MAX_SAMPLES, &shared->facts.maxSamples);
    gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &shared->facts.textureUnits);
    gl.GetIntegerv(GL_MAX_LIGHTS, &shared->facts.maxLights);
    const GLenum colorBits[4] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS};
    // The new context still has the window's framebuffer bound, so these sizes describe the window
    // itself.
    for (int i = 0; i < 4; ++i) gl.GetIntegerv(colorBits[i], &shared->facts.windowColorBits[i]);
    gl.GetIntegerv(GL_DEPTH_BITS, &shared->facts.windowDepthBits);
    gl.GetIntegerv(GL_STENCIL_BITS, &shared->facts.windowStencilBits);
    // Takes away any error the queries above left behind, so that it is not blamed on a later
    // call.
    DrainGlErrors(gl);
    // SDL's offscreen driver keeps the EGL surface a window was made with when the window changes size.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "offscreen") == 0) {
        shared->eglGetCurrentDisplay =
            reinterpret_cast<TGlShared::TEglGetCurrentDisplay>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
        shared->eglGetCurrentSurface =
            reinterpret_cast<TGlShared::TEglGetCurrentSurface>(SDL_GL_GetProcAddress("eglGetCurrentSurface"));
        shared->eglQuerySurface =
            reinterpret_cast<TGlShared::TEglQuerySurface>(SDL_GL_GetProcAddress("eglQuerySurface"));
        // The query needs both a display and a surface, so without either of the other functions
        // it is cleared as well.
        if (shared->eglGetCurrentDisplay == nullptr || shared->eglGetCurrentSurface == nullptr)
            shared->eglQuerySurface = nullptr;
    }
    if (shared->facts.maxTextureSize < 2048) {
        Append(&result.message, "textures of 2048 pixels are needed; GL offers " +
                                    std::to_string(shared->facts.maxTextureSize));
    }

    // The second context, for uploads from other threads. It needs a drawable of its own: a surface can
    // be current on only one thread at a time.
    shared->workerWindow = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (shared->workerWindow == nullptr) {
        Append(&result.message, std::string("no hidden window for the upload context: ") + SDL_GetError());
    } else {
        // SDL shares with the context current at the moment of creation, which is the main one.
        // The switch is on for this single call and then reset, as it would affect every later
        // context.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        shared->workerContext = SDL_GL_CreateContext(shared->workerWindow);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (shared->workerContext == nullptr) {
            Append(&result.message, std::string("no shared context for uploads: ") + SDL_GetError());
        }
        // Creating a context also makes it current. Switching back restores the main context here
        // and leaves the upload context free to be taken by another thread.
        SDL_GL_MakeCurrent(window, shared->mainContext);
    }
    if (!result.message.empty()) {
        shared->Shutdown();
        return result;
    }

    // White stands in for a missing texture on a stage whose combiner must still run.
    const uint32_t white = 0xFFFFFFFFu;
    gl.GenTextures(1, &shared->whiteTexture);
    gl.BindTexture(GL_TEXTURE_2D, shared->whiteTexture);
    // GL's default minifying filter expects mipmaps; with this single level the texture would be
    // incomplete and could not be sampled.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // The texture was bound directly, behind the state cache, so the cache must forget what it
    // believes is bound.
    shared->cache.Invalidate();

    // Worked out in a statement of its own because the next one moves the shared pointer away.
    const TGfxCaps caps = CapsFromFacts(shared->facts, options);
    result.object = std::make_shared<TGlSystem>(std::move(shared), caps);
    return result;
}

uint64_t GlStateChangeCount(IGfxDevice& device) {
    // The pointer form of the cast gives null for another kind of device, where the reference form
    // would throw.
    auto* gl = dynamic_cast<TGlDevice*>(&device);
    return gl != nullptr ? gl->StateChangeCount() : 0;
}

uint64_t GlRepeatedFrames(IGfxDevice& device) {
    auto* gl = dynamic_cast<TGlDevice*>(&device);
    return gl != nullptr ? gl->RepeatedFrames() : 0;
}

bool GlTextureFiltered(IGfxBaseTexture& texture) {
    const TGlTextureCore* core = GlTextureCore(&texture);
    // Reads the texture's recorded magnifying filter; the minifying filter plays no part in the
    // answer.
    return core != nullptr && core->MagFilter() == GL_LINEAR;
}

}  // namespace shim::gfx
