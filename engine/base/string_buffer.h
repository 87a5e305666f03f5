// SPDX-License-Identifier: MIT
// The buffer record behind TString and the byte-level helpers its operations share. Only the TString
// sources include this.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/base/string.h"
#include "engine/base/tls.h"

namespace QN50 {

// The shared buffer. Its text lies right behind the record until the first growth moves it to a block
// of its own. The counts are filled on demand by whichever thread asks; every writer writes the same
// value, so relaxed atomics suffice. The cached position pair is only touched by the owner thread while
// the buffer is shared (UseCacheHere).
struct TString::TBuffer {
    char* text;
    std::atomic<int32_t> refs{1};
    std::atomic<int32_t> chars{-1};  // code points; -1 = not counted yet
    std::atomic<int32_t> bytes{-1};  // bytes before the terminator; -1 = not measured yet
    int32_t capacity = 0;            // size of the text block, terminator included
    int32_t cachedIndex = 0;
    int32_t cachedOffset = 0;
    uint64_t owner;  // GetCurrentThreadIdentity() of the thread that made the buffer
    // 1 when every character is a lead byte followed by exactly its continuation bytes, 0 when not,
    // -1 not checked yet. Only such text may be walked backwards, and only its counts may be summed:
    // in other text a character cut short at the end would take in the bytes that follow it.
    std::atomic<int8_t> wellFormed{-1};

    char* InlineText() { return reinterpret_cast<char*>(this + 1); }
};

namespace string_internal {

using TBuffer = TString::TBuffer;

[[noreturn]] void OutOfMemory();

// Byte sizes are 32-bit; a text that would not fit is treated as an allocation failure.
inline int32_t CheckedSize(int64_t size) {
    if (size < 0 || size > INT32_MAX - 64) OutOfMemory();
    return static_cast<int32_t>(size);
}

// The size of a character follows from its first byte alone.
inline int LeadSize(uint8_t b) {
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}
inline bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// One character forward from a non-zero byte; never passes the terminating zero.
inline const char* StepChar(const char* p) {
    int n = LeadSize(static_cast<uint8_t>(*p++));
    while (--n > 0 && *p) ++p;
    return p;
}

// One character back in well-formed text (not before text).
inline const char* StepBack(const char* text, const char* p) {
    do --p;
    while (p > text && IsContinuation(static_cast<uint8_t>(*p)));
    return p;
}

inline uint32_t FoldAscii(uint32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Normalising an index: negative counts from the end, still negative becomes 0.
inline int32_t Normalise(int32_t index, int32_t length) {
    if (index < 0) index = static_cast<int32_t>(std::max<int64_t>(0, int64_t{index} + length));
    return index;
}

inline int8_t WellFormedOf(const TBuffer* b) {
    return b->wellFormed.load(std::memory_order_relaxed);
}

int32_t BytesOf(TBuffer* b);

// The calling thread's identity, as ownership of a buffer's position cache is checked on every
// character-indexed access.
inline uint64_t ThisThread() {
    static thread_local uint64_t identity = 0;
    if (identity == 0) identity = GetCurrentThreadIdentity();
    return identity;
}

}  // namespace string_internal
}  // namespace QN50
