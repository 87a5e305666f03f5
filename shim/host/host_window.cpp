// SPDX-License-Identifier: MIT
#include "shim/host/host_window.h"

#include <X11/Xlib.h>

#include "shim/display/display_loss.h"

namespace shim::host {

namespace {

// A bad id is the expected failure here; Xlib's default handler would end the program for it.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

bool IsHostWindow(uint32_t window) {
    if (window == 0) return false;
    // Asked before the game's window exists: a server that goes away meanwhile must not end the program
    // the way Xlib would.
    display::EndProgramOnDisplayLoss();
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
