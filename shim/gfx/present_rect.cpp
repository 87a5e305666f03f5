// SPDX-License-Identifier: MIT
#include "shim/gfx/present_rect.h"

#include <cmath>

namespace shim::gfx {

TPresentRect ComputePresentRect(uint32_t backBufferWidth, uint32_t backBufferHeight, uint32_t windowWidth,
                                uint32_t windowHeight) {
    TPresentRect result;
    if (backBufferWidth == 0 || backBufferHeight == 0 || windowWidth == 0 || windowHeight == 0) return result;
    const double scaleX = static_cast<double>(windowWidth) / backBufferWidth;
    const double scaleY = static_cast<double>(windowHeight) / backBufferHeight;
    result.scale = scaleX < scaleY ? scaleX : scaleY;
    // The side that fits exactly keeps the whole window; the other is rounded and centred, so a ratio a
    // pixel off does not leave a one-pixel bar.
    int32_t width = static_cast<int32_t>(windowWidth);
    int32_t height = static_cast<int32_t>(windowHeight);
    if (scaleX < scaleY) {
        height = static_cast<int32_t>(std::lround(backBufferHeight * result.scale));
    } else if (scaleY < scaleX) {
        width = static_cast<int32_t>(std::lround(backBufferWidth * result.scale));
    }
    result.target.left = (static_cast<int32_t>(windowWidth) - width) / 2;
    result.target.top = (static_cast<int32_t>(windowHeight) - height) / 2;
    result.target.right = result.target.left + width;
    result.target.bottom = result.target.top + height;
    return result;
}

void WindowToBackBuffer(const TPresentRect& rect, int32_t windowX, int32_t windowY, int32_t* x, int32_t* y) {
    // The back-buffer pixel under the centre of the window pixel.
    *x = static_cast<int32_t>(std::floor((windowX - rect.target.left + 0.5) / rect.scale));
    *y = static_cast<int32_t>(std::floor((windowY - rect.target.top + 0.5) / rect.scale));
}

void BackBufferToWindow(const TPresentRect& rect, int32_t x, int32_t y, int32_t* windowX, int32_t* windowY) {
    *windowX = rect.target.left + static_cast<int32_t>(std::lround((x + 0.5) * rect.scale - 0.5));
    *windowY = rect.target.top + static_cast<int32_t>(std::lround((y + 0.5) * rect.scale - 0.5));
}

}  // namespace shim::gfx
