// SPDX-License-Identifier: MIT
#include "player/media/media_host.h"

#include <cstdio>
#include <filesystem>

#include "player/script/script_host.h"
#include "shim/win/folders.h"

namespace zp {

std::string TMediaHost::MediaFolder() {
    const std::string folder = shim::CurrentFolder();
    return folder.empty() ? "." : folder;
}

std::string FindMediaFile(const std::string& folder, const std::string& name) {
    std::string path;
    if (ResolveFileInFolder(folder, name, path) != 0) return {};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    return path;
}

bool ReadMediaFile(const std::string& folder, const std::string& name, std::vector<uint8_t>& bytes) {
    const std::string path = FindMediaFile(folder, name);
    if (path.empty()) return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size >= kMaxMediaFileSize) return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.resize(static_cast<size_t>(size));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return got == size;
}

}  // namespace zp
