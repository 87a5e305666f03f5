// SPDX-License-Identifier: MIT
#include "engine/files/file_data.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace QN50 {

// ---- TMemoryStreamData

void TMemoryStreamData::Reset(const char* bytes, uint64_t length, bool eof) {
    m_bytes = bytes;
    m_position = 0;
    m_length = length;
    m_eof = eof;
}

void TMemoryStreamData::UngetChar() {
    Seek(-1, kSeekCurrent);
    m_eof = false;
}

// With a length of 10, kSeekEnd and -4 give position 6. Position 10 itself needs no cap, so it
// clears the end flag, which the next short read sets again.
int TMemoryStreamData::Seek(int64_t offset, int origin) {
    uint64_t base = origin == kSeekStart ? 0 : origin == kSeekEnd ? m_length : m_position;
    // Unsigned arithmetic on purpose: a target before the start wraps to a huge value and is capped.
    uint64_t target = base + static_cast<uint64_t>(offset);
    if (target > m_length) {
        m_position = m_length;
    } else {
        m_position = target;
        m_eof = false;
    }
    return 0;
}

size_t TMemoryStreamData::Read(void* buffer, size_t count) {
    // The position never passes the length, so this cannot wrap. m_bytes may be null while the
    // length is 0, hence no copy for n = 0.
    uint64_t left = m_length - m_position;
    size_t n = count < left ? count : static_cast<size_t>(left);
    if (n > 0) std::memcpy(buffer, m_bytes + m_position, n);
    m_position += n;
    // Taking exactly the bytes that are left does not set the flag, as with feof: at 6 of 10,
    // reading 4 leaves it clear and one more read sets it.
    if (n < count) m_eof = true;
    return n;
}

// ---- TDiskFileData

bool TDiskFileData::Open(const TString& name, int mode) {
    Close();
    if (name.IsEmpty()) return false;
    const char* how = mode == kFileWrite       ? "wb"
                      : mode == kFileAppend    ? "ab"
                      : mode == kFileReadWrite ? "rb+"
                                               : "rb";
    m_file = std::fopen(name.CStr(), how);
    m_lastByte = -1;
    return m_file != nullptr;
}

int TDiskFileData::Close() {
    if (!m_file) return 0;
    int result = std::fclose(m_file);
    m_file = nullptr;
    m_lastByte = -1;
    return result;
}

void TDiskFileData::UngetChar() {
    // Good for one step: the byte is forgotten afterwards, so a second call without a read between
    // does nothing. A successful ungetc also clears the C library's end-of-file mark.
    if (m_file && m_lastByte >= 0) std::ungetc(m_lastByte, m_file);
    m_lastByte = -1;
}

int TDiskFileData::Seek(int64_t offset, int origin) {
    if (!m_file) return -1;
    // The origins are mapped by name because the numbers differ; an unknown origin counts as the
    // current position.
    int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekEnd ? SEEK_END : SEEK_CUR;
    return fseeko(m_file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t TDiskFileData::Length() {
    if (!m_file) return 0;
    off_t here = ftello(m_file);
    if (here < 0 || fseeko(m_file, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(m_file);
    // Returns to where the caller was, even when the end could not be told. The seeks clear the
    // end-of-file mark, so Eof can turn false after this call.
    fseeko(m_file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<int64_t>(end);
}

int64_t TDiskFileData::Tell() {
    if (!m_file) return 0;
    off_t here = ftello(m_file);
    return here < 0 ? 0 : static_cast<int64_t>(here);
}

size_t TDiskFileData::Read(void* buffer, size_t count) {
    if (!m_file || count == 0) return 0;
    size_t got = std::fread(buffer, 1, count, m_file);
    // Kept as 0 to 255, so that a byte of 0xFF is not taken for -1, which means no byte.
    if (got > 0) m_lastByte = static_cast<unsigned char>(static_cast<const char*>(buffer)[got - 1]);
    return got;
}

size_t TDiskFileData::Write(const void* buffer, size_t count) {
    if (!m_file || count == 0) return 0;
    return std::fwrite(buffer, 1, count, m_file);
}

bool TDiskFileData::Eof() {
    return !m_file || std::feof(m_file) != 0;
}

// ---- TMemoryFile

bool TMemoryFile::Open(const TString& name, int mode) {
    Close();
    if (mode != kFileRead) return false;
    const char* text = name.CStr();
    if (text[0] != '&') return false;
    const char* comma = std::strchr(text, ',');
    if (!comma) return false;
    // strtoull sets errno on overflow and never clears it, so one reset and one test cover both
    // numbers. "&4096,16" gives 16 bytes at address 4096; the first conversion stops at the comma.
    errno = 0;
    unsigned long long address = std::strtoull(text + 1, nullptr, 10);
    unsigned long long size = std::strtoull(comma + 1, nullptr, 10);
    if (address == 0 || errno == ERANGE) return false;
    Reset(reinterpret_cast<const char*>(static_cast<uintptr_t>(address)), size, false);
    m_mode = mode;
    return true;
}

int TMemoryFile::Close() {
    Reset(nullptr, 0, true);
    return 0;
}

void TMemoryFile::UngetChar() {
    Seek(-1, kSeekCurrent);
}

// ---- TStringFileData

bool TStringFileData::Open(const TString&, int mode) {
    Close();
    // Close raised the flag; a new buffer is empty but not at its end until a read falls short.
    m_eof = false;
    m_mode = mode;
    return true;
}

int TStringFileData::Close() {
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    Reset(nullptr, 0, true);
    return 0;
}

size_t TStringFileData::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    size_t position = static_cast<size_t>(m_position);
    // Keeps every size at or below a quarter of SIZE_MAX, so neither the sum nor the doubling
    // below can overflow.
    if (count > SIZE_MAX / 4 - position) return 0;
    size_t needed = position + count;
    if (needed > m_capacity) {
        size_t capacity = m_capacity * 2;
        // A first write of 5 bytes gives 0 + 10 = 10. Growing that to 18 later takes the plain
        // doubling to 20.
        if (capacity < needed) capacity += count * 2;
        char* grown = static_cast<char*>(std::realloc(m_data, capacity));
        // A failed realloc leaves the old block in place, so earlier contents and the position
        // still hold.
        if (!grown) return 0;
        m_data = grown;
        // The base class reads through m_bytes, which must follow the block when realloc moves it.
        m_bytes = grown;
        m_capacity = capacity;
    }
    std::memcpy(m_data + position, buffer, count);
    m_position = needed;
    // Overwriting in the middle keeps the length: 3 bytes written at 2 of 10 leave it at 10.
    if (needed > m_length) m_length = needed;
    return count;
}

}  // namespace QN50
