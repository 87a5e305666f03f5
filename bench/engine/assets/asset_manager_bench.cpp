// SPDX-License-Identifier: MIT
// LoadAsset on a cached name against a name that matches no file (quiet): the miss tries the name and
// every probe extension, so it costs twelve file-index look-ups on top of the cache look-up. The index
// holds 2000 images of a temporary asset folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/files/file_system.h"

using namespace QN50;
namespace fs = std::filesystem;

namespace {

TAssetPtr MakeAsset(const TString&) {
    return std::make_shared<TAsset>();
}

struct TFixture {
    fs::path startFolder = fs::current_path();
    fs::path root;
    TAssetManager manager;
    TAssetPtr held;

    TFixture() {
        std::string pattern = (fs::temp_directory_path() / "qn_assets_bench_XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "assets/images");
        for (int i = 0; i < 2000; ++i)
            std::ofstream(root / ("assets/images/picture" + std::to_string(i) + ".png"));
        fs::current_path(root);
        ScanFolder("assets", "");
        RegisterAssetFactory("png", MakeAsset);
        held = manager.LoadAsset("images/picture1000");
    }
    ~TFixture() {
        ClearMemoryFiles();
        fs::current_path(startFolder);
        fs::remove_all(root);
    }
};

}  // namespace

static void BM_LoadAssetHit(benchmark::State& state) {
    TFixture fixture;
    TString name("images/picture1000");
    for (auto _ : state) benchmark::DoNotOptimize(fixture.manager.LoadAsset(name));
}
BENCHMARK(BM_LoadAssetHit);

static void BM_LoadAssetMiss(benchmark::State& state) {
    TFixture fixture;
    TString name("images/nothing");
    for (auto _ : state) benchmark::DoNotOptimize(fixture.manager.LoadAsset(name, false, true));
}
BENCHMARK(BM_LoadAssetMiss);

BENCHMARK_MAIN();
