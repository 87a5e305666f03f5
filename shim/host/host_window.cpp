// SPDX-License-Identifier: MIT
#include "shim/host/host_window.h"

#include <X11/Xlib.h>

namespace shim::host {

namespace {

// A bad id is the expected failure here; Xlib's default handler would end the program for it.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

bool IsHostWindow(uint32_t window) {
    if (window == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return exists;
}

}  // namespace shim::host
