// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/media/media_host.h"
#include "shim/bass/bass.h"

namespace zp {

// The player's sounds: samples played at once, up to three at a time each, and looping music streams
// whose volume fades a step every logic tick. Sounds are looked for under "sounds\" beside the program,
// then in the store. Every name ever asked for keeps its entry, failed ones included (with 0), so a
// missing sound is looked for once.
class TSoundPlayer {
public:
    // Fades in music over this many ticks (2 s at 30 ticks a second), and out over half as many.
    static constexpr int kFadeInTicks = 60;
    static constexpr int kFadeOutTicks = 30;
    // Playbacks of one sample at a time; one more takes over the one that has played longest.
    static constexpr int kSamplePlaybacks = 3;

    struct TSound {
        std::string Name;
        shim::bass::HSTREAM Channel = 0;
        double Factor = 0;  // the share of the music volume the channel plays at
        double Step = 0;    // change of the factor each tick
        double Target = 0;  // the factor at which the fade stops
    };
    struct TSampleEntry {
        std::string Name;
        shim::bass::HSAMPLE Sample = 0;
    };

    TSoundPlayer(shim::bass::TBass& bass, TMediaHost& host);

    // The sample of exactly that name, loaded on first request.
    shim::bass::HSAMPLE LoadSample(const std::string& name);
    // Plays the sample (or the same name ending in "OGG") from its start at VOLSND x volume div 100.
    void PlaySound(const std::string& name, int volume);
    // The looping stream of exactly that name, opened on first request (not started).
    shim::bass::HSTREAM OpenMusic(const std::string& name);
    // Fades the music (or the same name ending in "OGG") to `volume` percent of VOLMUZ; starts it from
    // the beginning when it is not playing; a `position` of 0 or more moves it to that byte position.
    void PlayMusic(const std::string& name, int volume, int64_t position);
    // The music's byte position (opening it, not starting it, when needed); false without a channel.
    bool GetMusicPosition(const std::string& name, int64_t& position);
    void FadeOutAllMusic();
    // Every logic tick: one fade step for each playing music; a fade out that reaches 0 stops it.
    void UpdateMusicFade();
    // VOLMUZ changed: the first playing music takes it at once (the rest at the next tick).
    void ApplyMusicVolume();

    const std::vector<TSound>& Music() const { return m_music; }
    const std::vector<TSampleEntry>& Samples() const { return m_samples; }

private:
    // What a source of the name under "sounds\" gives, beside the program or in the store.
    bool FindSound(const std::string& name, shim::bass::TSoundSource& source);
    shim::bass::HSTREAM MusicChannel(const std::string& upper);
    void SetMusicVolume(const TSound& sound);

    shim::bass::TBass& m_bass;
    TMediaHost& m_host;
    std::vector<TSound> m_music;
    std::vector<TSampleEntry> m_samples;
};

// The name with its last three characters replaced by "OGG" (X.MP3 and X.WAV become X.OGG).
std::string OggVariant(const std::string& name);

}  // namespace zp
