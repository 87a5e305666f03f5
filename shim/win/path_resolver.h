// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Paths written for a system whose file names ignore letter case and take "\" between folders, resolved on
// one whose names are exact.
namespace shim {

// Access modes as the engine numbers them.
enum EPathAccess { kAccessExists = 0, kAccessRead = 4, kAccessReadWrite = 6 };

// The system's access test: true when the calling process may use the path in the mode.
bool PathAccess(const std::string& path, int mode);

// "\" becomes "/"; the text is otherwise unchanged.
std::string ForwardSlashes(std::string path);

// The path as it is named on disk. Each "\" reads as "/"; each component that does not exist as written is
// matched against its folder's entries without regard to ASCII letter case (when several match, the first
// in byte order wins, so the answer does not depend on directory order). Empty when some component has no
// match. A relative path stays relative.
std::string ResolvePathCase(const std::string& path);

}  // namespace shim
