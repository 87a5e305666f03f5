// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim {

// A walk over the entries of one folder, in the order the system lists them; "." and ".." are left out.
// Entries that are symbolic links count as what they point to.
class Directory {
public:
    Directory() = default;
    ~Directory() { Close(); }

    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // False when the folder cannot be read; the walk is then empty.
    bool Open(const std::string& folder);
    // The next entry; false when the walk is finished. isFolder tells what the entry leads to (a link to a
    // folder is a folder); isLink, when given, whether the entry itself is a symbolic link.
    bool Next(std::string& name, bool& isFolder, bool* isLink = nullptr);
    void Close();

private:
    void* m_handle = nullptr;
    std::string m_folder;
};

// Deletes a file (a symbolic link itself, not what it points to); a folder is refused. 0 when the file is
// gone or never was, EISDIR for a folder, else the system's error number.
int DeleteFileNotFolder(const std::string& path);

}  // namespace shim
