// SPDX-License-Identifier: MIT
#include "shim/gl/gl_api.h"

#include <SDL2/SDL.h>

namespace shim::gfx {

// Fills the table by asking SDL for each function under its "gl" name. The walk goes on after a
// miss, so that missing gathers the whole list of absent required names, as in "glClear, glFlush",
// and not just the first.
bool TGlApi::Load(std::string* missing) {
    bool ok = true;
#define QN_GL_LOAD(name)                                                                             \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name));                      \
    if (name == nullptr) {                                                                           \
        ok = false;                                                                                  \
        if (missing != nullptr) *missing += (missing->empty() ? "gl" : ", gl") + std::string(#name); \
    }
    QN_GL_FUNCTIONS(QN_GL_LOAD)
#undef QN_GL_LOAD
    ProvokingVertex = reinterpret_cast<decltype(ProvokingVertex)>(SDL_GL_GetProcAddress("glProvokingVertex"));
    ClipControl = reinterpret_cast<decltype(ClipControl)>(SDL_GL_GetProcAddress("glClipControl"));
    FenceSync = reinterpret_cast<decltype(FenceSync)>(SDL_GL_GetProcAddress("glFenceSync"));
    ClientWaitSync = reinterpret_cast<decltype(ClientWaitSync)>(SDL_GL_GetProcAddress("glClientWaitSync"));
    DeleteSync = reinterpret_cast<decltype(DeleteSync)>(SDL_GL_GetProcAddress("glDeleteSync"));
    // The optional functions do not change ok. A fence that cannot be waited on or deleted is of
    // no use, so one absent pointer clears all three.
    if (FenceSync == nullptr || ClientWaitSync == nullptr || DeleteSync == nullptr) DropSync();
    return ok;
}

}  // namespace shim::gfx
