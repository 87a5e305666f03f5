// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "shim/audio/device.h"

namespace shim::audio {

struct TMixerCore;

// A device whose buffers are mixed in software into one output of kOutputRate Hz stereo signed 16-bit.
// The back ends derive from it and call MixInto from their output: SDL's audio thread, or a test's hand.
// Each playing buffer is resampled (linear interpolation between frames) to the output rate, scaled by its
// volume and added; the sum is clamped. A buffer at the output rate and volume 0 reaches the output
// sample for sample.
class TMixerDevice : public ISoundDevice {
public:
    explicit TMixerDevice(uint32_t periodFrames);
    ~TMixerDevice() override;

    HRESULT CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>* buffer) override;
    HRESULT SetCooperativeLevel(uintptr_t window, uint32_t level) override;
    uintptr_t GetWindow() const override { return m_window.load(); }
    uint32_t GetCooperativeLevel() const override { return m_level.load(); }
    uint32_t GetPeriodFrames() const override;

protected:
    // Mixes `frames` output frames (interleaved stereo) of every playing buffer into out and moves their
    // play cursors on. Takes the mixer's lock, which every buffer call also takes, for the whole mix.
    void MixInto(int16_t* out, uint32_t frames);
    // The period the output really mixes at, once known.
    void SetPeriodFrames(uint32_t frames);
    // Loses every secondary buffer, as when another program takes the output: each stops, its bytes are
    // gone, and Lock and Play answer DSERR_BUFFERLOST until Restore.
    void LoseBuffers();

private:
    std::shared_ptr<TMixerCore> m_core;
    std::atomic<uintptr_t> m_window{0};
    std::atomic<uint32_t> m_level{0};
};

}  // namespace shim::audio
