// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/string.h"
#include "shim/win/atomic_file.h"

namespace QN50 {

// Saving a whole file at once (scores, the line calibration, metrics): the bytes go to a temporary file
// beside it, every step is checked (the writes, the flush to the disk, the close) and only then is the
// temporary renamed over the file (shim::SaveFileAtomically). On any failure, a full disk included, the
// previous file stays byte for byte, the temporary is removed, the failure is logged with its reason, and
// the first failure of a file in a run is also said on standard error (TellUser).

// The permission bits the saved file keeps from the file it replaces (0644 for a new one).
constexpr int kSaveKeepMode = shim::kKeepFileMode;

// Saves by virtual path, resolved as for writing ("user:hiscore.dat"); missing folders below the user and
// common data folders are made. `mode` gives the file's permission bits, or kSaveKeepMode. False when
// the file was not saved (also for a name that leads to no disk file).
bool SaveFile(const TString& path, const void* bytes, size_t size, int mode = kSaveKeepMode);
// The same for an operating-system path, whose folder must exist.
bool SaveFileAt(const std::string& path, const void* bytes, size_t size, int mode = kSaveKeepMode);

}  // namespace QN50
