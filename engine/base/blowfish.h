// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace QN50 {

// The Blowfish block cipher: 16 rounds, the standard initial tables (the hexadecimal digits of pi) and the
// standard key schedule. Blocks are two 32-bit words; the byte order of a block is the caller's (TCipher
// reads each half most significant byte first).
class TBlowfish {
public:
    static constexpr int kMaxKeyBytes = 72;  // the schedule takes 18 x 4 key bytes; later bytes never count

    // Runs the key schedule. Key bytes are taken cyclically; an empty key is one zero byte.
    TBlowfish(const uint8_t* key, int keyLength);
    ~TBlowfish();

    TBlowfish(const TBlowfish&) = delete;
    TBlowfish& operator=(const TBlowfish&) = delete;

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // The initial tables before any key is applied, for checking the generated table.
    static uint32_t InitialSubkey(int index);
    static uint32_t InitialBox(int box, int index);

private:
    uint32_t F(uint32_t x) const;

    uint32_t m_p[18];
    uint32_t m_s[4][256];
};

}  // namespace QN50
