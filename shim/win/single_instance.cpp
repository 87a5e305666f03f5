// SPDX-License-Identifier: MIT
#include "shim/win/single_instance.h"

#include "shim/win/folders.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shim {

namespace {

// File names are limited to 255 bytes; room is kept for the user-id suffix.
constexpr size_t kMaxName = 200;

std::string FileName(const std::string& name) {
    if (name.size() <= kMaxName && name.find('/') == std::string::npos && !name.empty()) return name;
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char text[40];
    std::snprintf(text, sizeof(text), "instance-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Makes every missing level of an absolute path, each for the user alone.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (!CreateFolder(path.substr(0, slash), 0700)) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::string TSingleInstanceLock::LockPath(const std::string& name, const std::string& folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + FileName(name);
    // The program's own folder among the user's data, when it names one.
    std::string own = folder;
    while (own.size() > 1 && own.back() == '/') own.pop_back();
    if (!own.empty() && own[0] == '/' && MakeFolders(own)) return own + "/" + FileName(name);
    // Without a runtime folder, the user's own data folder: a file in a folder every user writes to could
    // be made and held by another user first.
    const std::string data = UserDataBase();
    if (!data.empty() && MakeFolders(data)) return data + "/" + FileName(name);
    // The temporary folder is shared by every user: the user id keeps users apart.
    const char* temp = std::getenv("TMPDIR");
    const std::string shared = temp && temp[0] == '/' ? temp : "/tmp";
    return shared + "/" + FileName(name) + "." + std::to_string(getuid());
}

TSingleInstanceLock::EResult TSingleInstanceLock::Acquire(const std::string& name, const std::string& folder) {
    Release();
    const std::string path = LockPath(name, folder);
    // A holder that ends removes the file: a lock taken on a file just removed would be no lock, so the
    // file locked must still be the one at the path; a few tries ride over that moment.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return kFailed;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            return error == EWOULDBLOCK ? kHeldElsewhere : kFailed;
        }
        struct stat locked {}, named {};
        if (fstat(fd, &locked) == 0 && lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return kAcquired;
        }
        close(fd);
    }
    return kFailed;
}

void TSingleInstanceLock::Release() {
    if (m_fd < 0) return;
    // Removed while still locked, so that no other process can have taken it meanwhile.
    unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}

}  // namespace shim
