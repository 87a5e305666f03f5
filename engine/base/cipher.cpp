// SPDX-License-Identifier: MIT
#include "engine/base/cipher.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/base/base64.h"
#include "engine/base/settings.h"

namespace QN50 {

namespace {

// Completes short key texts and ends every normalised key. Stored data depends on it: never change it.
const char kKeyFiller[] = "h5TqWz8RcY3N";
// Enciphers buffers and strings under a key derived from a text. The key text is normalised,
// decoded from Base64 into a short-lived TKeyBytes and handed to TBlowfish, after which the bytes
// are wiped. Encrypt and Decrypt work in two steps for the caller: a call without sufficient room
// reports the capacity, and a second call with that room does the work and sets m_lastLength. The
// string methods wrap this pair of calls and always use the Base64 form.
constexpr int32_t kKeyLength = 12;
constexpr int32_t kKeyFixedTail = 3;

// Largest input whose Base64 output size still fits an int32_t.
constexpr int32_t kMaxPlainLength = 0x5FFFFFF0;

// A key of 5 characters becomes those 5, the filler's first 4 and the filler's last 3; a key of 20
// keeps its first 9 followed by the same 3. An empty key becomes the filler itself. With
// "morethan12" the text passes through untouched, whatever its length.
TString NormaliseKey(const TString& key) {
    if (GetConfig("encryption") == TString("morethan12")) return key;
    TString filler(kKeyFiller);
    TString normal = key.IsEmpty() ? filler : key;
    if (normal.Length() != kKeyLength) normal = (normal + filler).Substr(0, kKeyLength);
    TString tail = filler.Substr(kKeyLength - kKeyFixedTail);
    if (normal.Substr(kKeyLength - kKeyFixedTail) != tail)
        normal = normal.Substr(0, kKeyLength - kKeyFixedTail) + tail;
    return normal;
}

std::unique_ptr<uint8_t[]> Allocate(int32_t size) {
    // At least one byte is requested, so a null result means failure and never an empty size.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size > 0 ? size : 1)]);
}

void ReadBlock(const uint8_t* in, uint32_t& left, uint32_t& right) {
    left = (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
    right = (uint32_t{in[4]} << 24) | (uint32_t{in[5]} << 16) | (uint32_t{in[6]} << 8) | in[7];
}

void WriteBlock(uint8_t* out, uint32_t left, uint32_t right) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(left >> (24 - 8 * i));
        out[4 + i] = static_cast<uint8_t>(right >> (24 - 8 * i));
    }
}

}  // namespace

// The Blowfish key: the decode buffer of the normalised key text, zeroed before decoding so that bytes past
// the decoded length are the same on every run. Wiped when done.
struct TCipher::TKeyBytes {
    uint8_t bytes[TBlowfish::kMaxKeyBytes] = {};
    int32_t size = 0;

    explicit TKeyBytes(const TString& key) {
        TString text = NormaliseKey(key);
        // Blowfish reads no more than kMaxKeyBytes, which 4/3 as many characters give.
        constexpr int32_t kMaxChars = TBlowfish::kMaxKeyBytes / 3 * 4;
        // Counted in bytes, since that is what Base64Decode reads. The cap is 72 / 3 * 4 = 96
        // characters, which decode to exactly the 72 bytes the array holds.
        int32_t chars = text.ByteLength() < kMaxChars ? text.ByteLength() : kMaxChars;
        // The size of the whole decode buffer, not the decoded length that Base64Decode returns:
        // zero bytes standing for padding are part of the key. A normalised text of 12 one-byte
        // characters gives 9 key bytes.
        size = Base64DecodeBufferSize(chars);
        Base64Decode(text.CStr(), chars, bytes);
    }
    ~TKeyBytes() {
        // Volatile keeps these stores from being optimised away at the end of the object's life.
        volatile uint8_t* wipe = bytes;
        for (size_t i = 0; i < sizeof(bytes); ++i) wipe[i] = 0;
    }
    TKeyBytes(const TKeyBytes&) = delete;
    TKeyBytes& operator=(const TKeyBytes&) = delete;
};

// An empty key (possible only with "morethan12") becomes one zero byte inside TBlowfish.
TCipher::TCipher(const TString& key) : TCipher(TKeyBytes(key)) {}

// The temporary TKeyBytes made by the public constructor lives until this one has finished, so the
// key schedule is complete before the bytes are wiped.
TCipher::TCipher(const TKeyBytes& key) : m_blowfish(key.bytes, key.size) {}

int32_t TCipher::Encrypt(const void* data, int32_t length, void* out, int32_t capacity, bool base64) {
    if (!data || length < 0) length = 0;
    if (length > kMaxPlainLength) return -1;
    // There is always padding, even on a full block: 5 bytes grow to 8 with three bytes of value
    // 3, and 8 bytes grow to 16 with eight bytes of value 8. Decrypt relies on the last byte being
    // such a count.
    int32_t padded = length + (8 - length % 8);
    int32_t needed = base64 ? Base64EncodedLength(padded) + 1 : padded;
    if (!out || capacity < needed) return needed;

    std::unique_ptr<uint8_t[]> scratch;
    uint8_t* blocks = static_cast<uint8_t*>(out);
    if (base64) {
        // The blocks need a buffer of their own here, because Base64Encode reads them while it
        // writes the longer text to out.
        scratch = Allocate(padded);
        if (!scratch) return -1;
        blocks = scratch.get();
    }
    // memmove lets the caller encipher in place, with out overlapping data.
    if (length > 0) std::memmove(blocks, data, static_cast<size_t>(length));
    std::memset(blocks + length, padded - length, static_cast<size_t>(padded - length));
    for (int32_t i = 0; i < padded; i += 8) {
        uint32_t left, right;
        ReadBlock(blocks + i, left, right);
        m_blowfish.EncryptBlock(left, right);
        WriteBlock(blocks + i, left, right);
    }
    if (base64) {
        char* text = static_cast<char*>(out);
        text[Base64Encode(blocks, padded, text)] = '\0';
    }
    // Set on success only; a call that just asks for the capacity leaves the previous value.
    m_lastLength = needed;
    return 0;
}

int32_t TCipher::Decrypt(const void* data, int32_t length, void* out, int32_t capacity, bool base64) {
    if (!data || length < 0) length = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::unique_ptr<uint8_t[]> decoded;
    if (base64) {
        decoded = Allocate(Base64DecodeBufferSize(length));
        if (!decoded) return -1;
        length = Base64Decode(static_cast<const char*>(data), length, decoded.get());
        bytes = decoded.get();
    }
    // Keeps length + 7 below from overflowing.
    if (length > 0x7FFFFFF0) return -1;
    int32_t padded = (length + 7) / 8 * 8;
    // Empty input needs no room, so it succeeds with a null out and gives a result of length 0.
    if (padded > 0 && (!out || capacity < padded)) return padded;

    uint8_t* blocks = static_cast<uint8_t*>(out);
    if (length > 0) std::memmove(blocks, bytes, static_cast<size_t>(length));
    if (padded > length) std::memset(blocks + length, 0, static_cast<size_t>(padded - length));
    for (int32_t i = 0; i < padded; i += 8) {
        uint32_t left, right;
        ReadBlock(blocks + i, left, right);
        m_blowfish.DecryptBlock(left, right);
        WriteBlock(blocks + i, left, right);
    }
    int32_t result = 0;
    if (padded > 0) {
        // With 16 bytes ending in 3 the result is 13 bytes long and the last three are zeroed. A
        // count of 0 keeps all 16, while a last byte of 0x80 or more is negative as int8_t and
        // gives an empty result.
        int32_t drop = static_cast<int8_t>(blocks[padded - 1]);
        result = drop < 0 || drop > padded ? 0 : padded - drop;
        std::memset(blocks + result, 0, static_cast<size_t>(padded - result));
    }
    m_lastLength = result;
    return 0;
}

TString TCipher::EncryptString(const TString& text) {
    // The terminating zero is enciphered too, so even an empty text gives one block: 8 bytes, 12
    // characters of Base64 and a needed capacity of 13.
    int32_t length = text.ByteLength() + 1;
    int32_t needed = Encrypt(text.CStr(), length, nullptr, 0, true);
    if (needed <= 0) return TString();
    std::unique_ptr<uint8_t[]> buffer = Allocate(needed);
    if (!buffer || Encrypt(text.CStr(), length, buffer.get(), needed, true) != 0) return TString();
    return TString(reinterpret_cast<const char*>(buffer.get()));
}

TString TCipher::DecryptString(const TString& base64Text) {
    int32_t needed = Decrypt(base64Text.CStr(), base64Text.ByteLength(), nullptr, 0, true);
    if (needed <= 0) return TString();
    std::unique_ptr<uint8_t[]> buffer = Allocate(needed);
    if (!buffer || Decrypt(base64Text.CStr(), base64Text.ByteLength(), buffer.get(), needed, true) != 0) {
        return TString();
    }
    const char* text = reinterpret_cast<const char*>(buffer.get());
    // The search for the zero byte is bounded by the deciphered length, because the data need not
    // contain one.
    return TString(text, static_cast<int32_t>(strnlen(text, static_cast<size_t>(m_lastLength))));
}

}  // namespace QN50
