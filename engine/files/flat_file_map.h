// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/string.h"
#include "engine/files/file_data.h"

namespace shim {
class FileMapping;
}

namespace QN50 {

class TFile;

// Pack archives: files at the top of the asset folder whose names contain ".kvp". Each is read once at
// start-up: its members join the index under their own virtual names, and the whole file is mapped into
// memory read-only, so opening a member later costs no file access.
//
// File layout, little-endian: "KVPK"; entry count (signed 32-bit); per entry a name length (8-bit), the
// name (a virtual path with "/", no terminator), the member's offset from the start of the file and its
// size (unsigned 32-bit each). Member bytes lie anywhere in the file, uncompressed.
//
// A pack without the magic is skipped silently. A directory cut short, and entries whose bytes lie past
// the end of the file, are logged and skipped; the entries read before stay.

// One pack's directory entry as read from the file.
struct TPackEntry {
    TString name;  // as stored
    uint32_t offset = 0;
    uint32_t size = 0;
};

enum class EPackDirectory {
    kComplete,  // every entry was read
    kNotAPack,  // no "KVPK" magic (or fewer than four bytes)
    kCutShort,  // the file ended inside the directory; the entries before were delivered
};

// Reads a pack's directory from an open file, from its start. Each entry read whole is given to onEntry;
// the entry count is never trusted beyond what a file of that length can hold.
EPackDirectory ReadPackDirectory(TFile& file, const std::function<void(const TPackEntry&)>& onEntry);

// Mounts every file of the folder whose name contains ".kvp" (in lower case), in ascending name order, so
// that a later pack overrides an earlier one.
void MountPacks(const TString& folder);
// Mounts one pack given as a virtual path ("::" + operating-system path): its members join the index and
// the file is mapped. Mounting a path again replaces that pack's members and mapping under the same pack
// number (streams still open on the old members keep reading the old mapping). False when the file does
// not open or is no pack.
bool MountPack(const TString& packPath);
// The number of packs mounted so far (the pack list only shrinks by UnmountPacks).
int32_t GetPackCount();
// Empties the pack list (the file system's reset at engine teardown), so that pack numbers start from 0
// again. Streams still open on members keep their pack's mapping until they close.
void UnmountPacks();

// One mapping of a whole pack file.
class TFileMapData {
public:
    TFileMapData();
    ~TFileMapData();

    TFileMapData(const TFileMapData&) = delete;
    TFileMapData& operator=(const TFileMapData&) = delete;

    // Maps a whole file read-only; a leading "::" is dropped. Any earlier mapping is closed first.
    bool Open(const TString& path);
    void Close();
    // Null when not mapped.
    const uint8_t* GetBase() const;
    uint64_t GetSize() const;

private:
    std::unique_ptr<shim::FileMapping> m_mapping;
};

// An entry of the process-wide pack list: the pack's path and its mapping, shared with every copy.
class TFileMapHandler {
public:
    TFileMapHandler();
    virtual ~TFileMapHandler();

    // Remembers the path and maps the file; true on success.
    bool Open(const TString& path);
    // Lets go of the mapping (it is unmapped when no member stream holds it any more).
    void Close();
    // Null when not mapped.
    const uint8_t* GetBase() const;
    uint64_t GetSize() const;
    const TString& GetPath() const { return m_path; }
    // The mapping itself; member streams hold it so that it outlives a remount of the pack.
    std::shared_ptr<const TFileMapData> GetData() const { return m_data; }

private:
    std::shared_ptr<TFileMapData> m_data;
    TString m_path;
};

// A stream over one pack member, read straight from the mapping; read only. A read cut short by the end of
// the member sets the end-of-file flag.
class TFlatFileMap : public TMemoryStreamData {
public:
    // name is "@" + pack number + ":" + offset + "," + size. Fails without a message for a pack number
    // that was never mounted; logs "error reading %s from flat file" when the pack is not mapped or the
    // member does not lie inside it.
    bool Open(const TString& name, int mode) override;
    int Close() override;

private:
    int m_mode = kFileRead;
    // Held so that the mapping outlives a remount of the pack while this stream reads from it.
    std::shared_ptr<const TFileMapData> m_mapping;
};

}  // namespace QN50
