// SPDX-License-Identifier: MIT
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shim/gl/gl_api.h"
#include "shim/gfx/gl/gl_state_cache.h"

namespace shim::gfx {

// A GL object that dies with a lost device and comes back with a reset: default-pool contents are
// dropped, managed contents are uploaded again from their system copy. Both run on the device's thread.
class TGlVolatile {
public:
    virtual ~TGlVolatile() = default;
    virtual void Unload() = 0;
    virtual void Reload() = 0;
};

struct TGlFacts {
    int maxTextureSize = 0;
    int maxSamples = 0;
    int textureUnits = 0;
    int maxLights = 0;
    int glslMajor = 0, glslMinor = 0;
    std::string version, renderer;
    // Bits per pixel of the window's own framebuffer.
    int windowColorBits[4] = {};  // red, green, blue, alpha
    int windowDepthBits = 0, windowStencilBits = 0;
};

struct TGlAttachment;

// What the system, the device and every resource of one GL adapter share: the contexts, the device
// lock, the tracked state of the main context, objects waiting for deletion and the volatile registry.
//
// Threads: the thread that opened the system owns the main context, which stays current there. Any
// other thread doing resource work (the loader uploading textures) borrows the worker context, shared
// with the main one, for the length of one call and finishes its GL work before releasing it. GL objects
// are only deleted on the owning thread, so names never change meaning under the main context's cache.
class TGlShared {
public:
    ~TGlShared();

    std::recursive_mutex mutex;
    TGlApi gl;
    TGlStateCache cache{gl};
    TGlFacts facts;
    SDL_Window* window = nullptr;  // not owned
    SDL_GLContext mainContext = nullptr;
    SDL_Window* workerWindow = nullptr;
    SDL_GLContext workerContext = nullptr;
    std::thread::id owner;
    bool alive = false;
    bool deviceLost = false;
    int foreignDepth = 0;
    bool foreignTouched = false;
    GLuint whiteTexture = 0;
    // Where the video driver's window surface is an EGL surface whose size SDL does not follow (the
    // offscreen driver keeps the surface the window was made with), its real size is asked of EGL.
    using TEglGetCurrentDisplay = void* (*)();
    using TEglGetCurrentSurface = void* (*)(int);
    using TEglQuerySurface = unsigned (*)(void*, void*, int, int*);
    TEglGetCurrentDisplay eglGetCurrentDisplay = nullptr;
    TEglGetCurrentSurface eglGetCurrentSurface = nullptr;
    TEglQuerySurface eglQuerySurface = nullptr;

    uint64_t NewSerial() { return m_nextSerial++; }

    // Set by the device, which may hold draws back (see TGlDevice, frames that repeat): carries them out.
    // Called before anything changes what a held draw reads or reads what it draws; only on the owning
    // thread, whose context the draws need.
    std::function<void()> carryOutHeldDraws;
    void CarryOutHeldDraws() {
        if (carryOutHeldDraws && OnOwnerThread()) carryOutHeldDraws();
    }
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner; }

    void Register(TGlVolatile* object);
    void Unregister(TGlVolatile* object);
    void UnloadAll();
    void ReloadAll();

    // Queue a GL object for deletion (any thread); `serial` names the incarnation that dies with it, so
    // framebuffers holding it are dropped too.
    void DeleteTexture(GLuint name, uint64_t serial);
    void DeleteRenderbuffer(GLuint name, uint64_t serial);
    // Owning thread, main context current: deletes what is queued.
    void PurgeDeleted();

    // A framebuffer of the main context for a colour and a depth attachment (by serial); 0 for none.
    GLuint FindFramebuffer(uint64_t colorSerial, uint64_t depthSerial) const;
    void AddFramebuffer(uint64_t colorSerial, uint64_t depthSerial, GLuint name);
    // The framebuffer of the main context for a colour and a depth attachment, made on first use; 0 when
    // there is no colour attachment or GL cannot draw into the pair.
    GLuint Framebuffer(const TGlAttachment& color, const TGlAttachment& depth);

    // Main context current: the size in pixels of the window's framebuffer, which the window's back
    // buffer is drawn into.
    void WindowFramebufferSize(int* width, int* height) const;
    // Main context current: the window's back buffer, w x h pixels, as 32-bit BGRA rows top row first.
    void ReadWindow(uint32_t width, uint32_t height, uint8_t* out);

    // Binds a texture for an upload or read: through the cache on the main context, directly on the
    // worker context.
    void BindForEdit(GLenum target, GLuint name);

    // Owning thread: deletes the contexts and the worker window. Resources alive after this do nothing.
    void Shutdown();

private:
    uint64_t m_nextSerial = 1;
    std::vector<TGlVolatile*> m_volatiles;
    std::vector<GLuint> m_deadTextures, m_deadRenderbuffers;
    std::vector<uint64_t> m_deadSerials;
    std::map<std::pair<uint64_t, uint64_t>, GLuint> m_framebuffers;
    bool m_warnedIncomplete = false;
};

// Held around every call that may touch GL: takes the device lock and makes a context current on this
// thread. Not usable once the system has shut down.
class TGlScope {
public:
    explicit TGlScope(TGlShared& shared);
    ~TGlScope();
    TGlScope(const TGlScope&) = delete;
    TGlScope& operator=(const TGlScope&) = delete;

    bool Usable() const { return m_usable; }
    bool Foreign() const { return m_foreign; }

private:
    TGlShared& m_shared;
    std::lock_guard<std::recursive_mutex> m_lock;
    bool m_usable = false;
    bool m_foreign = false;
};

// Drains pending GL errors; true when one of them was GL_OUT_OF_MEMORY.
bool DrainGlErrors(const TGlApi& gl);

}  // namespace shim::gfx
