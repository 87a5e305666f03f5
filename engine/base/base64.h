// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace QN50 {

// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "=" padding. This is part of the format
// of stored data (enciphered values and key texts), so decoding is lenient in the one way that format
// needs: a character outside the alphabet decodes as 0, and an unpadded text counts as padded with "=".

// 4 characters per started group of 3 bytes; 0 for lengths of 0 or less.
int32_t Base64EncodedLength(int32_t byteLength);
// 3 bytes per started group of 4 characters; 0 for lengths of 0 or less.
int32_t Base64DecodeBufferSize(int32_t textLength);

// Writes Base64EncodedLength(length) characters (no terminating zero) and returns their count.
int32_t Base64Encode(const uint8_t* data, int32_t length, char* out);
// Decodes into a buffer of Base64DecodeBufferSize(length) bytes, which it zeroes first, and returns the
// decoded length: 3 per group of 4 characters, less one per trailing "=" (at most two).
int32_t Base64Decode(const char* text, int32_t length, uint8_t* out);

}  // namespace QN50
