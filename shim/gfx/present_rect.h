// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "shim/gfx/states.h"

namespace shim::gfx {

// Where the back buffer lands in the window when it is presented: scaled by one factor so that it fits,
// centred, the rest of the window black (a letterbox on a wider window, a pillarbox on a narrower one).
struct TPresentRect {
    TGfxRect target;     // window pixels, origin top left
    double scale = 1.0;  // window pixels per back-buffer pixel
};

TPresentRect ComputePresentRect(uint32_t backBufferWidth, uint32_t backBufferHeight, uint32_t windowWidth,
                                uint32_t windowHeight);

// A window point in back-buffer pixels (may fall outside the back buffer), and back.
void WindowToBackBuffer(const TPresentRect& rect, int32_t windowX, int32_t windowY, int32_t* x, int32_t* y);
void BackBufferToWindow(const TPresentRect& rect, int32_t x, int32_t y, int32_t* windowX, int32_t* windowY);

}  // namespace shim::gfx
