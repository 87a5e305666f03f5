// SPDX-License-Identifier: MIT
#pragma once

// Where tests and benchmarks find the repository's files and those the build made for them. The folders
// are found at run time, never compiled in: an object that held the clone's absolute path would miss the
// compiler cache from every other clone.
//   - QN_SOURCE_DIR and QN_BINARY_DIR, which ctest's launcher sets for every test;
//   - else the build tree holding the running program (the nearest folder above it with a
//     CMakeCache.txt) and the source folder that cache names, for programs started by hand.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qntest {

namespace tree_detail {

inline std::filesystem::path BuildRoot() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "CMakeCache.txt", error)) return folder;
    }
    return ".";
}

inline std::filesystem::path SourceRoot() {
    std::ifstream cache(BuildRoot() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    }
    return ".";
}

inline std::filesystem::path Root(const char* variable, bool source) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
    return source ? SourceRoot() : BuildRoot();
}

}  // namespace tree_detail

// A path relative to the top of the build tree ("tests/engine/sound/fixtures").
inline std::string BuildPath(const std::string& relative) {
    return (tree_detail::Root("QN_BINARY_DIR", false) / relative).string();
}

// A path relative to the top of the repository ("demo/quillmere").
inline std::string SourcePath(const std::string& relative) {
    return (tree_detail::Root("QN_SOURCE_DIR", true) / relative).string();
}

}  // namespace qntest
