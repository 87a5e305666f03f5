// SPDX-License-Identifier: MIT
#include "engine/base/string.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "engine/base/identity.h"
#include "engine/base/string_buffer.h"

namespace QN50 {

namespace string_internal {

void OutOfMemory() {
    std::fputs("TString: out of memory\n", stderr);
    std::abort();
}

int32_t BytesOf(TBuffer* b) {
    int32_t n = b->bytes.load(std::memory_order_relaxed);
    if (n < 0) {
        n = CheckedSize(static_cast<int64_t>(std::strlen(b->text)));
        b->bytes.store(n, std::memory_order_relaxed);
    }
    return n;
}

}  // namespace string_internal

using namespace string_internal;

namespace {

// Walks up to n characters; returns the bytes passed and the characters actually passed.
int32_t SpanChars(const char* text, int32_t n, int32_t* passed) {
    const char* p = text;
    int32_t i = 0;
    for (; i < n && *p; ++i) p = StepChar(p);
    if (passed) *passed = i;
    return static_cast<int32_t>(p - text);
}

// Counts the characters and checks that each is complete.
int32_t ScanText(const char* text, bool* wellFormed) {
    int32_t count = 0;
    bool ok = true;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++count) {
        int n = LeadSize(*p);
        if (n == 1 && *p >= 0x80) ok = false;  // stray continuation byte
        ++p;
        for (; n > 1 && *p; --n, ++p) {
            if (!IsContinuation(*p)) ok = false;
        }
        if (n > 1) ok = false;  // cut short by the terminator
    }
    *wellFormed = ok;
    return count;
}

TBuffer* NewBuffer(int32_t capacity) {
    void* memory = std::malloc(sizeof(TBuffer) + static_cast<size_t>(capacity));
    if (!memory) OutOfMemory();
    TBuffer* b = new (memory) TBuffer();
    b->text = b->InlineText();
    b->text[0] = 0;
    b->capacity = capacity;
    b->owner = GetCurrentThreadIdentity();
    return b;
}

// A buffer holding a copy of n bytes, with room for capacity bytes (at least n + 1).
TBuffer* NewBufferWith(const char* bytes, int32_t n, int32_t capacity) {
    TBuffer* b = NewBuffer(std::max(capacity, CheckedSize(int64_t{n} + 1)));
    if (n > 0) std::memcpy(b->text, bytes, static_cast<size_t>(n));
    b->text[n] = 0;
    b->bytes.store(n, std::memory_order_relaxed);
    return b;
}

void Retain(TBuffer* b) {
    if (b) b->refs.fetch_add(1, std::memory_order_relaxed);
}

void Release(TBuffer* b) {
    if (!b || b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (b->text != b->InlineText()) std::free(b->text);
    b->~TBuffer();
    std::free(b);
}

int32_t CharsOf(TBuffer* b) {
    int32_t n = b->chars.load(std::memory_order_relaxed);
    if (n < 0) {
        bool ok = false;
        n = ScanText(b->text, &ok);
        b->wellFormed.store(ok ? 1 : 0, std::memory_order_relaxed);
        b->chars.store(n, std::memory_order_relaxed);
    }
    return n;
}

// A character count that is the sum of two parts is only right when the first part ends complete.
void SetJoinedCounts(TBuffer* b, int32_t chars1, int8_t wf1, int32_t chars2, int8_t wf2) {
    b->chars.store(chars1 >= 0 && chars2 >= 0 && wf1 == 1 ? chars1 + chars2 : -1, std::memory_order_relaxed);
    b->wellFormed.store(wf1 == 1 && wf2 == 1 ? 1 : -1, std::memory_order_relaxed);
}

// The locale collation hook: the resolver waits in g_pendingResolver until the next comparison.
// It starts out as the lookup of the optional collation library (engine/base/identity.h), so the first
// comparison of the process looks for it.
std::atomic<TCollateResolver> g_pendingResolver{&ResolveLocaleCollation};
std::atomic<TCollateFunction> g_collate{nullptr};
std::mutex g_collateMutex;

TCollateFunction CurrentCollation() {
    if (g_pendingResolver.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_collateMutex);
        if (TCollateResolver resolver = g_pendingResolver.exchange(nullptr, std::memory_order_acq_rel)) {
            g_collate.store(resolver(), std::memory_order_release);
        }
    }
    return g_collate.load(std::memory_order_acquire);
}

}  // namespace

void SetCollateResolver(TCollateResolver resolver) {
    std::lock_guard<std::mutex> lock(g_collateMutex);
    g_collate.store(nullptr, std::memory_order_release);
    g_pendingResolver.store(resolver, std::memory_order_release);
}

// ---- UTF-8 helpers ----

int Utf8Encode(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

int32_t Utf8CharCount(const char* text) {
    if (!text) return 0;
    bool ok = false;
    return ScanText(text, &ok);
}

int32_t Utf8ByteSpan(const char* text, int32_t n) {
    return text ? SpanChars(text, n, nullptr) : 0;
}

uint32_t Utf8Decode(const char* text) {
    if (!text) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    if (p[0] == 0) return 0;
    int n = LeadSize(p[0]);
    if (n == 1) return p[0] < 0x80 ? p[0] : 0;
    static constexpr uint32_t kOffsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
    uint32_t value = p[0];
    for (int i = 1; i < n; ++i) {
        // A zero byte has no top bit, so a sequence cut short by the terminator stops here.
        if (!(p[i] & 0x80)) return 0;
        value = (value << 6) + p[i];
    }
    return value - kOffsets[n];
}

bool AsciiIsDigit(uint32_t cp) {
    return cp < 128 && std::isdigit(static_cast<int>(cp));
}

uint32_t AsciiToLower(uint32_t cp) {
    return cp < 128 ? static_cast<uint32_t>(std::tolower(static_cast<int>(cp))) : 0;
}

// ---- construction and assignment ----

TString::TString(const char* text) {
    if (!text || !*text) return;  // the empty text needs no buffer
    int32_t n = CheckedSize(static_cast<int64_t>(std::strlen(text)));
    m_buf = NewBufferWith(text, n, n + 1);
    if (n == 1) {
        m_buf->chars.store(1, std::memory_order_relaxed);
        m_buf->wellFormed.store(static_cast<uint8_t>(text[0]) < 0x80 ? 1 : 0, std::memory_order_relaxed);
    }
}

TString::TString(uint32_t codePoint) {
    char bytes[4];
    int n = Utf8Encode(codePoint, bytes);
    if (n == 0 || codePoint == 0) return;
    m_buf = NewBufferWith(bytes, n, 16);
    m_buf->chars.store(1, std::memory_order_relaxed);
    m_buf->wellFormed.store(1, std::memory_order_relaxed);
}

TString::TString(const char* bytes, int32_t byteLength) {
    if (!bytes || byteLength <= 0) return;
    m_buf = NewBufferWith(bytes, byteLength, std::max(16, CheckedSize(int64_t{byteLength} + 1)));
}

TString::TString(const TString& other) noexcept : m_buf(other.m_buf) {
    Retain(m_buf);
}

TString::TString(TString&& other) noexcept : m_buf(other.m_buf) {
    other.m_buf = nullptr;
}

TString::~TString() {
    Release(m_buf);
}

TString& TString::operator=(const TString& other) noexcept {
    if (m_buf != other.m_buf) {
        Retain(other.m_buf);
        Release(m_buf);
        m_buf = other.m_buf;
    }
    return *this;
}

TString& TString::operator=(TString&& other) noexcept {
    if (this != &other) {
        Release(m_buf);
        m_buf = other.m_buf;
        other.m_buf = nullptr;
    }
    return *this;
}

TString& TString::operator=(const char* text) {
    return *this = TString(text);
}

void TString::Assign(const char* bytes, int32_t byteLength) {
    *this = TString(bytes, byteLength);
}

// ---- buffer management ----

// Makes the buffer private to this string (copy on write) with room for at least capacity bytes.
// A string without a buffer gets an empty one.
void TString::MakeWritable(int32_t capacity) {
    if (!m_buf) {
        m_buf = NewBuffer(std::max(16, capacity));
        m_buf->bytes.store(0, std::memory_order_relaxed);
        m_buf->chars.store(0, std::memory_order_relaxed);
        m_buf->wellFormed.store(1, std::memory_order_relaxed);
        return;
    }
    TBuffer* old = m_buf;
    int32_t n = BytesOf(old);
    if (old->refs.load(std::memory_order_acquire) == 1) {
        if (old->capacity >= capacity) return;
        // Sole holder: grow the text block in place; the cached position stays valid.
        int32_t size = std::max({16, capacity, CheckedSize(int64_t{n} + 1)});
        char* text;
        if (old->text == old->InlineText()) {
            text = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
            if (!text) OutOfMemory();
            std::memcpy(text, old->text, static_cast<size_t>(n) + 1);
        } else {
            text = static_cast<char*>(std::realloc(old->text, static_cast<size_t>(size)));
            if (!text) OutOfMemory();
        }
        old->text = text;
        old->capacity = size;
        return;
    }
    // Shared: a private copy of exactly the requested size, owned by this thread.
    TBuffer* b = NewBufferWith(old->text, n, capacity);
    b->chars.store(old->chars.load(std::memory_order_relaxed), std::memory_order_relaxed);
    b->wellFormed.store(WellFormedOf(old), std::memory_order_relaxed);
    m_buf = b;
    Release(old);
}

// The cached position pair of a shared buffer belongs to the thread that made the buffer; any other
// thread first takes a private copy. A buffer held by this string alone may be used directly.
void TString::UseCacheHere() const {
    if (!m_buf || m_buf->owner == ThisThread()) return;
    if (m_buf->refs.load(std::memory_order_acquire) > 1) {
        const_cast<TString*>(this)->MakeWritable(0);
    }
}

bool TString::WellFormed() const {
    if (!m_buf) return true;
    if (WellFormedOf(m_buf) < 0) {
        bool ok = false;
        int32_t n = ScanText(m_buf->text, &ok);
        m_buf->chars.store(n, std::memory_order_relaxed);
        m_buf->wellFormed.store(ok ? 1 : 0, std::memory_order_relaxed);
    }
    return WellFormedOf(m_buf) == 1;
}

void TString::Reallocate(int32_t capacity) {
    int32_t size = std::max(16, capacity);
    if (m_buf) size = std::max(size, CheckedSize(int64_t{BytesOf(m_buf)} + 1));
    if (m_buf && m_buf->refs.load(std::memory_order_acquire) == 1 && m_buf->capacity != size) {
        // Sole holder: move to a block of exactly the requested size.
        TBuffer* old = m_buf;
        int32_t n = BytesOf(old);
        m_buf = NewBufferWith(old->text, n, size);
        m_buf->chars.store(old->chars.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_buf->wellFormed.store(WellFormedOf(old), std::memory_order_relaxed);
        Release(old);
        return;
    }
    MakeWritable(size);
    m_buf->owner = GetCurrentThreadIdentity();
}

// ---- access ----

const char* TString::CStr() const {
    return m_buf ? m_buf->text : "";
}

int32_t TString::ByteLength() const {
    return m_buf ? BytesOf(m_buf) : 0;
}

int32_t TString::Length() const {
    return m_buf ? CharsOf(m_buf) : 0;
}

bool TString::IsEmpty() const {
    return !m_buf || m_buf->text[0] == 0;
}

bool TString::IsAscii() const {
    for (const char* p = CStr(); *p; ++p) {
        if (static_cast<uint8_t>(*p) >= 0x80) return false;
    }
    return true;
}

int32_t TString::ByteOffset(int32_t index) const {
    if (!m_buf || index <= 0) return 0;
    if (m_buf->owner != ThisThread()) UseCacheHere();
    TBuffer* b = m_buf;
    // Walking on by one character is the common case (layout, markup scans): keep it short.
    const int32_t c = b->cachedIndex;
    if (index == c) return b->cachedOffset;
    if (index == c + 1) {
        const char* at = b->text + b->cachedOffset;
        if (!*at) return b->cachedOffset;
        int32_t offset = static_cast<int32_t>(StepChar(at) - b->text);
        b->cachedIndex = index;
        b->cachedOffset = offset;
        return offset;
    }
    return WalkTo(index);
}

// ByteOffset from the cached pair (c, o): forwards from it, backwards from it when the index lies in its
// upper half and the text can be walked backwards, otherwise forwards from the start.
int32_t TString::WalkTo(int32_t index) const {
    TBuffer* b = m_buf;
    const char* text = b->text;
    int32_t c = b->cachedIndex, o = b->cachedOffset;
    int32_t offset = 0, reached = 0;
    if (index >= c) {
        offset = o + SpanChars(text + o, index - c, &reached);
        reached += c;
    } else if (index > c / 2 && WellFormed()) {
        const char* p = text + o;
        for (int32_t k = c - index; k > 0; --k) p = StepBack(text, p);
        offset = static_cast<int32_t>(p - text);
        reached = index;
    } else {
        offset = SpanChars(text, index, &reached);
    }
    // Past the end the walk stops early; cache the position it really reached.
    b->cachedIndex = reached;
    b->cachedOffset = offset;
    return offset;
}

uint32_t TString::CharAt(int32_t index) const {
    if (!m_buf) return 0;
    if (index < 0) index = Normalise(index, Length());
    int32_t offset = ByteOffset(index);
    return Utf8Decode(m_buf->text + offset);
}

// ---- comparison ----

namespace {

// Bytes compared as unsigned values with the ASCII capitals taken as small letters, as the C library's
// case-blind comparison does in the "C" locale; the bytes of UTF-8 sequences compare as they are.
int CompareIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = static_cast<unsigned char>(*a);
        int y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y || x == 0) return x - y;
    }
}

}  // namespace

int TString::Compare(const TString& other, TStringSearchFlags flags) const {
    if (m_buf == other.m_buf) return 0;
    if (!m_buf) return other.IsEmpty() ? 0 : -1;
    if (!other.m_buf) return IsEmpty() ? 0 : 1;
    if (TCollateFunction collate = CurrentCollation()) return collate(m_buf->text, other.m_buf->text);
    if (flags & kSearchIgnoreCase) return CompareIgnoringAsciiCase(m_buf->text, other.m_buf->text);
    return std::strcmp(m_buf->text, other.m_buf->text);  // compares bytes as unsigned values
}

bool operator==(const TString& a, const TString& b) {
    if (a.ByteLength() != b.ByteLength()) return false;
    return a.Compare(b) == 0;
}

// ---- building and changing ----

TString operator+(const TString& a, const TString& b) {
    if (b.IsEmpty()) return a;
    if (a.IsEmpty()) return b;
    int32_t na = a.ByteLength(), nb = b.ByteLength();
    TString::TBuffer* r = NewBufferWith(a.CStr(), na, std::max(16, CheckedSize(int64_t{na} + nb + 1)));
    std::memcpy(r->text + na, b.CStr(), static_cast<size_t>(nb));
    r->text[na + nb] = 0;
    r->bytes.store(na + nb, std::memory_order_relaxed);
    SetJoinedCounts(r, a.m_buf->chars.load(std::memory_order_relaxed), WellFormedOf(a.m_buf),
                    b.m_buf->chars.load(std::memory_order_relaxed), WellFormedOf(b.m_buf));
    return TString(r);
}

TString operator+(const TString& a, uint32_t codePoint) {
    TString r(a);
    r.AppendChar(codePoint);
    return r;
}

// Counts and cache after `inserted` went in at byteOffset of a text that had oldBytes bytes. The cached
// pair at the insertion point stays right unless the text before it ended in a cut-short character,
// which has now taken in the inserted bytes.
void TString::AfterInsert(int32_t byteOffset, int32_t oldBytes, const TString& inserted) {
    TBuffer* b = m_buf;
    int8_t wfThis = WellFormedOf(b);
    int8_t wfOther = WellFormedOf(inserted.m_buf);
    int32_t c1 = b->chars.load(std::memory_order_relaxed);
    int32_t c2 = inserted.m_buf->chars.load(std::memory_order_relaxed);
    if (byteOffset == oldBytes) {
        SetJoinedCounts(b, c1, wfThis, c2, wfOther);
    } else {
        // In the middle the character before the gap is complete; the inserted text must end complete.
        b->chars.store(c1 >= 0 && c2 >= 0 && wfOther == 1 ? c1 + c2 : -1, std::memory_order_relaxed);
        b->wellFormed.store(wfThis == 1 && wfOther == 1 ? 1 : -1, std::memory_order_relaxed);
    }
    if (b->cachedOffset > byteOffset ||
        (b->cachedOffset == byteOffset && byteOffset == oldBytes && wfThis != 1)) {
        b->cachedIndex = 0;
        b->cachedOffset = 0;
    }
}

TString& TString::operator+=(const TString& other) {
    if (other.IsEmpty()) return *this;
    if (IsEmpty()) return *this = other;
    // Appending a string to itself: hold the old buffer while this string moves to a new one.
    TString keep = other.m_buf == m_buf ? other : TString();
    const TString& source = keep.m_buf ? keep : other;
    int32_t n = BytesOf(m_buf), added = source.ByteLength();
    MakeWritable(CheckedSize(int64_t{n} + added + 1));
    std::memcpy(m_buf->text + n, source.CStr(), static_cast<size_t>(added));
    m_buf->text[n + added] = 0;
    m_buf->bytes.store(n + added, std::memory_order_relaxed);
    AfterInsert(n, n, source);
    return *this;
}

void TString::Append(const char* bytes, int32_t byteLength) {
    if (!bytes || byteLength <= 0) return;
    int32_t n = ByteLength();
    MakeWritable(CheckedSize(int64_t{n} + byteLength + 1));
    TBuffer* b = m_buf;
    std::memcpy(b->text + n, bytes, static_cast<size_t>(byteLength));
    b->text[n + byteLength] = 0;
    b->bytes.store(n + byteLength, std::memory_order_relaxed);
    if (WellFormedOf(b) != 1 && b->cachedOffset == n) b->cachedIndex = b->cachedOffset = 0;
    b->chars.store(-1, std::memory_order_relaxed);
    b->wellFormed.store(-1, std::memory_order_relaxed);
}

void TString::AppendChar(uint32_t codePoint) {
    char bytes[4];
    int added = Utf8Encode(codePoint, bytes);
    if (codePoint == 0 || added == 0) return;
    int32_t n = ByteLength();
    MakeWritable(CheckedSize(int64_t{n} + 5));
    TBuffer* b = m_buf;
    std::memcpy(b->text + n, bytes, static_cast<size_t>(added));
    b->text[n + added] = 0;
    b->bytes.store(n + added, std::memory_order_relaxed);
    int32_t chars = b->chars.load(std::memory_order_relaxed);
    bool complete = WellFormedOf(b) == 1;
    b->chars.store(chars >= 0 && complete ? chars + 1 : -1, std::memory_order_relaxed);
    if (!complete) {
        b->wellFormed.store(-1, std::memory_order_relaxed);
        if (b->cachedOffset == n) b->cachedIndex = b->cachedOffset = 0;
    }
}

void TString::Insert(int32_t index, const TString& other) {
    if (other.IsEmpty()) return;
    index = Normalise(index, Length());
    if (index == 0) {
        *this = other + *this;
        return;
    }
    if (IsEmpty() || index >= Length()) {
        *this += other;
        return;
    }
    TString keep(other);
    int32_t n = BytesOf(m_buf), added = keep.ByteLength();
    int32_t offset = ByteOffset(index);
    MakeWritable(CheckedSize(int64_t{n} + added + 1));
    char* text = m_buf->text;
    std::memmove(text + offset + added, text + offset, static_cast<size_t>(n - offset) + 1);
    std::memcpy(text + offset, keep.CStr(), static_cast<size_t>(added));
    m_buf->bytes.store(n + added, std::memory_order_relaxed);
    AfterInsert(offset, n, keep);
}

void TString::Erase(int32_t index, int32_t count) {
    if (!m_buf) return;
    MakeWritable(0);
    TBuffer* b = m_buf;
    int32_t length = CharsOf(b);
    index = Normalise(index, length);
    if (index >= length) return;
    int32_t n = BytesOf(b);
    int32_t from = ByteOffset(index);
    if (count >= 0 && int64_t{index} + count < length) {
        int32_t to = ByteOffset(index + count);
        std::memmove(b->text + from, b->text + to, static_cast<size_t>(n - to) + 1);
        b->bytes.store(n - (to - from), std::memory_order_relaxed);
        b->chars.store(length - count, std::memory_order_relaxed);
    } else {
        b->text[from] = 0;
        b->bytes.store(from, std::memory_order_relaxed);
        b->chars.store(index, std::memory_order_relaxed);
    }
    if (WellFormedOf(b) != 1) b->wellFormed.store(-1, std::memory_order_relaxed);
    b->cachedIndex = index;
    b->cachedOffset = from;
}

TString TString::Substr(int32_t start, int32_t count) const {
    if (IsEmpty()) return TString();
    int32_t length = Length();
    start = Normalise(start, length);
    if (start >= length || count == 0 || count < -1) return TString();
    if (count == -1 || int64_t{start} + count > length) count = length - start;
    if (start == 0 && count == length) return *this;
    int32_t from = ByteOffset(start);
    int32_t to = ByteOffset(start + count);
    TBuffer* r = NewBufferWith(m_buf->text + from, to - from, 16);
    r->chars.store(count, std::memory_order_relaxed);
    if (WellFormedOf(m_buf) == 1) r->wellFormed.store(1, std::memory_order_relaxed);
    return TString(r);
}

void TString::ToLower() {
    if (IsEmpty()) return;
    MakeWritable(0);
    for (char* p = m_buf->text; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    }
}

// ---- formatting ----

TString TString::FormatV(const char* format, va_list args) {
    if (!format) return TString();
    char scratch[4096];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    TString result;
    if (n >= 0 && n < static_cast<int>(sizeof scratch)) {
        result = TString(scratch);
    } else if (n >= 0) {
        TBuffer* b = NewBuffer(std::max(16, CheckedSize(int64_t{n} + 1)));
        std::vsnprintf(b->text, static_cast<size_t>(n) + 1, format, again);
        b->bytes.store(n, std::memory_order_relaxed);
        result = TString(b);
    }
    va_end(again);
    return result;
}

TString TString::FormatPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TString result = FormatV(format, args);
    va_end(args);
    return result;
}

}  // namespace QN50
