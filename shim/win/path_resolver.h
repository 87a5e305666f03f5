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

// Where the path really leads: absolute, with every symbolic link followed and "." and ".." taken as the
// links lead. Components that do not exist are kept as written, and a link whose target does not exist is
// followed all the same, so the answer is also where a file made through the path would land. Empty when
// the links loop or the current folder is unknown.
std::string RealPathOf(const std::string& path);

// `relative` ("/" between components, no "." or "..") looked for inside `folder` as ResolvePathCase looks:
// a component that does not exist as written is matched without regard to case, and one that matches
// nothing is kept as written, as is the rest after it. Each component found must lie inside the folder once
// links are followed, which is checked before anything in it is looked at, so a name never leads the search
// (nor a listing of a folder) outside. False when it would; else true with the path.
bool ResolvePathCaseInside(const std::string& folder, const std::string& relative, std::string& path);

// True when the path, its links followed, lies inside the folder, its links followed too (the folder itself
// is not inside it). How a program keeps names that come from its data within the folders they name.
bool PathInsideFolder(const std::string& path, const std::string& folder);

}  // namespace shim
