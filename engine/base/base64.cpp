// SPDX-License-Identifier: MIT
#include "engine/base/base64.h"

#include <cstring>

namespace QN50 {

namespace {

// Turns bytes into Base64 text and back by way of 24-bit groups: three bytes are packed into one
// number, which is cut into four 6-bit indexes, and decoding runs the same steps in reverse. The
// coders take no capacity, so callers must size the output with the two length functions first;
// Base64Decode also takes its group count from one of them.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Padding ends up here as well, so "=" adds six zero bits to its group.
    return 0;
}

}  // namespace

int32_t Base64EncodedLength(int32_t byteLength) {
    if (byteLength <= 0) return 0;
    // Worked out in 64 bits so that rounding up cannot overflow: 16 bytes give 18 / 3 * 4 = 24
    // characters.
    return static_cast<int32_t>((static_cast<int64_t>(byteLength) + 2) / 3 * 4);
}

int32_t Base64DecodeBufferSize(int32_t textLength) {
    if (textLength <= 0) return 0;
    return static_cast<int32_t>((static_cast<int64_t>(textLength) + 3) / 4 * 3);
}

int32_t Base64Encode(const uint8_t* data, int32_t length, char* out) {
    if (!data || !out || length <= 0) return 0;
    int32_t o = 0;
    for (int32_t i = 0; i < length; i += 3) {
        int32_t n = length - i < 3 ? length - i : 3;
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (n > 1) group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (n > 2) group |= data[i + 2];
        out[o++] = kAlphabet[(group >> 18) & 63];
        out[o++] = kAlphabet[(group >> 12) & 63];
        out[o++] = n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out[o++] = n > 2 ? kAlphabet[group & 63] : '=';
    }
    return o;
}

int32_t Base64Decode(const char* text, int32_t length, uint8_t* out) {
    if (!out) return 0;
    int32_t size = Base64DecodeBufferSize(length);
    // Comes before the check of text, so that a null text still leaves the buffer zeroed.
    if (size > 0) std::memset(out, 0, static_cast<size_t>(size));
    if (!text || length <= 0) return 0;

    // A text cut short of a whole group counts as padded with "=".
    auto at = [&](int32_t i) { return i < length ? text[i] : '='; };
    int32_t o = 0;
    int32_t groups = size / 3;
    for (int32_t g = 0; g < groups; ++g) {
        uint32_t group = 0;
        for (int32_t k = 0; k < 4; ++k) group = (group << 6) | DecodeChar(at(g * 4 + k));
        out[o++] = static_cast<uint8_t>(group >> 16);
        out[o++] = static_cast<uint8_t>(group >> 8);
        out[o++] = static_cast<uint8_t>(group);
    }
    int32_t padding = 0;
    // For "QQ" the group is completed with two "=", so o is 3, padding is 2 and the length
    // returned is 1, although three bytes were written.
    for (int32_t i = groups * 4 - 1; i >= groups * 4 - 2 && at(i) == '='; --i) ++padding;
    return o - padding;
}

}  // namespace QN50
