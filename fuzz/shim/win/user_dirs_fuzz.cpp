// SPDX-License-Identifier: MIT
// Reads the input as the user's "user-dirs.dirs" and works out the desktop folder from it: the shell-style
// assignments, quotes, "$HOME" expansion and the checks on the folder named.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "shim/win/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string home = [] {
        std::string folder = "/tmp/qn_fuzz_home_" + std::to_string(getpid());
        std::filesystem::create_directories(folder + "/config");
        std::filesystem::create_directories(folder + "/Desktop");
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        return folder;
    }();
    const std::string path = home + "/config/user-dirs.dirs";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    shim::DesktopFolder();
    return 0;
}
