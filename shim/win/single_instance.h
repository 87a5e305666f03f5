// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim {

// A lock that only one process of a user holds at a time: an exclusive advisory lock on a file in the
// user's runtime folder ($XDG_RUNTIME_DIR; without it the folder the caller names, else the user's data
// folder, made when missing; without that too the temporary folder, with the user id in the file name).
// The system drops the lock when the holder ends, however it ends; the holder removes the file when it
// lets the lock go.
class TSingleInstanceLock {
public:
    enum EResult {
        kAcquired,       // this process holds the lock now
        kHeldElsewhere,  // another process (or another lock object) holds it
        kFailed,         // the lock file cannot be opened or locked; nothing is held
    };

    TSingleInstanceLock() = default;
    ~TSingleInstanceLock() { Release(); }
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // Takes the lock of the given name (a file name: no "/"; names too long for a file name are shortened
    // to a hash of themselves), its file in `folder` when there is no runtime folder. Without waiting.
    EResult Acquire(const std::string& name, const std::string& folder = std::string());
    // Lets the lock go and removes its file.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // The lock file of a name (in `folder` when there is no runtime folder and the folder is given).
    static std::string LockPath(const std::string& name, const std::string& folder = std::string());

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace shim
