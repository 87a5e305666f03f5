// SPDX-License-Identifier: MIT
#include "shim/win/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shim {

bool FileMapping::Open(const std::string& path) {
    Close();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    // A folder can be opened read-only as well, so the type is checked on the open descriptor
    // before st_size is taken as the length to map.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    void* data = nullptr;
    // mmap refuses a length of zero. An empty file therefore ends up with null data and size 0,
    // and only IsOpen tells it from a closed object.
    if (info.st_size > 0) {
        data = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return false;
        }
    }
    // The mapping keeps the file's pages; the descriptor is not needed any more.
    close(fd);
    m_data = static_cast<const uint8_t*>(data);
    m_size = static_cast<uint64_t>(info.st_size);
    m_open = true;
    return true;
}

void FileMapping::Close() {
    // Unmapping needs the old length, so m_size is reset afterwards.
    if (m_data) munmap(const_cast<uint8_t*>(m_data), static_cast<size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

}  // namespace shim
