// SPDX-License-Identifier: MIT
#include "bench/engine/render/gl_bench_renderer.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>

#include "engine/base/string.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/gl/gl_system.h"

namespace QN50::bench {

using namespace shim::gfx;

namespace {

// Headless machines have no display; the offscreen driver gives a GL context all the same.
void UseOffscreenVideoWithoutDisplay() {
    // The last argument keeps an SDL_VIDEODRIVER that is already set, so the caller's choice wins.
    // Both variables are tested for null only: one that is set but empty still counts as a
    // display.
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

}  // namespace

// The driver is chosen before any benchmark runs, because SDL reads the variable when TVideo calls
// SDL_Init. Initialize removes the flags it knows from argv, so whatever remains is unrecognized
// and ends the program with 1 before anything is measured.
int RunGlBenchmarks(int argc, char** argv) {
    UseOffscreenVideoWithoutDisplay();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Must be constructed before a TGlBenchRenderer and outlive it: the window belongs to the video
// subsystem that the destructor shuts down.
TVideo::TVideo() : ok(SDL_Init(SDL_INIT_VIDEO) == 0) {}

TVideo::~TVideo() {
    SDL_Quit();
}

// Each failed step returns early and leaves m_ready false, so callers check IsReady() before
// Device(), which dereferences m_device.
TGlBenchRenderer::TGlBenchRenderer(int32_t width, int32_t height) {
    // SDL applies GL attributes when it creates a window, so they have to be set first.
    PrepareGlWindowAttributes();
    m_window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window) return;
    TCreated<IGfxSystem> system = OpenGlSystem(m_window);
    if (!system.object) return;
    m_system = system.object;
    TGfxPresentParams params;
    params.BackBufferWidth = static_cast<uint32_t>(width);
    params.BackBufferHeight = static_cast<uint32_t>(height);
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Throughput is what the benchmarks measure: no frame waits for the display.
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    TCreated<IGfxDevice> device = m_system->CreateDevice(0, D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED, params);
    m_device = device.object;
    if (!m_device) return;
    if (!TDxTextureData::SelectFormats(*m_system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8)) return;
    TRenderer* renderer = TRenderer::Get();
    renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(m_system, m_device));
    renderer->GetBackEnd()->SetScreenSize(width, height);
    renderer->PushViewport(renderer->GetViewport());
    renderer->PushClipRect(TRect(0, 0, width, height));
    renderer->SetOption("width", TString::FormatPrintf("%d", width));
    renderer->SetOption("height", TString::FormatPrintf("%d", height));
    renderer->SetOption("initcache", "1");
    m_ready = true;
}

TGlBenchRenderer::~TGlBenchRenderer() {
    // Teardown runs against the order of construction: the renderer, whose back end was given the
    // device, then the device, the system, and last the window the system was built on.
    TRenderer::Destroy();
    m_device.reset();
    m_system.reset();
    if (m_window) SDL_DestroyWindow(m_window);
}

TTexturePtr TGlBenchRenderer::MakeTexture(int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
                                          bool alpha) {
    TTexturePtr texture = TTexture::Create(width, height, alpha, TTexture::kPlain);
    uint32_t* texels = nullptr;
    int32_t pitch = 0;
    if (!texture || !texture->Lock(&texels, &pitch, TTexture::kLockWrite)) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are copied one by one because the texture's pitch, counted in texels, may exceed
        // the width. With width 8 and pitch 16, row 2 is read from index 16 and written at index
        // 32. The caller must supply at least width * height pixels.
        std::copy_n(pixels.data() + static_cast<size_t>(y) * width, width,
                    texels + static_cast<size_t>(y) * pitch);
    }
    texture->Unlock();
    return texture;
}

}  // namespace QN50::bench
