// SPDX-License-Identifier: MIT
#include "shim/win/single_instance.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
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

}  // namespace

std::string TSingleInstanceLock::LockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + FileName(name);
    // The temporary folder is shared by every user: the user id keeps users apart.
    const char* temp = std::getenv("TMPDIR");
    std::string folder = temp && temp[0] == '/' ? temp : "/tmp";
    return folder + "/" + FileName(name) + "." + std::to_string(getuid());
}

TSingleInstanceLock::EResult TSingleInstanceLock::Acquire(const std::string& name) {
    Release();
    const std::string path = LockPath(name);
    const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? kHeldElsewhere : kFailed;
    }
    m_fd = fd;
    return kAcquired;
}

void TSingleInstanceLock::Release() {
    if (m_fd < 0) return;
    close(m_fd);  // drops the lock; the file stays for the next start
    m_fd = -1;
}

}  // namespace shim
