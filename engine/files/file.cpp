// SPDX-License-Identifier: MIT
#include "engine/files/file.h"

#include <cstring>
#include <new>

#include "engine/files/file_index.h"
#include "engine/files/file_system.h"
#include "engine/files/flat_file_map.h"
#include "shim/win/path_resolver.h"

namespace QN50 {

// ---- TFile

bool TFile::Open(const TString& path, int mode) {
    Close();
    std::unique_ptr<TFileData> data;
    TString target;
    // Matched exactly and before any resolving, so target stays empty; the buffer stream ignores
    // its name.
    if (std::strcmp(path.CStr(), "buffer:") == 0) {
        data.reset(new TStringFileData);
    } else {
        // Only plain reading demands that the name exists. kFileReadWrite on a missing disk file
        // gets past this point and fails later, when fopen is given "rb+".
        target = ResolvePath(path, mode == kFileRead);
        if (target.IsEmpty()) return false;
        char first = target.CStr()[0];
        // The first character of the target picks the stream: "&" starts the targets that
        // RegisterMemoryFile writes, "@" those for TFlatFileMap, and anything else is a path on
        // disk.
        if (first == '@') {
            data.reset(new TFlatFileMap);
        } else if (first == '&') {
            data.reset(new TMemoryFile);
        } else {
            // fopen creates a file but never its folders, so they have to be there first.
            if (mode != kFileRead) CreateParentFolders(ToStd(target));
            data.reset(new TDiskFileData);
        }
    }
    // The new stream stays local until it has opened; on failure it is freed here and m_data
    // remains null from the Close above.
    if (!data->Open(target, mode)) return false;
    m_data = std::move(data);
    return true;
}

void TFile::Close() {
    m_data.reset();
}

int TFile::Seek(int64_t offset, int origin) {
    return m_data ? m_data->Seek(offset, origin) : -1;
}

size_t TFile::Read(void* buffer, size_t count) {
    return m_data ? m_data->Read(buffer, count) : 0;
}

size_t TFile::Write(const void* buffer, size_t count) {
    return m_data ? m_data->Write(buffer, count) : 0;
}

void TFile::UngetChar() {
    if (m_data) m_data->UngetChar();
}

int64_t TFile::Length() {
    return m_data ? m_data->Length() : 0;
}

int64_t TFile::Tell() {
    return m_data ? m_data->Tell() : -1;
}

bool TFile::Eof() {
    return m_data ? m_data->Eof() : true;
}

const char* TFile::GetBuffer() {
    return m_data ? m_data->GetBuffer() : nullptr;
}

TString TFile::ReadAllText() {
    const char* bytes = GetBuffer();
    int64_t length = Length();
    // TString takes a 32-bit length, so a longer buffer gives an empty text rather than a cut one.
    if (!bytes || length <= 0 || length > INT32_MAX) return TString();
    return TString(bytes, static_cast<int32_t>(length));
}

// ---- C-style functions

TFile* FileOpen(const TString& path, int mode) {
    TFile* file = new (std::nothrow) TFile;
    if (file && !file->Open(path, mode)) {
        delete file;
        file = nullptr;
    }
    return file;
}

TFile* FileOpen(const char* path, int mode) {
    return FileOpen(TString(path), mode);
}

void FileClose(TFile* file) {
    delete file;
}

size_t FileRead(TFile* file, void* buffer, size_t count) {
    return file ? file->Read(buffer, count) : 0;
}

size_t FileWrite(TFile* file, const void* buffer, size_t count) {
    return file ? file->Write(buffer, count) : 0;
}

int FileSeek(TFile* file, int64_t offset, int origin) {
    return file ? file->Seek(offset, origin) : -1;
}

int64_t FileTell(TFile* file) {
    return file ? file->Tell() : -1;
}

bool FileEof(TFile* file) {
    return file ? file->Eof() : true;
}

int FileGetc(TFile* file) {
    unsigned char byte = 0;
    // A disk stream reports its end only after a read has come up short, so the count is tested
    // too. Since the byte is unsigned, 0xFF comes back as 255 and not as -1.
    if (!file || file->Eof() || file->Read(&byte, 1) != 1) return -1;
    return byte;
}

void FileUngetc(TFile* file) {
    if (file) file->UngetChar();
}

bool FileError(TFile* file) {
    return !file || !file->IsOpen();
}

size_t FilePutc(TFile* file, int byte) {
    unsigned char value = static_cast<unsigned char>(byte);
    return FileWrite(file, &value, 1);
}

size_t FilePuts(TFile* file, const char* text) {
    return text ? FileWrite(file, text, std::strlen(text)) : 0;
}

size_t FileWriteString(TFile* file, const TString& text) {
    return FileWrite(file, text.CStr(), static_cast<size_t>(text.ByteLength()));
}

bool FileReadU32(TFile* file, uint32_t* value) {
    uint8_t bytes[4];
    // A short read leaves *value untouched. The shifts make the result independent of the host's
    // byte order: 78 56 34 12 gives 0x12345678.
    if (FileRead(file, bytes, 4) != 4) return false;
    *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

char* FileGets(TFile* file, char* buffer, int size) {
    if (!file || !buffer || size < 1) return nullptr;
    int stored = 0;
    // The last place is kept for the terminator. With size 1 the loop never runs and the buffer
    // becomes an empty text.
    while (stored < size - 1) {
        unsigned char byte = 0;
        if (file->Read(&byte, 1) != 1) break;
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') break;
        if (byte == '\r') {
            unsigned char next = 0;
            if (file->Read(&next, 1) != 1) break;
            if (next == '\n') {
                // Overwrites the carriage return just stored: "ab\r\n" becomes "ab\n", and the
                // result points at buffer + 3.
                buffer[stored - 1] = '\n';
                break;
            }
            // Puts the looked-at byte back so that the next turn handles it in full; in "\r\r\n"
            // the second carriage return still pairs with the line feed.
            file->Seek(-1, kSeekCurrent);
        }
    }
    buffer[stored] = '\0';
    // Unlike the end-of-file test alone, this keeps a last line that has no line feed.
    return stored > 0 ? buffer + stored : nullptr;
}

bool FileAccess(const TString& path, int mode) {
    return shim::PathAccess(ToStd(path), mode);
}

}  // namespace QN50
