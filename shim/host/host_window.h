// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The portal host's window: a window of another program, on the same X display, that the game was told
// to run inside ("-wnd=" followed by the window's X11 id in hexadecimal).
namespace shim::host {

// True when the id names an existing window on the display of $DISPLAY. False for 0, without a display
// (Wayland alone has no foreign window ids) and for an id that names no window.
bool IsHostWindow(uint32_t window);

}  // namespace shim::host
