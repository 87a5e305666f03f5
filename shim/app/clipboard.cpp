// SPDX-License-Identifier: MIT
#include "shim/app/clipboard.h"

#include <SDL2/SDL.h>

namespace shim::app {

bool SetClipboardText(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

bool GetClipboardText(std::string* text) {
    text->clear();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    char* contents = SDL_GetClipboardText();  // an empty text, never null, when there is none
    if (!contents) return false;
    text->assign(contents);
    SDL_free(contents);
    return !text->empty();
}

}  // namespace shim::app
