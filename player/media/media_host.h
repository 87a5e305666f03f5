// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zp {

// The scene's store (".zps") as the media see it.
class IMediaStore {
public:
    virtual ~IMediaStore() = default;
    // The bytes of the entry of that name (compared in upper case); false when there is none.
    virtual bool ReadEntry(const std::string& name, std::vector<uint8_t>& bytes) = 0;
};

// What the image cache and the sound player need of the player around them. The defaults serve a player
// without a document: tick 0, no store, no memory budget, the current folder.
class TMediaHost {
public:
    virtual ~TMediaHost() = default;

    // The logic tick counter: the clock of the image cache.
    virtual uint32_t Tick() { return 0; }
    // The folder that names beside the program are relative to (the current folder).
    virtual std::string MediaFolder();
    virtual IMediaStore* Store() { return nullptr; }
    // The user folder (where "temp.an" goes), without a trailing "/"; empty when there is none.
    virtual std::string UserFolder() { return {}; }
    // The document's texture memory budget in bytes (MaxMem) and its AlwaysLoadIm.
    virtual int64_t MaxMem() { return 0; }
    virtual bool AlwaysLoadIm() { return false; }
    // A screen switch is loading its pictures; LoadingProcess runs after each.
    virtual bool LoadingPending() { return false; }
    virtual void LoadingProcess() {}
    // Long operations end with this, so the time they took is not caught up by logic ticks.
    virtual void TimerReset() {}
    // VOLSND and VOLMUZ, 0..100.
    virtual int SoundVolume() { return 100; }
    virtual int MusicVolume() { return 50; }
};

// Files beside the program this long or longer are not read as media.
constexpr size_t kMaxMediaFileSize = 256u << 20;

// The path of a file named relative to `folder` ("\" or "/" between folders, letter case as Windows
// ignores it), whether or not the file exists. Empty when the name is empty, its folders do not exist, or
// it leads out of the folder (an absolute name, "..", a symbolic link to elsewhere), which is logged.
std::string PathInFolder(const std::string& folder, const std::string& name);
// That path when it is a regular file; empty otherwise.
std::string FindMediaFile(const std::string& folder, const std::string& name);
// Reads such a file whole; false when it is absent, refused or too long.
bool ReadMediaFile(const std::string& folder, const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace zp
