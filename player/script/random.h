// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zp {

// The player's one uniform generator: every random choice of the scripts and the scene draws from it, so a
// seeded run repeats exactly. A 32-bit linear congruential generator; the draw takes the high part of the
// product, so small ranges use the state's best bits and results do not depend on the standard library.
class TRandom {
public:
    TRandom() { SeedFromClock(); }
    explicit TRandom(uint32_t seed) : state_(seed) {}

    void Seed(uint32_t seed) { state_ = seed; }
    void SeedFromClock();
    uint32_t State() const { return state_; }

    // A whole number from 0 to n - 1; 0 when n is not above 0.
    int32_t Next(int32_t n);
    // A number from 0 up to but not including 1.
    double NextFloat();

private:
    uint32_t state_ = 0;
};

}  // namespace zp
