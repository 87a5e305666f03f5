// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "shim/gfx/device.h"

namespace shim::gfx {

struct TGlSystemOptions {
    // Texture capability bits reported on top of what GL offers (D3DPTEXTURECAPS_POW2,
    // D3DPTEXTURECAPS_SQUAREONLY), so that tests can run the paths of a more limited adapter.
    uint32_t extraTextureCaps = 0;
};

// Sets the window-system attributes the GL device needs (a 2.1 compatibility context, double
// buffering). Call before creating the window the system will draw into.
void PrepareGlWindowAttributes();

// The GL libraries are unloaded when the window system shuts down, before the leak check at exit; their own
// allocations then show up without a module name, and the suppressions that name those libraries cannot
// match them (nor will the thread checker see a suppressed library go). In sanitizer builds this keeps
// every GL library loaded so far mapped until exit; elsewhere it does nothing. Call with a context made.
void KeepGlDriverMapped();

// The GL adapter of a window made with SDL_WINDOW_OPENGL (passed as an SDL_Window*; the type stays out
// of this header). Makes the main GL context current on the calling thread, which becomes the device's
// own thread, and a second context shared with it for other threads' uploads. Every reason the system
// cannot be used is in the message (no context, GL below 2.1, a missing feature).
TCreated<IGfxSystem> OpenGlSystem(void* sdlWindow, const TGlSystemOptions& options = {});

// GL state calls the device has made through its tracked-state cache (for tests that check that
// repeated states cost nothing). 0 for a device that is not a GL device.
uint64_t GlStateChangeCount(IGfxDevice& device);

// Whether GL last sampled the texture between texels (filtered) rather than at the nearest one, for
// tests that check which filter a draw took. False for a texture that is not a GL texture.
bool GlTextureFiltered(IGfxBaseTexture& texture);

// Frames the device left undrawn because they repeated the one before (for tests). 0 for a device that is
// not a GL device.
uint64_t GlRepeatedFrames(IGfxDevice& device);

}  // namespace shim::gfx
