// SPDX-License-Identifier: MIT
// Samples and music through the audio library driven by hand: the test pulls the mix one logic tick at a
// time (44100 / 30 frames) and runs the music fade of that tick.
#include "player/media/sound_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/player/media/media_fixture.h"
#include "tests/shim/bass/wave_writer.h"

namespace zp {
namespace {

using namespace shim::bass;
using shim::bass::test::WaveBytes;

constexpr size_t kTickFrames = 44100 / 30;

class SoundPlayerTest : public test::MediaFolderTest {
protected:
    void SetUp() override {
        MediaFolderTest::SetUp();
        ASSERT_TRUE(m_bass.InitPulled(44100));
        // Flat sounds make the mix easy to read: one second of a constant level.
        Write("sounds/theme.wav", *WaveBytes(44100, 2, std::vector<int16_t>(2 * 44100, 10000)));
        Write("sounds/click.wav", *WaveBytes(44100, 1, std::vector<int16_t>(44100, 10000)));
        std::filesystem::rename(Path("sounds/tone22.ogg"), Path("sounds/song.ogg"));
    }

    // One logic tick: the frames of a thirtieth of a second are pulled, then the music fades a step.
    int Tick() {
        std::vector<int16_t> out(kTickFrames * 2);
        m_bass.Pull(out.data(), kTickFrames);
        m_player.UpdateMusicFade();
        return out[0];
    }
    int Volume(HCHANNEL channel) {
        int volume = -1;
        m_bass.ChannelGetAttributes(channel, nullptr, &volume, nullptr);
        return volume;
    }

    TBass m_bass;
    TSoundPlayer m_player{m_bass, m_host};
};

TEST_F(SoundPlayerTest, MusicFadesInOverSixtyTicksAndOutOverThirty) {
    m_host.volMuz = 50;
    m_player.PlayMusic("Theme.wav", 100, -1);
    ASSERT_EQ(m_player.Music().size(), 1u);
    const HSTREAM channel = m_player.Music()[0].Channel;
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(m_player.Music()[0].Name, "THEME.WAV");
    // It starts silent and rises by 1/60 of the music volume each tick.
    EXPECT_EQ(Volume(channel), 0);
    int level = 0;
    for (int tick = 1; tick <= 60; ++tick) {
        level = Tick();
        if (tick == 30) {
            EXPECT_EQ(Volume(channel), 25);
        }
    }
    EXPECT_EQ(Volume(channel), 50);
    EXPECT_DOUBLE_EQ(m_player.Music()[0].Step, 0.0);
    // What was mixed in the 60th tick played at the 59th tick's volume.
    EXPECT_EQ(level, static_cast<int>(std::lround(10000 * std::nearbyint(50 * 59 / 60.0) / 100)));
    EXPECT_EQ(Tick(), 5000);

    // Half the volume, then silence: a fade out to 0 stops the channel after 30 ticks.
    m_player.FadeOutAllMusic();
    for (int tick = 1; tick < 30; ++tick) Tick();
    EXPECT_EQ(m_bass.ChannelIsActive(channel), EActive::Playing);
    Tick();
    EXPECT_EQ(m_bass.ChannelIsActive(channel), EActive::Stopped);
    EXPECT_EQ(Tick(), 0);

    // Played again, it starts from the beginning and fades in from nothing.
    int64_t position = -1;
    ASSERT_TRUE(m_player.GetMusicPosition("THEME.WAV", position));
    EXPECT_GT(position, 0);
    m_player.PlayMusic("theme.wav", 100, -1);
    ASSERT_TRUE(m_player.GetMusicPosition("THEME.WAV", position));
    EXPECT_EQ(position, 0);
    Tick();
    EXPECT_EQ(Volume(channel), 1);
    EXPECT_EQ(m_player.Music().size(), 1u);

    // The music volume reaches a playing channel at once.
    m_host.volMuz = 100;
    m_player.ApplyMusicVolume();
    EXPECT_EQ(Volume(channel), 2);
}

TEST_F(SoundPlayerTest, MusicLoopsAndStartsAtAPosition) {
    m_player.PlayMusic("theme.wav", 100, 4 * 44000);
    const HSTREAM channel = m_player.Music()[0].Channel;
    // 100 frames before the end of one second: three ticks later it has gone round.
    for (int tick = 0; tick < 3; ++tick) Tick();
    int64_t position = 0;
    ASSERT_TRUE(m_player.GetMusicPosition("theme.wav", position));
    EXPECT_EQ(position, static_cast<int64_t>((44000 + 3 * kTickFrames - 44100) * 4));
    EXPECT_EQ(m_bass.ChannelIsActive(channel), EActive::Playing);
}

TEST_F(SoundPlayerTest, AnMp3NameFindsTheOggOfTheSameName) {
    for (int request = 0; request < 2; ++request) {
        m_player.PlayMusic("song.mp3", 100, -1);
        ASSERT_EQ(m_player.Music().size(), 2u);
        EXPECT_EQ(m_player.Music()[0].Name, "SONG.MP3");
        EXPECT_EQ(m_player.Music()[0].Channel, 0u);
        EXPECT_EQ(m_player.Music()[1].Name, "SONG.OGG");
        EXPECT_EQ(m_bass.ChannelIsActive(m_player.Music()[1].Channel), EActive::Playing);
    }
    // A name found nowhere does nothing and is looked for once.
    test::FakeStore store;
    m_host.store = &store;
    m_player.PlayMusic("none.mp3", 100, -1);
    m_player.PlayMusic("none.mp3", 100, -1);
    EXPECT_EQ(store.lookups["SOUNDS\\NONE.MP3"], 1);
    EXPECT_EQ(store.lookups["SOUNDS\\NONE.OGG"], 1);
}

TEST_F(SoundPlayerTest, SamplesPlayAtTheSoundVolumeThreeAtATime) {
    m_host.volSnd = 80;
    m_player.PlaySound("click.wav", 50);
    ASSERT_EQ(m_player.Samples().size(), 1u);
    EXPECT_EQ(m_player.Samples()[0].Name, "CLICK.WAV");
    EXPECT_EQ(Tick(), 4000);
    EXPECT_EQ(m_host.timerResets, 1);
    // Three playbacks mix; a fourth takes over the one that has played longest.
    m_player.PlaySound("click.wav", 50);
    Tick();
    m_player.PlaySound("CLICK.WAV", 50);
    EXPECT_EQ(Tick(), 12000);
    m_player.PlaySound("click.wav", 50);
    EXPECT_EQ(Tick(), 12000);
    EXPECT_EQ(m_player.Samples().size(), 1u);
}

TEST_F(SoundPlayerTest, SoundsComeFromTheStoreAndAsOggAndMp3) {
    // Only the OGG exists: a .WAV name plays it.
    m_player.PlaySound("song.wav", 100);
    ASSERT_EQ(m_player.Samples().size(), 2u);
    EXPECT_EQ(m_player.Samples()[0].Sample, 0u);
    EXPECT_NE(m_player.Samples()[1].Sample, 0u);
    // The logo sound of the splash sequence is an MP3.
    m_player.PlaySound("logo1.mp3", 100);
    ASSERT_EQ(m_player.Samples().size(), 3u);
    EXPECT_NE(m_player.Samples()[2].Sample, 0u);
    // From the store when it is not beside the program.
    test::FakeStore store;
    store.entries["SOUNDS\\BEEP.WAV"] = *WaveBytes(44100, 1, std::vector<int16_t>(4410, 3000));
    m_host.store = &store;
    std::filesystem::remove_all(Path("sounds"));
    m_bass.Stop();  // what played before ends
    m_bass.Start();
    m_player.PlaySound("beep.wav", 100);
    EXPECT_EQ(Tick(), 3000);
}

}  // namespace
}  // namespace zp
