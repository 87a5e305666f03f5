// SPDX-License-Identifier: MIT
// The sprite yardstick's scene, drawn by the engine or by a bare GL loop: N blended 32 x 32 sprites of one
// texture on a 1024 x 768 back buffer, each moving right by one pixel a frame, for five seconds, every
// frame cleared, drawn and presented. Prints "fps=<frames per second>" for compare_sprites.py, which runs
// it beside LÖVE drawing the same scene (love_sprites/) and prints the ratios.
//   bunnymark [sprite|texture|gl] N
// "sprite" (the default) draws the sprites as children of one TSprite; "texture" draws them one by one
// with TTexture::Draw; "gl" draws them with no engine in between (bare_gl_quads.h), the limit of what GL on
// this machine gives. Presents without waiting for the display (as LÖVE's side does).
//
// Runs headless: without a display the SDL video driver defaults to "offscreen".
#include <SDL2/SDL.h>
#include <stdlib.h>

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

void Report(const char* side, int32_t count, int64_t frames, double seconds) {
    std::printf("BUNNYMARK-%s N=%d frames=%lld fps=%.1f\n", side, count, static_cast<long long>(frames),
                frames / seconds);
}

// The same scene and frame loop with no engine in between.
int RunBareGl(int32_t count) {
    bench::TVideo video;
    if (!video.ok) {
        std::fprintf(stderr, "bunnymark: no video: %s\n", SDL_GetError());
        return 1;
    }
    TBareGlScene scene(kWidth, kHeight, DiscPixels());
    if (*scene.Error() != '\0') {
        std::fprintf(stderr, "bunnymark: %s\n", scene.Error());
        return 1;
    }
    std::vector<TQuadPosition> quads = ScatterQuads(count, kWidth, kHeight);
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t start = SDL_GetPerformanceCounter();
    int64_t frames = 0;
    while (SDL_GetPerformanceCounter() - start < static_cast<uint64_t>(kSeconds * frequency)) {
        for (TQuadPosition& q : quads) {
            q.x += 1.0f;
            if (q.x > kRightmost) q.x = 0.0f;
        }
        scene.DrawFrame(quads);
        ++frames;
    }
    Report("GL", count, frames, static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency);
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
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t start = SDL_GetPerformanceCounter();
    int64_t frames = 0;
    while (SDL_GetPerformanceCounter() - start < static_cast<uint64_t>(kSeconds * frequency)) {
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
        ++frames;
    }
    Report(sprites ? "SPRITE" : "TEXTURE", count, frames,
           static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency);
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
