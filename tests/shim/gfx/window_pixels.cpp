// SPDX-License-Identifier: MIT
#include "tests/shim/gfx/window_pixels.h"

#include <SDL2/SDL.h>
// Reads the window's framebuffer through GL functions looked up with SDL, then turns the rows
// over. The macro has to come before glext.h, which declares glBindFramebuffer only with it, and
// the decltype below needs that declaration.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace shim::gfx::test {

std::vector<uint32_t> ReadWindowPixels(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    const auto getIntegerv =
        reinterpret_cast<decltype(&glGetIntegerv)>(SDL_GL_GetProcAddress("glGetIntegerv"));
    const auto bindFramebuffer =
        reinterpret_cast<decltype(&glBindFramebuffer)>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    const auto readPixels = reinterpret_cast<decltype(&glReadPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
    EXPECT_TRUE(getIntegerv != nullptr && bindFramebuffer != nullptr && readPixels != nullptr);
    // EXPECT does not end the function, so a missing GL function gives zeroed pixels back.
    if (getIntegerv == nullptr || bindFramebuffer == nullptr || readPixels == nullptr) return pixels;
    GLint previous = 0;
    getIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // On a little-endian machine the bytes B, G, R, A form the word 0xAARRGGBB.
    readPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
               pixels.data());
    bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    // GL's rows run bottom up.
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        // Rows are swapped in pairs up to the middle: of 3 rows, 0 and 2 change places and 1
        // stays.
        std::swap_ranges(pixels.begin() + static_cast<ptrdiff_t>(top) * width,
                         pixels.begin() + static_cast<ptrdiff_t>(top + 1) * width,
                         pixels.begin() + static_cast<ptrdiff_t>(bottom) * width);
    }
    return pixels;
}

}  // namespace shim::gfx::test
