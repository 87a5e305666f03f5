// SPDX-License-Identifier: MIT
#include "player/scene/user_folder.h"

#include "shim/win/folders.h"
#include "shim/win/path_resolver.h"

namespace zp {

// Chooses the folder for a scene's own files and turns file names coming from a scene into paths
// below such a folder. UserFolderFor replaces separators in the id, so "a/b" becomes the single
// name "a_b"; FileInFolder rebuilds a name part by part and leaves the final look-up on disk to
// ResolvePathCaseInside.
std::string UserFolderFor(std::string_view fileRS, std::string_view id) {
    if (!fileRS.empty() && fileRS[0] == '%') return ".";
    const std::string base = shim::UserDataBase();
    if (base.empty()) return ".";
    std::string folder = base;
    folder += "/Zephrine/";
    if (id == "." || id == "..") {
        folder += '_';
    } else {
        for (char c : id) folder += c == '/' || c == '\\' ? '_' : c;
    }
    return folder;
}

bool FileInFolder(const std::string& folder, std::string_view name, std::string& path) {
    // The colon test refuses names that start with a drive letter, such as "C:x".
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    std::string relative;
    size_t b = 0;
    while (b <= name.size()) {
        size_t e = name.find_first_of("/\\", b);
        if (e == std::string_view::npos) e = name.size();
        const std::string_view part = name.substr(b, e - b);
        // After the last part this is one past the name's size, which ends the loop.
        b = e + 1;
        // Empty and "." parts vanish: "saves\.\slot1" becomes "saves/slot1".
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    if (relative.empty()) return false;
    // Nor may a symbolic link in the folder lead out of it.
    return shim::ResolvePathCaseInside(folder, relative, path);
}

}  // namespace zp
