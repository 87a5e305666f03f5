// SPDX-License-Identifier: MIT
#include "engine/base/blowfish.h"

#include <cstring>

namespace QN50 {

namespace {
#include "engine/base/blowfish_tables.inc"

// Enciphers and deciphers 64-bit blocks with a schedule that the constructor expands from the key.
// It loads the initial tables, mixes in the key and then runs EncryptBlock on the unfinished
// schedule to replace it, so these steps must keep their order. After that the schedule stays as
// it is until the destructor wipes it, and both block methods just read it.
const uint32_t* const kInitialBoxes[4] = {kInitialS0, kInitialS1, kInitialS2, kInitialS3};
}  // namespace

TBlowfish::TBlowfish(const uint8_t* key, int keyLength) {
    static const uint8_t kZeroByte = 0;
    if (!key || keyLength <= 0) {
        key = &kZeroByte;
        keyLength = 1;
    }
    std::memcpy(m_p, kInitialP, sizeof(m_p));
    for (int box = 0; box < 4; ++box) std::memcpy(m_s[box], kInitialBoxes[box], sizeof(m_s[box]));

    int k = 0;
    for (uint32_t& subkey : m_p) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[k];
            // With a 9-byte key the third word is made of bytes 8, 0, 1 and 2.
            k = (k + 1) % keyLength;
        }
        subkey ^= word;
    }

    // Each result is the input of the next call and also replaces subkeys that call uses, so the
    // pair must run on from m_p into the boxes without being zeroed in between.
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

TBlowfish::~TBlowfish() {
    // The schedule is derived from the game's data key; do not leave it behind in freed memory.
    volatile uint32_t* p = m_p;
    // Written through volatile because the compiler may drop plain stores to an object whose
    // lifetime is ending.
    for (size_t i = 0; i < sizeof(m_p) / sizeof(uint32_t); ++i) p[i] = 0;
    volatile uint32_t* s = &m_s[0][0];
    for (size_t i = 0; i < sizeof(m_s) / sizeof(uint32_t); ++i) s[i] = 0;
}

uint32_t TBlowfish::F(uint32_t x) const {
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

// Each pass does two rounds with l and r changing roles, which saves a swap per round; the halves
// are crossed once at the end.
void TBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= m_p[i];
        r ^= F(l);
        r ^= m_p[i + 1];
        l ^= F(r);
    }
    l ^= m_p[16];
    r ^= m_p[17];
    left = r;
    right = l;
}

// The same network as EncryptBlock with the subkeys taken from 17 down to 0, which undoes it.
void TBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= m_p[i];
        r ^= F(l);
        r ^= m_p[i - 1];
        l ^= F(r);
    }
    l ^= m_p[1];
    r ^= m_p[0];
    left = r;
    right = l;
}

uint32_t TBlowfish::InitialSubkey(int index) {
    return index >= 0 && index < 18 ? kInitialP[index] : 0;
}

uint32_t TBlowfish::InitialBox(int box, int index) {
    return box >= 0 && box < 4 && index >= 0 && index < 256 ? kInitialBoxes[box][index] : 0;
}

}  // namespace QN50
