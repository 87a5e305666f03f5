// SPDX-License-Identifier: MIT
#pragma once

// The shared state of the virtual file system, for the sources of engine/files only.

#include <string>

#include "engine/base/string.h"

namespace QN50 {

class TMutex;

// The lock of the name map. Lock order: the name map, then the exclusion list, then the pack list.
TMutex& FileIndexLock();
// Sets one entry of the name map (key already lower-cased), replacing an earlier target.
void SetIndexEntry(const std::string& key, const std::string& target);
// The key of a virtual name: ASCII letters lower-cased, "\" turned into "/".
std::string VirtualKey(const TString& name);
// Makes the missing folders of a path that lies below the user or common data root, from the root down.
void CreateParentFolders(const std::string& path);

inline std::string ToStd(const TString& text) {
    return std::string(text.CStr(), static_cast<size_t>(text.ByteLength()));
}
inline TString ToEngine(const std::string& text) {
    return TString(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace QN50
