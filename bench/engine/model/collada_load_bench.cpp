// SPDX-License-Identifier: MIT
// Loading COLLADA documents: a tiled ground written by the generator of tools/ (2 and 12 tiles, about 5 MB
// and 30 MB; plain and skinned), read whole by the container (file, XML parse and the reader), beside the
// system's assimp command importing the same file without post-processing ("assimp info FILE -r -s").
//
//   BM_DaeLoad/T/S       TDaeFile::Load of T tiles (S 1: skinned); "MB_per_s" is the document's rate.
//   BM_XmlParse/T/S      the text read and parsed (its limits checked, pugixml in place), the part of the
//                        load the reader does not control.
//   BM_TinyXmlParse/T/S  the same text parsed by TinyXML, the engine's other XML library: the yardstick by
//                        which COLLADA documents are parsed with pugixml.
//   BM_AssimpImport/T/S  one run of the assimp command on the file (a process per run).
//   BM_AssimpStartup     one run of "assimp version": the start-up taken off the import runs.
//
// After the run the load times are printed beside assimp's import times (start-up taken off) with their
// ratio, and the large documents' load times against the small ones'. assimp comes from the package
// assimp-utils (scripts/install-deps --optional); without it the assimp runs are skipped. Build without
// sanitizers for figures worth reading.
//
// Every load and parse starts from memory given back to the system, as a program's first load of a
// document does, and as each run of the assimp command does: left alone, the allocator would hand a small
// document the pages of the run before, while a large one (its text above the allocator's threshold for
// mappings of their own) always takes fresh pages, which cost a page fault each.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/comparison_reporter.h"
#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/files/file.h"
#include "engine/files/xml_file.h"
#include "engine/files/zxml.h"
#include "engine/model/container_file.h"
#include "engine/model/dae_reader.h"
#include "shim/win/spawn.h"
#include "tools/dae_writer.h"

using namespace QN50;
namespace fs = std::filesystem;

namespace {

fs::path g_folder;
std::map<std::string, double> g_megabytes;

std::string FileName(int64_t tiles, int64_t skinned) {
    return "ground" + std::to_string(tiles) + (skinned ? "s" : "") + ".dae";
}

std::string Key(const benchmark::State& state) {
    return FileName(state.range(0), state.range(1));
}

// Out of the timing: the pages the run freed go back to the system.
void GiveMemoryBack(benchmark::State& state) {
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}

void ReportRate(benchmark::State& state) {
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * g_megabytes[Key(state)],
                                                    benchmark::Counter::kIsRate);
}

void BM_DaeLoad(benchmark::State& state) {
    const TString name(Key(state).c_str());
    for (auto _ : state) {
        {
            auto file = std::make_shared<TDaeFile>(name);
            file->LoadNow();
            if (file->GetState() != TAsset::kLoaded) {
                state.SkipWithError("the document did not load");
                break;
            }
            benchmark::DoNotOptimize(file->GetMeshes().GetCount());
        }
        GiveMemoryBack(state);
    }
    ReportRate(state);
}

void BM_XmlParse(benchmark::State& state) {
    const TString name(Key(state).c_str());
    for (auto _ : state) {
        TXmlText text;
        TFile file;
        if (!file.Open(name, kFileRead) || ReadXmlDocument(file, name, text) != EXmlText::kOk) {
            state.SkipWithError("the document did not read");
            break;
        }
        {
            pugi::xml_document document;
            std::string error;
            if (!ParseDaeText(text.bytes.get(), text.length, document, error)) {
                state.SkipWithError("the document did not parse");
                break;
            }
            benchmark::DoNotOptimize(document.document_element());
        }
        text = TXmlText();
        GiveMemoryBack(state);
    }
    ReportRate(state);
}

void BM_TinyXmlParse(benchmark::State& state) {
    const TString name(Key(state).c_str());
    for (auto _ : state) {
        {
            TiXmlDocument document;
            if (!XmlLoadFile(document, name, TIXML_ENCODING_UTF8)) {
                state.SkipWithError("the document did not parse");
                break;
            }
            benchmark::DoNotOptimize(document.RootElement());
        }
        GiveMemoryBack(state);
    }
    ReportRate(state);
}

void BM_AssimpImport(benchmark::State& state) {
    const std::string path = (g_folder / Key(state)).string();
    for (auto _ : state) {
        if (shim::RunProgram("assimp", {"info", path, "-r", "-s"}, true) != 0) {
            state.SkipWithError("assimp did not import the file (is assimp-utils installed?)");
            break;
        }
    }
    ReportRate(state);
}

void BM_AssimpStartup(benchmark::State& state) {
    for (auto _ : state) {
        if (shim::RunProgram("assimp", {"version"}, true) != 0) {
            state.SkipWithError("no assimp command (scripts/install-deps --optional installs assimp-utils)");
            break;
        }
    }
}

void Files(benchmark::internal::Benchmark* b) {
    b->ArgNames({"tiles", "skinned"})->Unit(benchmark::kMillisecond);
    for (int64_t tiles : {2, 12}) {
        for (int64_t skinned : {0, 1}) b->Args({tiles, skinned});
    }
}

BENCHMARK(BM_DaeLoad)->Apply(Files);
BENCHMARK(BM_XmlParse)->Apply(Files);
BENCHMARK(BM_TinyXmlParse)->Apply(Files);
BENCHMARK(BM_AssimpImport)->Apply(Files)->UseRealTime();
BENCHMARK(BM_AssimpStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The documents lie in an "assets" folder of their own, whose files the index names by their bare names.
    const fs::path root = fs::temp_directory_path() / ("qn-dae-bench-" + std::to_string(std::chrono::steady_clock::now()
                                                                                          .time_since_epoch()
                                                                                          .count()));
    g_folder = root / "assets";
    fs::create_directories(g_folder);
    const fs::path start = fs::current_path();
    fs::current_path(root);
    for (int32_t tiles : {2, 12}) {
        for (bool skinned : {false, true}) {
            tools::TDaeGridOptions options;
            options.tiles = tiles;
            options.skinned = skinned;
            const std::string text = tools::WriteGridDocument(options);
            const std::string name = FileName(tiles, skinned);
            std::ofstream(g_folder / name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
            g_megabytes[name] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        }
    }

    SetCurrentThreadIndex();
    {
        TAssetManager manager;
        RegisterModelAssets();
        ScanFolder("assets", "");
        qnbench::TComparisonReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double startup = reporter.times["BM_AssimpStartup/real_time"];
        std::map<std::string, double> loads;
        for (int32_t tiles : {2, 12}) {
            for (int32_t skinned : {0, 1}) {
                const std::string args = "/tiles:" + std::to_string(tiles) + "/skinned:" + std::to_string(skinned);
                const double load = reporter.times["BM_DaeLoad" + args];
                const double parse = reporter.times["BM_XmlParse" + args];
                const double tinyParse = reporter.times["BM_TinyXmlParse" + args];
                const double assimp = reporter.times["BM_AssimpImport" + args + "/real_time"] - startup;
                const std::string name = FileName(tiles, skinned);
                if (load <= 0) continue;
                loads[name] = load;
                std::printf("%s (%.1f MB): load %.0f ms (XML parse %.0f ms; TinyXML's parse %.0f ms)", name.c_str(),
                            g_megabytes[name], load, parse, tinyParse);
                if (assimp > 0) {
                    std::printf(", assimp %.0f ms after %.0f ms start-up: %.2f times assimp's time\n", assimp,
                                startup, load / assimp);
                } else {
                    std::printf(", no assimp figure\n");
                }
            }
        }
        // Linear loading: the large document takes about as many times longer as it is larger.
        for (int32_t skinned : {0, 1}) {
            const std::string small = FileName(2, skinned), large = FileName(12, skinned);
            if (loads[small] > 0 && loads[large] > 0) {
                std::printf("%s against %s: %.2f times the size, %.2f times the load time\n", large.c_str(),
                            small.c_str(), g_megabytes[large] / g_megabytes[small], loads[large] / loads[small]);
            }
        }
        ShutdownModelAssets();
    }
    benchmark::Shutdown();
    fs::current_path(start);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
