// SPDX-License-Identifier: MIT
#pragma once

#include <string>

struct SDL_Window;

namespace shim::display {

// The size of what a GL window shows as the window system has it, in drawable pixels and in the units of
// pointer positions. When SDL makes a window full screen it takes on the size it asked for, and its size
// events say so, whether or not anything grants it: an X server without a window manager leaves the window
// as it was. On X the server is asked instead; elsewhere SDL's answer stands.
void WindowPixelSize(SDL_Window* window, int* width, int* height);
void WindowPointSize(SDL_Window* window, int* width, int* height);

// Where no display could be opened, SDL falls back to a video driver that shows nothing (offscreen), and a
// program would run on unseen. True when SDL's video runs on such a driver that nobody asked for by name
// (SDL_VIDEODRIVER): then *message says why there is no display. Call once SDL's video has started.
bool IsDisplayMissing(std::string* message);

}  // namespace shim::display
