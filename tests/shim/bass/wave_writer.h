// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace shim::bass::test {

// A WAVE file in memory: interleaved samples given as 16-bit values, stored at `bits` (8, 16, 24 or 32
// integer bits, or 32-bit float with `floating`).
inline std::shared_ptr<std::vector<uint8_t>> WaveBytes(int rate, int channels,
                                                       const std::vector<int16_t>& samples, int bits = 16,
                                                       bool floating = false) {
    auto out = std::make_shared<std::vector<uint8_t>>();
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto text = [&](const char* s) { out->insert(out->end(), s, s + 4); };
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    const uint32_t dataSize =
        static_cast<uint32_t>(samples.size() / static_cast<size_t>(channels)) * blockAlign;
    text("RIFF");
    put(36 + dataSize, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(floating ? 3 : 1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate) * blockAlign, 4);
    put(blockAlign, 2);
    put(static_cast<uint32_t>(bits), 2);
    text("data");
    put(dataSize, 4);
    for (int16_t s : samples) {
        if (floating) {
            const float f = s / 32768.0f;
            uint32_t u = 0;
            std::memcpy(&u, &f, 4);
            put(u, 4);
        } else if (bits == 8) {
            put(static_cast<uint32_t>((s >> 8) + 128), 1);
        } else {
            // The 16-bit value in the top bits of the wider sample.
            put(static_cast<uint32_t>(static_cast<int32_t>(s) << (bits - 16)), bits / 8);
        }
    }
    return out;
}

}  // namespace shim::bass::test
