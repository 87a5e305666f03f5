// SPDX-License-Identifier: MIT
#include "shim/gfx/gl/gl_context.h"

#include <algorithm>

#include "shim/gfx/log.h"

namespace shim::gfx {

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

void TGlShared::UnloadAll() {
    for (TGlVolatile* object : m_volatiles) object->Unload();
    PurgeDeleted();
}

void TGlShared::ReloadAll() {
    for (TGlVolatile* object : m_volatiles) object->Reload();
}

void TGlShared::DeleteTexture(GLuint name, uint64_t serial) {
    if (name != 0) m_deadTextures.push_back(name);
    m_deadSerials.push_back(serial);
}

void TGlShared::DeleteRenderbuffer(GLuint name, uint64_t serial) {
    if (name != 0) m_deadRenderbuffers.push_back(name);
    m_deadSerials.push_back(serial);
}

void TGlShared::PurgeDeleted() {
    if (!alive) {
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
    alive = false;
    if (workerContext != nullptr) SDL_GL_DeleteContext(workerContext);
    if (workerWindow != nullptr) SDL_DestroyWindow(workerWindow);
    SDL_GL_MakeCurrent(window, nullptr);
    if (mainContext != nullptr) SDL_GL_DeleteContext(mainContext);
    workerContext = mainContext = nullptr;
    workerWindow = nullptr;
}

TGlScope::TGlScope(TGlShared& shared) : m_shared(shared), m_lock(shared.mutex) {
    if (!shared.alive) return;
    m_foreign = !shared.OnOwnerThread();
    if (m_foreign) {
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
        if (shared.foreignTouched) {
            shared.foreignTouched = false;
            shared.cache.InvalidateTextures();
        }
        shared.PurgeDeleted();
    }
    m_usable = true;
}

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
    for (int i = 0; i < 16; ++i) {
        const GLenum error = gl.GetError();
        if (error == GL_NO_ERROR) break;
        if (error == GL_OUT_OF_MEMORY) outOfMemory = true;
    }
    return outOfMemory;
}

}  // namespace shim::gfx
