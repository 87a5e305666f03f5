// SPDX-License-Identifier: MIT
#include "engine/base/random.h"

namespace QN50 {

namespace {

// Produces a 32-bit Mersenne Twister stream. Seeding fills the state array and sets the index to
// its end, so the first Next rebuilds the whole block; later calls hand out one tempered word each
// until the block is used up. The floating-point and ranged draws go through Next and so advance
// the same sequence.
constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

}  // namespace

TRandom::TRandom() : m_state{}, m_index(kStateWords + 1) {
    static constexpr uint32_t kDefaultKey[4] = {0xd4c4cf4b, 0x3e2019a7, 0xe6489797, 0x5746fcb5};
    SeedByArray(kDefaultKey, 4);
}

void TRandom::Seed(uint32_t seed) {
    m_state[0] = seed;
    for (int i = 1; i < kStateWords; ++i) {
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    }
    m_index = kStateWords;
}

void TRandom::SeedByArray(const uint32_t* words, int count) {
    static constexpr uint32_t kNoKey[1] = {0};
    if (!words || count <= 0) {
        words = kNoKey;
        count = 1;
    }
    Seed(19650218u);
    int i = 1, j = 0;
    // Runs for the larger of count and 624 rounds, so no key word is left out; a key of 4 words is
    // gone through 156 times.
    for (int k = count > kStateWords ? count : kStateWords; k > 0; --k) {
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1664525u)) + words[j] +
                     static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= kStateWords) {
            // Word 0 takes the last word, so that the step at i = 1 goes on from it.
            m_state[0] = m_state[kStateWords - 1];
            i = 1;
        }
        if (j >= count) j = 0;
    }
    for (int k = kStateWords - 1; k > 0; --k) {
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1566083941u)) -
                     static_cast<uint32_t>(i);
        ++i;
        if (i >= kStateWords) {
            m_state[0] = m_state[kStateWords - 1];
            i = 1;
        }
    }
    m_state[0] = 0x80000000u;  // the state is then certainly not all zero
}

uint32_t TRandom::Next() {
    if (m_index >= kStateWords) {
        if (m_index > kStateWords) Seed(5489u);
        auto twist = [](uint32_t upper, uint32_t lower, uint32_t far) {
            uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
            return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        };
        int k = 0;
        for (; k < kStateWords - kShift; ++k)
            m_state[k] = twist(m_state[k], m_state[k + 1], m_state[k + kShift]);
        // From k = 227 the far word wraps round to index 0, already rebuilt in this pass, so the
        // ascending order matters.
        for (; k < kStateWords - 1; ++k) {
            m_state[k] = twist(m_state[k], m_state[k + 1], m_state[k + kShift - kStateWords]);
        }
        m_state[kStateWords - 1] = twist(m_state[kStateWords - 1], m_state[0], m_state[kShift - 1]);
        m_index = 0;
    }
    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double TRandom::GenRandRes53() {
    uint32_t a = Next() >> 5;
    uint32_t b = Next() >> 6;
    // Joins 27 and 26 bits into a 53-bit integer and divides by 2^53, so the result stays below 1.
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

int TRandom::RandomInt(int low, int high) {
    // In 64 bits, so that the full int range does not overflow.
    int64_t range = int64_t{high} - low + 1;
    // The offset is cut to an integer before low is added: for -3..3 the range is 7, and a draw of
    // 0.5 gives 3.5, then 3, then 0.
    return static_cast<int>(low + static_cast<int64_t>(GenRandRes53() * static_cast<double>(range)));
}

}  // namespace QN50
