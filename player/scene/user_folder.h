// SPDX-License-Identifier: MIT
// Where a scene keeps its settings and save state: the user's data folder + "Zephrine/" + the scene's Id, or
// the program folder.
#pragma once

#include <string>
#include <string_view>

namespace zp {

// The user folder for a scene, without a trailing "/": the program folder (".", the current folder) when
// `fileRS` begins with "%" or the system has no data folder for the user; else the XDG data folder +
// "/Zephrine/" + the Id. The Id is one folder name: "/" and "\" in it become "_", and "." or ".." become "_".
std::string UserFolderFor(std::string_view fileRS, std::string_view id);

// A file name from a scene, made a path inside `folder`: "\" separates folders as "/" does. Names that are
// absolute, empty or hold a ".." component, and names that lead out of the folder through a symbolic link,
// are refused (false). An existing file whose name differs only in ASCII case is found under its own name.
bool FileInFolder(const std::string& folder, std::string_view name, std::string& path);

}  // namespace zp
