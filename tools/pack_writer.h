// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writing pack archives ("KVPK": magic, entry count, then per entry a name length byte, the name, the
// offset and the size, all little-endian; the member bytes follow the directory). Used by the kvpack tool,
// by the tests and to pack the demo content; the fault options make the broken packs the tests need.
namespace packtool {

struct PackMember {
    std::string name;  // the member's virtual path, "/" between folders, at most 255 bytes
    std::string bytes;
};

struct PackFaults {
    bool badMagic = false;         // write "KVPX" instead of the magic
    int64_t declaredCount = -1;    // write this entry count instead of the real one (when not negative)
    size_t truncateAt = SIZE_MAX;  // cut the finished file to this many bytes
    bool offsetPastEnd = false;    // point the last member's offset past the end of the file
};

// The bytes of a pack holding the members in the given order. False when a name is empty or too long.
bool BuildPack(const std::vector<PackMember>& members, const PackFaults& faults, std::string& pack,
               std::string& error);

// Every file below a folder as a member named by its path below the folder, in byte order of the names.
// ".svn" folders are left out. False when the folder cannot be read.
bool CollectFolder(const std::string& folder, std::vector<PackMember>& members, std::string& error);

// Writes bytes to a file (through a temporary file renamed over it), making its folder when missing. False
// on failure.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace packtool
