// SPDX-License-Identifier: MIT
// The sprite yardstick's scene, drawn by the engine or by a bare GL loop: N blended 32 x 32 sprites of one
// texture on a 1024 x 768 back buffer, each moving right by one pixel a frame, for five seconds, every
// frame taking the window's events, cleared, drawn and presented. Prints "fps=<frames per second>
// cpu_ms=<milliseconds of the drawing thread a frame>" for compare_sprites.py, which runs it beside LÖVE
// drawing the same scene (love_sprites/) and prints the ratios.
//   bunnymark [sprite|texture|gl] N
// "sprite" (the default) draws the sprites as children of one TSprite; "texture" draws them one by one
// with TTexture::Draw; "gl" draws them with no engine in between (bare_gl_quads.h), the limit of what GL on
// this machine gives. Presents without waiting for the display (as LÖVE's side does), with at most two
// frames in flight. The clocks start after one untimed frame and stop once the last frame is drawn, not
// only handed on.
//
// Runs headless: without a display the SDL video driver defaults to "offscreen".
#include <SDL2/SDL.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/engine/render/bare_gl_quads.h"
#include "bench/engine/render/gl_bench_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"

using namespace QN50;
using namespace shim::gfx;

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int32_t kSize = 32;
constexpr float kRightmost = static_cast<float>(kWidth - kSize);
constexpr double kSeconds = 5.0;

// An orange disc, 80 % opaque, on a transparent square (0xAARRGGBB).
std::vector<uint32_t> DiscPixels() {
    std::vector<uint32_t> pixels(kSize * kSize);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const int32_t dx = x - kSize / 2, dy = y - kSize / 2;
            pixels[static_cast<size_t>(y) * kSize + x] = dx * dx + dy * dy < 196 ? 0xCCFF8000u : 0u;
        }
    }
    return pixels;
}

// Top-left corners of the sprites, spread as every side of the comparison spreads them.
std::vector<TVec2> StartPositions(int32_t count) {
    std::vector<TVec2> positions;
    for (const TQuadPosition& p : ScatterQuads(count, kWidth, kHeight)) positions.push_back(TVec2(p.x, p.y));
    return positions;
}

void Move(TVec2* position) {
    position->x += 1.0f;
    if (position->x > kRightmost) position->x = 0.0f;
}

// The spec of a sprite whose top-left corner is at the position.
TDrawSpec SpecAt(const TVec2& position) {
    return TDrawSpec(position, 1.0f, 1.0f, TDrawSpec::kUseOrigin);
}

double ThreadProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A run's two clocks, as every side of the comparison reads them: SDL's performance counter (the monotonic
// clock) for the frame rate, and the processor time of the thread that draws, which is what preparing and
// handing on the frames costs apart from the rasteriser's own threads.
class TRunClock {
public:
    TRunClock()
        : m_frequency(static_cast<double>(SDL_GetPerformanceFrequency())),
          m_start(SDL_GetPerformanceCounter()),
          m_processorStart(ThreadProcessorSeconds()) {}

    bool Running() const { return Seconds() < kSeconds; }

    // The drawing thread's processor seconds so far.
    double Processor() const { return ThreadProcessorSeconds() - m_processorStart; }

    // Prints the frames per second so far and the drawing thread's milliseconds a frame.
    void Report(const char* side, int32_t count, int64_t frames, double processor) const {
        std::printf("BUNNYMARK-%s N=%d frames=%lld fps=%.1f cpu_ms=%.3f\n", side, count,
                    static_cast<long long>(frames), static_cast<double>(frames) / Seconds(),
                    frames > 0 ? processor * 1000.0 / static_cast<double>(frames) : 0.0);
    }

private:
    double Seconds() const {
        return static_cast<double>(SDL_GetPerformanceCounter() - m_start) / m_frequency;
    }

    double m_frequency;
    uint64_t m_start;
    double m_processorStart;
};

// Waits until the device has drawn every frame it was given.
void WaitUntilDrawn(IGfxDevice& device) {
    std::shared_ptr<IGfxQuery> query;
    if (device.CreateQuery(D3DQUERYTYPE_EVENT, &query) != D3D_OK || query->Issue(D3DISSUE_END) != D3D_OK)
        return;
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
}

// Frames for five seconds, each taking the window's events first, as LÖVE's loop does. One untimed frame
// comes before: the rasteriser makes its code for the scene's first draws then, once per program. The
// clocks stop once the last frame is drawn.
template <class TDraw, class TWait>
void Measure(const char* side, int32_t count, TDraw drawFrame, TWait waitUntilDrawn) {
    drawFrame();
    waitUntilDrawn();
    const TRunClock clock;
    int64_t frames = 0;
    while (clock.Running()) {
        SDL_PumpEvents();
        drawFrame();
        ++frames;
    }
    // Waiting for the rasteriser is no work of the drawing thread's (and the device's wait polls).
    const double processor = clock.Processor();
    waitUntilDrawn();
    clock.Report(side, count, frames, processor);
}

// The same scene and frame loop with no engine in between.
int RunBareGl(int32_t count) {
    bench::TVideo video;
    if (!video.ok) {
        std::fprintf(stderr, "bunnymark: no video: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<TQuadPosition> quads = ScatterQuads(count, kWidth, kHeight);
    TBareGlScene scene(kWidth, kHeight, DiscPixels(), quads.size());
    if (*scene.Error() != '\0') {
        std::fprintf(stderr, "bunnymark: %s\n", scene.Error());
        return 1;
    }
    Measure(
        "GL", count,
        [&] {
            MoveQuads(quads, kWidth);
            scene.DrawFrame(quads);
        },
        [&] { scene.Finish(); });
    return 0;
}

int Run(bool sprites, int32_t count) {
    bench::TVideo video;
    if (!video.ok) {
        std::fprintf(stderr, "bunnymark: no video: %s\n", SDL_GetError());
        return 1;
    }
    bench::TGlBenchRenderer device(kWidth, kHeight);
    TTexturePtr texture =
        device.IsReady() ? bench::TGlBenchRenderer::MakeTexture(kSize, kSize, DiscPixels()) : nullptr;
    if (!texture) {
        std::fprintf(stderr, "bunnymark: no GL device\n");
        return 1;
    }
    std::vector<TVec2> positions = StartPositions(count);
    TSpritePtr root = TSprite::Create(0);
    std::vector<TSpritePtr> children;
    if (sprites) {
        for (const TVec2& p : positions) {
            TSpritePtr child = TSprite::Create(0, texture);
            child->GetSpec() = SpecAt(p);
            root->AddChild(child, true);
            children.push_back(child);
        }
    }

    TRenderer& renderer = *TRenderer::Get();
    Measure(
        sprites ? "SPRITE" : "TEXTURE", count,
        [&] {
            for (size_t i = 0; i < positions.size(); ++i) {
                Move(&positions[i]);
                if (sprites)
                    children[i]->GetSpec().transform.rows[2] = TVec3(positions[i].x, positions[i].y, 1.0f);
            }
            device.Device().Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            if (renderer.BeginDraw()) {
                if (renderer.Begin2d()) {
                    if (sprites) {
                        root->Draw(TDrawSpec(), -1);
                    } else {
                        for (const TVec2& p : positions) texture->Draw(SpecAt(p));
                    }
                    renderer.End2d();
                }
                renderer.EndDraw(true);
            }
        },
        [&] { WaitUntilDrawn(device.Device()); });
    children.clear();
    root.reset();
    texture.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* mode = "sprite";
    int32_t count = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "sprite") == 0 || std::strcmp(argv[i], "texture") == 0 ||
            std::strcmp(argv[i], "gl") == 0) {
            mode = argv[i];
        } else {
            char* end = nullptr;
            const long value = std::strtol(argv[i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 1 || value > 1000000) {
                std::fprintf(stderr, "usage: bunnymark [sprite|texture|gl] N (1 to 1000000)\n");
                return 2;
            }
            count = static_cast<int32_t>(value);
        }
    }
    if (std::strcmp(mode, "gl") == 0) return RunBareGl(count);
    return Run(std::strcmp(mode, "sprite") == 0, count);
}
