// SPDX-License-Identifier: MIT
#include "engine/files/zxml.h"

#include <cstring>
#include <new>

#include <zlib.h>

#include "engine/files/file.h"
#include "engine/files/xml_guard.h"

namespace QN50 {

namespace {

// zlib's deflate never does better than about 1032 to 1; a plain size beyond that cannot be true.
constexpr uint64_t kMaxInflateRatio = 1032;
// Added to the ratio bound so that it is not too tight for tiny streams: 100 packed bytes allow a
// plain size of up to 103264.
constexpr uint64_t kInflateSlack = 64;

// length bytes and a zero byte after them; null when memory is short.
std::unique_ptr<char[]> Allocate(uint64_t length) {
    // Adding the zero byte to SIZE_MAX would wrap the allocation to nothing.
    if (length >= SIZE_MAX) return nullptr;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    if (bytes) bytes[length] = '\0';
    return bytes;
}

// Expects the file just past the magic; out is filled only on success.
EXmlText Inflate(TFile& file, int64_t fileLength, TXmlText& out) {
    uint32_t packed = 0;
    uint32_t plain = 0;
    if (!FileReadU32(&file, &packed) || !FileReadU32(&file, &plain)) return EXmlText::kHeaderCut;
    // Bytes after the stream are tolerated: a 112-byte file may announce 100 packed bytes or
    // fewer. This also bounds the first allocation.
    if (static_cast<int64_t>(packed) > fileLength - static_cast<int64_t>(kZxmlHeaderBytes)) {
        return EXmlText::kUnreadable;
    }
    // Tested before the size limit, so an impossible size counts as unreadable, not too large. The
    // product is 64-bit and cannot overflow.
    if (plain > kMaxInflateRatio * packed + kInflateSlack) return EXmlText::kUnreadable;
    if (plain > kXmlMaxBytes) return EXmlText::kTooLarge;

    std::unique_ptr<char[]> source = Allocate(packed);
    std::unique_ptr<char[]> text = Allocate(plain);
    if (!source || !text || file.Read(source.get(), packed) != packed) return EXmlText::kUnreadable;
    // Goes in as the buffer's capacity and comes back as the bytes written.
    uLongf produced = plain;
    if (uncompress(reinterpret_cast<Bytef*>(text.get()), &produced,
                   reinterpret_cast<const Bytef*>(source.get()), packed) != Z_OK) {
        return EXmlText::kUnreadable;
    }
    // The stream may hold less than announced, so the text ends at the real count.
    text[produced] = '\0';
    out.bytes = std::move(text);
    out.length = produced;
    return EXmlText::kOk;
}

}  // namespace

EXmlText ReadXmlText(TFile& file, TXmlText& out) {
    out = TXmlText();
    int64_t length = file.Length();
    if (length <= 0) return EXmlText::kEmpty;
    file.Seek(0, kSeekStart);

    char magic[4];
    if (file.Read(magic, 4) == 4 && std::memcmp(magic, "ZXML", 4) == 0) return Inflate(file, length, out);

    // The magic test moved the position; files under four bytes also come here as plain text.
    file.Seek(0, kSeekStart);
    if (static_cast<uint64_t>(length) > kXmlMaxBytes) return EXmlText::kTooLarge;
    std::unique_ptr<char[]> text = Allocate(static_cast<uint64_t>(length));
    if (!text || file.Read(text.get(), static_cast<size_t>(length)) != static_cast<size_t>(length)) {
        return EXmlText::kUnreadable;
    }
    out.bytes = std::move(text);
    out.length = static_cast<size_t>(length);
    return EXmlText::kOk;
}

}  // namespace QN50
