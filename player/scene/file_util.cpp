// SPDX-License-Identifier: MIT
#include "player/scene/file_util.h"

#include <cstdio>

#include "shim/log/log.h"
#include "shim/win/atomic_file.h"

namespace zp {

bool ReadWholeFile(const std::string& path, size_t maxSize, std::string& out) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    // -1 stands for a failed seek as well as a failed `ftell`, so the one test for `size >= 0`
    // covers both.
    const long size = ok ? std::ftell(f) : -1;
    // The limit is checked before the buffer is sized, so an oversized file costs no memory. A
    // file of exactly `maxSize` bytes is accepted.
    ok = size >= 0 && static_cast<unsigned long>(size) <= maxSize && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        // An empty file succeeds without a read; a short read fails and `out` is emptied.
        ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
    const shim::TSaveError error = shim::SaveFileAtomically(path, bytes);
    if (!error.Failed()) return true;
    // The player's log is standard error: a save that keeps failing is said there once.
    if (shim::FirstSaveFailure(path))
        shim::Log("%s could not be saved: %s; the previous file is kept", path.c_str(), error.Text().c_str());
    return false;
}

}  // namespace zp
