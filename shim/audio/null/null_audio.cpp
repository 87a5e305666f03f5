// SPDX-License-Identifier: MIT
#include "shim/audio/null/null_audio.h"

#include <algorithm>
#include <utility>

namespace shim::audio {

// Drives the mixer by hand: Advance cuts the requested time into periods and mixes them in turn,
// and AdvanceMs turns milliseconds into frames and hands them to Advance. One lock guards the
// frame count, the millisecond remainder and the captured output, and Advance holds it for its
// whole run.
TNullAudioDevice::TNullAudioDevice(uint32_t periodFrames) : TMixerDevice(periodFrames) {}

void TNullAudioDevice::Advance(uint32_t frames) {
    std::lock_guard<std::mutex> hold(m_lock);
    const uint32_t period = GetPeriodFrames();
    while (frames > 0) {
        const uint32_t now = std::min(frames, period);
        m_period.resize(static_cast<size_t>(now) * kOutputChannels);
        MixInto(m_period.data(), now);
        if (m_capture) m_captured.insert(m_captured.end(), m_period.begin(), m_period.end());
        m_mixedFrames += now;
        frames -= now;
    }
}

void TNullAudioDevice::AdvanceMs(uint32_t ms) {
    uint64_t frames;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The remainder counts thousandths of a frame. Were kOutputRate 44100, each 1 ms call
        // would give 44 frames and carry 100, so ten calls would give exactly 441.
        const uint64_t total = static_cast<uint64_t>(ms) * kOutputRate + m_msRemainder;
        frames = total / 1000;
        m_msRemainder = total % 1000;
    }
    Advance(static_cast<uint32_t>(frames));
}

uint64_t TNullAudioDevice::GetMixedFrames() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_mixedFrames;
}

void TNullAudioDevice::SetCapture(bool capture) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_capture = capture;
}

std::vector<int16_t> TNullAudioDevice::TakeCapture() {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_captured, {});
}

std::shared_ptr<TNullAudioDevice> OpenNullAudio(uint32_t periodFrames) {
    return std::make_shared<TNullAudioDevice>(periodFrames);
}

}  // namespace shim::audio
