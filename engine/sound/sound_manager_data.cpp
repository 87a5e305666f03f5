// SPDX-License-Identifier: MIT
#include "engine/sound/sound_manager_data.h"

#include <atomic>
#include <sstream>
#include <string>

#include "engine/base/log.h"

namespace QN50 {

using namespace shim::audio;

namespace {

// Keeps the output device and its primary buffer, and publishes the device's raw pointer here for
// code that makes streaming buffers. Both constructors go through Init, which stores the pointer;
// the destructor withdraws it before releasing the buffer and then the device. The pointer owns
// nothing.
std::atomic<ISoundDevice*> g_device{nullptr};

// The source name of this part's lines in the device-error log form.
constexpr const char* kErrorSource = "soundmanagerdata";

}  // namespace

TSoundManagerData::TSoundManagerData(TOpenedDevice opened) {
    std::istringstream lines(opened.message);
    for (std::string line; std::getline(lines, line);) Log(line.c_str());
    if (!opened.device) LogDxError(static_cast<uint32_t>(DSERR_NODRIVER), kErrorSource, __LINE__);
    Init(std::move(opened.device));
}

TSoundManagerData::TSoundManagerData(std::shared_ptr<ISoundDevice> device) {
    Init(std::move(device));
}

void TSoundManagerData::Init(std::shared_ptr<ISoundDevice> device) {
    m_device = std::move(device);
    g_device.store(m_device.get());
    if (!m_device) return;
    TBufferDesc desc;
    desc.flags = DSBCAPS_PRIMARYBUFFER;
    HRESULT hr = m_device->CreateSoundBuffer(desc, &m_primary);
    // A primary buffer that cannot be made is only logged: the device stays published, so
    // streaming buffers can still be requested from it.
    if (Failed(hr)) {
        LogDxError(static_cast<uint32_t>(hr), kErrorSource, __LINE__);
        return;
    }
    hr = m_primary->SetFormat(Pcm16Format(44100, 2));
    if (Failed(hr)) LogDxError(static_cast<uint32_t>(hr), kErrorSource, __LINE__);
}

TSoundManagerData::~TSoundManagerData() {
    ISoundDevice* mine = m_device.get();
    // Clears the pointer only while it still names this object's device, so one published later by
    // another instance stays.
    g_device.compare_exchange_strong(mine, nullptr);
    m_primary.reset();
    m_device.reset();
}

ISoundDevice* GetDirectSound() {
    return g_device.load();
}

}  // namespace QN50
