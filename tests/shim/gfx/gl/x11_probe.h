// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace shim::gfx::test {

// What the X server shows of the pointer over a window: the cursor image as the server keeps it (XFixes)
// and the pointer's position in the window.
struct TXPointer {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    uint32_t hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB row by row, colour premultiplied by alpha
};

// False when the window is not on an X display or the server lacks the XFixes extension.
bool ReadXPointer(SDL_Window* window, TXPointer* pointer);

// Where the X server shows a window: its rectangle on the screen and the screen's size.
struct TXPlace {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    uint32_t screenWidth = 0, screenHeight = 0;
};

// False when the window is not on an X display.
bool ReadXPlace(SDL_Window* window, TXPlace* place);

// What the X server shows in a window: its width x height pixels, 0xRRGGBB row by row. False when the window
// is not on an X display or the server gives no picture.
bool ReadXImage(SDL_Window* window, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);

// Moves the pointer to (x, y) of the window, as a person's mouse would (the server reports the motion).
bool WarpXPointer(SDL_Window* window, int32_t x, int32_t y);

}  // namespace shim::gfx::test
