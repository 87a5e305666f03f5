// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace QN50 {

// The MT19937 generator (32-bit Mersenne Twister). A default-made generator is seeded with a fixed key,
// so its sequence is the same in every run; seed it from fresh GUIDs for varying numbers.
class TRandom {
public:
    static constexpr int kStateWords = 624;

    TRandom();

    // Initialisation from one word.
    void Seed(uint32_t seed);
    // Initialisation by a key array (the reference init_by_array); an empty key counts as one zero word.
    void SeedByArray(const uint32_t* words, int count);

    // The next 32-bit output.
    uint32_t Next();
    // A double in [0, 1) with 53-bit resolution, from two outputs.
    double GenRandRes53();
    // A uniform integer in low..high inclusive (high not below low).
    int RandomInt(int low, int high);
    int RangeInt(int low, int high) { return RandomInt(low, high); }

private:
    uint32_t m_state[kStateWords];
    int m_index;
};

}  // namespace QN50
