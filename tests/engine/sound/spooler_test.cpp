// SPDX-License-Identifier: MIT
// Streaming buffers on the hand-driven device, with engine time and output moved in 30 ms service steps:
// buffer sizes, the one-shot timeline with its completion, gapless loops, fades, pause and resume, sources
// that give nothing, the first fill deferred to the service step, and spoolers without a buffer.
#include "engine/sound/sound_spooler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/base/settings.h"
#include "engine/sound/ogg_data_source.h"
#include "engine/sound/sound_manager_data.h"
#include "shim/audio/null/null_audio.h"
#include "tests/tree_paths.h"

using namespace QN50;

namespace {

// Frame i holds 1 + i % 30000 on every channel: never silent, and every frame tells where it came from.
class TRampSource : public TSoundDataSource {
public:
    TRampSource(uint32_t rate, uint32_t channels, uint32_t frames) : m_rate(rate), m_channels(channels), m_frames(frames) {}

    // Values run from 1 to 30000 and then repeat: frame 29999 gives 30000 and frame 30000 gives 1
    // again. Zero never occurs, which lets Heard() treat every zero as silence.
    static int16_t Value(uint64_t frame) { return static_cast<int16_t>(1 + frame % 30000); }

    // Position and count are bytes, and positions are expected to be even. In stereo, byte 8 is
    // sample 4, which is frame 2 and holds the value 3 on both channels.
    uint32_t Read(void* destination, uint32_t position, uint32_t count) override {
        const uint64_t length = GetByteLength();
        // Besides marking the end, this keeps the unsigned subtraction below from wrapping. A
        // source of zero frames always answers 0 here.
        if (position >= length) return 0;
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, length - position));
        auto* out = static_cast<int16_t*>(destination);
        for (uint32_t i = 0; i < n / 2; ++i) out[i] = Value((position / 2 + i) / m_channels);
        return n;
    }
    uint64_t GetByteLength() const override { return static_cast<uint64_t>(m_frames) * m_channels * 2; }
    uint32_t GetRate() const override { return m_rate; }
    uint32_t GetChannels() const override { return m_channels; }
    double GetSeconds() const override { return static_cast<double>(m_frames) / m_rate; }

private:
    uint32_t m_rate;
    uint32_t m_channels;
    uint32_t m_frames;
};

class TOwner : public TSoundSpoolerOwner {
public:
    explicit TOwner(float length) : m_length(length) {}
    float GetSoundLength() override { return m_length; }

private:
    float m_length;
};

// Keeps completions instead of delivering them, so a test can check who was posted, with which
// callback and for what time. The callback is never called, and a record keeps its owner alive.
struct TRecordingSink : TSoundCompletionSink {
    struct TRecord {
        std::shared_ptr<TSoundSpoolerOwner> owner;
        TSoundCallBack* callback;
        uint32_t timeMs;
    };
    void PostCompletion(std::shared_ptr<TSoundSpoolerOwner> owner, TSoundCallBack* callback, uint32_t timeMs) override {
        records.push_back({std::move(owner), callback, timeMs});
    }
    std::vector<TRecord> records;
};

// Nothing here runs on real time: the engine clock reads m_now and the null device produces output
// only when advanced, so every run gives the same samples and the same volumes.
class Spooler : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this fixture, so TearDown has to take the time source back before
        // the fixture goes away.
        SetClockTimeSource([this] { return m_now; });
        // With deferral off, Play does the first fill itself, and tests can look at its results
        // straight after Start. Tests of the deferred fill set this to 1 before making their
        // spooler.
        SetConfig("deferfirststream", "0");
        m_device = shim::audio::OpenNullAudio();
        m_data = std::make_unique<TSoundManagerData>(m_device);
        SetSoundCompletionSink(&m_sink);
        m_device->SetCapture(true);
    }
    void TearDown() override {
        SetSoundCompletionSink(nullptr);
        m_data.reset();
        SetClockTimeSource(nullptr);
    }

    // A spooler as an instance makes it: its own clock, linked back to its owner, with a callback.
    struct TPlaying {
        std::unique_ptr<TSoundSpooler> spooler;
        TClockPtr clock;
        std::shared_ptr<TOwner> owner;
        // Lets tests write spooler->X for the spooler itself while spooler.clock and spooler.owner
        // reach the parts around it.
        TSoundSpooler* operator->() const { return spooler.get(); }
        TSoundSpooler& operator*() const { return *spooler; }
    };
    TPlaying Make(TSoundDataSourcePtr source, bool loop) {
        TPlaying playing;
        playing.clock = TClock::Create();
        // The length is read before the source is moved into the spooler; a null source counts as
        // zero seconds. The owner has to be held in TPlaying, since the spooler does not keep it
        // alive.
        playing.owner = std::make_shared<TOwner>(static_cast<float>(source ? source->GetSeconds() : 0.0));
        playing.spooler = std::make_unique<TSoundSpooler>(playing.clock, std::move(source), nullptr, loop);
        playing.spooler->SetInstance(playing.owner);
        playing.spooler->SetCallBack(CallBack());
        return playing;
    }
    // The clock is reset and started after Play, so the spooler's time counts from 0 at its start,
    // whatever m_now says.
    void Start(TPlaying& playing, float fadeIn = 0.0f) {
        playing->Play(true, fadeIn);
        playing.clock->Reset();
        playing.clock->Start();
    }
    // One service step: 30 ms of engine time and of output, then the volume and a refill.
    bool Step(TSoundSpooler& spooler) {
        // Engine time and device output move by the same 30 ms, which is 1323 frames at 44100 Hz.
        // Output comes before the refill, so data queued by this step's Update is heard in the
        // next step at the earliest. The volume is set to full each time, so a lower device volume
        // can come only from a fade.
        m_now += 30;
        m_device->AdvanceMs(30);
        spooler.SetVolume(1.0f);
        return spooler.Update(false);
    }
    // Steps until the spooler answers false; the milliseconds that took (or -1 after `limit` ms).
    int StepUntilOver(TSoundSpooler& spooler, int limit) {
        for (int ms = 30; ms <= limit; ms += 30) {
            if (!Step(spooler)) return ms;
        }
        return -1;
    }
    // Left samples of the output so far, leaving out silence.
    std::vector<int16_t> Heard() {
        // Taking the capture also empties it, so each call returns only what was played since the
        // last one. Because zeros are dropped, a gap shows as too few samples rather than as a
        // wrong value; tests for unbroken sound must therefore check the count too.
        std::vector<int16_t> heard;
        const std::vector<int16_t> out = m_device->TakeCapture();
        for (size_t i = 0; i < out.size(); i += 2) {
            EXPECT_EQ(out[i], out[i + 1]);
            if (out[i] != 0) heard.push_back(out[i]);
        }
        return heard;
    }
    // Just a distinct non-null address to compare against. There is no callback object behind it,
    // so it must never be called.
    TSoundCallBack* CallBack() { return reinterpret_cast<TSoundCallBack*>(&m_callBackToken); }

    // Starts away from zero, so a time taken from engine time instead of the spooler's own clock
    // would not match the expected 500 ms.
    uint32_t m_now = 5000;
    std::shared_ptr<shim::audio::TNullAudioDevice> m_device;
    std::unique_ptr<TSoundManagerData> m_data;
    TRecordingSink m_sink;
    int m_callBackToken = 0;
};

// Two seconds of 44100 Hz stereo are 44100 * 2 channels * 2 bytes * 2 = 352800 bytes. At 96000 Hz
// that would be 768000, so the cap of 0x80000 (524288) applies and the buffer lasts about 1.37 s.
// At 11025 Hz mono, 44100 becomes 44104, the next multiple of 8; the other sizes are multiples of
// 8 already.
TEST_F(Spooler, BuffersHoldTwoSecondsUpToTheCap) {
    const struct {
        uint32_t rate;
        uint32_t channels;
        uint32_t bytes;
    } cases[] = {
        {44100, 2, 352800}, {48000, 2, 384000}, {96000, 2, 0x80000}, {22050, 1, 88200}, {11025, 1, 44104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channel(s)");
        auto spooler = Make(std::make_shared<TRampSource>(c.rate, c.channels, c.rate), false);
        EXPECT_TRUE(spooler->HasBuffer());
        EXPECT_EQ(spooler->GetBufferBytes(), c.bytes);
        EXPECT_FLOAT_EQ(spooler->GetBufferSeconds(), static_cast<float>(c.bytes) / (c.rate * c.channels * 2));
    }
}

TEST_F(Spooler, DeviceVolumeInHundredthsOfADecibel) {
    // Above zero the scale is linear, (x - 1) * 5000, so 0.25 gives -3750. Zero does not follow
    // that line, which would end at -5000, but drops to -10000.
    const std::pair<float, int32_t> cases[] = {{0.0f, -10000}, {0.001f, -4995}, {0.25f, -3750}, {0.5f, -2500}, {1.0f, 0}};
    for (const auto& [x, volume] : cases) EXPECT_EQ(TSoundSpooler::DeviceVolume(x), volume) << x;
}

TEST_F(Spooler, AHalfSecondOneShotPlaysOutAboutASecondAfterItsStart) {
    auto spooler = Make(std::make_shared<TRampSource>(44100, 2, 22050), false);
    Start(spooler);
    // The first fill took all the data, released the source and posted the completion for 500 ms.
    EXPECT_TRUE(spooler->IsAllDataQueued());
    EXPECT_EQ(spooler->GetTotalSeconds(), 0.0);
    ASSERT_EQ(m_sink.records.size(), 1u);
    EXPECT_EQ(m_sink.records[0].owner, spooler.owner);
    EXPECT_EQ(m_sink.records[0].callback, CallBack());
    // 22050 frames at 44100 Hz last 500 ms. The completion is posted ahead, when the last data is
    // queued, and carries the time at which it falls due.
    EXPECT_EQ(m_sink.records[0].timeMs, 500u);

    const int over = StepUntilOver(*spooler, 3000);
    // Done at the first step after the play cursor passed the middle of the two-second buffer.
    EXPECT_GE(over, 1000);
    // Step 34 ends at 1020 ms, the first past the middle at 1000 ms; the bound leaves room for one
    // step more.
    EXPECT_LE(over, 1060);
    EXPECT_TRUE(spooler->IsDone());
    EXPECT_EQ(m_sink.records.size(), 1u);
    const std::vector<int16_t> heard = Heard();
    ASSERT_EQ(heard.size(), 22050u);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], TRampSource::Value(i)) << i;
    // Nothing more plays, and nothing more is posted.
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(Step(*spooler));
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(m_sink.records.size(), 1u);
}

TEST_F(Spooler, NoCompletionWithoutACallbackOrOnceTheOwnerIsGone) {
    auto unset = Make(std::make_shared<TRampSource>(44100, 2, 22050), false);
    unset->SetCallBack(nullptr);
    Start(unset);
    auto orphan = Make(std::make_shared<TRampSource>(44100, 2, 22050), false);
    // The owner has to go before Start, because the first fill is where the completion would be
    // posted.
    orphan.owner.reset();
    Start(orphan);
    // Shows that both spoolers did reach the point of posting, so the empty sink is not just a
    // matter of waiting longer.
    EXPECT_TRUE(unset->IsAllDataQueued());
    EXPECT_TRUE(orphan->IsAllDataQueued());
    EXPECT_TRUE(m_sink.records.empty());
}

TEST_F(Spooler, AShortLoopRepeatsWithoutAGapAndNeverEnds) {
    constexpr uint32_t kFrames = 11025;  // a quarter of a second
    auto spooler = Make(std::make_shared<TRampSource>(44100, 2, kFrames), true);
    Start(spooler);
    // 200 steps are 6 s: 24 rounds of the source and three passes through the two-second buffer,
    // so the seams between rounds and the buffer's own wrap are both covered.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(Step(*spooler)) << i;
    EXPECT_FALSE(spooler->IsDone());
    EXPECT_TRUE(m_sink.records.empty());
    const std::vector<int16_t> heard = Heard();
    ASSERT_EQ(heard.size(), 200u * 1323);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], TRampSource::Value(i % kFrames)) << i;
}

TEST_F(Spooler, AFadeInStartsSilentAndReachesTheVolumeAfterItsTime) {
    auto spooler = Make(std::make_shared<TRampSource>(44100, 2, 441000), false);
    Start(spooler, 1.0f);
    EXPECT_EQ(spooler->GetDeviceVolume(), -10000);
    int32_t last = -10000;
    for (int ms = 30; ms <= 1200; ms += 30) {
        ASSERT_TRUE(Step(*spooler));
        const int32_t volume = spooler->GetDeviceVolume();
        EXPECT_GE(volume, last) << ms;
        // Steps never land on 1000 exactly: 990 ms is the last one inside the fade and 1020 ms the
        // first at full volume.
        if (ms <= 1000) {
            EXPECT_LT(volume, 0) << ms;
        } else {
            EXPECT_EQ(volume, 0) << ms;
        }
        last = volume;
    }
}

TEST_F(Spooler, AStopWithAFadeEndsAtTheFirstStepAfterTheFade) {
    auto spooler = Make(std::make_shared<TRampSource>(44100, 2, 11025), true);
    Start(spooler);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Step(*spooler));
    spooler->Stop(2.0f);
    int32_t last = 0;
    // 1980 ms is the last step inside the two-second fade; the step after the loop reaches 2010 ms
    // and ends the sound, although it loops.
    for (int ms = 30; ms <= 1980; ms += 30) {
        ASSERT_TRUE(Step(*spooler)) << ms;
        EXPECT_FALSE(spooler->IsDone()) << ms;
        const int32_t volume = spooler->GetDeviceVolume();
        EXPECT_LE(volume, last) << ms;
        last = volume;
        if (ms == 990) {
            // After 990 of 2000 ms the level is 1 - 0.495 = 0.505, and (0.505 - 1) * 5000 = -2475.
            EXPECT_NEAR(volume, -2475, 10);
        }
    }
    EXPECT_FALSE(Step(*spooler));
    EXPECT_TRUE(spooler->IsDone());
    // Discards the output up to the stop, so that the check below sees only what is played after
    // it.
    Heard();
    for (int i = 0; i < 10; ++i) Step(*spooler);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(Spooler, PauseAndResumeKeepThePlaceAndTheSoundRunsOnUnbroken) {
    // Pauses fall while either half plays and either half was filled last.
    const int pauses[] = {270, 690, 1110, 1530, 1950, 2370, 2790, 3210};
    for (const bool defer : {false, true}) {
        SCOPED_TRACE(defer ? "first fill deferred" : "first fill at once");
        SetConfig("deferfirststream", defer ? "1" : "0");
        auto spooler = Make(std::make_shared<TRampSource>(44100, 2, 441000), false);
        Start(spooler);
        int ms = 0;
        for (const int pause : pauses) {
            for (; ms < pause; ms += 30) ASSERT_TRUE(Step(*spooler)) << ms;
            spooler->SetPaused(true);
            // Update answers false while paused, so false alone does not mean the sound is over.
            // Time and device still advance here, but ms does not count these steps.
            for (int i = 0; i < 5; ++i) EXPECT_FALSE(Step(*spooler)) << ms;
            spooler->SetPaused(false);
        }
        for (; ms < 4500; ms += 30) ASSERT_TRUE(Step(*spooler)) << ms;
        const std::vector<int16_t> heard = Heard();
        // 4.5 s of playing, less the first step when the first fill waits for it.
        EXPECT_EQ(heard.size(), 150u * 1323 - (defer ? 1323 : 0));
        // A place lost or repeated over a pause would shift the ramp from that frame on. The
        // source lasts 10 s, so its end plays no part in the 4.5 s heard.
        for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], TRampSource::Value(i)) << i;
    }
}

TEST_F(Spooler, ADeferredFirstFillWaitsForTheServiceStepAndNotThroughAPause) {
    SetConfig("deferfirststream", "1");
    auto spooler = Make(std::make_shared<TRampSource>(44100, 2, 44100), false);
    Start(spooler);
    EXPECT_FALSE(spooler->IsAllDataQueued());
    spooler->SetPaused(true);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Step(*spooler));
    EXPECT_TRUE(Heard().empty());
    spooler->SetPaused(false);
    // This step fills the buffer only after the device has advanced, hence all data queued but
    // nothing heard yet; the next step brings the first 1323 frames. The source's one second is
    // half the buffer, and a single fill takes it whole.
    EXPECT_TRUE(Step(*spooler));
    EXPECT_TRUE(spooler->IsAllDataQueued());
    EXPECT_TRUE(Heard().empty());
    EXPECT_TRUE(Step(*spooler));
    EXPECT_EQ(Heard().size(), 1323u);
}

// Starting a loop over yields no data if the source is empty, so the spooler has to end it as if
// it were a one-shot. Both a real Ogg file without samples and a ramp of zero frames are tried.
TEST_F(Spooler, LoopingSourcesThatGiveNothingEnd) {
    std::ifstream in(qntest::BuildPath(QN_SOUND_FIXTURES) + "/empty.ogg", std::ios::binary);
    auto emptyOgg = std::make_shared<TOggDataSource>();
    ASSERT_TRUE(emptyOgg->OpenMemory(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
    ASSERT_EQ(emptyOgg->GetByteLength(), 0u);
    const TSoundDataSourcePtr sources[] = {emptyOgg, std::make_shared<TRampSource>(44100, 2, 0)};
    for (const TSoundDataSourcePtr& source : sources) {
        auto spooler = Make(source, true);
        Start(spooler);
        EXPECT_TRUE(spooler->IsAllDataQueued());
        const int over = StepUntilOver(*spooler, 3000);
        // StepUntilOver answers -1 if the spooler never ends, so a positive value proves that it
        // did.
        EXPECT_GT(over, 0);
        EXPECT_TRUE(spooler->IsDone());
    }
    EXPECT_TRUE(m_sink.records.empty());
}

TEST_F(Spooler, WithoutADeviceAOneShotEndsWhenItsClockPassesItsLength) {
    // Dropping the manager data before the spoolers are made leaves them without a buffer, so only
    // their clocks can tell when they end.
    m_data.reset();
    auto once = Make(std::make_shared<TRampSource>(44100, 2, 22050), false);
    auto loop = Make(std::make_shared<TRampSource>(44100, 2, 22050), true);
    EXPECT_FALSE(once->HasBuffer());
    Start(once);
    Start(loop);
    int ms = 0;
    for (; ms <= 500; ms += 30) {
        m_now += 30;
        // The clock is one step ahead of ms: the last round, at ms 480, reads 510 and is the one
        // where Update must turn false.
        EXPECT_EQ(once->Update(false), once.clock->GetTime() <= 500) << ms;
    }
    for (int i = 0; i < 5; ++i) {
        m_now += 30;
        EXPECT_FALSE(once->Update(false));
        // An unbuffered loop also answers false but is not done; it stays that way until it is
        // stopped, and it posts no completion.
        EXPECT_FALSE(loop->Update(false));
    }
    EXPECT_TRUE(once->IsDone());
    EXPECT_FALSE(loop->IsDone());
    ASSERT_EQ(m_sink.records.size(), 1u);
    EXPECT_EQ(m_sink.records[0].timeMs, 500u);
    loop->Stop(0.0f);
    EXPECT_TRUE(loop->IsDone());
}

}  // namespace
