// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zp {

// Reads a whole file; false when it cannot be opened or read, or is larger than `maxSize`.
bool ReadWholeFile(const std::string& path, size_t maxSize, std::string& out);

// Writes a file through a temporary file beside it, renamed over the old one (shim::SaveFileAtomically),
// so a full disk or an interrupted write leaves the previous content whole. False when any step failed;
// the first failure of a file in a run is logged with its reason.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace zp
