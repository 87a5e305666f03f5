// SPDX-License-Identifier: MIT
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

namespace shim::gfx::test {

// GL's fence functions, for tests that ask which of the commands sent so far GL has carried out: a fence put
// in after them is signalled once they are done. Loaded with a GL context current.
struct TGlFences {
    PFNGLFENCESYNCPROC fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(SDL_GL_GetProcAddress("glFenceSync"));
    PFNGLCLIENTWAITSYNCPROC clientWaitSync =
        reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(SDL_GL_GetProcAddress("glClientWaitSync"));
    PFNGLDELETESYNCPROC deleteSync =
        reinterpret_cast<PFNGLDELETESYNCPROC>(SDL_GL_GetProcAddress("glDeleteSync"));

    bool Loaded() const { return fenceSync != nullptr && clientWaitSync != nullptr && deleteSync != nullptr; }
    GLsync Put() const { return fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0); }
    // Without waiting.
    bool Signalled(GLsync fence) const {
        return clientWaitSync(fence, 0, 0) != static_cast<GLenum>(GL_TIMEOUT_EXPIRED);
    }
};

}  // namespace shim::gfx::test
