// SPDX-License-Identifier: MIT
// The SDL device: a tone played through SDL's disk driver arrives in the capture file at the level its
// volume says, and a driver that does not start gives way to the dummy driver. Runs in real time.
#include "shim/audio/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

using namespace shim::audio;

namespace {

namespace fs = std::filesystem;

// Plays a one-second 440 Hz sine through a device from OpenSdlAudio and judges what comes out.
// SDL's driver is chosen by environment variables, which have to be set before the device is
// opened. The first test lets the sound end, gives up the device, then reads the recorded file
// back and measures length, level and pitch. The second asks for a driver that does not exist and
// checks that a working device and a message still come back.
std::shared_ptr<ISoundBuffer> ToneBuffer(ISoundDevice& device, uint32_t rate, uint16_t channels, double amplitude) {
    const TWaveFormat format = Pcm16Format(rate, channels);
    TBufferDesc desc;
    desc.flags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    desc.bufferBytes = rate * format.blockAlign;  // one second
    desc.format = &format;
    std::shared_ptr<ISoundBuffer> buffer;
    EXPECT_EQ(device.CreateSoundBuffer(desc, &buffer), DS_OK);
    if (!buffer) return nullptr;
    void* part1 = nullptr;
    uint32_t bytes1 = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &part1, &bytes1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    auto* samples = static_cast<int16_t*>(part1);
    for (uint32_t i = 0; i < rate; ++i) {
        const double value = amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate);
        for (uint16_t c = 0; c < channels; ++c) samples[i * channels + c] = static_cast<int16_t>(std::lround(value));
    }
    EXPECT_EQ(buffer->Unlock(part1, bytes1, nullptr, 0), DS_OK);
    return buffer;
}

// Takes the bytes as 16-bit samples in the machine's own byte order and drops an odd last byte. A
// file that cannot be opened gives an empty vector, which the check for sound in the calling test
// then catches.
std::vector<int16_t> ReadCapture(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(SdlAudio, AOneSecondToneAtMinus600HasTheExpectedLevelInTheDiskCapture) {
    // The second case also goes through resampling and the spread of mono to two channels. The
    // output is 44100 Hz stereo either way, so both cases share the numbers expected below.
    const struct {
        uint32_t rate;
        uint16_t channels;
    } cases[] = {{44100, 2}, {22050, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channel(s)");
        const fs::path capture = fs::temp_directory_path() / ("qn_audio_capture_" + std::to_string(c.rate) + "_" +
                                                              std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".raw");
        ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
        ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1), 0);
        constexpr double kAmplitude = 16000.0;
        {
            TOpenedDevice opened = OpenSdlAudio();
            ASSERT_TRUE(opened.device) << opened.message;
            EXPECT_EQ(opened.message, "");
            auto buffer = ToneBuffer(*opened.device, c.rate, c.channels, kAmplitude);
            ASSERT_TRUE(buffer);
            ASSERT_EQ(buffer->SetVolume(-600), DS_OK);
            ASSERT_EQ(buffer->Play(0), DS_OK);
            // The single pass stops by itself after one second of output.
            uint32_t status = DSBSTATUS_PLAYING;
            // At least three seconds at 10 ms a turn: a sound that never ends fails the check
            // below instead of hanging the test.
            for (int i = 0; i < 300 && (status & DSBSTATUS_PLAYING); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                buffer->GetStatus(&status);
            }
            EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
        }
        // Read only after the block above has released the buffer and the device.
        const std::vector<int16_t> out = ReadCapture(capture);
        fs::remove(capture);
        // The recording may hold silence around the tone, so the first and last samples that are
        // not zero mark its ends. In a silent file first stays at the size and last at 0, and the
        // assertion below fails.
        size_t first = out.size();
        size_t last = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] != 0) {
                first = std::min(first, i);
                last = i;
            }
        }
        ASSERT_LT(first, last);
        // One second of output frames, give or take the zero crossings at its ends.
        EXPECT_NEAR(static_cast<double>(last - first) / 2, 44100.0, 4.0);
        double sum = 0.0;
        int crossings = 0;
        // With equal channels the first sample that is not zero is a left one, so steps of two
        // stay on the left channel and i + 1 is its right partner.
        for (size_t i = first; i <= last; i += 2) {
            sum += static_cast<double>(out[i]) * out[i];
            EXPECT_EQ(out[i], out[i + 1]) << "left and right differ at " << i;
            if (i >= first + 2 && (out[i - 2] < 0) != (out[i] < 0)) ++crossings;
        }
        const double rms = std::sqrt(sum / ((last - first) / 2 + 1));
        // -600 hundredths of a decibel scale by 10^(-0.3), about 0.501, and a sine's effective
        // level is its peak over the square root of 2: 16000 * 0.501 / 1.414 is about 5670.
        const double expected = kAmplitude * std::pow(10.0, -600.0 / 2000.0) / std::sqrt(2.0);
        EXPECT_NEAR(rms, expected, expected * 0.01);
        // 440 periods with two changes of sign each.
        EXPECT_NEAR(crossings, 880, 3);
    }
}

TEST(SdlAudio, ADriverThatDoesNotStartGivesWayToTheDummyDriver) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
    TOpenedDevice opened = OpenSdlAudio();
    // The device is there despite the failure; only the message tells that nothing will be heard.
    ASSERT_TRUE(opened.device);
    EXPECT_NE(opened.message.find("no audio driver started"), std::string::npos) << opened.message;
    EXPECT_NE(opened.message.find("dummy"), std::string::npos) << opened.message;
    // The dummy driver pulls the mix in real time: a playing buffer's cursor moves.
    auto buffer = ToneBuffer(*opened.device, 44100, 2, 1000.0);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    uint32_t play = 0;
    // Waits up to about two seconds, and leaves as soon as the cursor has moved.
    for (int i = 0; i < 200 && play == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        buffer->GetCurrentPosition(&play, nullptr);
    }
    EXPECT_GT(play, 0u);
}

}  // namespace
