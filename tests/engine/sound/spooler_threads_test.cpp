// SPDX-License-Identifier: MIT
// Streaming buffers as the running system uses them: a service thread refills every few milliseconds
// while the main thread starts, pauses, resumes, changes the volume and stops, and SDL's dummy driver
// mixes on its own thread. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/sound/sound_manager_data.h"
#include "engine/sound/sound_spooler.h"
#include "shim/audio/sdl/sdl_audio.h"

using namespace QN50;

namespace {

class TToneSource : public TSoundDataSource {
public:
    uint32_t Read(void* destination, uint32_t position, uint32_t count) override {
        const uint32_t n = position >= kBytes ? 0 : std::min(count, kBytes - position);
        auto* out = static_cast<int16_t*>(destination);
        for (uint32_t i = 0; i < n / 2; ++i) out[i] = static_cast<int16_t>(((position / 2 + i) % 100) * 100);
        return n;
    }
    uint64_t GetByteLength() const override { return kBytes; }
    uint32_t GetRate() const override { return 22050; }
    uint32_t GetChannels() const override { return 1; }
    double GetSeconds() const override { return kBytes / 44100.0; }

private:
    static constexpr uint32_t kBytes = 22050;  // half a second
};

TEST(SpoolerThreads, ServiceAndMainThreadShareSpoolersWhileTheDeviceMixes) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    TSoundManagerData data(shim::audio::OpenSdlAudio());
    ASSERT_NE(GetDirectSound(), nullptr);

    std::vector<std::unique_ptr<TSoundSpooler>> spoolers;
    for (int i = 0; i < 4; ++i) {
        spoolers.push_back(std::make_unique<TSoundSpooler>(TClock::Create(), std::make_shared<TToneSource>(), nullptr, i % 2 == 0));
    }
    std::atomic<bool> stop{false};
    std::thread service([&] {
        while (!stop.load()) {
            for (auto& spooler : spoolers) {
                spooler->SetVolume(0.8f);
                spooler->Update(false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    for (auto& spooler : spoolers) spooler->Play(true, 0.1f);
    for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        for (auto& spooler : spoolers) {
            spooler->SetPaused(round % 2 == 0);
            spooler->SetVolume(round % 3 / 2.0f);
        }
    }
    for (auto& spooler : spoolers) spooler->Stop(0.05f);
    // The fades end on the service thread, which stops the buffers.
    bool allDone = false;
    for (int i = 0; i < 300 && !allDone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        allDone = true;
        for (auto& spooler : spoolers) allDone = allDone && spooler->IsDone();
    }
    stop.store(true);
    service.join();
    EXPECT_TRUE(allDone);
}

}  // namespace
