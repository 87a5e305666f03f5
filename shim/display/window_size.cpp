// SPDX-License-Identifier: MIT
#include "shim/display/window_size.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace shim::display {

namespace {

// The window's size as the X server keeps it; false off X.
bool XWindowSize(SDL_Window* window, int* width, int* height) {
    // Asked of another driver, SDL would leave an error text behind each time.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    Display* display = info.info.x11.display;
    if (XGetGeometry(display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth) == 0) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool IsEmpty(const char* value) {
    return value == nullptr || value[0] == '\0';
}

}  // namespace

void WindowPixelSize(SDL_Window* window, int* width, int* height) {
    *width = *height = 0;
    // SDL on X has no pixel density of its own: pixels and pointer units are the same.
    if (XWindowSize(window, width, height)) return;
    if (window != nullptr) SDL_GL_GetDrawableSize(window, width, height);
}

void WindowPointSize(SDL_Window* window, int* width, int* height) {
    *width = *height = 0;
    if (XWindowSize(window, width, height)) return;
    if (window != nullptr) SDL_GetWindowSize(window, width, height);
}

bool IsDisplayMissing(std::string* message) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return false;
    // Asked for by name (the tests, or someone who wants no window): that is what they get.
    if (!IsEmpty(std::getenv("SDL_VIDEODRIVER"))) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string why;
    if (IsEmpty(x) && IsEmpty(wayland)) {
        why = "no display: neither DISPLAY nor WAYLAND_DISPLAY names one";
    } else {
        why = "no display can be opened";
        if (!IsEmpty(x)) why += std::string(": the X display \"") + x + "\" does not answer";
        if (!IsEmpty(wayland)) {
            why += std::string(IsEmpty(x) ? ": " : ", ") + "the Wayland display \"" + wayland +
                   "\" does not answer";
        }
    }
    *message = why + " (SDL_VIDEODRIVER=offscreen runs without one)";
    return true;
}

}  // namespace shim::display
