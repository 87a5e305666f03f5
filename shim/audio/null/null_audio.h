// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "shim/audio/mixer.h"

namespace shim::audio {

// A device with no output of its own: time moves only when the test says so. Advance mixes the given
// number of output frames, one period at a time, and keeps what was mixed while capturing is on, so a
// test can follow cursors, refills and the output sample for sample.
class TNullAudioDevice final : public TMixerDevice {
public:
    explicit TNullAudioDevice(uint32_t periodFrames = kDefaultPeriodFrames);

    // Mixes `frames` output frames (a last part shorter than a period is mixed on its own).
    void Advance(uint32_t frames);
    // Mixes the frames of `ms` milliseconds of output, carrying the fractions from call to call.
    void AdvanceMs(uint32_t ms);
    // Output frames mixed so far.
    uint64_t GetMixedFrames() const;

    // Keeps the mixed output (interleaved stereo) from now on; off at start.
    void SetCapture(bool capture);
    // The output kept so far; clears it.
    std::vector<int16_t> TakeCapture();

    // Every buffer is lost, as when another program takes the output.
    void SimulateBufferLoss() { LoseBuffers(); }

private:
    mutable std::mutex m_lock;
    uint64_t m_mixedFrames = 0;
    uint64_t m_msRemainder = 0;
    bool m_capture = false;
    std::vector<int16_t> m_captured;
    std::vector<int16_t> m_period;
};

// A hand-driven device for tests.
std::shared_ptr<TNullAudioDevice> OpenNullAudio(uint32_t periodFrames = kDefaultPeriodFrames);

}  // namespace shim::audio
