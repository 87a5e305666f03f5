// SPDX-License-Identifier: MIT
#include "shim/vcl/message_box.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "shim/canvas/canvas_window.h"
#include "shim/log/log.h"

namespace shim::vcl {

namespace {

// Drivers that have no screen a person could read a box on.
bool Headless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool ShowMessageBox(const std::string& text, const std::string& caption, EMessageKind kind,
                    canvas::TCanvasWindow* parent) {
    static const char* const kKinds[] = {"Error", "Warning", "Information"};
    Log("%s: %s: %s", kKinds[static_cast<int>(kind)], caption.c_str(), text.c_str());
    if (Headless()) return false;
    const uint32_t flags = kind == EMessageKind::Error     ? SDL_MESSAGEBOX_ERROR
                           : kind == EMessageKind::Warning ? SDL_MESSAGEBOX_WARNING
                                                           : SDL_MESSAGEBOX_INFORMATION;
    SDL_Window* window = parent != nullptr ? SDL_GetWindowFromID(parent->WindowId()) : nullptr;
    if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), window) == 0) return true;
    // No message system (an X server without the fonts a box needs, say): the text is only in the line above.
    Log("The message box \"%s\" could not be shown: %s", caption.c_str(), SDL_GetError());
    return false;
}

}  // namespace shim::vcl
