// SPDX-License-Identifier: MIT
// Any bytes as a store: the directory, then every entry it lists (the first 64).
#include "player/scene/file_util.h"
#include "player/scene/store.h"
#include "shim/log/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

// Puts each input on disk first, because the store is opened by path. The path is made once per
// process, with a random number to keep parallel runs apart, and each input replaces the last one
// there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        shim::SetLogHook([](std::string_view) {});
        const auto name = "fuzz_player_store_" + std::to_string(std::random_device{}()) + ".zps";
        return (std::filesystem::temp_directory_path() / name).string();
    }();
    if (!zp::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    zp::TZPStore store;
    store.Open(path);
    if (store.ReadDirectory()) {
        std::string bytes;
        const size_t n = std::min<size_t>(store.Directory().size(), 64);
        for (size_t i = 0; i < n; ++i) store.ReadEntry(store.Directory()[i].Name, bytes);
        // Asked for by a fixed name, so a lookup by name runs even when the directory is empty.
        store.ReadEntry("ANY NAME", bytes);
    }
    return 0;
}
