// SPDX-License-Identifier: MIT
#include "shim/gfx/gl/gl_context.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shim/gfx/gl/gl_resources.h"
#include "shim/display/window_size.h"
#include "shim/log/log.h"

namespace shim::gfx {

// Keeps the GL state that the device and its resources share: which context is current on which
// thread, which objects await deletion and which framebuffers exist. Work enters through TGlScope,
// which takes the mutex and then uses the main context on the owning thread or borrows the worker
// context elsewhere. Deletions are queued by name and serial and carried out by PurgeDeleted,
// which an owning-thread scope runs on entry. Framebuffers are cached by the serials of their
// attachments, so a dead serial drops them. Once Shutdown has cleared alive, new scopes are
// unusable.
TGlShared::~TGlShared() {
    // Shutdown runs on the owning thread before the last reference goes; a context left over here
    // (a system dropped without its device) is deleted only when this is still that thread.
    if (alive && OnOwnerThread()) Shutdown();
}

void TGlShared::Register(TGlVolatile* object) {
    m_volatiles.push_back(object);
}

void TGlShared::Unregister(TGlVolatile* object) {
    m_volatiles.erase(std::remove(m_volatiles.begin(), m_volatiles.end(), object), m_volatiles.end());
}

// Unload must not register or unregister objects, since that would invalidate the iterators of
// this loop. The purge then frees at once what the objects queued.
void TGlShared::UnloadAll() {
    for (TGlVolatile* object : m_volatiles) object->Unload();
    PurgeDeleted();
}

void TGlShared::ReloadAll() {
    for (TGlVolatile* object : m_volatiles) object->Reload();
}

// The serial is queued even for name 0, so framebuffers keyed by it are still dropped.
void TGlShared::DeleteTexture(GLuint name, uint64_t serial) {
    if (name != 0) m_deadTextures.push_back(name);
    m_deadSerials.push_back(serial);
}

void TGlShared::DeleteRenderbuffer(GLuint name, uint64_t serial) {
    if (name != 0) m_deadRenderbuffers.push_back(name);
    m_deadSerials.push_back(serial);
}

// Framebuffers go before the textures and renderbuffers attached to them. The cache forgets a
// framebuffer or texture before GL deletes it, because GL may hand out the same name again and a
// remembered binding would then pass for the new object.
void TGlShared::PurgeDeleted() {
    if (!alive) {
        // The names died with the contexts, so the queues are only emptied.
        m_deadTextures.clear();
        m_deadRenderbuffers.clear();
        m_deadSerials.clear();
        return;
    }
    for (uint64_t serial : m_deadSerials) {
        for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
            if (it->first.first == serial || it->first.second == serial) {
                cache.ForgetFramebuffer(it->second);
                gl.DeleteFramebuffers(1, &it->second);
                it = m_framebuffers.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_deadSerials.clear();
    for (GLuint name : m_deadTextures) cache.ForgetTexture(name);
    if (!m_deadTextures.empty()) {
        gl.DeleteTextures(static_cast<GLsizei>(m_deadTextures.size()), m_deadTextures.data());
        m_deadTextures.clear();
    }
    if (!m_deadRenderbuffers.empty()) {
        gl.DeleteRenderbuffers(static_cast<GLsizei>(m_deadRenderbuffers.size()), m_deadRenderbuffers.data());
        m_deadRenderbuffers.clear();
    }
}

GLuint TGlShared::FindFramebuffer(uint64_t colorSerial, uint64_t depthSerial) const {
    auto it = m_framebuffers.find({colorSerial, depthSerial});
    return it == m_framebuffers.end() ? 0 : it->second;
}

void TGlShared::AddFramebuffer(uint64_t colorSerial, uint64_t depthSerial, GLuint name) {
    m_framebuffers[{colorSerial, depthSerial}] = name;
}

namespace {

void Attach(const TGlApi& gl, GLenum point, const TGlAttachment& attachment) {
    if (attachment.kind == TGlAttachment::Kind::Texture) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, point, attachment.target, attachment.name, attachment.level);
    } else if (attachment.kind == TGlAttachment::Kind::Renderbuffer) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, attachment.name);
    }
}

constexpr int kEglWidth = 0x3057, kEglHeight = 0x3056, kEglDraw = 0x3059;

}  // namespace

// Looks the pair up by serial and builds it on a miss, leaving the new framebuffer bound for
// drawing and reading. A pair that GL rejects is not remembered, so the next request tries it
// again, but the log line appears once.
GLuint TGlShared::Framebuffer(const TGlAttachment& color, const TGlAttachment& depth) {
    if (color.kind == TGlAttachment::Kind::None) return 0;
    GLuint fbo = FindFramebuffer(color.serial, depth.serial);
    if (fbo != 0) return fbo;
    gl.GenFramebuffers(1, &fbo);
    cache.BindFramebuffer(fbo, fbo);
    Attach(gl, GL_COLOR_ATTACHMENT0, color);
    if (depth.kind != TGlAttachment::Kind::None) {
        Attach(gl, depth.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth);
    }
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (!m_warnedIncomplete) {
            Log("GL device: a render target and depth surface that GL cannot draw into together (status %u)",
                status);
            m_warnedIncomplete = true;
        }
        cache.ForgetFramebuffer(fbo);
        gl.DeleteFramebuffers(1, &fbo);
        return 0;
    }
    AddFramebuffer(color.serial, depth.serial, fbo);
    return fbo;
}

void TGlShared::WindowFramebufferSize(int* width, int* height) const {
    *width = *height = 0;
    // Both queries have to succeed; otherwise the sizes are zeroed again and taken from the
    // window.
    if (eglQuerySurface != nullptr) {
        void* display = eglGetCurrentDisplay();
        void* surface = eglGetCurrentSurface(kEglDraw);
        if (surface != nullptr && eglQuerySurface(display, surface, kEglWidth, width) != 0 &&
            eglQuerySurface(display, surface, kEglHeight, height) != 0) {
            return;
        }
        *width = *height = 0;
    }
    display::WindowPixelSize(window, width, height);
}

void TGlShared::ReadWindow(uint32_t width, uint32_t height, uint8_t* out) {
    // Only the read binding moves to the window; the draw binding stays as the cache has it.
    cache.BindFramebuffer(cache.DrawFramebuffer(), 0);
    gl.ReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                  out);
    // GL's rows run bottom up.
    const size_t pitch = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> row(pitch);
    // Swaps rows from the outside in: 4 rows exchange 0 with 3 and 1 with 2, and the middle row of
    // an odd count stays.
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), out + top * pitch, pitch);
        std::memcpy(out + top * pitch, out + bottom * pitch, pitch);
        std::memcpy(out + bottom * pitch, row.data(), pitch);
    }
}

void TGlShared::BindForEdit(GLenum target, GLuint name) {
    if (OnOwnerThread()) {
        const int unit = cache.ActiveUnit() < 0 ? 0 : cache.ActiveUnit();
        cache.BindTexture(unit, target, name);
    } else {
        gl.BindTexture(target, name);
    }
}

void TGlShared::Shutdown() {
    if (!alive) return;
    PurgeDeleted();
    for (auto& entry : m_framebuffers) gl.DeleteFramebuffers(1, &entry.second);
    m_framebuffers.clear();
    // From here on PurgeDeleted only empties its queues. The main context is released from the
    // thread before it is deleted.
    alive = false;
    if (workerContext != nullptr) SDL_GL_DeleteContext(workerContext);
    if (workerWindow != nullptr) SDL_DestroyWindow(workerWindow);
    SDL_GL_MakeCurrent(window, nullptr);
    if (mainContext != nullptr) SDL_GL_DeleteContext(mainContext);
    workerContext = mainContext = nullptr;
    workerWindow = nullptr;
}

// The lock is held even when the scope turns out unusable, so callers have to test Usable before
// they touch GL.
TGlScope::TGlScope(TGlShared& shared) : m_shared(shared), m_lock(shared.mutex) {
    if (!shared.alive) return;
    m_foreign = !shared.OnOwnerThread();
    if (m_foreign) {
        // Scopes can nest on a thread because the mutex is recursive. The depth count makes only
        // the outermost one switch contexts, and a failed switch takes its count back.
        if (shared.foreignDepth++ == 0 &&
            SDL_GL_MakeCurrent(shared.workerWindow, shared.workerContext) != 0) {
            Log("GL: cannot borrow the worker context on this thread: %s", SDL_GetError());
            --shared.foreignDepth;
            return;
        }
    } else {
        if (SDL_GL_GetCurrentContext() != shared.mainContext) {
            SDL_GL_MakeCurrent(shared.window, shared.mainContext);
        }
        // Another thread may have changed textures since the last scope here, so the cached
        // bindings are dropped before anything relies on them.
        if (shared.foreignTouched) {
            shared.foreignTouched = false;
            shared.cache.InvalidateTextures();
        }
        shared.PurgeDeleted();
    }
    m_usable = true;
}

// The body runs before m_lock is destroyed, so the worker context is released before another
// thread can ask for it.
TGlScope::~TGlScope() {
    if (!m_usable || !m_foreign) return;
    if (--m_shared.foreignDepth == 0) {
        // The main context may use what this thread made as soon as the lock is released.
        m_shared.gl.BindTexture(GL_TEXTURE_2D, 0);
        m_shared.gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
        m_shared.gl.Finish();
        m_shared.foreignTouched = true;
        SDL_GL_MakeCurrent(m_shared.workerWindow, nullptr);
    }
}

bool DrainGlErrors(const TGlApi& gl) {
    bool outOfMemory = false;
    // The cap ends the loop where GetError keeps reporting an error, as it can without a working
    // context.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = gl.GetError();
        if (error == GL_NO_ERROR) break;
        if (error == GL_OUT_OF_MEMORY) outOfMemory = true;
    }
    return outOfMemory;
}

}  // namespace shim::gfx
