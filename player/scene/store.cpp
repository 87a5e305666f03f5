// SPDX-License-Identifier: MIT
#include "player/scene/store.h"

#include "player/scene/byte_stream.h"
#include "shim/log/log.h"

namespace zp {

namespace {

// Reads named entries out of one packed file through a directory kept in memory. Open only opens
// the file; ReadDirectory must follow before any name can be found, and it fills `dir_` with the
// records and `first_` with the index for each name. A lookup goes from IndexOf to the record and
// then to ReadAt, which seeks and reads from the shared file handle and counts a short read as
// failure. A directory that does not hold together closes the store through Refuse.
bool ReadAt(std::FILE* f, int64_t offset, size_t count, std::string& out) {
    out.resize(count);
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return count == 0 || std::fread(out.data(), 1, count, f) == count;
}

int64_t FileSize(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

}  // namespace

void TZPStore::Open(const std::string& fileName) {
    Close();
    name_ = fileName;
    file_ = std::fopen(fileName.c_str(), "rb");
}

void TZPStore::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    fileSize_ = 0;
    dirOffset_ = 0;
    dir_.clear();
    first_.clear();
}

// Closing also drops the records read so far, so a refused store leaves no half-filled directory
// behind. The false result lets ReadDirectory return the call directly.
bool TZPStore::Refuse(const char* what) {
    shim::Log("Store %s: %s; the scene runs without it", name_.c_str(), what);
    Close();
    return false;
}

bool TZPStore::ReadDirectory() {
    dir_.clear();
    first_.clear();
    if (!file_) return true;
    fileSize_ = FileSize(file_);
    // This also catches the -1 that FileSize gives when the size cannot be determined.
    if (fileSize_ < 4) return Refuse("shorter than 4 bytes");
    // Offsets are 32-bit: a store cannot reach beyond 2 GB.
    if (fileSize_ > INT32_MAX) return Refuse("larger than 2 GB");
    std::string tail;
    int32_t d = 0, n = 0;
    if (!ReadAt(file_, fileSize_ - 4, 4, tail) || !TZPReader(tail).ReadInt32(d)) return Refuse("unreadable");
    // The directory holds its count and lies before the last four bytes.
    if (d < 0 || int64_t{d} + 4 > fileSize_ - 4) return Refuse("directory offset outside the file");
    std::string bytes;
    // Reads from the directory's start up to the trailing offset. In a file of 100 bytes with d =
    // 60 that is 36 bytes, 60 to 95.
    if (!ReadAt(file_, d, static_cast<size_t>(fileSize_ - 4 - d), bytes)) return Refuse("unreadable");
    TZPReader r(bytes);
    // The result needs no test: the offset check above leaves at least four bytes here. With a
    // block of 36 bytes, 32 remain after the count, so at most 2 records are accepted.
    r.ReadInt32(n);
    // Each record takes at least 12 bytes.
    if (n < 0 || static_cast<size_t>(n) > r.Remaining() / 12) return Refuse("directory count does not fit");
    dir_.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TRecordInfo info;
        if (!r.ReadString(info.Name) || !r.ReadInt32(info.Offset) || !r.ReadInt32(info.Size))
            return Refuse("directory record cut short");
        // The sum is formed in 64 bits because two large 32-bit values would overflow and could
        // pass the comparison.
        if (info.Offset < 0 || info.Size < 0 || int64_t{info.Offset} + info.Size > fileSize_ - 4)
            return Refuse("entry outside the file");
        // A repeated name keeps its earlier index, as emplace does not replace. This has to come
        // before the push_back: dir_.size() is still the index of the new record, and its name has
        // not been moved away yet.
        first_.emplace(info.Name, static_cast<int32_t>(dir_.size()));
        dir_.push_back(std::move(info));
    }
    dirOffset_ = d;
    return true;
}

int32_t TZPStore::IndexOf(std::string_view name) const {
    if (!file_ || busy_) return -1;
    const auto it = first_.find(UpperCaseName(name));
    return it == first_.end() ? -1 : it->second;
}

bool TZPStore::ReadEntry(std::string_view name, std::string& out) {
    const int32_t i = IndexOf(name);
    if (i < 0) return false;
    const TRecordInfo& info = dir_[static_cast<size_t>(i)];
    // The file may have changed since the directory was read.
    const int64_t size = FileSize(file_);
    if (size < 0 || int64_t{info.Offset} + info.Size > size ||
        !ReadAt(file_, info.Offset, static_cast<size_t>(info.Size), out)) {
        shim::Log("Store %s: entry %s cannot be read", name_.c_str(), info.Name.c_str());
        // A failed read may leave `out` resized or partly filled, so it is emptied before
        // reporting failure.
        out.clear();
        return false;
    }
    return true;
}

bool TZPStore::ReadEntry(const std::string& name, std::vector<uint8_t>& bytes) {
    std::string out;
    if (!ReadEntry(std::string_view(name), out)) return false;
    bytes.assign(out.begin(), out.end());
    return true;
}

bool TZPStore::ReadToStream(std::string_view name, std::string& target) {
    // Reading into a separate string leaves `target` untouched when the entry cannot be read.
    std::string bytes;
    if (!ReadEntry(name, bytes)) return false;
    target += bytes;
    return true;
}

}  // namespace zp
