// SPDX-License-Identifier: MIT
// Loading a hidden-object scene of 1024 x 768 and 40 layers (written by tools/mkpsd), as the scene game does
// at every level start and after every device reset:
//
//   BM_PsdScene         the layered file read by ImageMagick's PSD reader and every layer's pixels written
//                       into a texture-sized buffer through the texture's pixel writer.
//   BM_SplitScene       the split cache instead: "coords.txt" parsed and every layer's PNG decoded by the
//                       engine's codec.
//   BM_ConvertLayers    ImageMagick's own convert extracting the same 40 layers as 8-bit RGBA (a process per
//                       run), the yardstick.
//   BM_ConvertStartup   "convert -version": the start-up taken off the convert runs.
//   BM_PixelCopy        a memcpy of the layers' pixels: the bound of the pixel writing.
//
// The times are printed at the end with their ratios to convert's. Build without sanitizers for figures
// worth reading.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/comparison_reporter.h"
#include "engine/base/tls.h"
#include "engine/render/codecs/image_codecs.h"
#include "game/play/psd_layers.h"
#include "game/play/split_cache.h"
#include "game/vp/sprite.h"
#include "shim/win/spawn.h"
#include "tests/tree_paths.h"

using namespace QN50;

namespace {

const std::string kFolder = qntest::BuildPath(QN_BENCH_SCENE);
const std::string kPsd = kFolder + "/scene40.psd";

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A texture held in memory: what the pixel writer fills on the device's side.
class TMemoryTexture : public vpITexture {
public:
    TMemoryTexture(int width, int height)
        : m_width(width), m_height(height), m_pixels(size_t(width) * height) {}
    int GetHeight() override { return m_height; }
    int GetWidth() override { return m_width; }
    TString GetName() override { return TString(); }
    TTexturePtr& GetTextureRef() override { return m_none; }
    void Unlock() override {}
    bool Lock(vpCColour32KV** writer, int* pitch) override {
        if (writer && *writer) (*writer)->SetCursor(m_pixels.data());
        if (pitch) *pitch = m_width;
        return true;
    }

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
    TTexturePtr m_none;
};

double g_megapixels = 0.0;

void ReportRate(benchmark::State& state) {
    state.counters["MPixel_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * g_megapixels, benchmark::Counter::kIsRate);
}

void BM_PsdScene(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ReadBytes(kPsd);
    for (auto _ : state) {
        CPsdLayers layers;
        if (!layers.Read(bytes.data(), bytes.size(), "scene40.psd")) {
            state.SkipWithError("the scene did not read");
            break;
        }
        for (size_t i = 0; i < layers.GetCount(); ++i) {
            const CPsdLayers::SLayer& layer = layers.GetLayer(i);
            if (layer.label.IsEmpty()) continue;
            TMemoryTexture texture(layer.columns, layer.rows);
            layers.FillTexture(i, texture);
        }
    }
    ReportRate(state);
}

void BM_SplitScene(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<uint8_t> coords = ReadBytes(kFolder + "/split/coords.txt");
        std::vector<SplitRecord> records;
        ParseSplitCoords(coords.data(), coords.size(), records, "coords.txt");
        for (const SplitRecord& record : records) {
            uint8_t* pixels = nullptr;
            int32_t width = 0;
            int32_t height = 0;
            bool alpha = false;
            const std::string path = "::" + kFolder + "/split/" + record.name.CStr();
            if (!LoadPngImage(path.c_str(), &pixels, &width, &height, &alpha)) {
                state.SkipWithError("a split image did not load");
                break;
            }
            FreePngImage(pixels);
        }
    }
    ReportRate(state);
}

void BM_ConvertLayers(benchmark::State& state) {
    for (auto _ : state) {
        if (shim::RunProgram("convert", {kPsd + "[1-40]", "-depth", "8", "rgba:/dev/null"}, true) != 0) {
            state.SkipWithError("convert did not extract the layers (is ImageMagick installed?)");
            break;
        }
    }
    ReportRate(state);
}

void BM_ConvertStartup(benchmark::State& state) {
    for (auto _ : state) {
        if (shim::RunProgram("convert", {"-version"}, true) != 0) {
            state.SkipWithError("no convert command");
            break;
        }
    }
}

void BM_PixelCopy(benchmark::State& state) {
    const size_t pixels = static_cast<size_t>(g_megapixels * 1e6);
    std::vector<uint32_t> from(pixels, 0x80402010u);
    std::vector<uint32_t> to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
    }
    ReportRate(state);
}

BENCHMARK(BM_PsdScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertStartup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SetCurrentThreadIndex();
    {
        const std::vector<uint8_t> bytes = ReadBytes(kPsd);
        CPsdLayers layers;
        if (!layers.Read(bytes.data(), bytes.size(), "scene40.psd")) {
            std::fprintf(stderr, "cannot read %s\n", kPsd.c_str());
            return 1;
        }
        for (size_t i = 1; i < layers.GetCount(); ++i)
            g_megapixels += static_cast<double>(layers.GetLayer(i).columns) * layers.GetLayer(i).rows / 1e6;
    }
    qnbench::TComparisonReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double startup = reporter.times["BM_ConvertStartup/real_time"];
    const double convert = reporter.times["BM_ConvertLayers/real_time"] - startup;
    const double psd = reporter.times["BM_PsdScene"];
    const double split = reporter.times["BM_SplitScene"];
    std::printf("scene40 (%.2f Mpixel in 40 layers): PSD %.1f ms, split cache %.1f ms", g_megapixels, psd,
                split);
    if (convert > 0) {
        std::printf(
            ", convert %.1f ms after %.1f ms start-up: PSD %.2f and split cache %.2f times convert's time\n",
            convert, startup, psd / convert, split / convert);
    } else {
        std::printf(" (no convert times)\n");
    }
    benchmark::Shutdown();
    return 0;
}
