// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace shim::gfx::test {

// What the window shows: the w x h pixels at the top left of the framebuffer of the GL context current on
// this thread (a window's), top row first, as packed colours, as a screenshot of the window has them.
// Leaves GL's framebuffer bindings as it found them.
std::vector<uint32_t> ReadWindowPixels(uint32_t width, uint32_t height);

}  // namespace shim::gfx::test
