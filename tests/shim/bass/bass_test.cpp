// SPDX-License-Identifier: MIT
// The audio library driven by hand (the mix pulled by the test), its decoders on fixtures made with sox
// and oggenc, and the output through SDL's dummy and disk drivers.
#include "shim/bass/bass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/shim/bass/wave_writer.h"
#include "tests/tree_paths.h"

namespace shim::bass {
namespace {

using test::WaveBytes;

// Tests a sound library from its decoders up to its output. The decoder tests read fixture files
// and wave bytes built in memory; the PulledBass tests mix only the frames they ask for, so
// samples and positions are exact; the last two open an output by driver name and wait on the
// clock. A sample is loaded first and then gives channels to play, while a stream is played by its
// own handle. Failing calls return false, 0 or -1 and leave the reason in ErrorGetCode. Positions
// count bytes of the sound's own format, not output frames.
std::string Fixture(const char* name) {
    return qntest::BuildPath(QN_MEDIA_FIXTURES) + "/sounds/" + name;
}

// Two samples a frame, left then right, so frame i is at 2i and 2i + 1. Each call also moves the
// playing channels on, so the pulls in a test add up.
std::vector<int16_t> Pull(TBass& bass, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    bass.Pull(out.data(), frames);
    return out;
}

// Works in int because the size of -32768 does not fit in 16 bits. An empty vector gives 0.
int Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

TEST(Decoders, ReadTheFixturesOfEveryFormat) {
    const struct {
        const char* file;
        int rate, channels;
        double seconds;
    } cases[] = {{"tone.wav", 44100, 2, 0.25}, {"tone22.ogg", 22050, 1, 0.5}, {"logo1.mp3", 44100, 2, 0.5}};
    for (const auto& c : cases) {
        std::string error;
        TSoundBytes bytes = ReadSoundFile(Fixture(c.file), &error);
        ASSERT_TRUE(bytes) << error;
        std::unique_ptr<TDecoder> decoder = OpenDecoder(bytes, &error);
        ASSERT_TRUE(decoder) << c.file << ": " << error;
        EXPECT_EQ(decoder->Rate(), c.rate) << c.file;
        EXPECT_EQ(decoder->Channels(), c.channels) << c.file;
        // Read counts in frames and returns 0 at the end, so the chunk needs room for 1000 frames
        // of every channel.
        std::vector<int16_t> all, chunk(1000 * static_cast<size_t>(c.channels));
        while (const size_t got = decoder->Read(chunk.data(), 1000)) {
            all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got) * c.channels);
        }
        const double seconds = static_cast<double>(all.size()) / c.channels / c.rate;
        // MPEG audio may carry a frame of padding.
        EXPECT_NEAR(seconds, c.seconds, 0.06) << c.file;
        EXPECT_GT(Peak(all), 10000) << c.file;
        // Seeking back to the middle reads the same samples again.
        const size_t middle = all.size() / static_cast<size_t>(c.channels) / 2;
        ASSERT_TRUE(decoder->Seek(middle)) << c.file;
        // The tolerance of 2 below allows for a lossy decoder that does not give quite the same
        // values after a seek.
        ASSERT_EQ(decoder->Read(chunk.data(), 10), 10u);
        EXPECT_NEAR(chunk[0], all[middle * static_cast<size_t>(c.channels)], 2) << c.file;
    }
}

TEST(Decoders, WaveSampleWidthsAndDamagedFiles) {
    // All are multiples of 256, up to 127 * 256 = 32512, so even 8 bits have a step for each.
    const std::vector<int16_t> samples{0, 12800, -12800, 32512};
    std::string error;
    for (const auto& [bits, floating] :
         std::vector<std::pair<int, bool>>{{8, false}, {16, false}, {24, false}, {32, false}, {32, true}}) {
        std::unique_ptr<TDecoder> decoder = OpenDecoder(WaveBytes(8000, 1, samples, bits, floating), &error);
        ASSERT_TRUE(decoder) << bits << ": " << error;
        std::vector<int16_t> out(4);
        ASSERT_EQ(decoder->Read(out.data(), 4), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], samples[i], bits == 8 ? 256 : 1) << bits << " bits";
    }
    // Float samples out of range are clamped, and not-a-number is silence.
    auto floats = WaveBytes(8000, 1, {0, 0, 0}, 32, true);
    // The bit patterns are a not-a-number, 2.0 and -2.0, where full scale is 1.0. They are written
    // over the zeros after the 44-byte header, low byte first.
    for (const auto& [index, bits] :
         std::vector<std::pair<size_t, uint32_t>>{{0, 0x7FC00000}, {1, 0x40000000}, {2, 0xC0000000}}) {
        for (int i = 0; i < 4; ++i)
            (*floats)[44 + 4 * index + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    }
    std::unique_ptr<TDecoder> floatDecoder = OpenDecoder(floats, &error);
    ASSERT_TRUE(floatDecoder) << error;
    std::vector<int16_t> clamped(3);
    ASSERT_EQ(floatDecoder->Read(clamped.data(), 3), 3u);
    EXPECT_EQ(clamped, (std::vector<int16_t>{0, 32767, -32768}));

    // A data chunk cut short by the end of the file plays what is there.
    auto cut = WaveBytes(8000, 2, std::vector<int16_t>(200, 1000));
    cut->resize(cut->size() - 101);
    std::unique_ptr<TDecoder> decoder = OpenDecoder(cut, &error);
    ASSERT_TRUE(decoder) << error;
    std::vector<int16_t> out(400);
    // 100 stereo frames are 400 bytes; 299 remain after the cut, which makes 74 whole frames of 4
    // bytes. The 3 bytes left over are dropped.
    EXPECT_EQ(decoder->Read(out.data(), 200), 74u);
    // Not sounds at all, or sounds this library does not read.
    auto fiveChannels = WaveBytes(8000, 2, samples);
    (*fiveChannels)[22] = 5;
    // The last entry is a sound wave file except for its channel count, the header field at byte
    // 22, which was set to 5.
    for (const TSoundBytes& bad :
         {std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'R', 'I', 'F', 'F'}),
          std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(64, 0x41)),
          std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'O', 'g', 'g', 'S', 0, 0}),
          TSoundBytes(fiveChannels)}) {
        // Cleared each time, so that every refusal has to bring its own message.
        error.clear();
        EXPECT_FALSE(OpenDecoder(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Googletest builds a new fixture for each test, so no handle, playing channel or error code
// carries over from one to the next. A failure in SetUp skips the test body.
class PulledBass : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_bass.InitPulled(44100)); }

    // Returns the sample, which is not yet playable: a channel has to be taken from it. playbacks
    // is how many channels may play it at once, and flags say what happens beyond that.
    HSAMPLE Sample(const std::vector<int16_t>& samples, int channels = 1, int rate = 44100, int playbacks = 1,
                   uint32_t flags = 0) {
        const HSAMPLE sample =
            m_bass.SampleLoad(TSoundSource::Memory(WaveBytes(rate, channels, samples)), playbacks, flags);
        EXPECT_NE(sample, 0u);
        return sample;
    }

    TBass m_bass;
};

TEST_F(PulledBass, VolumePanAndRateShapeTheMix) {
    const HCHANNEL channel = m_bass.SampleGetChannel(Sample(std::vector<int16_t>(44100, 8000)));
    ASSERT_NE(channel, 0u);
    // The arguments are rate, volume and pan; -1, -1 and -101 leave them as they are. Volume 50 of
    // 100 turns 8000 into 4000.
    ASSERT_TRUE(m_bass.ChannelSetAttributes(channel, -1, 50, -101));
    ASSERT_TRUE(m_bass.ChannelPlay(channel, true));
    std::vector<int16_t> out = Pull(m_bass, 100);
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[1], 4000);
    ASSERT_TRUE(m_bass.ChannelSetAttributes(channel, -1, -1, 100));  // right only
    out = Pull(m_bass, 100);
    EXPECT_EQ(out[0], 0);
    // Panning takes away from the far side and does not raise the near one, which stays at 4000.
    EXPECT_EQ(out[1], 4000);
    int frequency = 0, volume = 0, pan = 0;
    ASSERT_TRUE(m_bass.ChannelGetAttributes(channel, &frequency, &volume, &pan));
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(volume, 50);
    EXPECT_EQ(pan, 100);
    // 200 frames played: a mono 16-bit sound is 2 bytes a frame.
    EXPECT_EQ(m_bass.ChannelGetPosition(channel), 400);
    // At half its rate it moves half as fast.
    ASSERT_TRUE(m_bass.ChannelSetAttributes(channel, 22050, -1, -101));
    Pull(m_bass, 100);
    // 100 output frames at half the rate use 50 frames of the sound, 100 bytes on top of 400.
    EXPECT_EQ(m_bass.ChannelGetPosition(channel), 500);
    EXPECT_EQ(m_bass.ErrorGetCode(), EError::Ok);
    EXPECT_EQ(m_bass.ChannelGetPosition(9999), -1);
    EXPECT_EQ(m_bass.ErrorGetCode(), EError::Handle);
}

TEST_F(PulledBass, SoundsAtAnotherRateAreResampled) {
    // A ramp at 22050 Hz becomes twice as many frames, halfway values in between.
    const HCHANNEL channel = m_bass.SampleGetChannel(Sample({0, 1000, 2000, 3000}, 1, 22050));
    ASSERT_TRUE(m_bass.ChannelPlay(channel, true));
    const std::vector<int16_t> out = Pull(m_bass, 10);
    // Output frame 7 falls at 3.5, behind the last frame, and repeats 3000 rather than sliding
    // towards zero. After these 8 frames comes silence.
    const int16_t want[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0, 0};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], want[i]) << "frame " << i;
    EXPECT_EQ(m_bass.ChannelIsActive(channel), EActive::Stopped);
}

TEST_F(PulledBass, LoopingStreamsStartOverAndReportTheirPositionWithinTheLoop) {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 100; ++i) {
        ramp.push_back(static_cast<int16_t>(i * 100));
        // The right side mirrors the left, so swapped or merged channels would show.
        ramp.push_back(static_cast<int16_t>(-i * 100));
    }
    auto bytes = WaveBytes(44100, 2, ramp);
    const HSTREAM stream = m_bass.StreamCreateFile(TSoundSource::Memory(bytes), kLoop);
    bytes.reset();  // the stream keeps its own hold on them
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(m_bass.ChannelPlay(stream, true));
    const std::vector<int16_t> out = Pull(m_bass, 250);
    for (size_t i = 0; i < 250; ++i) {
        ASSERT_EQ(out[2 * i], static_cast<int16_t>(i % 100 * 100)) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], static_cast<int16_t>(-static_cast<int>(i % 100) * 100)) << "frame " << i;
    }
    // 250 frames in a loop of 100 leave it at frame 50, with 4 bytes to a stereo frame.
    EXPECT_EQ(m_bass.ChannelGetPosition(stream), 50 * 4);
    EXPECT_EQ(m_bass.ChannelIsActive(stream), EActive::Playing);
    // Moving it: to a byte position, never past the end.
    ASSERT_TRUE(m_bass.ChannelSetPosition(stream, 90 * 4));
    EXPECT_EQ(Pull(m_bass, 1)[0], 9000);
    // The sound has 100 frames, so byte 404 lies behind its end.
    EXPECT_FALSE(m_bass.ChannelSetPosition(stream, 101 * 4));
    EXPECT_EQ(m_bass.ErrorGetCode(), EError::Position);

    // A stream without kLoop ends.
    const HSTREAM once = m_bass.StreamCreateFile(TSoundSource::Memory(WaveBytes(44100, 2, ramp)), 0);
    ASSERT_TRUE(m_bass.ChannelStop(stream));
    ASSERT_TRUE(m_bass.ChannelPlay(once, true));
    // Half again as long as the sound, which is enough to run past its end.
    Pull(m_bass, 150);
    EXPECT_EQ(m_bass.ChannelIsActive(once), EActive::Stopped);
}

TEST_F(PulledBass, DamagedOggMusicLoopsOnAndMovesWhereAsked) {
    for (const char* name : {"damaged_resync.ogg", "damaged_continued.ogg"}) {
        SCOPED_TRACE(name);
        const HSTREAM stream = m_bass.StreamCreateFile(TSoundSource::File(Fixture(name)), kLoop);
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(m_bass.ChannelPlay(stream, true));
        // About six seconds: the two-second sound starts over twice and still sounds at the end.
        for (int second = 0; second < 6; ++second) Pull(m_bass, 44100);
        EXPECT_EQ(m_bass.ChannelIsActive(stream), EActive::Playing);
        EXPECT_GT(Peak(Pull(m_bass, 44100 / 2)), 1000);
        // Moved into the middle, as a script's music position does.
        ASSERT_TRUE(m_bass.ChannelSetPosition(stream, 44100 * 4));
        EXPECT_EQ(m_bass.ChannelGetPosition(stream), 44100 * 4);
        Pull(m_bass, 1000);
        // Left looping, this stream would sound in the next file's mix and could cover a silent
        // one.
        ASSERT_TRUE(m_bass.ChannelStop(stream));
    }
}

TEST_F(PulledBass, AFourthPlaybackOfThreeTakesOverTheLongestPlaying) {
    const HSAMPLE sample = Sample(std::vector<int16_t>(44100, 100), 1, 44100, 3, kOverrideLongest);
    std::vector<HCHANNEL> channels;
    for (int i = 0; i < 3; ++i) {
        channels.push_back(m_bass.SampleGetChannel(sample));
        ASSERT_TRUE(m_bass.ChannelPlay(channels.back(), true));
        // The pulls stagger the starts: after the third the channels have played 30, 20 and 10
        // frames, so the first is clearly the longest playing.
        Pull(m_bass, 10);
    }
    EXPECT_NE(channels[0], channels[1]);
    EXPECT_NE(channels[1], channels[2]);
    // Three channels of 100 add up, which shows that all of them sound at once.
    EXPECT_EQ(Peak(Pull(m_bass, 10)), 300);
    const HCHANNEL fourth = m_bass.SampleGetChannel(sample);
    // The old channel comes back under the same handle, already rewound before it is played again.
    EXPECT_EQ(fourth, channels[0]);
    EXPECT_EQ(m_bass.ChannelGetPosition(fourth), 0);
    // Without the flag a fourth is refused.
    const HSAMPLE strict = Sample(std::vector<int16_t>(44100, 100), 1, 44100, 1, 0);
    // This sample allows a single playback, so here the second request is already the one refused.
    ASSERT_TRUE(m_bass.ChannelPlay(m_bass.SampleGetChannel(strict), true));
    EXPECT_EQ(m_bass.SampleGetChannel(strict), 0u);
    EXPECT_EQ(m_bass.ErrorGetCode(), EError::NoChannel);
}

TEST_F(PulledBass, PauseHoldsStopEndsStartResumes) {
    const HCHANNEL channel = m_bass.SampleGetChannel(Sample(std::vector<int16_t>(44100, 1000)));
    ASSERT_TRUE(m_bass.ChannelPlay(channel, true));
    Pull(m_bass, 100);
    ASSERT_TRUE(m_bass.Pause());
    // While paused the mix is silent and the position stays at 100 frames of 2 bytes, yet the
    // channel still counts as playing.
    EXPECT_EQ(Peak(Pull(m_bass, 100)), 0);
    EXPECT_EQ(m_bass.ChannelGetPosition(channel), 200);
    EXPECT_EQ(m_bass.ChannelIsActive(channel), EActive::Playing);
    ASSERT_TRUE(m_bass.Start());
    EXPECT_EQ(Peak(Pull(m_bass, 100)), 1000);
    ASSERT_TRUE(m_bass.Stop());
    // Stop ended the channels, so unlike after Pause, Start has nothing to resume.
    ASSERT_TRUE(m_bass.Start());
    EXPECT_EQ(m_bass.ChannelIsActive(channel), EActive::Stopped);
    EXPECT_EQ(Peak(Pull(m_bass, 100)), 0);
}

TEST(Bass, AnOutputThatDoesNotOpenPlaysMutedInRealTime) {
    TBass bass;
    // Init reports the failure but leaves the library usable, playing in real time without sound.
    EXPECT_FALSE(bass.Init(44100, "no-such-driver"));
    EXPECT_EQ(bass.ErrorGetCode(), EError::Driver);
    EXPECT_TRUE(bass.Muted());
    EXPECT_EQ(TBass::GetVersion(), 0x20002u);
    // Everything else works: a tenth of a second plays and ends.
    const HSAMPLE sample =
        bass.SampleLoad(TSoundSource::Memory(WaveBytes(44100, 1, std::vector<int16_t>(4410, 500))), 1, 0);
    const HCHANNEL channel = bass.SampleGetChannel(sample);
    ASSERT_TRUE(bass.ChannelPlay(channel, true));
    // Only a guard against hanging; the sound itself lasts a tenth of a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (bass.ChannelIsActive(channel) == EActive::Playing && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(bass.ChannelIsActive(channel), EActive::Stopped);
    // A channel that ran out keeps its position at the end instead of going back to 0.
    EXPECT_EQ(bass.ChannelGetPosition(channel), 4410 * 2);
}

TEST(Bass, TheDiskDriverRecordsWhatPlays) {
    // The process number keeps test runs side by side from sharing a file, and the removal clears
    // one left by an earlier run.
    const std::string path = ::testing::TempDir() + "bass_disk_" + std::to_string(::getpid()) + ".raw";
    std::remove(path.c_str());
    ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    {
        // Lives in its own block so that it is destroyed before the file is read.
        TBass bass;
        ASSERT_TRUE(bass.Init(44100, "disk"));
        EXPECT_FALSE(bass.Muted());
        const HSAMPLE sample = bass.SampleLoad(TSoundSource::File(Fixture("tone.wav")), 1, 0);
        ASSERT_NE(sample, 0u);
        const HCHANNEL channel = bass.SampleGetChannel(sample);
        ASSERT_TRUE(bass.ChannelPlay(channel, true));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (bass.ChannelIsActive(channel) == EActive::Playing &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(bass.ChannelIsActive(channel), EActive::Stopped);
    }
    // The file holds the mix as 16-bit stereo: the tone at -3 dB is in it.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Room for a million samples, nearly twelve seconds of stereo; the resize then keeps just what
    // was read.
    std::vector<int16_t> mix(1 << 20);
    mix.resize(std::fread(mix.data(), sizeof(int16_t), mix.size(), file));
    std::fclose(file);
    std::remove(path.c_str());
    // The tone lasts a quarter of a second, 11025 frames of two samples. More is fine, since
    // silence may be recorded around it.
    EXPECT_GE(mix.size(), 44100u / 4 * 2);
    // A peak at -3 dB is about 0.708 of full scale, near 23200, so 20000 leaves some margin.
    EXPECT_GT(Peak(mix), 20000);
}

}  // namespace
}  // namespace shim::bass
