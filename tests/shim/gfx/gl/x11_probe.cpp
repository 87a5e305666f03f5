// SPDX-License-Identifier: MIT
#include "tests/shim/gfx/gl/x11_probe.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace shim::gfx::test {

namespace {

// The X display and window of an SDL window; false when it is not on X.
bool XWindowOf(SDL_Window* window, Display** display, Window* xWindow) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to learn which layout the caller was built with, so it
    // must be filled in before the query.
    SDL_VERSION(&info.version);
    // The subsystem is tested before the x11 member is read, because info.info is a union. On
    // failure the outputs stay untouched.
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xWindow = info.info.x11.window;
    return true;
}

}  // namespace

// Gathers the pointer's place in window coordinates and the cursor's current image. The result is
// written only after all the queries have succeeded, so a false return leaves it as it was.
bool ReadXPointer(SDL_Window* window, TXPointer* pointer) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (pointer == nullptr || !XWindowOf(window, &display, &xWindow)) return false;
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) return false;
    // Whatever SDL asked of the server (cursor, warp) is done before the questions below.
    XSync(display, False);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // Xlib answers False when the pointer is on another screen than the window, and then there is
    // no position in the window to report.
    if (!XQueryPointer(display, xWindow, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons)) {
        return false;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) return false;
    pointer->x = windowX;
    pointer->y = windowY;
    pointer->width = image->width;
    pointer->height = image->height;
    pointer->hotX = image->xhot;
    pointer->hotY = image->yhot;
    pointer->pixels.assign(static_cast<size_t>(image->width) * image->height, 0);
    // The library hands 32-bit pixels in longs.
    for (size_t i = 0; i < pointer->pixels.size(); ++i)
        pointer->pixels[i] = static_cast<uint32_t>(image->pixels[i]);
    // The image and its pixels are one allocation, so this single call comes after the copy and
    // releases both.
    XFree(image);
    return true;
}

bool ReadXPlace(SDL_Window* window, TXPlace* place) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (place == nullptr || !XWindowOf(window, &display, &xWindow)) return false;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes)) return false;
    Window child = 0;
    int x = 0, y = 0;
    // The window's own x and y are relative to its parent, which may be a window manager's frame.
    // Translating its origin (0, 0) to the root window gives the place on the screen.
    if (!XTranslateCoordinates(display, xWindow, attributes.root, 0, 0, &x, &y, &child)) return false;
    XWindowAttributes root;
    if (!XGetWindowAttributes(display, attributes.root, &root)) return false;
    place->x = x;
    place->y = y;
    place->width = static_cast<uint32_t>(attributes.width);
    place->height = static_cast<uint32_t>(attributes.height);
    place->screenWidth = static_cast<uint32_t>(root.width);
    place->screenHeight = static_cast<uint32_t>(root.height);
    return true;
}

// Copies the window's contents row by row from the top left as 0x00RRGGBB on the usual 24-bit
// visuals, with the size taken from the server and not from SDL.
bool ReadXImage(SDL_Window* window, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (pixels == nullptr || !XWindowOf(window, &display, &xWindow)) return false;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes)) return false;
    // X requires the window to be viewable and the requested area to lie within the screen;
    // otherwise it raises an error instead of returning an image.
    XImage* image = XGetImage(display, xWindow, 0, 0, static_cast<unsigned int>(attributes.width),
                              static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    *width = static_cast<uint32_t>(attributes.width);
    *height = static_cast<uint32_t>(attributes.height);
    pixels->assign(static_cast<size_t>(*width) * *height, 0);
    for (uint32_t y = 0; y < *height; ++y) {
        // XGetPixel deals with the image's byte order and row padding. The mask drops the bits
        // above the colour, which carry no reliable alpha.
        for (uint32_t x = 0; x < *width; ++x) {
            (*pixels)[static_cast<size_t>(y) * *width + x] =
                static_cast<uint32_t>(XGetPixel(image, static_cast<int>(x), static_cast<int>(y))) & 0xFFFFFF;
        }
    }
    // Unlike a plain XFree, this also releases the pixel data the image points to.
    XDestroyImage(image);
    return true;
}

bool WarpXPointer(SDL_Window* window, int32_t x, int32_t y) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!XWindowOf(window, &display, &xWindow)) return false;
    // With no source window the move is unconditional, and with xWindow as the destination x and y
    // count from the window's top left corner.
    XWarpPointer(display, None, xWindow, 0, 0, 0, 0, x, y);
    // The flush sends the request without waiting for the server to act on it; the Read functions
    // call XSync first, so they see its effect.
    XFlush(display);
    return true;
}

}  // namespace shim::gfx::test
