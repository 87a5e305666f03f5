// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/string.h"
#include "engine/files/file_data.h"

namespace QN50 {

// A file of the virtual file system (engine/files/file_system.h explains the names), held by value.
// Closed handles give neutral values and never fail: Read and Write 0, Length 0, Tell -1, Eof true,
// GetBuffer null. Not shared between threads while open.
class TFile {
public:
    TFile() = default;
    ~TFile() { Close(); }

    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Opens a virtual path in an EFileMode, closing any open stream first. "buffer:" gives a new in-memory
    // text buffer; other names are resolved (must exist for kFileRead) and open a disk file, a memory block
    // or a pack member; writing below the user or common data folder creates missing parent folders.
    // False leaves the handle closed.
    bool Open(const TString& path, int mode);
    void Close();
    bool IsOpen() const { return m_data != nullptr; }

    // origin is an EFileOrigin (0 current, 1 start, 2 end). 0 on success, -1 on failure or when closed.
    int Seek(int64_t offset, int origin);
    size_t Read(void* buffer, size_t count);
    size_t Write(const void* buffer, size_t count);
    void UngetChar();
    int64_t Length();
    int64_t Tell();
    bool Eof();
    // The stream's bytes when they lie in memory ("buffer:" files), else null.
    const char* GetBuffer();
    // The whole contents of a "buffer:" file as text; empty for other streams.
    TString ReadAllText();

private:
    std::unique_ptr<TFileData> m_data;
};

// C-style access for the codecs, the XML reader, scripts and the score store. The handle is a heap TFile
// made by FileOpen and freed by FileClose; every function accepts a null handle and then does nothing
// (giving 0, -1 for FileTell, true for FileEof and FileError, null for FileGets).

// A new open file, or null (nothing left allocated) when the path does not open in the mode.
TFile* FileOpen(const TString& path, int mode);
TFile* FileOpen(const char* path, int mode);
// Closes and frees the file.
void FileClose(TFile* file);
// The number of bytes moved.
size_t FileRead(TFile* file, void* buffer, size_t count);
size_t FileWrite(TFile* file, const void* buffer, size_t count);
// origin is an EFileOrigin (0 current, 1 start, 2 end), not a SEEK_ value. 0 on success.
int FileSeek(TFile* file, int64_t offset, int origin);
int64_t FileTell(TFile* file);
bool FileEof(TFile* file);
// The next byte (0 to 255), or -1 at the end of the file or when the read fails.
int FileGetc(TFile* file);
// Steps back over the last byte read; the byte itself is not needed.
void FileUngetc(TFile* file);
// True when the file is not open.
bool FileError(TFile* file);
// Write one byte, a zero-terminated text without its terminator, a string's bytes; the number written.
size_t FilePutc(TFile* file, int byte);
size_t FilePuts(TFile* file, const char* text);
size_t FileWriteString(TFile* file, const TString& text);

// Reads an unsigned 32-bit little-endian number, the byte order of the engine's container formats. False
// when fewer than four bytes were left.
bool FileReadU32(TFile* file, uint32_t* value);

// Reads one line into buffer: at most size - 1 bytes and a terminating zero. The line keeps its line
// feed; a carriage return followed by a line feed is stored as one line feed, a lone carriage return stays
// in the line. Gives the address of the stored terminator, or null when no byte was read (the end of the
// file was reached, or size is below 2). A last line without a line feed is delivered like any other.
char* FileGets(TFile* file, char* buffer, int size);
// The same with the arguments in the order of the C library's fgets.
inline char* FileGets(char* buffer, int size, TFile* file) {
    return FileGets(file, buffer, size);
}

// The operating system's access test on a path (not a virtual name): mode 4 read, 6 read and write.
bool FileAccess(const TString& path, int mode);

}  // namespace QN50
