// SPDX-License-Identifier: MIT
// The game's audio manager over the sound manager on the hand-driven device, stepped by hand in 30 ms
// service steps with a delivery pass after each: one-shot records leave with their own instance's
// completion, looping records stay until everything stops, the first play of a name fixes its group.
#include "game/vp/audio_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/base/clock.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/sound/ogg_data_source.h"
#include "engine/sound/sound_manager.h"
#include "shim/audio/null/null_audio.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/tree_paths.h"

namespace {

using namespace QN50;

std::string Fixture(const std::string& name) {
    std::ifstream in(qntest::BuildPath(QN_SOUND_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

class AudioManagerTest : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        // t05: 0.5 s; m15: 1.5 s.
        for (const char* name : {"t05.ogg", "m15.ogg"})
            Write(std::string("assets/audio/") + name, Fixture(name));
        ScanFolder("assets", "");
        RegisterOggDataSourceBuilder();
        SetClockTimeSource([this] { return m_now; });
        SetConfig("deferfirststream", "0");
        m_device = shim::audio::OpenNullAudio();
        m_manager = std::make_unique<TSoundManager>(m_device, false);
    }
    void TearDown() override {
        Audio()->StopAll();
        m_manager.reset();
        SetClockTimeSource(nullptr);
        TempTree::TearDown();
    }

    static vpCAudioManagerKV* Audio() { return vpCAudioManagerKV::Instance(); }

    void StepMs(int ms) {
        for (int t = 0; t < ms; t += 30) {
            m_now += 30;
            m_device->AdvanceMs(30);
            m_manager->Service();
            m_manager->DeliverCompletions();
        }
    }
    TSoundInstancePtr Last() const { return Audio()->GetPlayingInstances().back(); }

    uint32_t m_now = 1000;
    std::shared_ptr<shim::audio::TNullAudioDevice> m_device;
    std::unique_ptr<TSoundManager> m_manager;
};

TEST_F(AudioManagerTest, OverlappingCopiesOfOneSoundCompleteSeparately) {
    Audio()->Play("audio/t05", false, false);
    ASSERT_EQ(Audio()->GetPlayingCount(), 1u);
    const TSoundInstancePtr first = Last();
    // The first copy is held, so the second one, started later, ends first.
    first->SetPaused(true);
    StepMs(90);
    Audio()->Play("audio/t05", false, false);
    ASSERT_EQ(Audio()->GetPlayingCount(), 2u);
    const TSoundInstancePtr second = Last();
    EXPECT_NE(first, second);
    EXPECT_EQ(Audio()->GetCachedCount(), 1u);

    StepMs(900);
    // The record that went is the finished instance's; the held copy keeps its record.
    ASSERT_EQ(Audio()->GetPlayingCount(), 1u);
    EXPECT_EQ(Audio()->GetPlayingInstances().front(), first);
    EXPECT_EQ(second->GetCallBack(), nullptr);

    first->SetPaused(false);
    StepMs(900);
    EXPECT_EQ(Audio()->GetPlayingCount(), 0u);
    EXPECT_EQ(m_manager->GetQueuedCount(), 0u);
}

TEST_F(AudioManagerTest, LoopsStayUntilEverythingStops) {
    Audio()->Play("audio/t05", true, false);
    Audio()->Play("audio/m15", false, true);
    StepMs(2400);
    // The one-shot music ended; the loop plays on with its record.
    ASSERT_EQ(Audio()->GetPlayingCount(), 1u);
    EXPECT_TRUE(Last()->IsLooping());
    EXPECT_EQ(m_manager->GetInstanceCount(), 1u);

    Audio()->StopAll();
    EXPECT_EQ(Audio()->GetPlayingCount(), 0u);
    EXPECT_EQ(Audio()->GetCachedCount(), 0u);
    EXPECT_EQ(m_manager->GetInstanceCount(), 0u);
    StepMs(300);
    EXPECT_EQ(Audio()->GetPlayingCount(), 0u);
}

TEST_F(AudioManagerTest, TheFirstPlayOfANameFixesItsGroupUntilEverythingStops) {
    struct TStep {
        bool music;
        bool stopFirst;
        int expectedGroup;
        bool expectedInMemory;
    };
    const TStep steps[] = {
        {true, false, 1, true},   // music: group 1, in memory
        {false, false, 1, true},  // the cached asset stays music
        {false, true, 0, false},  // asked again after StopAll: an effect, streamed
        {true, false, 0, false},  // and that sticks
    };
    for (const TStep& step : steps) {
        if (step.stopFirst) Audio()->StopAll();
        Audio()->Play("audio/m15", true, step.music);
        const TSoundPtr sound = Last()->GetSound();
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->GetGroup(), step.expectedGroup);
        EXPECT_EQ(sound->IsInMemory(), step.expectedInMemory);
        EXPECT_EQ(Last()->GetGroup(), step.expectedGroup);
    }
    EXPECT_EQ(Audio()->GetCachedCount(), 1u);
}

TEST_F(AudioManagerTest, MissingSoundsKeepNoRecordAndTheMasterVolumeReachesTheManager) {
    Audio()->Play("audio/none", false, false);
    EXPECT_EQ(Audio()->GetPlayingCount(), 0u);
    EXPECT_NE(LogText().find("Sound not found: audio/none"), std::string::npos);
    Audio()->SetMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(m_manager->GetVolume(-1), 0.25f);
}

}  // namespace
