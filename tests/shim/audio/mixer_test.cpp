// SPDX-License-Identifier: MIT
// The software mixer on the hand-driven device: buffer creation rules, the output sample for sample,
// resampling, volume, cursors, locks that wrap, notifications, looping and single passes, lost buffers.
#include "shim/audio/null/null_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace shim::audio;

namespace {

// Plays sounds into a device whose clock moves only when a test calls Advance, so samples and
// cursors can be compared exactly. A test makes a buffer, fills it through Lock and Unlock, turns
// capture on, plays, advances by a number of output frames and takes the capture, which also
// empties it. The capture is interleaved stereo at 44100 Hz, so frame i sits at samples 2i and 2i
// + 1, while cursors and offsets count bytes of the buffer's own format. The number given to the
// device is its period in frames, which sets how far the write cursor runs ahead.
constexpr uint32_t kControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;

// The description only points at the format, so a temporary passed by the caller lives long enough
// for this call. A failed creation is reported but does not end the test, and the result is then
// null.
std::shared_ptr<ISoundBuffer> MakeBuffer(ISoundDevice& device, const TWaveFormat& format, uint32_t bytes,
                                         uint32_t flags = kControls) {
    TBufferDesc desc;
    desc.flags = flags;
    desc.bufferBytes = bytes;
    desc.format = &format;
    std::shared_ptr<ISoundBuffer> buffer;
    EXPECT_EQ(device.CreateSoundBuffer(desc, &buffer), DS_OK);
    return buffer;
}

// Writes samples over the whole buffer through Lock and Unlock.
void Write(ISoundBuffer& buffer, const std::vector<int16_t>& samples) {
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    ASSERT_EQ(buffer.Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER), DS_OK);
    // Two bytes a sample: the vector must fill the buffer exactly. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(bytes1, samples.size() * 2);
    std::memcpy(part1, samples.data(), bytes1);
    ASSERT_EQ(buffer.Unlock(part1, bytes1, part2, bytes2), DS_OK);
}

// Neighbouring samples differ by one, so a dropped, repeated or shifted sample shows up in a
// comparison. Starting at 1 keeps the first sample apart from silence.
std::vector<int16_t> Ramp(size_t count, int16_t first = 1) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(first + static_cast<int>(i));
    return samples;
}

TEST(SoundMixer, CreateSoundBufferChecksItsDescription) {
    TNullAudioDevice device;
    const TWaveFormat stereo = Pcm16Format(44100, 2);
    TWaveFormat eightBit = Pcm16Format(44100, 2);
    // The other fields are made to agree with 8 bits: 2 channels of 1 byte give a block of 2, and
    // 44100 * 2 = 88200 bytes a second. Only the sample width is left to refuse, hence
    // DSERR_BADFORMAT and not DSERR_INVALIDPARAM.
    eightBit.bitsPerSample = 8;
    eightBit.blockAlign = 2;
    eightBit.avgBytesPerSec = 88200;
    TWaveFormat inconsistent = stereo;
    // A consistent value would be 44100 * 4 = 176400. Fields that contradict each other are an
    // invalid parameter, not an unsupported format.
    inconsistent.avgBytesPerSec = 1;
    const TWaveFormat sixChannels = Pcm16Format(44100, 6);
    const TWaveFormat tooSlow = Pcm16Format(50, 1);
    struct TCase {
        const char* what;
        uint32_t size;
        uint32_t flags;
        uint32_t bytes;
        const TWaveFormat* format;
        HRESULT expected;
    } cases[] = {
        {"stereo", kBufferDescSize, kControls, 4096, &stereo, DS_OK},
        {"primary", kBufferDescSize, DSBCAPS_PRIMARYBUFFER, 0, nullptr, DS_OK},
        {"primary with bytes", kBufferDescSize, DSBCAPS_PRIMARYBUFFER, 4096, nullptr, DSERR_INVALIDPARAM},
        {"description size", 20, kControls, 4096, &stereo, DSERR_INVALIDPARAM},
        {"no format", kBufferDescSize, kControls, 4096, nullptr, DSERR_INVALIDPARAM},
        {"8-bit", kBufferDescSize, kControls, 4096, &eightBit, DSERR_BADFORMAT},
        {"six channels", kBufferDescSize, kControls, 4096, &sixChannels, DSERR_BADFORMAT},
        {"rate below range", kBufferDescSize, kControls, 4096, &tooSlow, DSERR_BADFORMAT},
        {"rates disagree", kBufferDescSize, kControls, 4096, &inconsistent, DSERR_INVALIDPARAM},
        {"part of a frame", kBufferDescSize, kControls, 4098, &stereo, DSERR_INVALIDPARAM},
        {"too small", kBufferDescSize, kControls, 0, &stereo, DSERR_INVALIDPARAM},
        {"too large", kBufferDescSize, kControls, DSBSIZE_MAX + 1, &stereo, DSERR_INVALIDPARAM},
    };
    // The pointer starts null and must stay null on a refusal. In the row for part of a frame,
    // 4098 bytes are 1024 stereo frames of 4 bytes with 2 bytes left over.
    for (const TCase& c : cases) {
        TBufferDesc desc;
        desc.size = c.size;
        desc.flags = c.flags;
        desc.bufferBytes = c.bytes;
        desc.format = c.format;
        std::shared_ptr<ISoundBuffer> buffer;
        EXPECT_EQ(device.CreateSoundBuffer(desc, &buffer), c.expected) << c.what;
        EXPECT_EQ(buffer != nullptr, c.expected == DS_OK) << c.what;
    }
    // The primary buffer takes the output format; secondary buffers keep theirs.
    TBufferDesc primaryDesc;
    primaryDesc.flags = DSBCAPS_PRIMARYBUFFER;
    std::shared_ptr<ISoundBuffer> primary;
    ASSERT_EQ(device.CreateSoundBuffer(primaryDesc, &primary), DS_OK);
    EXPECT_EQ(primary->SetFormat(Pcm16Format(44100, 2)), DS_OK);
    EXPECT_EQ(primary->SetFormat(inconsistent), DSERR_INVALIDPARAM);
    // Even the format the buffer already has is refused, so the answer depends on the kind of
    // buffer and not on the value.
    EXPECT_EQ(MakeBuffer(device, stereo, 4096)->SetFormat(stereo), DSERR_INVALIDCALL);
    // The device binds to a window, never to none.
    EXPECT_EQ(device.SetCooperativeLevel(0, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    EXPECT_EQ(device.SetCooperativeLevel(42, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(device.GetWindow(), 42u);
}

TEST(SoundMixer, ABufferAtTheOutputRateReachesTheOutputUnchangedAndLoops) {
    TNullAudioDevice device(64);
    auto buffer = MakeBuffer(device, Pcm16Format(44100, 2), 100 * 4);
    // 200 samples are the 100 stereo frames of the buffer.
    const std::vector<int16_t> ramp = Ramp(200);
    Write(*buffer, ramp);
    device.SetCapture(true);
    device.Advance(10);  // nothing plays yet
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    device.Advance(250);
    const std::vector<int16_t> out = device.TakeCapture();
    ASSERT_EQ(out.size(), 260u * 2);
    // The 10 frames advanced before Play were captured as silence: 20 samples.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(out[i], 0) << i;
    // 250 frames are 500 samples, so the ramp plays twice and then half again. The modulo checks
    // that no sample is lost or doubled where the loop closes.
    for (size_t i = 0; i < 500; ++i) ASSERT_EQ(out[20 + i], ramp[i % 200]) << i;
    uint32_t play = 0;
    uint32_t write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // 250 frames in a loop of 100 leave the play cursor at frame 50, byte 200. The write cursor
    // checked next is at frame 114 % 100 = 14, byte 56.
    EXPECT_EQ(play, 50u * 4);
    // One period of 64 output frames ahead, wrapping round the 100-frame buffer.
    EXPECT_EQ(write, (50u + 64u) % 100u * 4);
    uint32_t status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Stopping keeps the place; the write cursor then stands on the play cursor.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    device.Advance(30);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 50u * 4);
    EXPECT_EQ(write, play);
}

TEST(SoundMixer, ASinglePassStopsAtTheEndAndSignalsItsPositions) {
    TNullAudioDevice device(16);
    auto buffer = MakeBuffer(device, Pcm16Format(44100, 1), 40 * 2);
    Write(*buffer, Ramp(40));
    std::shared_ptr<ISoundNotify> notify;
    ASSERT_EQ(buffer->QueryNotify(&notify), DS_OK);
    TPositionNotify positions[3] = {{0, std::make_shared<TSoundEvent>()},
                                    {20 * 2, std::make_shared<TSoundEvent>()},
                                    {DSBPN_OFFSETSTOP, std::make_shared<TSoundEvent>()}};
    ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);
    TPositionNotify outside = {40 * 2, std::make_shared<TSoundEvent>()};
    // Byte 80 is one past the last of the 40 two-byte frames. The refused call leaves the three
    // positions set before it in force, as the waits below show.
    EXPECT_EQ(notify->SetNotificationPositions(1, &outside), DSERR_INVALIDPARAM);

    device.SetCapture(true);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    // Each step mixes 16 frames. The first covers frames 0 to 15 and so only offset 0, the second
    // reaches frame 31 and passes frame 20, and the third runs over the end at frame 40, which
    // signals the stop. Wait(0) asks without blocking.
    device.Advance(16);
    EXPECT_TRUE(positions[0].event->Wait(0));
    EXPECT_FALSE(positions[1].event->Wait(0));
    device.Advance(16);
    EXPECT_TRUE(positions[1].event->Wait(0));
    EXPECT_FALSE(positions[2].event->Wait(0));
    device.Advance(16);
    EXPECT_TRUE(positions[2].event->Wait(0));
    const std::vector<int16_t> out = device.TakeCapture();
    // Mono reaches both channels; after the last frame the output is silent.
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(out[2 * i], static_cast<int16_t>(i + 1)) << i;
        EXPECT_EQ(out[2 * i + 1], static_cast<int16_t>(i + 1)) << i;
    }
    // Three steps give 48 frames, or 96 samples; those from 80 on lie behind the end of the sound.
    for (size_t i = 80; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
    // Both start at 1, so the zeros expected below must have been written by the calls. After a
    // finished pass the play cursor is back at the start.
    uint32_t status = 1;
    uint32_t play = 1;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(play, 0u);
}

TEST(SoundMixer, SlowerRatesAreInterpolatedBetweenFrames) {
    TNullAudioDevice device;
    auto buffer = MakeBuffer(device, Pcm16Format(22050, 1), 100 * 2);
    std::vector<int16_t> samples(100);
    // Steps of 100 put each halfway value on a whole number, 50 above its neighbour, so the
    // comparison can be exact.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(100 * i);
    Write(*buffer, samples);
    device.SetCapture(true);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    // Output frame 197, the last, reads buffer position 98.5, between frames 98 and 99: 9850. Two
    // more frames would reach the seam where the last frame meets the first, and the straight line
    // expected here would break.
    device.Advance(198);
    const std::vector<int16_t> out = device.TakeCapture();
    for (size_t i = 0; i < 198; ++i) {
        EXPECT_EQ(out[2 * i], static_cast<int16_t>(50 * i)) << i;
        EXPECT_EQ(out[2 * i + 1], out[2 * i]) << i;
    }
    // Two output frames per buffer frame.
    uint32_t play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 99u * 2);
}

TEST(SoundMixer, VolumeScalesInHundredthsOfADecibelAndTheSumIsClamped) {
    TNullAudioDevice device;
    const TWaveFormat format = Pcm16Format(44100, 2);
    auto quiet = MakeBuffer(device, format, 64 * 4);
    Write(*quiet, std::vector<int16_t>(128, 20000));
    // Volumes run from DSBVOLUME_MIN up to 0, which is full level: a buffer can be made quieter
    // but not amplified.
    EXPECT_EQ(quiet->SetVolume(DSBVOLUME_MIN - 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(quiet->SetVolume(1), DSERR_INVALIDPARAM);
    ASSERT_EQ(quiet->SetVolume(-600), DS_OK);
    int32_t volume = 0;
    ASSERT_EQ(quiet->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -600);
    // Made without the volume and notification flags, this buffer refuses both: controls must be
    // asked for at creation.
    auto fixed = MakeBuffer(device, format, 64 * 4, DSBCAPS_GETCURRENTPOSITION2);
    EXPECT_EQ(fixed->SetVolume(-600), DSERR_CONTROLUNAVAIL);
    std::shared_ptr<ISoundNotify> notify;
    EXPECT_EQ(fixed->QueryNotify(&notify), DSERR_NOINTERFACE);

    device.SetCapture(true);
    ASSERT_EQ(quiet->Play(DSBPLAY_LOOPING), DS_OK);
    device.Advance(8);
    std::vector<int16_t> out = device.TakeCapture();
    // -6 dB is a factor of 10^(-0.3).
    EXPECT_NEAR(out[0], 20000 * std::pow(10.0, -0.3), 1.0);
    ASSERT_EQ(quiet->SetVolume(DSBVOLUME_MIN), DS_OK);
    device.Advance(8);
    out = device.TakeCapture();
    EXPECT_EQ(out[0], 0);

    // Two loud buffers together clip at full scale instead of wrapping round.
    ASSERT_EQ(quiet->SetVolume(DSBVOLUME_MAX), DS_OK);
    auto loud = MakeBuffer(device, format, 64 * 4);
    Write(*loud, std::vector<int16_t>(128, 20000));
    ASSERT_EQ(loud->Play(DSBPLAY_LOOPING), DS_OK);
    device.Advance(8);
    out = device.TakeCapture();
    // The sum is 20000 + 20000 = 40000. Wrapped to 16 bits it would be -25536, a loud click
    // instead of a flat top.
    EXPECT_EQ(out[0], 32767);
}

TEST(SoundMixer, LocksWrapRoundAndTakeEffectAtUnlock) {
    TNullAudioDevice device(4);
    auto buffer = MakeBuffer(device, Pcm16Format(44100, 1), 10 * 2);
    Write(*buffer, Ramp(10));
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // Four frames from frame 8 of a 10-frame buffer: frames 8 and 9 come as the first part, frames
    // 0 and 1 as the second.
    ASSERT_EQ(buffer->Lock(8 * 2, 4 * 2, &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
    ASSERT_EQ(bytes1, 2u * 2);
    ASSERT_EQ(bytes2, 2u * 2);
    // The parts hold what the buffer holds.
    EXPECT_EQ(static_cast<int16_t*>(part1)[0], 9);
    EXPECT_EQ(static_cast<int16_t*>(part2)[1], 2);
    void* again = nullptr;
    uint32_t againBytes = 0;
    // One lock at a time: a second is refused until the first is given back, even for other bytes.
    EXPECT_EQ(buffer->Lock(0, 2, &again, &againBytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    const int16_t mark[4] = {-1, -2, -3, -4};
    // Four bytes are two samples: -1 and -2 go to frames 8 and 9, -3 and -4 to frames 0 and 1.
    std::memcpy(part1, mark, 4);
    std::memcpy(part2, mark + 2, 4);

    device.SetCapture(true);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    // Exactly one round of the loop, so the next capture starts at frame 0 again and can be
    // compared with the expected array from its start.
    device.Advance(10);
    std::vector<int16_t> out = device.TakeCapture();
    EXPECT_EQ(out[0], 1) << "written before Unlock";
    ASSERT_EQ(buffer->Unlock(part1, bytes1, part2, bytes2), DS_OK);
    device.Advance(10);
    out = device.TakeCapture();
    const int16_t expected[10] = {-3, -4, 3, 4, 5, 6, 7, 8, -1, -2};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
    // Locking from the write cursor starts one period ahead of the play cursor.
    ASSERT_EQ(buffer->Lock(0, 2, &part1, &bytes1, &part2, &bytes2, DSBLOCK_FROMWRITECURSOR), DS_OK);
    // After 20 frames the play cursor is at frame 0 again, and with a period of 4 the write cursor
    // is at frame 4, which holds 5. The offset passed to Lock does not count here.
    EXPECT_EQ(*static_cast<int16_t*>(part1), expected[4]);
    // A size larger than the one handed out is refused and the lock stays held, so the correct
    // Unlock after it still succeeds.
    EXPECT_EQ(buffer->Unlock(part1, bytes1 + 2, part2, bytes2), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(part1, bytes1, part2, bytes2), DS_OK);
}

TEST(SoundMixer, LostBuffersStopAndRefuseUntilRestored) {
    TNullAudioDevice device;
    auto buffer = MakeBuffer(device, Pcm16Format(44100, 2), 64 * 4);
    Write(*buffer, std::vector<int16_t>(128, 1000));
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    device.SimulateBufferLoss();
    uint32_t status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    // An exact comparison: the loss also clears the playing and looping bits.
    EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
    void* part = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 4, &part, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Play(0), DSERR_BUFFERLOST);
    ASSERT_EQ(buffer->Restore(), DS_OK);
    // Restore does not resume playback, so the buffer is played again.
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    device.SetCapture(true);
    device.Advance(4);
    // The bytes did not come back with it.
    EXPECT_EQ(device.TakeCapture()[0], 0);
}

TEST(SoundMixer, BuffersOutliveTheirDevice) {
    std::shared_ptr<ISoundBuffer> buffer;
    {
        auto device = OpenNullAudio();
        buffer = MakeBuffer(*device, Pcm16Format(44100, 2), 64 * 4);
        // The buffer is still looping when the block gives up the device. The calls below must
        // work without the device's owner.
        ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    }
    EXPECT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(buffer->SetVolume(-100), DS_OK);
}

}  // namespace
