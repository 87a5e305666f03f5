// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "shim/audio/device.h"

namespace QN50 {

// The sound manager's device part: the output device every streaming buffer is made on, and its primary
// buffer set to 44100 Hz stereo 16-bit. While it lives its device is GetDirectSound.
class TSoundManagerData {
public:
    // Takes the output the program opened, logging each line of its message; without a device, sound
    // output is off and the missing driver is logged too.
    explicit TSoundManagerData(shim::audio::TOpenedDevice opened);
    // Uses the given device (tests use the hand-driven one); null leaves sound output without a device.
    explicit TSoundManagerData(std::shared_ptr<shim::audio::ISoundDevice> device);
    ~TSoundManagerData();
    TSoundManagerData(const TSoundManagerData&) = delete;
    TSoundManagerData& operator=(const TSoundManagerData&) = delete;

    shim::audio::ISoundDevice* GetDevice() const { return m_device.get(); }

private:
    void Init(std::shared_ptr<shim::audio::ISoundDevice> device);

    std::shared_ptr<shim::audio::ISoundDevice> m_device;
    std::shared_ptr<shim::audio::ISoundBuffer> m_primary;
};

// The device of the live TSoundManagerData; null before it exists and after it is gone.
shim::audio::ISoundDevice* GetDirectSound();

}  // namespace QN50
