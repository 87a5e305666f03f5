// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shim/bass/decoder.h"

// The player's audio library: short samples decoded whole and played on a few channels each, and
// streams decoded as they play, mixed in software onto one output device. Volumes run 0 to 100.
namespace shim::bass {

// Objects are numbered from 1; 0 names none.
using HSAMPLE = uint32_t;
using HCHANNEL = uint32_t;
using HSTREAM = uint32_t;  // a stream is a channel of its own

// Version 2.2: the major number in the high word, the minor in the low one.
constexpr uint32_t kVersion = 0x00020002;

enum class EError : int {
    Ok = 0,
    NotInitialized,  // Init was not called (or Free was)
    Already,         // Init twice
    Driver,          // no output device: the library runs muted
    Handle,          // no such sample or channel
    FileOpen,        // the sound cannot be read
    Format,          // not a sound the library decodes
    NoChannel,       // every playback of the sample is busy
    Position,        // a position past the end, or one the sound cannot seek to
    IllegalParam,
};

// Flags of samples and streams.
constexpr uint32_t kLoop = 0x4;  // play again from the start on reaching the end
// Samples: a playback asked for while all are busy takes over the one that has played longest.
constexpr uint32_t kOverrideLongest = 0x20000;

enum class EActive { Stopped, Playing };

// Where a sound comes from: a file, or bytes in memory (kept for as long as the sound is).
struct TSoundSource {
    std::string path;
    TSoundBytes bytes;
    static TSoundSource File(std::string path) { return TSoundSource{std::move(path), nullptr}; }
    static TSoundSource Memory(TSoundBytes bytes) { return TSoundSource{{}, std::move(bytes)}; }
};

class TBass {
public:
    // Init, Free, Start, Pause and Stop belong to one thread (the one that owns the device); the other
    // calls may come from any.
    TBass();
    ~TBass();
    TBass(const TBass&) = delete;
    TBass& operator=(const TBass&) = delete;

    static uint32_t GetVersion() { return kVersion; }

    // Opens the output device (SDL's, through `driver` when given, else the one the environment names)
    // at `frequency` Hz, stereo, and starts it. Without a usable device the library runs muted on a
    // silent device that pulls the mix in real time, so channels play, end and report positions as
    // they would; Init then returns false and ErrorGetCode says Driver.
    bool Init(int frequency, const char* driver = nullptr);
    // No device: the mix is only made when Pull is called (tests drive the library by hand).
    bool InitPulled(int frequency);
    bool Muted() const;
    // Closes the device and frees every sample and stream.
    void Free();

    // Start resumes output after Pause or Stop; Pause holds every channel where it is; Stop ends every
    // channel and holds the output.
    bool Start();
    bool Pause();
    bool Stop();

    // A sample of `maxPlaybacks` (1 or more) channels. Flags: kLoop, kOverrideLongest.
    HSAMPLE SampleLoad(const TSoundSource& source, int maxPlaybacks, uint32_t flags);
    bool SampleFree(HSAMPLE sample);
    // A channel for a new playback of the sample, at its start with volume 100: a channel of it that is
    // not playing, a new one while fewer than its maximum exist, else (with kOverrideLongest) the one that
    // has played longest. 0 when all are busy.
    HCHANNEL SampleGetChannel(HSAMPLE sample);
    // A stream over a file or memory. Flags: kLoop.
    HSTREAM StreamCreateFile(const TSoundSource& source, uint32_t flags);
    bool StreamFree(HSTREAM stream);

    // Plays the channel: from its start with `restart`, else from where it stands.
    bool ChannelPlay(HCHANNEL channel, bool restart);
    bool ChannelStop(HCHANNEL channel);
    EActive ChannelIsActive(HCHANNEL channel);
    // Frequency in Hz at which the sound plays (its own rate unless changed), volume 0..100, pan -100 (left)
    // .. 100 (right).
    bool ChannelGetAttributes(HCHANNEL channel, int* frequency, int* volume, int* pan);
    // -1 keeps the frequency or volume as it is, 0 returns the frequency to the sound's own, -101 keeps the
    // pan. Values out of range are clamped.
    bool ChannelSetAttributes(HCHANNEL channel, int frequency, int volume, int pan);
    // Positions count bytes of 16-bit samples at the sound's own rate and channels (a frame of a stereo
    // sound is 4 bytes), from its start. -1 on failure.
    int64_t ChannelGetPosition(HCHANNEL channel);
    bool ChannelSetPosition(HCHANNEL channel, int64_t position);

    // The outcome of the last call.
    EError ErrorGetCode() const;

    // Mixes `frames` stereo frames (interleaved, 16 bits) of every playing channel into `out`; what the
    // device pulls, and what tests call by hand.
    void Pull(int16_t* out, size_t frames);
    int OutputFrequency() const;

private:
    struct TSample;
    struct TChannel;
    class TOutput;

    bool Fail(EError error) const;
    bool SetRunning(bool running, bool stopChannels);
    uint32_t FailZero(EError error) const;
    TChannel* FindChannel(HCHANNEL handle);
    static std::unique_ptr<TDecoder> OpenSource(const TSoundSource& source, EError* error);
    void ResetChannel(TChannel& channel);
    bool Prime(TChannel& channel);
    bool NextFrame(TChannel& channel, float frame[2], uint64_t* index);
    void MixChannel(TChannel& channel, int32_t* mix, size_t frames);
    void ReleaseOutput();

    mutable std::mutex m_mutex;
    std::unique_ptr<TOutput> m_output;
    bool m_initialized = false;
    bool m_pulled = false;
    bool m_muted = false;
    bool m_running = false;
    int m_frequency = 44100;
    uint32_t m_nextHandle = 1;
    std::map<HSAMPLE, std::shared_ptr<TSample>> m_samples;
    std::map<HCHANNEL, std::unique_ptr<TChannel>> m_channels;
    std::vector<int32_t> m_mix;
    mutable EError m_error = EError::Ok;
};

}  // namespace shim::bass
