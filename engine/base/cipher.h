// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/blowfish.h"
#include "engine/base/string.h"

namespace QN50 {

// The engine's data cipher: Blowfish in electronic-codebook mode, each 8-byte block read as two 32-bit
// words most significant byte first, with a padding of n bytes of value n (1 to 8) and an optional Base64
// text form of the result. Preferences, score files and cheat codes stored by earlier runs depend on every
// detail here, the key normalisation included.
//
// The key text is the game's data key (the setting "encryptionkey"). Unless the setting "encryption" is
// "morethan12", it is normalised to 12 characters ending in a fixed filler's last three; its Base64
// decoding is the Blowfish key. The key is never logged.
//
// A TCipher is not shared between threads; make one where it is needed.
class TCipher {
public:
    explicit TCipher(const TString& key);

    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    // Pads and enciphers length bytes. Returns 0 when the output was written, else the capacity it needs
    // (nothing is written when the output is null or too small): the padded length, or with the Base64
    // form 4 x ceil(padded / 3) + 1 for the text and its terminating zero. -1 for an input too long for
    // any output size.
    int32_t Encrypt(const void* data, int32_t length, void* out, int32_t capacity, bool base64);
    // The reverse: with the Base64 form the input is Base64 text, decoded first. The input is completed
    // with zero bytes to whole blocks, which gives the capacity needed; after deciphering, the last byte
    // (read as signed) tells how many bytes to drop. A count that is negative or larger than the data
    // gives an empty result. The output past the result is zeroed, so a text without terminator ends
    // where the padding was.
    int32_t Decrypt(const void* data, int32_t length, void* out, int32_t capacity, bool base64);
    // The number of bytes the last successful Encrypt or Decrypt produced (for Encrypt with the Base64
    // form the text and its terminating zero).
    int32_t GetLastLength() const { return m_lastLength; }

    // The text's bytes with their terminating zero, enciphered, as Base64 text; empty on failure.
    TString EncryptString(const TString& text);
    // Deciphers Base64 text and takes the result up to its first zero byte; empty on failure.
    TString DecryptString(const TString& base64Text);

private:
    struct TKeyBytes;
    explicit TCipher(const TKeyBytes& key);

    TBlowfish m_blowfish;
    int32_t m_lastLength = 0;
};

}  // namespace QN50
