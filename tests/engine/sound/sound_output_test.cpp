// SPDX-License-Identifier: MIT
// The whole sound system in real time: a named sound asset found in an asset folder, loaded on the loader
// thread, played by the manager's service thread through SDL's disk driver, its completion delivered on
// the main thread; the capture holds the sound at its level. The main thread starting, pausing, changing
// volumes and stopping while the service thread refills. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/files/file_system.h"
#include "engine/sound/ogg_data_source.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_instance.h"
#include "engine/sound/sound_manager.h"
#include "shim/audio/sdl/sdl_audio.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/tree_paths.h"

using namespace QN50;

namespace {

class TCountingCallBack : public TSoundCallBack {
public:
    void Call(const TSoundInstancePtr& instance, bool timed) override {
        ++calls;
        clockMs = instance->GetClock()->GetTime();
        this->timed = timed;
    }
    int calls = 0;
    uint32_t clockMs = 0;
    bool timed = false;
};

class SoundOutput : public qntest::TempTree {
protected:
    void WriteTone(const std::string& path, const char* fixture = "t05.ogg") {
        std::ifstream in(qntest::BuildPath(QN_SOUND_FIXTURES) + "/" + fixture, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        Write(path, bytes.str());
        ScanFolder("assets", "");
        RegisterOggDataSourceBuilder();
        RegisterSoundAssets();
    }

    // The 16-bit stereo samples SDL's disk driver wrote.
    static std::vector<int16_t> Capture(const std::string& path) {
        std::ifstream raw(path, std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(data.size() / 2);
        std::memcpy(samples.data(), data.data(), samples.size() * 2);
        return samples;
    }
};

TEST_F(SoundOutput, ANamedSoundPlaysFromAnAssetFolderThroughTheDiskDriver) {
    const std::string capture = (m_root / "out.raw").string();
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1), 0);
    WriteTone("assets/audio/sfx/tone.ogg");
    auto assets = std::make_unique<TAssetManager>();
    auto manager = std::make_unique<TSoundManager>(shim::audio::OpenSdlAudio());
    ASSERT_EQ(GetSoundManager(), manager.get());

    TCountingCallBack callBack;
    TSoundPtr sound = TSound::Get("audio/sfx/tone?group=0");
    ASSERT_TRUE(sound);
    TSoundInstancePtr instance = sound->Play(false, 0.0f);
    ASSERT_TRUE(instance);
    instance->SetCallBack(&callBack);
    // The main loop: one delivery pass per frame until the sound has played out and left the manager.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((callBack.calls == 0 || manager->GetInstanceCount() > 0) && std::chrono::steady_clock::now() < limit) {
        manager->DeliverCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(callBack.calls, 1);
    EXPECT_TRUE(callBack.timed);
    EXPECT_GE(callBack.clockMs, 500u);
    EXPECT_TRUE(instance->GetSpooler().IsDone());
    manager.reset();
    assets.reset();

    const std::vector<int16_t> samples = Capture(capture);
    // The tone is a 440 Hz sine at half of full scale (-6 dB), stereo.
    size_t first = samples.size();
    size_t last = 0;
    double sum = 0.0;
    int16_t peak = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) continue;
        first = std::min(first, i);
        last = i;
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(samples[i])));
    }
    ASSERT_LT(first, last);
    for (size_t i = first; i <= last; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double seconds = static_cast<double>(last - first + 1) / (2 * 44100);
    EXPECT_NEAR(seconds, 0.5, 0.01);
    EXPECT_NEAR(peak, 16384, 1000);
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(last - first + 1)), 16384 / std::sqrt(2.0), 800);
}

TEST_F(SoundOutput, DamagedMusicLoopsOnAndOnThroughTheDiskDriver) {
    const std::string capture = (m_root / "music.raw").string();
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1), 0);
    WriteTone("assets/audio/music/resync.ogg", "damaged_resync.ogg");
    WriteTone("assets/audio/music/continued.ogg", "damaged_continued.ogg");
    auto assets = std::make_unique<TAssetManager>();
    auto manager = std::make_unique<TSoundManager>(shim::audio::OpenSdlAudio());
    // Music as the game plays it: one streamed from its file, one held compressed in memory, both looping.
    std::vector<TSoundInstancePtr> music;
    for (const char* name : {"audio/music/resync?group=1", "audio/music/continued?group=1,inmemory"}) {
        TSoundPtr sound = TSound::Get(name);
        ASSERT_TRUE(sound) << name;
        ASSERT_LT(sound->GetLength(), 2.2) << name;  // so that it starts over at least twice below
        music.push_back(sound->Play(true, 0.0f));
        ASSERT_TRUE(music.back()) << name;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
    while (std::chrono::steady_clock::now() < end) {
        manager->DeliverCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const TSoundInstancePtr& instance : music) EXPECT_FALSE(instance->IsDonePlaying());
    manager.reset();
    assets.reset();

    // Still sounding in the last half second written.
    const std::vector<int16_t> samples = Capture(capture);
    ASSERT_GT(samples.size(), 44100u * 2 * 3);
    int loud = 0;
    for (size_t i = samples.size() - 44100; i < samples.size(); ++i) loud += std::abs(samples[i]) > 1000;
    EXPECT_GT(loud, 5000);
    EXPECT_NE(LogText().find("OGG file is damaged; its damaged parts are skipped: audio/music/resync"),
              std::string::npos);
}

TEST_F(SoundOutput, TheMainThreadAndTheServiceThreadShareTheManager) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    WriteTone("assets/tone.ogg");
    auto manager = std::make_unique<TSoundManager>(shim::audio::OpenSdlAudio());
    TSoundPtr effect = TSound::Get("tone?inmemory");
    TSoundPtr music = TSound::Get("tone?group=1");
    TCountingCallBack callBack;
    std::vector<TSoundInstancePtr> playing;
    for (int round = 0; round < 40; ++round) {
        TSoundInstancePtr instance = (round % 2 ? music : effect)->Play(round % 5 == 0, 0.05f);
        ASSERT_TRUE(instance);
        instance->SetCallBack(&callBack);
        playing.push_back(instance);
        manager->SetPaused(round % 7 == 3);
        manager->SetGroupVolume(1, static_cast<float>(round % 4) / 4.0f);
        if (round % 9 == 8) manager->StopAll(1);
        if (round % 6 == 5) playing[round / 2]->Kill(0.1f);
        manager->DeliverCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    manager->SetPaused(false);
    // The loops are stopped; everything else plays out, leaves the manager and is called back.
    manager->StopAll(-1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (manager->GetQueuedCount() > 0 && std::chrono::steady_clock::now() < limit) {
        manager->DeliverCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(manager->GetInstanceCount(), 0u);
    EXPECT_EQ(manager->GetQueuedCount(), 0u);
    EXPECT_GT(callBack.calls, 0);
    for (const TSoundInstancePtr& instance : playing) EXPECT_TRUE(instance->GetSpooler().IsDone());
}

}  // namespace
