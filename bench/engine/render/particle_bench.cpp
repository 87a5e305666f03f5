// SPDX-License-Identifier: MIT
// The particle system's cost per particle, and how many particles a 1024 x 768 frame on llvmpipe holds at
// 60 frames a second.
//
//   BM_ParticleUpdate/N      one step of an effect's ANIM program (gravity, drag, motion, a colour fade,
//                            ageing and an expiry test) over N particles; "per_particle"
//                            is the time per particle.
//   BM_ParticleUpdateCpp/N   the same step written by hand in C++: the bound the machine is measured by.
//   BM_ParticleDraw/N        frames of N particles as 8 x 8 textured quads: BeginDraw, the system's Draw in
//                            the 2-D pass, EndDraw and present; "per_particle" is the frame time per
//                            particle.
//   BM_ParticlesAt60Fps      update and draw together, frame by frame, for growing pools: "particles" is
//                            the largest pool whose frames take at most 1/60 s; "empty_frame_ms" the
//                            frame without particles, which a loaded machine may already spend the
//                            budget on.
//
// Build without sanitizers for figures worth reading. Runs headless: without a display the SDL video
// driver is "offscreen".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/engine/render/gl_bench_renderer.h"
#include "engine/base/format.h"
#include "engine/render/lua_particle_system.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/renderer.h"

using namespace QN50;
using namespace shim::gfx;

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int32_t kFrameMs = 16;

// Sparks scattered over the screen, falling and fading; none expires within a benchmark.
TString EffectText(int64_t particles) {
    return FormatString(R"(
        pAge = Allocate(1)
        RequireVelocity()
        SetNumParticles(%d)
        pPosition:Init(fRange(Vec2(0, 0), Vec2(%d, %d)))
        pVelocity:Init(fRange(Vec2(-20, -40), Vec2(20, 0)))
        pColor:Init(Color(1, 0.9, 0.5, 1))
        SetUpGravity(30)
        pVelocity:Anim(pVelocity - fTimeScale(pVelocity) * 0.5)
        pPosition:Anim(pPosition + fTimeScale(pVelocity))
        pAge:Anim(pAge + fTimeScale(1))
        pColor:Anim(fFade(pAge, Color(1, 0.9, 0.5, 1), 1000, Color(1, 0.2, 0, 0.2)))
        Anim(fExpire(fGreater(pAge, 100000)))
        CreateParticles(%d)
    )",
                        static_cast<int32_t>(particles), kWidth, kHeight, static_cast<int32_t>(particles));
}

void ReportPerParticle(benchmark::State& state, int64_t particles) {
    state.counters["per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations() * particles),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParticleUpdate(benchmark::State& state) {
    TLuaParticleSystem system;
    if (!system.Load(EffectText(state.range(0))) || system.GetParticleCount() != state.range(0)) {
        state.SkipWithError("the effect did not load");
        return;
    }
    for (auto _ : state) system.StepParticles(kFrameMs);
    ReportPerParticle(state, state.range(0));
}

// The effect's step by hand: the records of the system's layout, the same arithmetic.
void BM_ParticleUpdateCpp(benchmark::State& state) {
    struct TRecord {
        float position[2], up[2], scale, color[4], frame, age, velocity[2];
    };
    std::vector<TRecord> records(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < records.size(); ++i) {
        records[i] = {{static_cast<float>(i % kWidth), static_cast<float>(i % kHeight)},
                      {0, -1},
                      1,
                      {1, 0.9f, 0.5f, 1},
                      0,
                      0,
                      {1, -20}};
    }
    const float dt = kFrameMs / 1000.0f;
    const float from[4] = {1, 0.9f, 0.5f, 1}, to[4] = {1, 0.2f, 0, 0.2f};
    for (auto _ : state) {
        for (TRecord& r : records) {
            r.velocity[1] += 30 * dt;
            for (int k = 0; k < 2; ++k) r.velocity[k] -= r.velocity[k] * dt * 0.5f;
            for (int k = 0; k < 2; ++k) r.position[k] += r.velocity[k] * dt;
            r.age += dt;
            const float t = r.age < 1000 ? r.age / 1000 : 1;
            for (int k = 0; k < 4; ++k) r.color[k] = from[k] + t * (to[k] - from[k]);
            if (r.age > 100000) r.frame = 1;
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    ReportPerParticle(state, state.range(0));
}

// The effect on the GL device with an 8 x 8 soft dot as its texture.
class TParticleScene {
public:
    explicit TParticleScene(int64_t particles) : m_device(kWidth, kHeight) {
        if (!m_device.IsReady() || !m_system.Load(EffectText(particles))) return;
        std::vector<uint32_t> dot(64);
        for (int32_t i = 0; i < 64; ++i) {
            const float dx = static_cast<float>(i % 8) - 3.5f, dy = static_cast<float>(i / 8) - 3.5f;
            const float alpha = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 4.0f);
            dot[static_cast<size_t>(i)] = static_cast<uint32_t>(alpha * 255) << 24 | 0xFFFFFF;
        }
        m_texture = bench::TGlBenchRenderer::MakeTexture(8, 8, dot);
        if (!m_texture) return;
        m_system.GetRenderer()->SetTexture(m_texture);
        m_ready = m_system.GetParticleCount() == particles;
    }

    bool IsReady() const { return m_ready; }

    void Frame(bool update) {
        if (update) m_system.Update(kFrameMs);
        TRenderer& r = *TRenderer::Get();
        m_device.Device().Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (!r.BeginDraw()) return;
        r.Begin2d();
        m_system.Draw(TVec3(0, 0, 0));
        r.End2d();
        r.EndDraw(true);
    }

private:
    bench::TGlBenchRenderer m_device;
    TLuaParticleSystem m_system;
    TTexturePtr m_texture;
    bool m_ready = false;
};

void BM_ParticleDraw(benchmark::State& state) {
    bench::TVideo video;
    TParticleScene scene(state.range(0));
    if (!video.ok || !scene.IsReady()) {
        state.SkipWithError("no GL device");
        return;
    }
    scene.Frame(false);  // the first frame compiles shaders and uploads the texture
    for (auto _ : state) scene.Frame(false);
    ReportPerParticle(state, state.range(0));
}

// Seconds per frame of update and draw, over a few frames after one to warm up.
double SecondsPerFrame(int64_t particles) {
    TParticleScene scene(particles);
    if (!scene.IsReady()) return -1;
    scene.Frame(true);
    constexpr int kFrames = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) scene.Frame(true);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

void BM_ParticlesAt60Fps(benchmark::State& state) {
    bench::TVideo video;
    if (!video.ok) {
        state.SkipWithError("no video");
        return;
    }
    int64_t best = 0;
    for (auto _ : state) {
        // Doubling until a frame is too slow, then halving the gap between the last good pool and that.
        constexpr double kBudget = 1.0 / 60.0;
        int64_t good = 0, bad = TLuaParticleSystem::kMaxParticles + 1;
        for (int64_t n = 256; n <= TLuaParticleSystem::kMaxParticles; n *= 2) {
            const double seconds = SecondsPerFrame(n);
            if (seconds < 0) {
                state.SkipWithError("no GL device");
                return;
            }
            if (seconds > kBudget) {
                bad = n;
                break;
            }
            good = n;
        }
        while (bad - good > std::max<int64_t>(good / 32, 64)) {
            const int64_t n = (good + bad) / 2;
            (SecondsPerFrame(n) <= kBudget ? good : bad) = n;
        }
        best = good;
    }
    state.counters["particles"] = static_cast<double>(best);
    // The frame without particles: what clearing, the passes and presenting cost on this machine.
    state.counters["empty_frame_ms"] = SecondsPerFrame(0) * 1000.0;
}

BENCHMARK(BM_ParticleUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleUpdateCpp)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleDraw)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParticlesAt60Fps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGlBenchmarks(argc, argv);
}
