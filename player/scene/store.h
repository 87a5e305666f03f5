// SPDX-License-Identifier: MIT
#pragma once

#include "player/media/media_host.h"
#include "player/script/token.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

// One entry of a store's directory.
struct TRecordInfo {
    std::string Name;  // upper case, "\" between folder and file
    int32_t Offset = 0;
    int32_t Size = 0;
};

// The store (".zps") beside the scene file: the game's media packed as named entries, with a directory at
// the offset held by the file's last four bytes. Opened read-only; entries are read from the file on every
// request. The image cache and the sound player read their entries through IMediaStore.
class TZPStore : public IMediaStore {
public:
    TZPStore() = default;
    ~TZPStore() override { Close(); }
    TZPStore(const TZPStore&) = delete;
    TZPStore& operator=(const TZPStore&) = delete;

    // Closes a previous file, keeps the name and opens the file for reading. Without a file every lookup
    // fails.
    void Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& FileName() const { return name_; }

    // Reads the directory. True without a file (nothing to read) and when the directory was read. A store
    // whose layout does not hold together (shorter than 4 bytes, a directory or an entry outside the file)
    // is refused: the refusal is logged, the file closed, and every lookup then fails.
    bool ReadDirectory();
    const std::vector<TRecordInfo>& Directory() const { return dir_; }

    // While busy, every lookup fails. The player never sets it.
    void SetBusy(bool busy) { busy_ = busy; }

    // The index of the first entry whose name equals the request upper-cased; -1 when there is none.
    int32_t IndexOf(std::string_view name) const;
    // The entry's bytes; false when it is absent or cannot be read.
    bool ReadEntry(std::string_view name, std::string& out);
    bool ReadEntry(const std::string& name, std::vector<uint8_t>& bytes) override;
    // Appends the entry's bytes to `target`; false when it is absent or cannot be read.
    bool ReadToStream(std::string_view name, std::string& target);

private:
    // Refuses the store with a log line; returns false.
    bool Refuse(const char* what);

    std::string name_;
    std::FILE* file_ = nullptr;
    bool busy_ = false;
    int64_t fileSize_ = 0;
    int32_t dirOffset_ = 0;
    std::vector<TRecordInfo> dir_;
    TNameMap<int32_t> first_;  // name -> index of its first entry
};

}  // namespace zp
