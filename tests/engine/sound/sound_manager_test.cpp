// SPDX-License-Identifier: MIT
// The sound manager on the hand-driven device, stepped by hand in 30 ms service steps with a delivery pass
// after each: completions on the instance clock (late by exactly the paused time), sounds started while
// paused, stop by group, callbacks destroyed or cleared while their record waits, records posted during a
// delivery, volumes per group, instances without a buffer, sounds whose owners are gone, and the
// manager's teardown.
#include "engine/sound/sound_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/sound/ogg_data_source.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_instance.h"
#include "shim/audio/null/null_audio.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/tree_paths.h"

using namespace QN50;

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(qntest::BuildPath(QN_SOUND_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

// Records each call with the instance's clock at that moment; runs an extra action when given one.
class TRecordingCallBack : public TSoundCallBack {
public:
    struct TCall {
        uint32_t clockMs;
        bool timed;
    };
    explicit TRecordingCallBack(std::vector<TCall>* calls = nullptr) : m_calls(calls ? calls : &m_own) {}
    void Call(const TSoundInstancePtr& instance, bool timed) override {
        m_calls->push_back({instance->GetClock()->GetTime(), timed});
        if (action) action(instance);
    }
    const std::vector<TCall>& Calls() const { return *m_calls; }
    std::function<void(const TSoundInstancePtr&)> action;

private:
    std::vector<TCall> m_own;
    std::vector<TCall>* m_calls;
};

class SoundManagerTest : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        // t05: 0.5 s stereo 44.1 kHz; m15: 1.5 s mono 22.05 kHz; music10: 10 s stereo.
        for (const char* name : {"t05.ogg", "m15.ogg", "music10.ogg"}) Write(std::string("assets/audio/") + name, Fixture(name));
        ScanFolder("assets", "");
        RegisterOggDataSourceBuilder();
        SetClockTimeSource([this] { return m_now; });
        SetConfig("deferfirststream", "0");
        m_device = shim::audio::OpenNullAudio();
        m_manager = std::make_unique<TSoundManager>(m_device, false);
    }
    void TearDown() override {
        m_manager.reset();
        SetClockTimeSource(nullptr);
        TempTree::TearDown();
    }

    TSoundInstancePtr Play(const char* name, bool loop = false) {
        TSoundPtr sound = TSound::Get(name);
        EXPECT_TRUE(sound) << name;
        if (!sound) return nullptr;
        m_sounds.push_back(sound);
        return sound->Play(loop, 0.0f);
    }
    // One frame of 30 ms: output and engine time move, the service step runs, then a delivery pass.
    void Step() {
        m_now += 30;
        m_device->AdvanceMs(30);
        m_manager->Service();
        m_manager->DeliverCompletions();
    }
    void StepMs(int ms) {
        for (int t = 0; t < ms; t += 30) Step();
    }
    int Count(const std::string& text) const {
        const std::string log = LogText();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    uint32_t m_now = 1000;
    std::shared_ptr<shim::audio::TNullAudioDevice> m_device;
    std::unique_ptr<TSoundManager> m_manager;
    std::vector<TSoundPtr> m_sounds;
};

TEST_F(SoundManagerTest, CompletionsComeAtTheSoundsLengthOnItsClockLateByExactlyThePausedTime) {
    struct TCase {
        const char* name;
        uint32_t lengthMs;
        int pauseAtMs;  // engine time after the start at which output pauses (-1: never)
        int pausedMs;
    };
    // t05 is queued whole by its first fill (its record is posted when the callback is set); m15 fills a
    // second time, and that fill posts the record.
    const TCase cases[] = {{"audio/t05?group=0", 500, -1, 0},
                           {"audio/t05?group=0", 500, 120, 300},
                           {"audio/m15", 1500, -1, 0},
                           {"audio/m15", 1500, 1200, 450}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.pausedMs));
        TRecordingCallBack callBack;
        const uint32_t start = m_now;
        TSoundInstancePtr instance = Play(c.name);
        ASSERT_TRUE(instance);
        instance->SetCallBack(&callBack);
        uint32_t calledAt = 0;
        for (int ms = 30; ms <= 5000 && calledAt == 0; ms += 30) {
            if (ms - 30 == c.pauseAtMs) m_manager->SetPaused(true);
            if (c.pauseAtMs >= 0 && ms - 30 == c.pauseAtMs + c.pausedMs) m_manager->SetPaused(false);
            Step();
            if (!callBack.Calls().empty()) calledAt = m_now - start;
        }
        ASSERT_EQ(callBack.Calls().size(), 1u);
        EXPECT_TRUE(callBack.Calls()[0].timed);
        // Delivered at the first pass once the clock reached the length: one frame late at most.
        EXPECT_GE(callBack.Calls()[0].clockMs, c.lengthMs);
        EXPECT_LT(callBack.Calls()[0].clockMs, c.lengthMs + 30);
        EXPECT_GE(calledAt, c.lengthMs + c.pausedMs);
        EXPECT_LT(calledAt, c.lengthMs + c.pausedMs + 30);
        // The buffer plays out and the instance leaves the registry; nothing more is called.
        StepMs(3000);
        EXPECT_TRUE(instance->GetSpooler().IsDone());
        EXPECT_EQ(m_manager->GetInstanceCount(), 0u);
        EXPECT_EQ(callBack.Calls().size(), 1u);
    }
}

TEST_F(SoundManagerTest, ASoundStartedWhileOutputIsPausedWaitsClockAndAllForTheResume) {
    m_manager->SetPaused(true);
    m_device->SetCapture(true);
    TRecordingCallBack callBack;
    TSoundInstancePtr instance = Play("audio/t05");
    instance->SetCallBack(&callBack);
    EXPECT_TRUE(instance->IsPaused());
    StepMs(1500);
    EXPECT_EQ(instance->GetClock()->GetTime(), 0u);
    EXPECT_TRUE(callBack.Calls().empty());
    for (int16_t sample : m_device->TakeCapture()) ASSERT_EQ(sample, 0);

    // Pausing twice changes nothing the second time: an instance resumed on its own stays resumed.
    instance->SetPaused(false);
    m_manager->SetPaused(true);
    EXPECT_FALSE(instance->IsPaused());
    instance->SetPaused(true);

    const uint32_t resumed = m_now;
    m_manager->SetPaused(false);
    EXPECT_FALSE(instance->IsPaused());
    int heard = 0;
    while (callBack.Calls().empty() && m_now - resumed < 3000) {
        Step();
        for (int16_t sample : m_device->TakeCapture()) heard += sample != 0;
    }
    ASSERT_EQ(callBack.Calls().size(), 1u);
    EXPECT_GE(m_now - resumed, 500u);
    EXPECT_LT(m_now - resumed, 530u);
    EXPECT_GT(heard, 2 * 44100 * 4 / 10);  // most of the half second has been heard by then
}

TEST_F(SoundManagerTest, StopAllStopsOneGroupOrEveryGroupAndStoppedSoundsAreNotCalled) {
    TRecordingCallBack musicCallBack;
    TSoundInstancePtr effect = Play("audio/t05?group=0", true);
    TSoundInstancePtr music = Play("audio/music10?group=1,inmemory");
    TSoundInstancePtr other = Play("audio/m15?group=2", true);
    music->SetCallBack(&musicCallBack);
    EXPECT_EQ(music->GetGroup(), 1);
    StepMs(300);
    ASSERT_EQ(m_manager->GetInstanceCount(), 3u);

    m_manager->StopAll(1);
    EXPECT_TRUE(music->IsKilled());
    EXPECT_TRUE(music->GetSpooler().IsDone());
    EXPECT_FALSE(effect->IsKilled());
    EXPECT_FALSE(other->IsKilled());
    EXPECT_EQ(m_manager->GetInstanceCount(), 2u);
    // A killed instance is not resumed, and pausing it stops it for good.
    music->SetPaused(false);
    EXPECT_TRUE(music->GetSpooler().IsDone());

    StepMs(600);
    EXPECT_FALSE(effect->GetSpooler().IsDone());
    m_manager->StopAll(-1);
    EXPECT_EQ(m_manager->GetInstanceCount(), 0u);
    EXPECT_TRUE(effect->GetSpooler().IsDone());
    EXPECT_TRUE(other->GetSpooler().IsDone());
    StepMs(11000);
    EXPECT_TRUE(musicCallBack.Calls().empty());
}

TEST_F(SoundManagerTest, CallBacksDestroyedOrClearedWhileTheirRecordWaitsAreNeverCalled) {
    std::vector<TRecordingCallBack::TCall> destroyedCalls;
    auto destroyed = std::make_unique<TRecordingCallBack>(&destroyedCalls);
    TRecordingCallBack cleared;
    TRecordingCallBack replaced;
    TRecordingCallBack kept;
    TSoundInstancePtr a = Play("audio/t05");
    TSoundInstancePtr b = Play("audio/t05?inmemory");
    TSoundInstancePtr c = Play("audio/t05?group=0");
    a->SetCallBack(destroyed.get());
    b->SetCallBack(&cleared);
    c->SetCallBack(&replaced);
    EXPECT_EQ(m_manager->GetQueuedCount(), 3u);
    destroyed.reset();
    b->SetCallBack(nullptr);
    c->SetCallBack(&kept);
    EXPECT_EQ(a->GetCallBack(), nullptr);
    StepMs(1500);
    EXPECT_TRUE(destroyedCalls.empty());
    EXPECT_TRUE(cleared.Calls().empty());
    EXPECT_TRUE(replaced.Calls().empty());
    EXPECT_EQ(kept.Calls().size(), 1u);
    EXPECT_EQ(m_manager->GetQueuedCount(), 0u);
}

TEST_F(SoundManagerTest, RecordsPostedDuringADeliveryWaitForTheNextPass) {
    TRecordingCallBack second;
    TRecordingCallBack first;
    TSoundInstancePtr instance = Play("audio/t05");
    first.action = [&](const TSoundInstancePtr& called) {
        m_manager->PostCompletion(TSoundCompletion{called, &second, 0});
        m_manager->PostCompletion(TSoundCompletion{called, &first, 0});
    };
    m_manager->PostCompletion(TSoundCompletion{instance, &first, 0});
    m_manager->DeliverCompletions();
    EXPECT_EQ(first.Calls().size(), 1u);
    EXPECT_FALSE(first.Calls()[0].timed);
    EXPECT_TRUE(second.Calls().empty());
    EXPECT_EQ(m_manager->GetQueuedCount(), 2u);
    first.action = nullptr;
    m_manager->DeliverCompletions();
    EXPECT_EQ(second.Calls().size(), 1u);
    EXPECT_EQ(first.Calls().size(), 2u);
    EXPECT_EQ(m_manager->GetQueuedCount(), 0u);
}

TEST_F(SoundManagerTest, VolumesAreTheMasterTimesTheGroupFactor) {
    m_manager->SetGroupVolume(1, 0.5f);
    TSoundInstancePtr effect = Play("audio/t05?group=0", true);
    TSoundInstancePtr music = Play("audio/music10?group=1");
    EXPECT_EQ(effect->GetSpooler().GetDeviceVolume(), 0);
    EXPECT_EQ(music->GetSpooler().GetDeviceVolume(), -2500);
    m_manager->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(m_manager->GetVolume(-1), 0.5f);
    EXPECT_FLOAT_EQ(m_manager->GetVolume(7), 0.5f);
    EXPECT_FLOAT_EQ(m_manager->GetVolume(1), 0.25f);
    EXPECT_FLOAT_EQ(m_manager->GetEffectiveVolume(1), 0.25f);
    EXPECT_EQ(effect->GetSpooler().GetDeviceVolume(), -2500);
    EXPECT_EQ(music->GetSpooler().GetDeviceVolume(), -3750);
    m_manager->SetVolume(0.0f);
    Step();
    EXPECT_EQ(effect->GetSpooler().GetDeviceVolume(), -10000);
    EXPECT_EQ(music->GetSpooler().GetDeviceVolume(), -10000);
}

TEST_F(SoundManagerTest, WithoutADeviceAOneShotStillCompletesOnItsClockAndLeaves) {
    m_manager.reset();
    m_manager = std::make_unique<TSoundManager>(nullptr, false);
    TRecordingCallBack callBack;
    TSoundInstancePtr instance = Play("audio/t05");
    TSoundInstancePtr loop = Play("audio/m15", true);
    EXPECT_FALSE(instance->GetSpooler().HasBuffer());
    instance->SetCallBack(&callBack);
    StepMs(450);
    EXPECT_EQ(m_manager->GetInstanceCount(), 2u);
    StepMs(120);
    ASSERT_EQ(callBack.Calls().size(), 1u);
    EXPECT_GE(callBack.Calls()[0].clockMs, 500u);
    StepMs(30);
    EXPECT_EQ(m_manager->GetInstanceCount(), 1u);
    // A loop without a buffer plays until it is stopped.
    StepMs(3000);
    EXPECT_FALSE(loop->GetSpooler().IsDone());
}

TEST_F(SoundManagerTest, WithWarnOnDeadSoundOrphanedLoopsAndMusicStopButEffectsPlayOut) {
    for (const bool warn : {false, true}) {
        SCOPED_TRACE(warn);
        SetConfig("warnondeadsound", warn ? "1" : "0");
        TRecordingCallBack effectCallBack;
        TSoundInstancePtr loop = Play("audio/m15?group=0", true);
        TSoundInstancePtr music = Play("audio/music10?group=1");
        TSoundInstancePtr effect = Play("audio/t05?group=0");
        effect->SetCallBack(&effectCallBack);
        m_sounds.clear();
        EXPECT_EQ(loop->GetSound() == nullptr, warn);
        StepMs(90);
        EXPECT_EQ(loop->GetSpooler().IsDone(), warn);
        EXPECT_EQ(music->GetSpooler().IsDone(), warn);
        EXPECT_EQ(m_manager->GetInstanceCount(), warn ? 1u : 3u);
        EXPECT_EQ(Count("notices no owner - calls Kill."), warn ? 2 : 0);
        StepMs(1500);
        EXPECT_TRUE(effect->GetSpooler().IsDone());
        // The effect's sound is gone too, so its completion is dropped when it is reached.
        EXPECT_EQ(effectCallBack.Calls().size(), warn ? 0u : 1u);
        m_manager->StopAll(-1);
    }
}

TEST_F(SoundManagerTest, StreamingSettingsReachTheSoundsThatPlay) {
    for (const bool keep : {false, true}) {
        SetConfig("keepogguncompressed", keep ? "1" : "0");
        TSoundPtr music = TSound::Get("audio/music10?group=1,inmemory");
        TSoundPtr effect = TSound::Get("audio/m15?inmemory");
        ASSERT_TRUE(music->Play(true, 0.0f));
        ASSERT_TRUE(effect->Play(false, 0.0f));
        EXPECT_EQ(dynamic_cast<TMemDataSource*>(music->GetDataSource().get()) != nullptr, keep);
        EXPECT_NE(dynamic_cast<TMemDataSource*>(effect->GetDataSource().get()), nullptr);
        m_manager->StopAll(-1);
    }

    // Deferred, the first fill and the start wait for the service step; the completion still comes
    // at the sound's length on the instance's clock.
    SetConfig("deferfirststream", "1");
    m_device->SetCapture(true);
    TRecordingCallBack callBack;
    TSoundInstancePtr instance = Play("audio/t05");
    instance->SetCallBack(&callBack);
    EXPECT_FALSE(instance->GetSpooler().IsAllDataQueued());
    EXPECT_EQ(m_manager->GetQueuedCount(), 0u);
    m_device->AdvanceMs(30);
    for (int16_t sample : m_device->TakeCapture()) ASSERT_EQ(sample, 0);
    m_manager->Service();
    EXPECT_TRUE(instance->GetSpooler().IsAllDataQueued());
    EXPECT_EQ(m_manager->GetQueuedCount(), 1u);
    m_device->AdvanceMs(30);
    int heard = 0;
    for (int16_t sample : m_device->TakeCapture()) heard += sample != 0;
    EXPECT_GT(heard, 0);
    StepMs(600);
    ASSERT_EQ(callBack.Calls().size(), 1u);
    EXPECT_GE(callBack.Calls()[0].clockMs, 500u);
}

TEST_F(SoundManagerTest, DeletingTheManagerFreesQueuedRecordsWithoutCalls) {
    TRecordingCallBack callBack;
    TSoundInstancePtr instance = Play("audio/music10");
    m_manager->PostCompletion(TSoundCompletion{instance, &callBack, 0});
    instance->SetCallBack(&callBack);
    m_manager.reset();
    EXPECT_EQ(GetSoundManager(), nullptr);
    EXPECT_TRUE(callBack.Calls().empty());
    EXPECT_TRUE(instance->GetSpooler().IsDone());
    // An instance that outlives the manager stays a valid, silent object.
    instance->SetPaused(true);
    instance->SetVolume(0.5f);
    EXPECT_FALSE(instance->Update());
}

}  // namespace
