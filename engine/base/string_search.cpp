// SPDX-License-Identifier: MIT
// TString searches, replacement and number conversions.
#include "engine/base/string.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/string_buffer.h"

namespace QN50 {

using namespace string_internal;

// ---- searching ----

// The first position of a search; may be -1 (nothing to search) or Length() (forward past the end).
int32_t TString::SearchStart(int32_t start, bool backward) const {
    int32_t length = Length();
    int32_t pos;
    if (start == kDefaultStart) {
        pos = backward ? length - 1 : 0;
    } else {
        pos = std::min(Normalise(start, length), length);
    }
    if (backward && pos >= length) pos = length - 1;
    return pos;
}

namespace {

// Characters in [from, to) of well-formed text: the bytes that are not continuation bytes.
int32_t CountChars(const char* from, const char* to) {
    int32_t n = 0;
    for (; from < to; ++from) n += !IsContinuation(static_cast<uint8_t>(*from));
    return n;
}

}  // namespace

// A position found by a byte search becomes the cached pair, so that the caller's next ByteOffset
// near it costs nothing.
void TString::Remember(int32_t index, const char* at) const {
    m_buf->cachedIndex = index;
    m_buf->cachedOffset = static_cast<int32_t>(at - m_buf->text);
}

bool TString::MatchAt(const char* at, const TString& needle, bool ignoreCase) const {
    const char* q = needle.CStr();
    if (!ignoreCase) {
        return *at == *q && std::strncmp(at, q, static_cast<size_t>(needle.ByteLength())) == 0;
    }
    // Most positions differ at an ASCII first character already.
    auto a = static_cast<uint8_t>(*at), b = static_cast<uint8_t>(*q);
    if (a < 0x80 && b < 0x80 && FoldAscii(a) != FoldAscii(b)) return false;
    while (*q) {
        if (!*at) return false;
        if (FoldAscii(Utf8Decode(at)) != FoldAscii(Utf8Decode(q))) return false;
        at = StepChar(at);
        q = StepChar(q);
    }
    return true;
}

int32_t TString::Find(const TString& needle, int32_t start, TStringSearchFlags flags) const {
    if (IsEmpty()) return -1;
    UseCacheHere();
    const bool backward = flags & kSearchBackward;
    const bool anchored = flags & kSearchAnchored;
    const bool ignoreCase = flags & kSearchIgnoreCase;
    const int32_t length = Length();
    int32_t pos = SearchStart(start, backward);
    if (pos < 0 || pos >= length) return -1;
    if (needle.IsEmpty()) return pos;
    const int32_t needleChars = needle.Length();
    const int32_t after = (flags & kSearchIndexAfter) ? needleChars : 0;
    const int32_t last = length - needleChars;  // the last position where the needle fits
    if (last < 0) return -1;
    if (!backward) {
        if (pos > last) return -1;
        int32_t offset = ByteOffset(pos);
        const char* text = m_buf->text;
        const char* needleText = needle.CStr();
        if (!anchored && !ignoreCase && !IsContinuation(static_cast<uint8_t>(*needleText)) && WellFormed() &&
            std::strlen(needleText) == static_cast<size_t>(needle.ByteLength())) {
            // In well-formed text every byte that is no continuation byte starts a character, so a byte
            // search finds the same first match.
            const char* hit = std::strstr(text + offset, needleText);
            if (!hit) return -1;
            int32_t i = pos + CountChars(text + offset, hit);
            if (i > last) return -1;
            Remember(i, hit);
            return i + after;
        }
        const char* p = text + offset;
        for (int32_t i = pos; i <= last; ++i, p = StepChar(p)) {
            if (MatchAt(p, needle, ignoreCase)) return i + after;
            if (anchored) break;
        }
        return -1;
    }
    if (pos > last) {
        if (anchored) return -1;
        pos = last;
    }
    if (anchored) {
        int32_t offset = ByteOffset(pos);
        return MatchAt(m_buf->text + offset, needle, ignoreCase) ? pos + after : -1;
    }
    if (WellFormed()) {
        int32_t offset = ByteOffset(pos);
        const char* text = m_buf->text;
        const char* p = text + offset;
        for (int32_t i = pos;; --i, p = StepBack(text, p)) {
            if (MatchAt(p, needle, ignoreCase)) return i + after;
            if (i == 0) return -1;
        }
    }
    // Text that cannot be walked backwards: walk forwards and keep the last match.
    int32_t found = -1;
    const char* p = m_buf->text;
    for (int32_t i = 0; i <= pos; ++i, p = StepChar(p)) {
        if (MatchAt(p, needle, ignoreCase)) found = i;
    }
    return found < 0 ? -1 : found + after;
}

int32_t TString::FindChar(uint32_t codePoint, int32_t start, TStringSearchFlags flags) const {
    const bool ignoreCase = flags & kSearchIgnoreCase;
    const bool backward = flags & kSearchBackward;
    const bool anchored = flags & kSearchAnchored;
    const int32_t after = (flags & kSearchIndexAfter) ? 1 : 0;
    if (IsEmpty()) return -1;
    UseCacheHere();
    const int32_t length = Length();
    int32_t pos = SearchStart(start, backward);
    if (pos < 0 || pos >= length) return -1;
    if (ignoreCase) codePoint = FoldAscii(codePoint);
    const int32_t offset = ByteOffset(pos);
    const char* text = m_buf->text;
    // An ASCII character that case does not change, in well-formed text: a byte search.
    const bool byteSearch = codePoint > 0 && codePoint < 128 && !anchored &&
                            !(ignoreCase && codePoint >= 'a' && codePoint <= 'z') && WellFormed();
    if (byteSearch && !backward) {
        const char* hit = std::strchr(text + offset, static_cast<int>(codePoint));
        if (!hit) return -1;
        int32_t i = pos + CountChars(text + offset, hit);
        Remember(i, hit);
        return i + after;
    }
    if (byteSearch) {
        auto* hit = static_cast<const char*>(
            memrchr(text, static_cast<int>(codePoint), static_cast<size_t>(offset) + 1));
        if (!hit) return -1;
        return pos - CountChars(hit + 1, text + offset + 1) + after;
    }
    auto matches = [&](const char* p) {
        uint32_t c = Utf8Decode(p);
        return (ignoreCase ? FoldAscii(c) : c) == codePoint;
    };
    if (!backward || anchored) {
        const char* p = text + offset;
        for (int32_t i = pos; i < length; ++i, p = StepChar(p)) {
            if (matches(p)) return i + after;
            if (anchored) break;
        }
        return -1;
    }
    if (WellFormed()) {
        const char* p = text + offset;
        for (int32_t i = pos;; --i, p = StepBack(text, p)) {
            if (matches(p)) return i + after;
            if (i == 0) return -1;
        }
    }
    int32_t found = -1;
    const char* p = text;
    for (int32_t i = 0; i <= pos; ++i, p = StepChar(p)) {
        if (matches(p)) found = i;
    }
    return found < 0 ? -1 : found + after;
}

int32_t TString::FindFirstOf(const TString& set, int32_t start) const {
    if (IsEmpty() || set.IsEmpty()) return -1;
    UseCacheHere();
    const int32_t length = Length();
    int32_t pos = start == kDefaultStart ? 0 : Normalise(start, length);
    if (pos >= length) return -1;
    const int32_t offset = ByteOffset(pos);
    const char* text = m_buf->text;
    if (set.IsAscii() && WellFormed()) {
        // ASCII bytes of well-formed text are whole characters.
        const char* hit = std::strpbrk(text + offset, set.CStr());
        if (!hit) return -1;
        int32_t i = pos + CountChars(text + offset, hit);
        Remember(i, hit);
        return i;
    }
    // ASCII members in a bit table, the rest in a sorted list.
    uint64_t ascii[2] = {0, 0};
    std::vector<uint32_t> others;
    for (const char* q = set.CStr(); *q; q = StepChar(q)) {
        uint32_t c = Utf8Decode(q);
        if (c < 128) {
            ascii[c >> 6] |= uint64_t{1} << (c & 63);
        } else {
            others.push_back(c);
        }
    }
    std::sort(others.begin(), others.end());
    const char* p = text + offset;
    for (int32_t i = pos; i < length; ++i, p = StepChar(p)) {
        uint32_t c = Utf8Decode(p);
        bool hit =
            c < 128 ? (ascii[c >> 6] >> (c & 63)) & 1 : std::binary_search(others.begin(), others.end(), c);
        if (hit) return i;
    }
    return -1;
}

// ---- numbers ----

// The text from a character index on, for the number readers.
const char* TString::TextFrom(int32_t index) const {
    int32_t offset = ByteOffset(index < 0 ? Normalise(index, Length()) : index);
    return m_buf->text + offset;
}

int TString::ToInt(int32_t index) const {
    return IsEmpty() ? 0 : std::atoi(TextFrom(index));
}

uint32_t TString::ToUnsigned(int32_t index, int base) const {
    if (IsEmpty()) return 0;
    unsigned long value = std::strtoul(TextFrom(index), nullptr, base);
    // 32-bit rules: a negated value whose size fits wraps, anything larger saturates.
    if (value <= UINT32_MAX || -value <= UINT32_MAX) return static_cast<uint32_t>(value);
    return UINT32_MAX;
}

float TString::ToFloat(int32_t index) const {
    if (IsEmpty()) return 0.0f;
    double value = std::atof(TextFrom(index));
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}

// ---- replacing ----

void TString::Replace(const TString& searched, const TString& replacement, TStringSearchFlags flags,
                      int32_t start) {
    if (searched.IsEmpty() || IsEmpty()) return;
    TString needle(searched), insert(replacement);  // either may share this string's buffer
    MakeWritable(0);
    // The replacement goes where the match starts, so the index after it is no use here.
    flags = static_cast<TStringSearchFlags>(flags & ~kSearchIndexAfter);
    const bool backward = flags & kSearchBackward;
    const int32_t needleChars = needle.Length();
    const int32_t insertBytes = insert.ByteLength();
    const int32_t insertChars = insert.Length();
    const bool insertComplete = insert.WellFormed();
    int32_t from = start;
    for (;;) {
        int32_t match = Find(needle, from, flags);
        if (match < 0) break;
        int32_t at = ByteOffset(match);
        int32_t end = ByteOffset(match + needleChars);
        int32_t n = BytesOf(m_buf);
        int32_t diff = insertBytes - (end - at);
        MakeWritable(CheckedSize(int64_t{n} + diff + 1));
        TBuffer* b = m_buf;
        if (diff != 0) {
            std::memmove(b->text + at + insertBytes, b->text + end, static_cast<size_t>(n - end) + 1);
        }
        std::memcpy(b->text + at, insert.CStr(), static_cast<size_t>(insertBytes));
        b->bytes.store(n + diff, std::memory_order_relaxed);
        int32_t chars = b->chars.load(std::memory_order_relaxed);
        b->chars.store(chars >= 0 && insertComplete ? chars - needleChars + insertChars : -1,
                       std::memory_order_relaxed);
        if (!(WellFormedOf(b) == 1 && insertComplete)) b->wellFormed.store(-1, std::memory_order_relaxed);
        b->cachedIndex = match;
        b->cachedOffset = at;
        if (!(flags & kSearchAll)) break;
        if (backward) {
            if (match == 0) break;  // -1 would be read as "from the end" and start over
            from = match - 1;
        } else {
            from = match + insertChars;
        }
    }
}

}  // namespace QN50
