// SPDX-License-Identifier: MIT
// The picture filters of filtered shapes: each filter on pictures of 256 x 256 and 1024 x 768 pixels (a
// small shape and a whole-screen one), beside two yardsticks: a plain copy of the picture (the least any
// filter must do) and ImageMagick's nearest operation on the same picture through Magick++ (one thread).
// Prints the time of each per picture, the share of a 28.6 ms frame (35 frames a second) one filtered
// shape takes when it renders every frame, and the ratio to ImageMagick. CPU time, best of several runs.
#include "player/elements/bitmap_filters.h"
#include "player/script/random.h"

#include <Magick++.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using zp::TZPFilterType;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Best(int repeats, const std::function<void()>& body) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const double start = CpuSeconds();
        body();
        best = std::min(best, CpuSeconds() - start);
    }
    return best;
}

struct TCase {
    const char* name;
    TZPFilterType filter;
    double p1, p2, p3;
    // The ImageMagick operation standing beside it.
    std::function<void(Magick::Image&)> magick;
};

}  // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(argc > 0 ? argv[0] : nullptr);
    Magick::ResourceLimits::thread(1);
    const TCase cases[] = {
        {"wave", TZPFilterType::flWave, 4, 32, 0, [](Magick::Image& i) { i.wave(4, 32); }},
        {"sharpen", TZPFilterType::flSharpen, 8, 0, 0, [](Magick::Image& i) { i.sharpen(1, 0.5); }},
        {"soft", TZPFilterType::flSoft, 0, 0, 0, [](Magick::Image& i) { i.blur(1, 0.5); }},
        {"shift", TZPFilterType::flShift, 13, 7, 0, [](Magick::Image& i) { i.roll(13, 7); }},
        {"mosaic", TZPFilterType::flMosaic, 8, 8, 0,
         [](Magick::Image& i) {
             const Magick::Geometry size(i.columns(), i.rows());
             i.sample(Magick::Geometry(i.columns() / 8, i.rows() / 8));
             i.sample(size);
         }},
        {"grayscale", TZPFilterType::flGrayscale, 0, 0, 0, [](Magick::Image& i) { i.type(Magick::GrayscaleType); }},
        {"noise", TZPFilterType::flAddNoise, 20, 0, 0,
         [](Magick::Image& i) { i.addNoise(MagickCore::UniformNoise); }},
        {"contrast", TZPFilterType::flContrast, 30, 30, 30, [](Magick::Image& i) { i.contrast(true); }},
        {"gamma", TZPFilterType::flGamma, 2, 2, 2, [](Magick::Image& i) { i.gamma(2); }},
        {"lens", TZPFilterType::flLens, 1.5, 0, 0, [](Magick::Image& i) { i.implode(-0.5); }},
    };
    zp::TRandom random(7);
    for (auto [width, height] : {std::pair{256, 256}, std::pair{1024, 768}}) {
        std::vector<uint32_t> source(size_t(width) * size_t(height));
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
        std::vector<uint32_t> work(source.size());
        const double copy = Best(20, [&] { std::memcpy(work.data(), source.data(), source.size() * 4); });
        std::printf("%d x %d pixels: a plain copy takes %.3f ms\n", width, height, copy * 1e3);
        std::printf("  %-10s %10s %9s %12s %10s\n", "filter", "ours ms", "frame %", "Magick++ ms", "ours/IM");
        for (const TCase& c : cases) {
            const double ours = Best(5, [&] {
                work = source;
                zp::ApplyFilter(c.filter, zp::TPixelView{work.data(), width, height}, c.p1, c.p2, c.p3, random);
            });
            Magick::Image image(size_t(width), size_t(height), "BGRA", Magick::CharPixel, source.data());
            const double magick = Best(3, [&] {
                Magick::Image copyOf = image;
                copyOf.modifyImage();
                c.magick(copyOf);
            });
            std::printf("  %-10s %10.3f %8.1f%% %12.3f %10.2f\n", c.name, ours * 1e3, ours / (1.0 / 35) * 100,
                        magick * 1e3, ours / magick);
        }
        // The lens keeps its map for the next render of the same size and index; a new index builds it.
        double index = 1.5;
        const double fresh = Best(3, [&] {
            work = source;
            index += 0.01;
            zp::ApplyFilter(TZPFilterType::flLens, zp::TPixelView{work.data(), width, height}, index, 0, 0, random);
        });
        std::printf("  %-10s %10.3f %8.1f%%   (a lens of a new size or index, its map built)\n", "lens, new", fresh * 1e3,
                    fresh / (1.0 / 35) * 100);
    }
    return 0;
}
