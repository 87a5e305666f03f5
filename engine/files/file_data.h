// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/base/string.h"

namespace QN50 {

// Open modes of every stream.
enum EFileMode : int {
    kFileRead = 0,       // an existing file, from its start
    kFileWrite = 1,      // created, or emptied when it exists
    kFileAppend = 2,     // created when missing; writes go to the end
    kFileReadWrite = 3,  // an existing file, read and written in place
};

// Seek origins. Note the order: these are not the C library's SEEK_ values.
enum EFileOrigin : int {
    kSeekCurrent = 0,
    kSeekStart = 1,
    kSeekEnd = 2,
};

// A byte stream. Streams take no lock: one stream is used by one thread at a time. A read or write gives
// the number of bytes moved, and that count is the only report of a short transfer.
class TFileData {
public:
    virtual ~TFileData() = default;

    // True on success. name is the stream's target (a path, or the name of a memory block or pack member).
    virtual bool Open(const TString& name, int mode) = 0;
    // The stream may be opened again afterwards. 0 on success.
    virtual int Close() = 0;
    // Steps back over the last byte read, so that the next read gives it again.
    virtual void UngetChar() = 0;
    // origin is an EFileOrigin. 0 on success, -1 on failure.
    virtual int Seek(int64_t offset, int origin) = 0;
    virtual int64_t Length() = 0;
    virtual int64_t Tell() = 0;
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    virtual bool Eof() = 0;
    // The stream's bytes when they lie in memory (Length() of them, not zero-terminated), else null.
    virtual const char* GetBuffer() { return nullptr; }
};

// A file on disk through the C library.
class TDiskFileData : public TFileData {
public:
    ~TDiskFileData() override { Close(); }

    // name is a path of the operating system.
    bool Open(const TString& name, int mode) override;
    int Close() override;
    void UngetChar() override;
    int Seek(int64_t offset, int origin) override;
    int64_t Length() override;
    int64_t Tell() override;
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    bool Eof() override;

private:
    FILE* m_file = nullptr;
    int m_lastByte = -1;
};

// The common part of the streams over bytes in memory (memory blocks, "buffer:" files, pack members).
// Seeks are capped at the length (a target before the start too, taken as a huge unsigned position); a
// seek that needed no cap clears the end-of-file flag, and a read cut short sets it. Nothing is written.
class TMemoryStreamData : public TFileData {
public:
    void UngetChar() override;
    int Seek(int64_t offset, int origin) override;
    int64_t Length() override { return static_cast<int64_t>(m_length); }
    int64_t Tell() override { return static_cast<int64_t>(m_position); }
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void*, size_t) override { return 0; }
    bool Eof() override { return m_eof; }

protected:
    // Starts over on length bytes at bytes (the stream does not own them).
    void Reset(const char* bytes, uint64_t length, bool eof);

    const char* m_bytes = nullptr;
    uint64_t m_position = 0;
    uint64_t m_length = 0;
    bool m_eof = true;
};

// A block of memory registered under a name (RegisterMemoryFile); read only. The block is not copied and
// must outlive the stream. It is at its end exactly when the position is the length.
class TMemoryFile : public TMemoryStreamData {
public:
    // name is "&" + decimal address + "," + decimal size; only kFileRead is accepted.
    bool Open(const TString& name, int mode) override;
    int Close() override;
    void UngetChar() override;
    bool Eof() override { return m_position == m_length; }

private:
    int m_mode = kFileRead;
};

// The growable text buffer behind the path "buffer:". Every mode reads and writes; the name is not used.
// Writing doubles the capacity as it fills (plus twice the written count when doubling is not enough).
class TStringFileData : public TMemoryStreamData {
public:
    ~TStringFileData() override { Close(); }

    bool Open(const TString& name, int mode) override;
    int Close() override;
    // Writes nothing (gives 0) when the buffer cannot grow.
    size_t Write(const void* buffer, size_t count) override;
    // Null until the first write.
    const char* GetBuffer() override { return m_data; }

    size_t GetCapacity() const { return m_capacity; }

private:
    int m_mode = kFileRead;
    char* m_data = nullptr;
    size_t m_capacity = 0;
};

}  // namespace QN50
