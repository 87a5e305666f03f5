// SPDX-License-Identifier: MIT
#include "engine/files/save_file.h"

#include <string_view>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_index.h"
#include "engine/files/file_system.h"
#include "shim/win/atomic_file.h"

namespace QN50 {

// Turns a virtual path into a disk path, makes its parent folders and passes the bytes to an
// atomic replace, with SaveFile ending in SaveFileAt. A name that resolves to nothing, or to a
// result starting with '@' or '&', is logged and refused before any folder is made.
bool SaveFile(const TString& path, const void* bytes, size_t size, int mode) {
    const TString target = ResolvePath(path, false);
    const char first = target.CStr()[0];
    if (target.IsEmpty() || first == '@' || first == '&') {
        Log(FormatString("Saving %s failed: the name leads to no file that can be written", path));
        return false;
    }
    const std::string osPath = ToStd(target);
    CreateParentFolders(osPath);
    return SaveFileAt(osPath, bytes, size, mode);
}

bool SaveFileAt(const std::string& path, const void* bytes, size_t size, int mode) {
    const shim::TSaveError error =
        shim::SaveFileAtomically(path, std::string_view(static_cast<const char*>(bytes), size), mode);
    if (!error.Failed()) return true;
    const TString message =
        FormatString("Saving %s failed: %s; the previous file is kept", path.c_str(), error.Text().c_str());
    // Only the first failure for a path goes to the user; later ones are just logged, so a save
    // that keeps failing does not repeat itself on standard error.
    if (shim::FirstSaveFailure(path)) {
        TellUser(message);
    } else {
        Log(message);
    }
    return false;
}

}  // namespace QN50
