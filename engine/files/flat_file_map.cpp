// SPDX-License-Identifier: MIT
#include "engine/files/flat_file_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "shim/win/directory.h"
#include "shim/win/file_mapping.h"
#include "shim/win/path_resolver.h"

namespace QN50 {

namespace {

// The smallest entry: a name length byte, an empty name, offset and size.
constexpr int64_t kMinEntryBytes = 1 + 4 + 4;
// The four magic bytes and the four-byte entry count that precede the first entry.
constexpr int64_t kHeaderBytes = 8;

// An element's position in packs is the pack number written into index names such as
// "@2:4096,512". MountPack therefore replaces an element in place or appends one; taking a single
// element out would make the later numbers lead to the wrong packs.
struct TPackList {
    TMutex lock;
    std::vector<TFileMapHandler> packs;
};

// Made on first use and never destroyed, as loader threads may still open members while the program ends.
TPackList& Packs() {
    static TPackList* list = new TPackList;
    return *list;
}

}  // namespace

// Entries are handed over one at a time as they are read, so those delivered before a kCutShort
// result have already taken effect at the caller.
EPackDirectory ReadPackDirectory(TFile& file, const std::function<void(const TPackEntry&)>& onEntry) {
    file.Seek(0, kSeekStart);
    char magic[4] = {'X', 'X', 'X', 'X'};
    if (file.Read(magic, 4) != 4 || std::memcmp(magic, "KVPK", 4) != 0) return EPackDirectory::kNotAPack;

    uint32_t rawCount = 0;
    if (!FileReadU32(&file, &rawCount)) return EPackDirectory::kCutShort;
    int64_t count = static_cast<int32_t>(rawCount);
    // A count the file cannot hold is a corrupt directory; reading stops where the bytes end.
    int64_t room = (file.Length() - kHeaderBytes) / kMinEntryBytes;
    // A 34-byte file has room for (34 - 8) / 9 = 2 entries, so a count of 5 is lowered to 2. The
    // flag keeps the result at kCutShort even when both entries read well.
    bool cut = count > room;
    if (cut) count = room;

    // The length is a single byte, so a name has at most 255 bytes and fits. It is not terminated
    // here, hence the explicit length given to TString below.
    char name[256];
    for (int64_t i = 0; i < count; ++i) {
        uint8_t length = 0;
        TPackEntry entry;
        if (file.Read(&length, 1) != 1 || file.Read(name, length) != length ||
            !FileReadU32(&file, &entry.offset) || !FileReadU32(&file, &entry.size)) {
            return EPackDirectory::kCutShort;
        }
        entry.name = TString(name, length);
        onEntry(entry);
    }
    return cut ? EPackDirectory::kCutShort : EPackDirectory::kComplete;
}

// Names are gathered and sorted before any mounting, since the order of a folder walk is not one
// to rely on. The sort compares characters, not numbers: "a10.kvp" is mounted before "a2.kvp". A
// pack that fails to mount does not stop the rest.
void MountPacks(const TString& folder) {
    std::string path = shim::ForwardSlashes(ToStd(folder));
    std::vector<std::string> names;
    shim::Directory dir;
    if (dir.Open(path)) {
        std::string name;
        bool isFolder = false;
        while (dir.Next(name, isFolder)) {
            if (!isFolder && name.find(".kvp") != std::string::npos) names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        MountPack(ToEngine("::" + (path.empty() || path.back() == '/' ? path : path + "/") + name));
    }
}

bool MountPack(const TString& packPath) {
    // The index lock is taken before the pack lock, and both are held to the end, so the number
    // written into the index still fits the list when the handler is stored. Code that needs both
    // locks must take them in this order or risk a deadlock.
    TMutexLock indexLock(FileIndexLock());
    TPackList& list = Packs();
    TMutexLock packLock(list.lock);

    // A path not yet in the list gets the next free number: with three packs mounted, the new one
    // becomes 3.
    size_t number = list.packs.size();
    for (size_t i = 0; i < list.packs.size(); ++i) {
        if (list.packs[i].GetPath() == packPath) {
            // The old mapping is not closed here: member streams still open keep it alive.
            number = i;
            break;
        }
    }

    TFile file;
    if (!file.Open(packPath, kFileRead)) return false;
    const int64_t fileLength = file.Length();
    int32_t read = 0;
    EPackDirectory result = ReadPackDirectory(file, [&](const TPackEntry& entry) {
        ++read;
        const std::string name = ToStd(entry.name);
        if (name.empty() || name.find('\0') != std::string::npos) {
            Log(FormatString("Pack %s: member %d has no usable name, skipped", packPath, read));
            return;
        }
        // 64-bit sum: offset and size are 32-bit each and may not wrap.
        if (static_cast<int64_t>(entry.offset) + static_cast<int64_t>(entry.size) > fileLength) {
            Log(FormatString("Pack %s: member \"%s\" (offset %u, size %u) lies outside the file, skipped",
                             packPath, entry.name, entry.offset, entry.size));
            return;
        }
        // TFlatFileMap::Open parses this text again, so the two formats must change together.
        SetIndexEntry(VirtualKey(entry.name),
                      ToStd(FormatString("@%d:%ld,%ld", static_cast<int>(number),
                                         static_cast<long>(entry.offset), static_cast<long>(entry.size))));
    });
    // Without the magic no entry was delivered, so index and list are still untouched here.
    if (result == EPackDirectory::kNotAPack) return false;
    if (result == EPackDirectory::kCutShort) {
        Log(FormatString("Pack %s ends inside its directory after %d entries", packPath, read));
    }

    TFileMapHandler handler;
    if (!handler.Open(packPath)) Log(FormatString("Failed to open flat file %s", packPath));
    // Stored even when unmapped, so that pack numbers stay aligned with the list.
    if (number < list.packs.size()) {
        list.packs[number] = handler;
    } else {
        list.packs.push_back(handler);
    }
    return true;
}

int32_t GetPackCount() {
    TPackList& list = Packs();
    TMutexLock lock(list.lock);
    return static_cast<int32_t>(list.packs.size());
}

// Index entries are not removed here. Any "@number:" name left behind would lead into whichever
// pack is given that number next, so the index has to be emptied along with the list.
void UnmountPacks() {
    TPackList& list = Packs();
    TMutexLock lock(list.lock);
    list.packs.clear();
}

// ---- TFileMapData

TFileMapData::TFileMapData() : m_mapping(new shim::FileMapping) {}
TFileMapData::~TFileMapData() = default;

bool TFileMapData::Open(const TString& path) {
    Close();
    std::string file = shim::ForwardSlashes(ToStd(path));
    if (file.compare(0, 2, "::") == 0) file.erase(0, 2);
    if (m_mapping->Open(file)) return true;
    // Written for a system that ignores letter case.
    std::string real = shim::ResolvePathCase(file);
    return !real.empty() && m_mapping->Open(real);
}

void TFileMapData::Close() {
    m_mapping->Close();
}

const uint8_t* TFileMapData::GetBase() const {
    return m_mapping->GetData();
}

uint64_t TFileMapData::GetSize() const {
    return m_mapping->GetSize();
}

// ---- TFileMapHandler

TFileMapHandler::TFileMapHandler() = default;
TFileMapHandler::~TFileMapHandler() = default;

// A new TFileMapData is made instead of reopening the current one, which copies of this handler
// and open streams may share. The path is kept even when mapping fails, so a later MountPack finds
// the same slot.
bool TFileMapHandler::Open(const TString& path) {
    m_path = path;
    m_data = std::make_shared<TFileMapData>();
    return m_data->Open(path);
}

void TFileMapHandler::Close() {
    // Dropping the reference unmaps once no member stream reads from the mapping any more.
    m_data.reset();
}

const uint8_t* TFileMapHandler::GetBase() const {
    return m_data ? m_data->GetBase() : nullptr;
}

uint64_t TFileMapHandler::GetSize() const {
    return m_data ? m_data->GetSize() : 0;
}

// ---- TFlatFileMap

bool TFlatFileMap::Open(const TString& name, int mode) {
    Close();
    // "@2:4096,512" gives pack 2, offset 4096 and size 512; each conversion stops at the separator
    // that follows its digits.
    const char* text = name.CStr();
    const char* colon = std::strchr(text, ':');
    const char* comma = colon ? std::strchr(colon, ',') : nullptr;
    if (text[0] != '@' || !comma) return false;
    long number = std::atol(text + 1);
    unsigned long long offset = std::strtoull(colon + 1, nullptr, 10);
    unsigned long long size = std::strtoull(comma + 1, nullptr, 10);

    TPackList& list = Packs();
    TMutexLock lock(list.lock);
    if (number < 0 || static_cast<size_t>(number) >= list.packs.size()) return false;
    std::shared_ptr<const TFileMapData> mapping = list.packs[static_cast<size_t>(number)].GetData();
    const uint8_t* base = mapping ? mapping->GetBase() : nullptr;
    // The size is compared with what remains after the offset, so no sum can overflow: with 1000
    // bytes mapped, offset 900 and size 200 fail because only 100 remain.
    uint64_t mapped = mapping ? mapping->GetSize() : 0;
    // The directory was checked against the file when it was mounted; the mapping is what is read now.
    if (!base || offset > mapped || size > mapped - offset) {
        Log(FormatString("error reading %s from flat file", name));
        return false;
    }
    m_mapping = std::move(mapping);
    Reset(reinterpret_cast<const char*>(base + offset), size, false);
    m_mode = mode;
    return true;
}

// If the pack was remounted or unmounted meanwhile, this stream may hold the last reference, and
// the file is then unmapped here.
int TFlatFileMap::Close() {
    m_mapping.reset();
    Reset(nullptr, 0, true);
    return 0;
}

}  // namespace QN50
