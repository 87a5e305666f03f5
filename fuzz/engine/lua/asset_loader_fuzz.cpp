// SPDX-License-Identifier: MIT
// The bulk loader's masks, exclusions and flags over a small indexed asset tree. Each input line is one
// call: "F prefix options" sets flags, "-mask" excludes, "+mask" adds a tree and any other line adds a
// mask as a list entry would ("folder/*" takes a folder). The collection is read back with its options.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/files/file_system.h"
#include "engine/lua/asset_loader.h"

using namespace QN50;

namespace {

void MakeTree() {
    const std::filesystem::path root = "/tmp/qn_fuzz_loader_" + std::to_string(getpid());
    for (const char* name : {"gfx/a.png", "gfx/b.png", "gfx/sub/c.png", "gfx/sub/deep/d.png", "gfx/x.png.bak",
                             "gfx/other/e.png", "sfx/x.ogg", "sfx/x.ogg.bak", "anim/walk.xml", "anim/walk01.png"}) {
        const std::filesystem::path path = root / "assets" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "";
    }
    std::filesystem::current_path(root);
    BuildFileIndex();
}

TString Text(const std::string& text) {
    return TString(text.c_str(), static_cast<int32_t>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool made = (MakeTree(), true);
    (void)made;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TAssetLoader loader;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == 'F') {
            const size_t space = line.find(' ', 2);
            loader.SetFlags(Text(line.substr(1, space == std::string::npos ? std::string::npos : space - 1)),
                            Text(space == std::string::npos ? std::string() : line.substr(space + 1)));
            continue;
        }
        const bool remove = line[0] == '-';
        const bool tree = line[0] == '+';
        std::string mask = remove || tree ? line.substr(1) : line;
        const bool folder = mask.size() > 0 && mask.back() == '*';
        if (folder) mask.pop_back();
        loader.AddFiles(Text(mask), remove, tree);
        loader.ApplyFlags(Text(mask));
    }
    for (const TString& name : loader.GetCollected()) loader.ApplyFlags(name);
    return 0;
}
