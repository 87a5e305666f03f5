// SPDX-License-Identifier: MIT
// Frames per second of a scene of N textured 32 x 32 quads on llvmpipe: drawn through TRenderer (as
// indexed triangle lists, which the draw cache batches, and as the triangle fans a texture draw makes,
// one draw each) and by a bare GL loop that builds and draws the same quads in one call. The ratio of the
// "fps" counters is what the front end, the state filter and the device layer cost.
//
// Runs headless: without a display the SDL video driver defaults to "offscreen".
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "bench/engine/render/bare_gl_quads.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/vertex_set.h"
#include "shim/gfx/gl/gl_system.h"

using namespace QN50;
using namespace shim::gfx;

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

std::vector<uint32_t> TexturePixels() {
    std::vector<uint32_t> pixels(32 * 32);
    for (int32_t i = 0; i < 32 * 32; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    return pixels;
}

// SDL's video, a window, the GL device and the renderer on it, as the platform sets them up.
class TEngineScene {
public:
    TEngineScene() {
        PrepareGlWindowAttributes();
        m_window = SDL_CreateWindow("renderer bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window) return;
        TCreated<IGfxSystem> system = OpenGlSystem(m_window);
        if (!system.object) return;
        m_system = system.object;
        TGfxPresentParams params;
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        TCreated<IGfxDevice> device =
            m_system->CreateDevice(0, D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED, params);
        m_device = device.object;
        if (!m_device) return;
        if (!TDxTextureData::SelectFormats(*m_system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8)) return;
        TRenderer* renderer = TRenderer::Get();
        renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(m_system, m_device));
        renderer->GetBackEnd()->SetScreenSize(kWidth, kHeight);
        renderer->PushViewport(renderer->GetViewport());
        renderer->PushClipRect(TRect(0, 0, kWidth, kHeight));
        renderer->SetOption("width", "1024");
        renderer->SetOption("height", "768");
        renderer->SetOption("initcache", "1");
        m_texture = TTexture::Create(32, 32, true, TTexture::kPlain);
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (!m_texture || !m_texture->Lock(&pixels, &pitch, TTexture::kLockWrite)) return;
        const std::vector<uint32_t> source = TexturePixels();
        for (int32_t y = 0; y < 32; ++y) std::copy_n(source.data() + y * 32, 32, pixels + y * pitch);
        m_texture->Unlock();
    }
    ~TEngineScene() {
        m_texture.reset();
        TRenderer::Destroy();
        m_device.reset();
        m_system.reset();
        if (m_window) SDL_DestroyWindow(m_window);
    }

    // Empty when the scene is ready, else why not.
    const char* Error() const { return m_texture ? "" : "no GL device"; }

    // One frame as the platform runs it: clear, BeginDraw, the quads in a 2-D pass, EndDraw, present.
    void DrawFrame(const std::vector<TQuadPosition>& quads, bool indexed) {
        static const uint16_t kIndices[6] = {0, 1, 2, 1, 3, 2};
        static const TVec2 kTexRect[2] = {{0, 0}, {1, 1}};
        const TColor white(1, 1, 1, 1);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        TRenderer& r = *TRenderer::Get();
        if (!r.BeginDraw()) return;
        r.Begin2d();
        r.Get2dEffect()->SetTexture(m_texture);
        TColorVertex vertices[4];
        TVertexSet set;
        set.Init2dVertices(vertices, 4);
        for (const TQuadPosition& q : quads) {
            if (indexed) {
                const TVec2 corners[4] = {{q.x, q.y}, {q.x + 32, q.y}, {q.x, q.y + 32}, {q.x + 32, q.y + 32}};
                TVertexSet::BuildQuadNoTransform(vertices, corners, kTexRect, 1.0f, white);
                r.DrawIndexedVertices(TRenderer::kTriangleList, set, kIndices, 6);
            } else {
                const TVec2 corners[4] = {{q.x, q.y}, {q.x + 32, q.y}, {q.x + 32, q.y + 32}, {q.x, q.y + 32}};
                TVertexSet::BuildQuadNoTransform(vertices, corners, kTexRect, 1.0f, white);
                r.DrawVertices(TRenderer::kTriangleFan, set);
            }
        }
        r.End2d();
        r.EndDraw(true);
    }

private:
    SDL_Window* m_window = nullptr;
    std::shared_ptr<IGfxSystem> m_system;
    std::shared_ptr<IGfxDevice> m_device;
    TTexturePtr m_texture;
};

// SDL's video for the length of one benchmark run.
struct TVideo {
    TVideo() { ok = SDL_Init(SDL_INIT_VIDEO) == 0; }
    ~TVideo() { SDL_Quit(); }
    bool ok;
};

// Frames of the scene `make` builds once SDL's video is up, each drawn by `draw`; "fps" is frames per second.
template <class TMake, class TDraw>
void RunFrames(benchmark::State& state, TMake make, TDraw draw) {
    TVideo video;
    if (!video.ok) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const std::vector<TQuadPosition> quads =
        ScatterQuads(static_cast<int32_t>(state.range(0)), kWidth, kHeight);
    auto scene = make();
    if (*scene->Error() != '\0') {
        state.SkipWithError(scene->Error());
        return;
    }
    for (auto _ : state) draw(*scene, quads);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RendererIndexedQuads(benchmark::State& state) {
    RunFrames(
        state, [] { return std::make_unique<TEngineScene>(); },
        [](TEngineScene& scene, const std::vector<TQuadPosition>& quads) { scene.DrawFrame(quads, true); });
}

void BM_RendererFanQuads(benchmark::State& state) {
    RunFrames(
        state, [] { return std::make_unique<TEngineScene>(); },
        [](TEngineScene& scene, const std::vector<TQuadPosition>& quads) { scene.DrawFrame(quads, false); });
}

void BM_BareGlQuads(benchmark::State& state) {
    RunFrames(
        state, [] { return std::make_unique<TBareGlScene>(kWidth, kHeight, TexturePixels()); },
        [](TBareGlScene& scene, const std::vector<TQuadPosition>& quads) { scene.DrawFrame(quads); });
}

void QuadCounts(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RendererIndexedQuads)->Apply(QuadCounts);
BENCHMARK(BM_RendererFanQuads)->Apply(QuadCounts);
BENCHMARK(BM_BareGlQuads)->Apply(QuadCounts);

}  // namespace

int main(int argc, char** argv) {
    // Headless machines have no display; the offscreen driver gives a GL context all the same.
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
