// SPDX-License-Identifier: MIT
// Frames per second of a scene of N textured 32 x 32 quads on llvmpipe, each moving right by a pixel a
// frame: drawn through TRenderer (as indexed triangle lists, which the draw cache batches, and as the
// triangle fans a texture draw makes, one draw each) and by a bare GL loop that builds and draws the same
// quads in one call (bare_gl_quads.h). The ratio of the "fps" counters is what the front end, the state
// filter and the device layer cost.
//
// Runs headless: without a display the SDL video driver defaults to "offscreen".
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "bench/engine/render/bare_gl_quads.h"
#include "bench/engine/render/gl_bench_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_set.h"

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

// The renderer on the GL device with one 32 x 32 texture.
class TEngineScene {
public:
    TEngineScene() : m_device(kWidth, kHeight) {
        // Opaque, as a picture without an alpha channel: neither side blends it (bare_gl_quads.h).
        if (m_device.IsReady())
            m_texture = bench::TGlBenchRenderer::MakeTexture(32, 32, TexturePixels(), false);
    }
    ~TEngineScene() { m_texture.reset(); }

    // Empty when the scene is ready, else why not.
    const char* Error() const { return m_texture ? "" : "no GL device"; }

    // One frame as the platform runs it: clear, BeginDraw, the quads in a 2-D pass, EndDraw, present.
    void DrawFrame(const std::vector<TQuadPosition>& quads, bool indexed) {
        // The corners go round the quad (as the texture coordinates BuildQuadNoTransform gives them do),
        // cut into two triangles by a diagonal, or drawn as a fan.
        static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
        static const TVec2 kTexRect[2] = {{0, 0}, {1, 1}};
        const TColor white(1, 1, 1, 1);
        m_device.Device().Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        TRenderer& r = *TRenderer::Get();
        if (!r.BeginDraw()) return;
        r.Begin2d();
        r.Get2dEffect()->SetTexture(m_texture);
        TColorVertex vertices[4];
        TVertexSet set;
        set.Init2dVertices(vertices, 4);
        for (const TQuadPosition& q : quads) {
            const TVec2 corners[4] = {{q.x, q.y}, {q.x + 32, q.y}, {q.x + 32, q.y + 32}, {q.x, q.y + 32}};
            TVertexSet::BuildQuadNoTransform(vertices, corners, kTexRect, 1.0f, white);
            if (indexed) {
                r.DrawIndexedVertices(TRenderer::kTriangleList, set, kIndices, 6);
            } else {
                r.DrawVertices(TRenderer::kTriangleFan, set);
            }
        }
        r.End2d();
        r.EndDraw(true);
    }

private:
    bench::TGlBenchRenderer m_device;
    TTexturePtr m_texture;
};

// Frames of the scene `make` builds for the quads once SDL's video is up, each drawn by `draw`; "fps" is
// frames per second.
template <class TMake, class TDraw>
void RunFrames(benchmark::State& state, TMake make, TDraw draw) {
    bench::TVideo video;
    if (!video.ok) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::vector<TQuadPosition> quads = ScatterQuads(static_cast<int32_t>(state.range(0)), kWidth, kHeight);
    auto scene = make(quads.size());
    if (*scene->Error() != '\0') {
        state.SkipWithError(scene->Error());
        return;
    }
    for (auto _ : state) {
        // Every frame differs from the one before, or the device would show the frame it has instead of
        // drawing it again, which the bare loop does not do.
        MoveQuads(quads, kWidth);
        draw(*scene, quads);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RendererIndexedQuads(benchmark::State& state) {
    RunFrames(
        state, [](size_t) { return std::make_unique<TEngineScene>(); },
        [](TEngineScene& scene, const std::vector<TQuadPosition>& quads) { scene.DrawFrame(quads, true); });
}

void BM_RendererFanQuads(benchmark::State& state) {
    RunFrames(
        state, [](size_t) { return std::make_unique<TEngineScene>(); },
        [](TEngineScene& scene, const std::vector<TQuadPosition>& quads) { scene.DrawFrame(quads, false); });
}

void BM_BareGlQuads(benchmark::State& state) {
    RunFrames(
        state,
        [](size_t count) { return std::make_unique<TBareGlScene>(kWidth, kHeight, TexturePixels(), count); },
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
    return bench::RunGlBenchmarks(argc, argv);
}
