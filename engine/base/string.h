// SPDX-License-Identifier: MIT
#pragma once

#include <cstdarg>
#include <cstdint>

namespace QN50 {

// Flag word of the TString searches. Flags combine with "|".
enum TStringSearchFlags : uint32_t {
    kSearchNone = 0,
    kSearchIgnoreCase = 1,  // code points below 128 compare lower-cased, all others exactly
    kSearchAll = 2,         // Replace: every occurrence, not only the first
    kSearchBackward = 4,    // from the start position towards the first character
    kSearchIndexAfter = 8,  // return the index just after the match
    kSearchAnchored = 16,   // try the start position only
};

constexpr TStringSearchFlags operator|(TStringSearchFlags a, TStringSearchFlags b) {
    return static_cast<TStringSearchFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// The engine's text: UTF-8 in a buffer shared by copies and copied only when a holder changes it, so a
// TString is cheap to pass by value and to hand to another thread.
//
// Indices given to and returned by the operations count characters (code points), never bytes; byte
// counts are named as such. Where an index is taken, a negative one counts from the end (index + Length())
// and one still below 0 becomes 0. Search starts take kDefaultStart for "the natural start" (the first
// character forwards, the last backwards); any other start is normalised and capped at Length().
//
// Errors: there are none to report. Indices out of range give empty or zero results, a search that
// finds nothing gives -1, and a code point without a UTF-8 encoding is skipped. Texts that are not valid
// UTF-8 are kept as they are: a character's size follows from its first byte, and a sequence cut short by
// the end of the text counts as one character ending there.
//
// Threads: copies may be made and dropped on any thread. One TString object must not be used by two
// threads at once, not even through its const operations: character-indexed operations keep a position
// cache in the shared buffer, and a thread other than the buffer's maker first moves its string to a
// private copy of the text before it uses that cache.
//
// CStr() stays valid until the string is changed, assigned or destroyed; Find, Substr, CharAt, ByteOffset
// and the number conversions may also move a string to a private copy (see above) when called on a
// thread other than the one that made its buffer.
class TString {
public:
    static constexpr int32_t kDefaultStart = -100000000;

    TString() noexcept = default;
    // A copy of a zero-terminated UTF-8 text; null gives the empty string.
    TString(const char* text);
    // One code point in UTF-8; a code point without an encoding (Utf8Encode) gives the empty string.
    explicit TString(uint32_t codePoint);
    // A copy of byteLength bytes (a negative length counts as 0).
    TString(const char* bytes, int32_t byteLength);
    TString(const TString& other) noexcept;
    TString(TString&& other) noexcept;
    ~TString();

    TString& operator=(const TString& other) noexcept;
    TString& operator=(TString&& other) noexcept;
    TString& operator=(const char* text);
    void Assign(const char* bytes, int32_t byteLength);

    // Text access and measurement.
    const char* CStr() const;
    int32_t ByteLength() const;
    int32_t Length() const;
    bool IsEmpty() const;
    bool NotEmpty() const { return !IsEmpty(); }
    bool IsAscii() const;
    // The code point at a character index; 0 at or past the end.
    uint32_t CharAt(int32_t index) const;
    // The byte offset of a character index; the byte length for an index at or past the end.
    int32_t ByteOffset(int32_t index) const;

    // Three-way comparison; of the flags only kSearchIgnoreCase counts (ASCII letters only). When a
    // locale collation is installed (SetCollateResolver) it decides, without the case flag.
    int Compare(const TString& other, TStringSearchFlags flags = kSearchNone) const;
    friend bool operator==(const TString& a, const TString& b);
    friend bool operator!=(const TString& a, const TString& b) { return a.Compare(b) != 0; }
    friend bool operator<(const TString& a, const TString& b) { return a.Compare(b) < 0; }

    // Building and changing.
    TString& operator+=(const TString& other);
    void Append(const char* bytes, int32_t byteLength);
    // Appends one code point; 0 and code points without an encoding append nothing.
    void AppendChar(uint32_t codePoint);
    // Inserts before a character index; at or past the end the text is appended.
    void Insert(int32_t index, const TString& other);
    // Removes count characters from index; a negative count removes up to the end.
    void Erase(int32_t index, int32_t count = -1);
    // count characters from start; -1 (or a count reaching past the end) runs to the end, 0 and counts
    // below -1 give the empty string.
    TString Substr(int32_t start, int32_t count = -1) const;
    // Replaces the first occurrence of searched found from start (with kSearchAll every occurrence; a
    // replacement is never searched again). kSearchIndexAfter has no meaning here and is ignored.
    void Replace(const TString& searched, const TString& replacement, TStringSearchFlags flags = kSearchNone,
                 int32_t start = kDefaultStart);
    // Lower-cases the ASCII letters; other bytes stay as they are.
    void ToLower();
    // Gives the string a private buffer of at least this many bytes (terminator included) holding the
    // same text.
    void Reallocate(int32_t capacity);

    // Typed formatting: the string becomes FormatString(format, args...) (engine/base/format.h).
    template <typename... TArgs>
    TString& Format(const TString& format, const TArgs&... args);
    // The C library's printf formatting, untyped; any length of output. A failing format gives the empty
    // string.
    [[gnu::format(printf, 1, 2)]] static TString FormatPrintf(const char* format, ...);
    [[gnu::format(printf, 1, 0)]] static TString FormatV(const char* format, va_list args);

    // Searching: the character index of the match, or -1. Both argument orders are accepted.
    int32_t Find(const TString& needle, int32_t start = kDefaultStart,
                 TStringSearchFlags flags = kSearchNone) const;
    int32_t Find(const TString& needle, TStringSearchFlags flags, int32_t start = kDefaultStart) const {
        return Find(needle, start, flags);
    }
    int32_t FindChar(uint32_t codePoint, int32_t start = kDefaultStart,
                     TStringSearchFlags flags = kSearchNone) const;
    int32_t FindChar(uint32_t codePoint, TStringSearchFlags flags, int32_t start = kDefaultStart) const {
        return FindChar(codePoint, start, flags);
    }
    // The index of the first character from start (kDefaultStart: 0) that occurs in the set, or -1.
    int32_t FindFirstOf(const TString& set, int32_t start = kDefaultStart) const;

    // Numbers read from the text at a character index with the C library's rules (atoi, strtoul, atof);
    // 0 for an empty string and for an index at or past the end. ToUnsigned keeps to 32 bits: a value
    // that does not fit gives 0xFFFFFFFF, a negative one wraps as in 32-bit arithmetic.
    int ToInt(int32_t index = 0) const;
    uint32_t ToUnsigned(int32_t index = 0, int base = 10) const;
    float ToFloat(int32_t index = 0) const;

    // The shared buffer record (engine/base/string_buffer.h, private to the string sources).
    struct TBuffer;

private:
    explicit TString(TBuffer* buffer) noexcept : m_buf(buffer) {}

    void MakeWritable(int32_t capacity);
    void UseCacheHere() const;
    int32_t WalkTo(int32_t index) const;
    bool WellFormed() const;
    int32_t SearchStart(int32_t start, bool backward) const;
    bool MatchAt(const char* at, const TString& needle, bool ignoreCase) const;
    const char* TextFrom(int32_t index) const;
    void Remember(int32_t index, const char* at) const;
    void AfterInsert(int32_t byteOffset, int32_t oldBytes, const TString& inserted);

    friend TString operator+(const TString& a, const TString& b);

    mutable TBuffer* m_buf = nullptr;
};

TString operator+(const TString& a, const TString& b);
// A copy of the string with the code point appended.
TString operator+(const TString& a, uint32_t codePoint);

// Locale collation: a three-way comparison of two zero-terminated UTF-8 texts.
using TCollateFunction = int (*)(const char* a, const char* b);
using TCollateResolver = TCollateFunction (*)();
// Sets how the locale collation is found. The resolver is called once, at the next comparison of two
// non-empty strings, and the function it returns (null for none) then decides every such comparison.
// Null goes back to the built-in order (bytes as unsigned values, or ASCII case folded). The process starts
// with ResolveLocaleCollation (engine/base/identity.h), which looks for the collation library.
void SetCollateResolver(TCollateResolver resolver);

// UTF-8 helpers. Every walk stops at the terminating zero: a sequence cut short by it counts as one
// character ending there, and no byte after the terminator is read.
//
// Writes the encoding of a code point (at most 4 bytes) and returns the number of bytes; 0 for
// 0xFEFF, 0xFFFE, 0xFFFF and anything above 0x10FFFF. Code point 0 is one zero byte.
int Utf8Encode(uint32_t codePoint, char* out);
// Characters before the terminating zero (0 for null).
int32_t Utf8CharCount(const char* text);
// Bytes taken by the first n characters (fewer when the text ends first).
int32_t Utf8ByteSpan(const char* text, int32_t n);
// The code point of the first character; 0 for the empty text and for a malformed sequence. Overlong
// forms and surrogates are not rejected.
uint32_t Utf8Decode(const char* text);

// isdigit for code points below 128, false for the rest.
bool AsciiIsDigit(uint32_t codePoint);
// tolower for code points below 128, 0 for the rest.
uint32_t AsciiToLower(uint32_t codePoint);

}  // namespace QN50

// TString::Format with typed arguments is defined with FormatString.
#include "engine/base/format.h"
