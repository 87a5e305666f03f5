// SPDX-License-Identifier: MIT
#include "shim/win/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace shim {

// Closes a walk still in progress first, so one object can serve folder after folder. An empty
// name means the current folder; m_folder then holds "." and is never empty by the time Next calls
// back() on it.
bool Directory::Open(const std::string& folder) {
    Close();
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    m_handle = dir;
    m_folder = folder.empty() ? std::string(".") : folder;
    return true;
}

bool Directory::Next(std::string& name, bool& isFolder, bool* isLink) {
    DIR* dir = static_cast<DIR*>(m_handle);
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
        const char* n = entry->d_name;
        // Skips exactly "." and ".."; hidden names such as ".config" are still reported.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        name = n;
        bool link = entry->d_type == DT_LNK;
        if (entry->d_type == DT_DIR) {
            isFolder = true;
        } else if (entry->d_type == DT_REG) {
            isFolder = false;
        } else {
            // Links, and file systems that do not fill in the type: ask for what the name leads to.
            struct stat info;
            std::string path = m_folder.back() == '/' ? m_folder + name : m_folder + "/" + name;
            if (entry->d_type == DT_UNKNOWN) link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
            // stat follows links, so a link whose target is gone fails here and is reported as no
            // folder.
            isFolder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (isLink) *isLink = link;
        return true;
    }
    // Leaves a null handle, so further calls return false at once.
    Close();
    return false;
}

void Directory::Close() {
    if (m_handle) closedir(static_cast<DIR*>(m_handle));
    m_handle = nullptr;
}

int DeleteFileNotFolder(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    // ENOENT means the file vanished between lstat and unlink, which is the result wanted.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

}  // namespace shim
