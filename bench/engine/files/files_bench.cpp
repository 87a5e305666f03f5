// SPDX-License-Identifier: MIT
// The file system's hot paths against their natural baselines: name look-ups against a plain map, the
// start-up index scan against a raw directory walk, pack member reads against memcpy and fread, and the
// compressed XML load against zlib and TinyXML alone.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/files/flat_file_map.h"
#include "engine/files/xml_file.h"
#include "tools/pack_writer.h"

using namespace QN50;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;
constexpr size_t kMemberBytes = 1 << 20;

// A temporary tree, made once: 20000 small files in 200 folders, a pack with one 1 MiB member, and a
// settings-sized XML document plain and compressed. The current folder moves into it.
struct TTree {
    fs::path root;
    std::string xml;
    std::string packedXml;

    TTree() {
        // mkdtemp writes the chosen name over the X's, so it needs a modifiable string. On failure
        // the run aborts, since the later steps all write below root.
        std::string pattern = (fs::temp_directory_path() / "qn_bench_files_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        for (int i = 0; i < kFiles; ++i) {
            // The remainder spreads the files over 200 folders of 100: file 12017 lands in
            // Folder17, where the look-up benchmarks expect it. The first 200 files visit each
            // folder once, so folders are created just for those.
            fs::path folder = root / "assets" / ("Folder" + std::to_string(i % 200));
            if (i < 200) fs::create_directories(folder);
            std::ofstream(folder / ("File" + std::to_string(i) + ".png")) << i;
        }
        std::string pack, error;
        packtool::BuildPack({{"big/member.bin", std::string(kMemberBytes, 'x')}}, {}, pack, error);
        fs::create_directories(root / "packs");
        packtool::WriteFile((root / "packs/big.kvp").string(), pack, error);

        xml = "<settings>\n";
        for (int i = 0; i < 2000; ++i)
            xml += "  <key" + std::to_string(i) + ">value " + std::to_string(i) + "</key" +
                   std::to_string(i) + ">\n";
        xml += "</settings>\n";
        // compressBound gives the worst-case size for the buffer. compress2 takes length as the
        // capacity and overwrites it with the size really written, to which the string is then
        // cut.
        uLongf length = compressBound(xml.size());
        std::string packed(length, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                  reinterpret_cast<const Bytef*>(xml.data()), xml.size(), 9);
        packed.resize(length);
        // The header is 12 bytes: the four letters, then the compressed and the plain length as
        // 32-bit numbers, low byte first, so 0x1234 is stored as 34 12 00 00.
        // BM_UncompressAndParse skips these 12 bytes by number and must change along with them.
        packedXml = "ZXML";
        for (uint32_t v : {static_cast<uint32_t>(length), static_cast<uint32_t>(xml.size())}) {
            for (int b = 0; b < 4; ++b) packedXml += static_cast<char>((v >> (8 * b)) & 0xFF);
        }
        packedXml += packed;
        std::ofstream(root / "settings.zxml", std::ios::binary) << packedXml;
        // The benchmarks use relative names such as "assets" and "packs/big.kvp", which resolve
        // only once the current folder is root.
        fs::current_path(root);
    }
    ~TTree() {
        // The tree is a static object destroyed at exit, where an exception would terminate the
        // program; the error_code overload reports failure without throwing.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Built on the first call, so a run filtered to BM_Memcpy or BM_StdMapLookup does not pay for the
// files.
TTree& Tree() {
    static TTree tree;
    return tree;
}

// The index scan benchmark empties the index, so the others build it again when they need it.
void IndexOnce() {
    // The tree must exist first, because it sets the current folder. The pack member then serves
    // as the mark of a complete index: the scan benchmark puts the asset files back but does not
    // mount the pack.
    Tree();
    if (FileExists("big/member.bin")) return;
    BuildFileIndex();
    MountPack(TString(("::" + (Tree().root / "packs/big.kvp").string()).c_str()));
}

void BM_ResolvePathHit(benchmark::State& state) {
    IndexOnce();
    // The file on disk ends in ".png", so this hit also depends on the look-up ignoring letter
    // case.
    for (auto _ : state) benchmark::DoNotOptimize(ResolvePath("Folder17/File12017.PNG", true));
}
BENCHMARK(BM_ResolvePathHit);

// A miss of the kind the asset loader makes when it tries extensions one after another.
void BM_ResolvePathMiss(benchmark::State& state) {
    IndexOnce();
    for (auto _ : state) benchmark::DoNotOptimize(ResolvePath("folder17/file12017.jp2", true));
}
BENCHMARK(BM_ResolvePathMiss);

void BM_StdMapLookup(benchmark::State& state) {
    // Holds the same 20000 names, already in lower case, and the key is made before the loop, so
    // the timing covers the tree search alone, about 15 string comparisons.
    std::map<std::string, int> names;
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, "folder%d/file%d.png", i % 200, i);
        names.emplace(name, i);
    }
    std::string key = "folder17/file12017.png";
    for (auto _ : state) benchmark::DoNotOptimize(names.find(key));
}
BENCHMARK(BM_StdMapLookup);

void BM_BuildFileIndex(benchmark::State& state) {
    Tree();
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied outside the timing, so a pass does not meet the names left by the one before.
        ClearMemoryFiles();
        state.ResumeTiming();
        ScanFolder("assets", TString());
    }
}
BENCHMARK(BM_BuildFileIndex)->Unit(benchmark::kMillisecond);

void RawWalk(const std::string& folder, size_t& count) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        // Skipping dot names also skips "." and "..", without which the recursion would never end.
        if (entry->d_name[0] == '.') continue;
        if (entry->d_type == DT_DIR) {
            RawWalk(folder + "/" + entry->d_name, count);
        } else {
            ++count;
        }
    }
    closedir(dir);
}

void BM_RawDirectoryWalk(benchmark::State& state) {
    Tree();
    for (auto _ : state) {
        size_t count = 0;
        RawWalk("assets", count);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_RawDirectoryWalk)->Unit(benchmark::kMillisecond);

void BM_PackMemberRead(benchmark::State& state) {
    IndexOnce();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Opening and closing the file belong to the measured time, spread over 256 reads of 4096
        // bytes or 16 of 65536.
        TFile file;
        file.Open("big/member.bin", kFileRead);
        while (file.Read(buffer.data(), buffer.size()) > 0) {
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMemberBytes);
}
BENCHMARK(BM_PackMemberRead)->Arg(4096)->Arg(65536);

void BM_Memcpy(benchmark::State& state) {
    std::vector<char> source(kMemberBytes, 'x');
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The block size must divide kMemberBytes exactly, as 4096 and 65536 do, or the last copy
        // would read past the end of source.
        for (size_t at = 0; at < kMemberBytes; at += buffer.size()) {
            std::memcpy(buffer.data(), source.data() + at, buffer.size());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMemberBytes);
}
BENCHMARK(BM_Memcpy)->Arg(4096)->Arg(65536);

void BM_FreadFromPageCache(benchmark::State& state) {
    Tree();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        FILE* in = std::fopen("packs/big.kvp", "rb");
        while (std::fread(buffer.data(), 1, buffer.size(), in) > 0) {
        }
        std::fclose(in);
    }
    // The loop reads the whole pack file, but the rate counts the member's bytes alone, to match
    // BM_PackMemberRead.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMemberBytes);
}
BENCHMARK(BM_FreadFromPageCache)->Arg(4096)->Arg(65536);

void BM_ZxmlLoad(benchmark::State& state) {
    Tree();
    for (auto _ : state) {
        TiXmlDocument document;
        XmlLoadFile(document, "::settings.zxml");
        benchmark::DoNotOptimize(document.RootElement());
    }
}
BENCHMARK(BM_ZxmlLoad)->Unit(benchmark::kMicrosecond);

void BM_UncompressAndParse(benchmark::State& state) {
    const std::string& file = Tree().packedXml;
    const std::string& xml = Tree().xml;
    std::string text(xml.size() + 1, '\0');
    for (auto _ : state) {
        // uncompress takes length as the capacity and overwrites it with the result's size, so it
        // is set again for each pass. The extra byte in text stays zero and ends the string for
        // Parse.
        uLongf length = xml.size();
        uncompress(reinterpret_cast<Bytef*>(text.data()), &length,
                   reinterpret_cast<const Bytef*>(file.data() + 12), file.size() - 12);
        TiXmlDocument document;
        document.Parse(text.c_str());
        benchmark::DoNotOptimize(document.RootElement());
    }
}
BENCHMARK(BM_UncompressAndParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
