// SPDX-License-Identifier: MIT
// LoadAsset on a cached name against a name that matches no file (quiet): the miss tries the name and
// every probe extension, so it costs about twelve file-index look-ups on top of the cache look-up.
#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include "engine/assets/asset_manager.h"

using namespace QN50;

namespace {

std::set<std::string> g_files;

bool SetProbe(const TString& name) {
    return g_files.count(name.CStr()) != 0;
}

TAssetPtr MakeAsset(const TString&) {
    return std::make_shared<TAsset>();
}

struct TFixture {
    TAssetManager manager;
    TAssetPtr held;
    TFixture() {
        for (int i = 0; i < 2000; ++i) g_files.insert("images/picture" + std::to_string(i) + ".png");
        manager.SetFileProbe(SetProbe);
        RegisterAssetFactory("png", MakeAsset);
        held = manager.LoadAsset("images/picture1000");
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
