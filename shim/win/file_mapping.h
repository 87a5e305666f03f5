// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace shim {

// A whole file mapped read-only into memory. The bytes stay valid until Close or destruction; a file
// shortened by someone else while mapped makes reads past its new end fault, as with any mapping.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping() { Close(); }

    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the file; false when it cannot be opened or mapped (nothing stays open then). An empty file maps
    // to no bytes and succeeds.
    bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return m_open; }
    // Null when nothing is mapped or the file is empty.
    const uint8_t* GetData() const { return m_data; }
    uint64_t GetSize() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    bool m_open = false;
};

}  // namespace shim
