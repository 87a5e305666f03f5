// SPDX-License-Identifier: MIT
// Particle systems: one logic tick (Update with its births) of a full system of 5,000 particles, and the
// drawing of it as canvas calls (on the recording canvas, so the count is the player's own work, not the
// GPU's), beside a yardstick: the same motion written as a plain loop over arrays of floats. Prints the time
// per particle, the share of the 33.3 ms logic tick that 20 full systems take, and the ratio to the
// yardstick. CPU time, best of several repetitions (the machine may be busy with other work).
#include "player/elements/particle_system.h"
#include "player/script/random.h"
#include "shim/canvas/recording_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace zp;

constexpr int kParticles = 5000;
constexpr float kTick = 1.0f / 30;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The best time of `repeats` runs of `body`, each `rounds` times.
template <class F>
double Best(int repeats, int rounds, F&& body) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const double start = CpuSeconds();
        for (int i = 0; i < rounds; ++i) body();
        best = std::min(best, (CpuSeconds() - start) / rounds);
    }
    return best;
}

// A description that keeps the pool full: long lives, births as fast as deaths, every feature moving.
TXParticleParams FullParams() {
    TXParticleParams p;
    p.EndFrame = 3;
    p.DrawFx = 260;
    p.Rate = 2500;
    p.Duration = 1e9f;
    p.Life[0] = 1.5f;
    p.Life[1] = 2.5f;
    p.Spread = 6.28f;
    p.Speed[0] = 20;
    p.Speed[1] = 80;
    p.Gravity[0] = 1;
    p.Gravity[1] = 3;
    p.Radial[0] = -2;
    p.Radial[1] = 2;
    p.Tangential[0] = 1;
    p.Tangential[1] = 4;
    p.Size[0] = 1;
    p.Size[1] = 1.5f;
    p.Size[2] = 0.2f;
    p.Rotation[1] = 3;
    p.Rotation[2] = 6;
    p.Colour[0] = 0xFFFFFFFF;
    p.Colour[1] = 0xC0FFC040;
    p.Colour[2] = 0x00FF0000;
    p.Middle = 0.4f;
    return p;
}

// The same motion as plain arrays: velocity, position, rotation, size and four colour channels.
struct TPlain {
    std::vector<float> x, y, vx, vy, ox, oy, rad, tan, grav, rot, rotRate, size, sizeRate, c[4], cRate[4];
    explicit TPlain(int n) {
        for (auto* v : {&x, &y, &vx, &vy, &ox, &oy, &rad, &tan, &grav, &rot, &rotRate, &size, &sizeRate})
            v->assign(size_t(n), 1.0f);
        for (int i = 0; i < 4; ++i) {
            c[i].assign(size_t(n), 100.0f);
            cRate[i].assign(size_t(n), 1.0f);
        }
        for (int i = 0; i < n; ++i) x[size_t(i)] = float(i % 97);
    }
    void Step(float dt) {
        for (size_t i = 0; i < x.size(); ++i) {
            float ux = x[i] - ox[i], uy = y[i] - oy[i];
            const float len = std::sqrt(ux * ux + uy * uy);
            if (len > 0) {
                ux /= len;
                uy /= len;
            }
            vx[i] += (ux * rad[i] - uy * tan[i]) * 10 * dt;
            vy[i] += (uy * rad[i] + ux * tan[i]) * 10 * dt + grav[i] * 10 * dt;
            x[i] += vx[i] * dt;
            y[i] += vy[i] * dt;
            rot[i] += rotRate[i] * dt;
            size[i] += sizeRate[i] * dt;
            for (int k = 0; k < 4; ++k) c[k][i] = std::clamp(c[k][i] + cRate[k][i] * dt, 0.0f, 255.0f);
        }
    }
};

}  // namespace

int main() {
    TRandom random(12345);
    TXParticleSystem system(kParticles, random);
    system.SetParams(FullParams());
    system.MoveTo(512, 384, false);
    system.Start();
    while (system.Count() < kParticles) system.Update(kTick);

    shim::canvas::TRecordingCanvas canvas;
    // Four frames of 16 x 16 side by side.
    const std::vector<uint32_t> frames(64 * 16, 0xFFFFFFFF);
    system.SetTexture(canvas.CreateImage(frames.data(), 64, 16, 4, 1));

    const double update = Best(5, 60, [&] { system.Update(kTick); });
    const int live = system.Count();
    const double draw = Best(5, 20, [&] {
        canvas.ClearCalls();
        system.Draw(canvas, 0, 0, 0xFFFFFFFF);
    });
    TPlain plain(kParticles);
    const double yardstick = Best(5, 60, [&] { plain.Step(kTick); });

    const double perParticle = update / live * 1e9;
    std::printf("particles live: %d (capacity %d)\n", live, kParticles);
    std::printf("update + births: %.1f us a tick, %.2f ns a particle\n", update * 1e6, perParticle);
    std::printf("plain loop of the same motion: %.1f us a tick, %.2f ns a particle\n", yardstick * 1e6,
                yardstick / kParticles * 1e9);
    std::printf("ratio update / plain loop: %.2f\n", update / live / (yardstick / kParticles));
    std::printf("20 full systems: %.1f%% of the 33.3 ms logic tick\n", 20 * update / (1.0 / 30) * 100);
    std::printf("draw (canvas calls on the recording canvas): %.1f us a frame, %.1f%% of a 28.6 ms frame\n",
                draw * 1e6, draw / (1.0 / 35) * 100);
    return 0;
}
