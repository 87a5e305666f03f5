// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace shim {

// Saving a whole file so that no failure costs its previous contents: the bytes go to a temporary file
// beside it (the file's name, ".tmp-" and six letters), every step is checked (each write, the flush to
// the disk, the close), and only then is the temporary renamed over the file. A full disk, a folder that
// cannot be written or a program killed mid-save leave the old file byte for byte; a failed save removes
// its temporary, and temporaries that killed writers left behind are removed by the next save.

// The step a save failed at.
enum class TSaveStep { kNone, kCreate, kWrite, kSync, kClose, kRename };

struct TSaveError {
    TSaveStep step = TSaveStep::kNone;
    int code = 0;  // the errno of the failed call

    bool Failed() const { return step != TSaveStep::kNone; }
    // What failed, for a message: "no space left on device (writing the temporary file)".
    std::string Text() const;
};

// The mode argument of SaveFileAtomically that keeps the permission bits of the file it replaces (0644
// for a new file).
constexpr int kKeepFileMode = -1;

// Writes `bytes` as the whole new contents of `path`, whose folder must exist. `mode` gives the file's
// permission bits (for data only its owner may read), or kKeepFileMode.
[[nodiscard]] TSaveError SaveFileAtomically(const std::string& path, std::string_view bytes,
                                            int mode = kKeepFileMode);

// For tests: every later save fails at `step` with the errno `code`, the way a full disk fails there: a
// write takes part of the bytes and then fails; the flush and the close fail once every byte was taken;
// the rename fails with nothing renamed. TSaveStep::kNone ends it. Process-wide.
void SetSaveFault(TSaveStep step, int code);

// SetSaveFault for the life of the object.
class TScopedSaveFault {
public:
    TScopedSaveFault(TSaveStep step, int code) { SetSaveFault(step, code); }
    ~TScopedSaveFault() { SetSaveFault(TSaveStep::kNone, 0); }
    TScopedSaveFault(const TScopedSaveFault&) = delete;
    TScopedSaveFault& operator=(const TScopedSaveFault&) = delete;
};

// True the first time a path is given in this run: a save that keeps failing is said on standard error
// once, not at every try.
bool FirstSaveFailure(const std::string& path);

}  // namespace shim
