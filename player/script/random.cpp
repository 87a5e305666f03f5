// SPDX-License-Identifier: MIT
#include "player/script/random.h"

#include <chrono>

namespace zp {

void TRandom::SeedFromClock() {
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // Folds the high half of the tick count into the low, so both affect the seed.
    state_ = static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
}

int32_t TRandom::Next(int32_t n) {
    // Returns before the state advances, so no draw is used up.
    if (n <= 0) return 0;
    state_ = state_ * 134775813u + 1u;
    // With n 6, state 2147483648 gives 3.
    return static_cast<int32_t>((static_cast<uint64_t>(state_) * static_cast<uint32_t>(n)) >> 32);
}

double TRandom::NextFloat() {
    state_ = state_ * 134775813u + 1u;
    return state_ / 4294967296.0;
}

}  // namespace zp
