// SPDX-License-Identifier: MIT
#include "player/media/media_host.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "player/script/script_host.h"
#include "shim/log/log.h"
#include "shim/win/folders.h"
#include "shim/win/path_resolver.h"

namespace zp {

// Finds and reads media files that lie in a folder beside the program. ReadMediaFile asks
// FindMediaFile, which asks PathInFolder, so a name is resolved in one place and an empty path
// carries a failure up to the caller. The set of refused names already logged is shared by the
// whole process and guarded by a mutex. When the current folder cannot be told, "." stands in for
// it.
std::string TMediaHost::MediaFolder() {
    const std::string folder = shim::CurrentFolder();
    return folder.empty() ? "." : folder;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    std::string path;
    const int err = ResolveFileInFolder(folder, name, path);
    if (err == EACCES) {
        // Each refused name is told once (up to a bound), however often the scene asks for it.
        static std::mutex mutex;
        static std::set<std::string> told;
        const std::lock_guard<std::mutex> lock(mutex);
        // The bound is tested first, so after 256 different names nothing more is stored or
        // logged. The key holds the real path, so two spellings of one folder count as one.
        if (told.size() < 256 && told.insert(shim::RealPathOf(folder) + '\n' + name).second)
            shim::Log("File name \"%s\" leads out of the folder %s and is refused", name.c_str(),
                      folder.c_str());
    }
    return err == 0 ? path : std::string();
}

std::string FindMediaFile(const std::string& folder, const std::string& name) {
    const std::string path = PathInFolder(folder, name);
    if (path.empty()) return {};
    // With an error code the test does not throw: a directory, an absent file and a failed query
    // all give an empty path.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    return path;
}

bool ReadMediaFile(const std::string& folder, const std::string& name, std::vector<uint8_t>& bytes) {
    const std::string path = FindMediaFile(folder, name);
    if (path.empty()) return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // Tested before the resize, so a huge file costs no memory; exactly 256 MiB is already
    // refused.
    if (ec || size >= kMaxMediaFileSize) return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.resize(static_cast<size_t>(size));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    // A file that shrank after its size was taken gives fewer bytes and counts as a failure,
    // though `bytes` then holds the part that was read.
    return got == size;
}

}  // namespace zp
