// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/texture.h"
#include "shim/gfx/device.h"

struct SDL_Window;

// What the GL benchmarks share: SDL's video, a hidden window, the GL device and the renderer on it, set
// up as the platform does. Runs headless: without a display the SDL video driver is "offscreen"
// (RunGlBenchmarks is the programs' main).
namespace QN50::bench {

// main of a GL benchmark program: the offscreen video driver where there is no display, then the
// benchmarks the command line selects.
int RunGlBenchmarks(int argc, char** argv);

// SDL's video for the length of one benchmark run.
struct TVideo {
    TVideo();
    ~TVideo();
    TVideo(const TVideo&) = delete;
    TVideo& operator=(const TVideo&) = delete;
    bool ok;
};

// The renderer (TRenderer::Get) on a GL device with a width x height back buffer; destroyed with it.
class TGlBenchRenderer {
public:
    TGlBenchRenderer(int32_t width, int32_t height);
    ~TGlBenchRenderer();
    TGlBenchRenderer(const TGlBenchRenderer&) = delete;
    TGlBenchRenderer& operator=(const TGlBenchRenderer&) = delete;

    bool IsReady() const { return m_ready; }
    shim::gfx::IGfxDevice& Device() { return *m_device; }

    // A new texture holding the pixels (rows of width, 0xAARRGGBB; without an alpha channel when `alpha`
    // is false); null when it cannot be made.
    static TTexturePtr MakeTexture(int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
                                   bool alpha = true);

private:
    SDL_Window* m_window = nullptr;
    std::shared_ptr<shim::gfx::IGfxSystem> m_system;
    std::shared_ptr<shim::gfx::IGfxDevice> m_device;
    bool m_ready = false;
};

}  // namespace QN50::bench
