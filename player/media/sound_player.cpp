// SPDX-License-Identifier: MIT
#include "player/media/sound_player.h"

#include <algorithm>
#include <cmath>

#include "player/script/char_case.h"

namespace zp {

using namespace shim::bass;

namespace {

// A fade that comes this close to its target has reached it (the steps are thirtieths and sixtieths,
// which do not add up exactly).
constexpr double kFadeSlack = 1e-9;

// Cuts the fraction off after clamping, so a caller that wants rounding does it beforehand, as
// SetMusicVolume does.
int Percent(double value) {
    return static_cast<int>(std::clamp(value, 0.0, 100.0));
}

}  // namespace

// The dot stays, as only three characters are replaced; a name shorter than three becomes just
// "OGG".
std::string OggVariant(const std::string& name) {
    return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + "OGG";
}

// Only references are kept, so both objects must outlive the player.
TSoundPlayer::TSoundPlayer(TBass& bass, TMediaHost& host) : m_bass(bass), m_host(host) {}

// A file in the folder wins over a store entry of the same name. The store is asked in upper case,
// as in "SOUNDS\A.OGG". On failure `source` is left alone.
bool TSoundPlayer::FindSound(const std::string& name, TSoundSource& source) {
    const std::string file = "sounds\\" + name;
    const std::string path = FindMediaFile(m_host.MediaFolder(), file);
    if (!path.empty()) {
        source = TSoundSource::File(path);
        return true;
    }
    IMediaStore* store = m_host.Store();
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (store == nullptr || !store->ReadEntry(UpperCase1251(file), *bytes)) return false;
    source = TSoundSource::Memory(std::move(bytes));
    return true;
}

// Entries are kept in upper case and compared exactly, so PlaySound passes names already
// converted.
HSAMPLE TSoundPlayer::LoadSample(const std::string& name) {
    for (const TSampleEntry& entry : m_samples) {
        if (entry.Name == name) return entry.Sample;
    }
    TSoundSource source;
    HSAMPLE sample = 0;
    if (FindSound(name, source)) sample = m_bass.SampleLoad(source, kSamplePlaybacks, kOverrideLongest);
    // A failed load is recorded too, with 0, and the scan above then answers later requests
    // without touching the disk or the store.
    m_samples.push_back({UpperCase1251(name), sample});
    m_host.TimerReset();
    return sample;
}

void TSoundPlayer::PlaySound(const std::string& name, int volume) {
    const std::string upper = UpperCase1251(name), ogg = OggVariant(upper);
    HSAMPLE sample = 0;
    for (const TSampleEntry& entry : m_samples) {
        if (entry.Name == upper || entry.Name == ogg) {
            sample = entry.Sample;
            break;
        }
    }
    // A 0 here means no entry or a failed one. If A.WAV is missing and A.OGG exists, the scan may
    // stop at the failed A.WAV; LoadSample then returns its 0 again, and the second call finds
    // A.OGG.
    if (sample == 0) sample = LoadSample(upper);
    if (sample == 0) sample = LoadSample(ogg);
    if (sample == 0) return;
    const HCHANNEL channel = m_bass.SampleGetChannel(sample);
    if (channel == 0) return;
    // Whole-number arithmetic: a sound volume of 33 and a `volume` of 50 give 1650 / 100 = 16.
    m_bass.ChannelSetAttributes(channel, -1, Percent(m_host.SoundVolume() * volume / 100), -101);
    m_bass.ChannelPlay(channel, true);
}

HSTREAM TSoundPlayer::OpenMusic(const std::string& name) {
    for (const TSound& sound : m_music) {
        if (sound.Name == name) return sound.Channel;
    }
    TSoundSource source;
    HSTREAM channel = 0;
    if (FindSound(name, source)) channel = m_bass.StreamCreateFile(source, kLoop);
    m_music.push_back({UpperCase1251(name), channel, 0, 0, 0});
    return channel;
}

// Returns a working channel under either name. A failed entry ends the scan, and OpenMusic then
// tries both names in turn, answering from m_music for those already tried.
HSTREAM TSoundPlayer::MusicChannel(const std::string& upper) {
    const std::string ogg = OggVariant(upper);
    for (const TSound& sound : m_music) {
        if (sound.Name == upper || sound.Name == ogg) {
            if (sound.Channel != 0) return sound.Channel;
            break;
        }
    }
    HSTREAM channel = OpenMusic(upper);
    if (channel == 0) channel = OpenMusic(ogg);
    return channel;
}

void TSoundPlayer::PlayMusic(const std::string& name, int volume, int64_t position) {
    const HSTREAM channel = MusicChannel(UpperCase1251(name));
    if (channel == 0) return;
    // Finds the entry by channel because it may be stored under either name; a channel other than
    // 0 came from m_music, so the search succeeds.
    const auto sound = std::find_if(m_music.begin(), m_music.end(),
                                    [channel](const TSound& s) { return s.Channel == channel; });
    sound->Target = volume / 100.0;
    // The step is spread over the distance left, so a change takes 60 ticks either way: from 1.0
    // down to 0.4 it is -0.01 a tick.
    sound->Step = (sound->Target - sound->Factor) / kFadeInTicks;
    if (m_bass.ChannelIsActive(channel) != EActive::Playing) {
        // Silenced before it starts, so nothing is heard at an old volume; UpdateMusicFade raises
        // it from the next tick on.
        m_bass.ChannelSetAttributes(channel, -1, 0, -101);
        m_bass.ChannelPlay(channel, true);
    }
    // Comes after the start, which would otherwise rewind the channel to its beginning.
    if (position >= 0) m_bass.ChannelSetPosition(channel, position);
}

bool TSoundPlayer::GetMusicPosition(const std::string& name, int64_t& position) {
    const HSTREAM channel = MusicChannel(UpperCase1251(name));
    if (channel == 0) return false;
    position = m_bass.ChannelGetPosition(channel);
    return position >= 0;
}

void TSoundPlayer::FadeOutAllMusic() {
    for (TSound& sound : m_music) {
        sound.Target = 0;
        // Each step is in proportion to the current factor, so louder and quieter music fade over
        // the same 30 ticks: a factor of 0.6 falls by 0.02 a tick.
        sound.Step = -sound.Factor / kFadeOutTicks;
    }
}

void TSoundPlayer::SetMusicVolume(const TSound& sound) {
    // Rounded half to even, as the rest of the player rounds.
    m_bass.ChannelSetAttributes(sound.Channel, -1,
                                Percent(std::nearbyint(m_host.MusicVolume() * sound.Factor)), -101);
}

void TSoundPlayer::UpdateMusicFade() {
    for (TSound& sound : m_music) {
        if (sound.Channel == 0 || m_bass.ChannelIsActive(sound.Channel) != EActive::Playing) continue;
        sound.Factor += sound.Step;
        const bool rising = sound.Step > 0 && sound.Factor >= sound.Target - kFadeSlack;
        const bool falling = sound.Step < 0 && sound.Factor <= sound.Target + kFadeSlack;
        if (rising || falling) {
            sound.Step = 0;
            // Landing exactly on the target removes the rounding error and any overshoot, and
            // makes the factor a true 0 at the end of a fade out.
            sound.Factor = sound.Target;
            if (falling && sound.Target == 0) m_bass.ChannelStop(sound.Channel);
        }
        // Runs even when no fade is under way, which is how a changed music volume reaches the
        // channels that ApplyMusicVolume does not get to.
        SetMusicVolume(sound);
    }
}

void TSoundPlayer::ApplyMusicVolume() {
    for (const TSound& sound : m_music) {
        if (sound.Channel != 0 && m_bass.ChannelIsActive(sound.Channel) == EActive::Playing) {
            SetMusicVolume(sound);
            return;
        }
    }
}

}  // namespace zp
