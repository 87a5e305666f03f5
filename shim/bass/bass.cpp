// SPDX-License-Identifier: MIT
#include "shim/bass/bass.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shim/log/log.h"

namespace shim::bass {

namespace {

// Frames a stream decodes at a time.
constexpr size_t kStreamChunk = 2048;
// Decoded samples above this size are refused (about six minutes of stereo at 44100 Hz).
constexpr size_t kMaxSampleBytes = 64u << 20;

}  // namespace

// A fully decoded sound, kept as interleaved 16-bit frames in pcm. Its playbacks share it and only
// read it, so one decoded copy serves them all. The handles in playbacks, at most maxPlaybacks of
// them, let SampleGetChannel reuse channels and SampleFree remove them.
struct TBass::TSample {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> pcm;
    size_t frames = 0;
    int maxPlaybacks = 1;
    uint32_t flags = 0;
    std::vector<HCHANNEL> playbacks;
};

// A playback of a sample, or a stream. The mix reads it between two source frames a and b (the frame at
// the playing position and the next one) and interpolates by `frac`.
struct TBass::TChannel {
    // Exactly one of sample and decoder is set: a playback reads frames from the sample's memory,
    // a stream pulls them from its own decoder through buffer. The methods test these pointers to
    // tell the two kinds apart.
    std::shared_ptr<TSample> sample;
    std::unique_ptr<TDecoder> decoder;
    int rate = 0;
    int channels = 1;
    bool loop = false;
    EActive state = EActive::Stopped;
    int frequency = 0;
    int volume = 100;
    int pan = 0;
    uint64_t readIndex = 0;  // the next source frame to read
    std::vector<int16_t> buffer;
    // Used by streams only: the next unread frame in buffer and the number of frames decoded into
    // it. Both return to zero when a caller moves the stream, or frames from the old place would
    // still be heard.
    size_t bufferPos = 0, bufferFrames = 0;
    // False means that a and b hold nothing usable and the next mix fetches them through Prime,
    // starting at readIndex. Code that moves readIndex from outside the mix has to clear this.
    bool primed = false;
    float a[2] = {0, 0}, b[2] = {0, 0};
    uint64_t aIndex = 0, bIndex = 0;
    // False once the source has no frame after a. b then repeats a, so the last frame is held at
    // its level until frac reaches 1.
    bool bValid = false;
    double frac = 0;
    uint64_t played = 0;  // output frames since the playback started
};

// The SDL output device; its callback pulls the mix.
class TBass::TOutput {
public:
    ~TOutput() { Close(); }

    bool Open(int frequency, const char* driver, TBass* bass, std::string* error) {
        if (driver != nullptr) {
            if (SDL_AudioInit(driver) != 0) {
                *error = std::string("audio driver \"") + driver + "\" does not start: " + SDL_GetError();
                return false;
            }
            // Each way of starting SDL's audio has its own counterpart in Close, so the one that
            // succeeded is remembered.
            m_driverInit = true;
        } else {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                *error = std::string("the audio system does not start: ") + SDL_GetError();
                return false;
            }
            m_subsystem = true;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = frequency;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &TOutput::Callback;
        want.userdata = bass;
        // SDL converts whatever the device really takes.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            *error = std::string("no audio device (driver \"") +
                     (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none") +
                     "\"): " + SDL_GetError();
            Close();
            return false;
        }
        // SDL opens a device paused. From here on the callback may run, even before Open has
        // returned.
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    void Pause(bool pause) {
        if (m_device != 0) SDL_PauseAudioDevice(m_device, pause ? 1 : 0);
    }

    // Waits for a running callback to finish; the caller must not hold the library's lock.
    void Close() {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        // Clearing the handle and the flags makes a second Close do nothing, such as the
        // destructor's after a failed Open.
        m_device = 0;
        if (m_driverInit) SDL_AudioQuit();
        if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_driverInit = m_subsystem = false;
    }

private:
    static void Callback(void* user, Uint8* stream, int length) {
        // A frame is two 16-bit values, 4 bytes, so a request of 4096 bytes is 1024 frames.
        static_cast<TBass*>(user)->Pull(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4);
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_driverInit = false;
    bool m_subsystem = false;
};

TBass::TBass() = default;

TBass::~TBass() {
    Free();
}

// Records the error and returns false, so that a caller can leave in one statement. The caller
// must hold m_mutex, which guards m_error.
bool TBass::Fail(EError error) const {
    m_error = error;
    return false;
}

uint32_t TBass::FailZero(EError error) const {
    m_error = error;
    return 0;
}

// When the wanted output fails this returns false, yet the library stays initialized: the dummy
// driver takes over so that playing positions still move, and m_muted is set. If the dummy fails
// as well, no device is kept. In both cases another Init answers Already until Free is called.
bool TBass::Init(int frequency, const char* driver) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_initialized) return Fail(EError::Already);
        if (frequency < 1000 || frequency > 384000) return Fail(EError::IllegalParam);
        // The state is set before the device opens because the callback can run at once: Pull
        // checks m_running, and MixChannel divides by m_frequency.
        m_frequency = frequency;
        m_initialized = true;
        m_running = true;
        m_pulled = false;
        m_muted = false;
    }
    // The device is opened without the lock: its callback takes it.
    auto output = std::make_unique<TOutput>();
    std::string error;
    if (output->Open(frequency, driver, this, &error)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_output = std::move(output);
        m_error = EError::Ok;
        return true;
    }
    Log("Audio: %s; sound plays muted", error.c_str());
    auto silent = std::make_unique<TOutput>();
    std::string silentError;
    const bool opened = silent->Open(frequency, "dummy", this, &silentError);
    if (!opened) Log("Audio: not even a silent device: %s; sounds stand still", silentError.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (opened) m_output = std::move(silent);
    m_muted = true;
    return Fail(EError::Driver);
}

// Opens no SDL device, so playback moves on only as far as the caller asks through Pull.
bool TBass::InitPulled(int frequency) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_initialized) return Fail(EError::Already);
    if (frequency < 1000 || frequency > 384000) return Fail(EError::IllegalParam);
    m_frequency = frequency;
    m_initialized = true;
    m_running = true;
    m_pulled = true;
    m_muted = false;
    m_error = EError::Ok;
    return true;
}

bool TBass::Muted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_muted;
}

int TBass::OutputFrequency() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frequency;
}

// Takes the device out under the lock but destroys it after letting go. Closing waits for a
// running callback, and that callback may be waiting for m_mutex in Pull, so closing inside the
// lock could deadlock.
void TBass::ReleaseOutput() {
    std::unique_ptr<TOutput> output;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        output = std::move(m_output);
    }
    output.reset();
}

void TBass::Free() {
    // With the device closed first, its callback can no longer ask for a mix while the channels
    // are being cleared. m_nextHandle is not reset, so handles go on counting after a later Init.
    ReleaseOutput();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels.clear();
    m_samples.clear();
    m_initialized = false;
    m_running = false;
    m_error = EError::Ok;
}

bool TBass::Start() {
    return SetRunning(true, false);
}

bool TBass::Pause() {
    return SetRunning(false, false);
}

bool TBass::Stop() {
    return SetRunning(false, true);
}

// Start, Pause and Stop all end here. Pausing leaves the channel states alone, so Start carries on
// with the same sounds. Stop also marks every channel Stopped, though it keeps the positions, so
// Start alone brings none of them back.
bool TBass::SetRunning(bool running, bool stopChannels) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_initialized) return Fail(EError::NotInitialized);
        if (stopChannels) {
            for (auto& [handle, channel] : m_channels) channel->state = EActive::Stopped;
        }
        // Pull reads this too, so a mix pulled by hand, with no device to pause, also falls
        // silent.
        m_running = running;
        m_error = EError::Ok;
    }
    // The device is paused and resumed without the lock: SDL holds the device's own lock while its
    // callback waits for ours.
    if (m_output) m_output->Pause(!running);
    return true;
}

// Bytes given in memory win over the path. A failure is logged and answered with null and *error
// set, while a damaged sound still yields a decoder. No member state is touched, which lets
// callers run this without the lock.
std::unique_ptr<TDecoder> TBass::OpenSource(const TSoundSource& source, EError* error) {
    const char* name = source.path.empty() ? "a sound in memory" : source.path.c_str();
    std::string message;
    TSoundBytes bytes = source.bytes ? source.bytes : ReadSoundFile(source.path, &message);
    if (!bytes) {
        Log("Audio: %s", message.c_str());
        *error = EError::FileOpen;
        return nullptr;
    }
    std::unique_ptr<TDecoder> decoder = OpenDecoder(std::move(bytes), &message);
    if (!decoder) {
        Log("Audio: %s: %s", name, message.c_str());
        *error = EError::Format;
    } else if (decoder->Damaged()) {
        Log("Audio: %s is damaged; its damaged parts are skipped", name);
    }
    return decoder;
}

// Reading and decoding run without the lock, so that the device's callback is never kept waiting.
HSAMPLE TBass::SampleLoad(const TSoundSource& source, int maxPlaybacks, uint32_t flags) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_initialized) return FailZero(EError::NotInitialized);
        if (maxPlaybacks < 1) return FailZero(EError::IllegalParam);
    }
    EError error = EError::Ok;
    std::unique_ptr<TDecoder> decoder = OpenSource(source, &error);
    auto sample = std::make_shared<TSample>();
    if (decoder) {
        sample->rate = decoder->Rate();
        sample->channels = decoder->Channels();
        sample->maxPlaybacks = maxPlaybacks;
        sample->flags = flags;
        const auto channels = static_cast<size_t>(sample->channels);
        // Read counts frames while the vectors count single values: a full stereo chunk is 2048
        // frames, 4096 values or 8192 bytes.
        std::vector<int16_t> chunk(kStreamChunk * channels);
        while (const size_t got = decoder->Read(chunk.data(), kStreamChunk)) {
            // Checked before the insert, so pcm never grows past the limit. A sound that is too
            // long is refused whole, not cut short.
            if ((sample->pcm.size() + got * channels) * sizeof(int16_t) > kMaxSampleBytes) {
                Log("Audio: %s is too long for a sample",
                    source.path.empty() ? "a sound" : source.path.c_str());
                error = EError::Format;
                break;
            }
            sample->pcm.insert(sample->pcm.end(), chunk.begin(),
                               chunk.begin() + static_cast<ptrdiff_t>(got * channels));
        }
        sample->frames = sample->pcm.size() / channels;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed load leaves here before a handle is spent. A sound that decodes to no frames at all
    // is still accepted; its playbacks stop at their first mix.
    if (error != EError::Ok) return FailZero(error);
    // Samples and channels draw their handles from this one counter, so a sample and a channel do
    // not get the same number.
    const HSAMPLE handle = m_nextHandle++;
    m_samples[handle] = std::move(sample);
    m_error = EError::Ok;
    return handle;
}

bool TBass::SampleFree(HSAMPLE handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_samples.find(handle);
    if (found == m_samples.end()) return Fail(EError::Handle);
    // The playbacks go with their sample, even while they are playing; calls with their handles
    // then find no channel.
    for (HCHANNEL channel : found->second->playbacks) m_channels.erase(channel);
    m_samples.erase(found);
    m_error = EError::Ok;
    return true;
}

// rate must be set before this call, since frequency starts from it. loop is kept, and a stream's
// decoder and buffer are not rewound, so for streams this serves only at creation, when both are
// fresh.
void TBass::ResetChannel(TChannel& channel) {
    channel.state = EActive::Stopped;
    channel.frequency = channel.rate;
    channel.volume = 100;
    channel.pan = 0;
    channel.readIndex = 0;
    channel.primed = false;
    channel.frac = 0;
    channel.played = 0;
}

// Tries three ways in turn: an existing playback that is not playing, a new one while fewer than
// maxPlaybacks exist, and, with kOverrideLongest, the one that has played longest. The channel
// comes back stopped, at frame 0 and with default attributes, so ChannelPlay has to start it. With
// maxPlaybacks 2 and both playing for 500 and 900 output frames, the second is taken over under
// its old handle.
HCHANNEL TBass::SampleGetChannel(HSAMPLE handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_samples.find(handle);
    if (found == m_samples.end()) return FailZero(EError::Handle);
    TSample& sample = *found->second;
    m_error = EError::Ok;
    for (HCHANNEL playback : sample.playbacks) {
        TChannel& channel = *m_channels.at(playback);
        // A channel handed out but not yet started counts as free too, so two calls without a
        // ChannelPlay between them can return the same handle.
        if (channel.state != EActive::Playing) {
            ResetChannel(channel);
            return playback;
        }
    }
    if (static_cast<int>(sample.playbacks.size()) < sample.maxPlaybacks) {
        auto channel = std::make_unique<TChannel>();
        channel->sample = found->second;
        channel->rate = sample.rate;
        channel->channels = sample.channels;
        channel->loop = (sample.flags & kLoop) != 0;
        ResetChannel(*channel);
        const HCHANNEL playback = m_nextHandle++;
        m_channels[playback] = std::move(channel);
        sample.playbacks.push_back(playback);
        return playback;
    }
    if ((sample.flags & kOverrideLongest) == 0) return FailZero(EError::NoChannel);
    HCHANNEL longest = sample.playbacks.front();
    for (HCHANNEL playback : sample.playbacks) {
        // played counts output frames, not the place in the source, so it keeps growing while a
        // sound loops. On a tie the earlier playback stays chosen.
        if (m_channels.at(playback)->played > m_channels.at(longest)->played) longest = playback;
    }
    ResetChannel(*m_channels.at(longest));
    return longest;
}

HSTREAM TBass::StreamCreateFile(const TSoundSource& source, uint32_t flags) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_initialized) return FailZero(EError::NotInitialized);
    }
    EError error = EError::Ok;
    std::unique_ptr<TDecoder> decoder = OpenSource(source, &error);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!decoder) return FailZero(error);
    auto channel = std::make_unique<TChannel>();
    channel->rate = decoder->Rate();
    channel->channels = decoder->Channels();
    channel->loop = (flags & kLoop) != 0;
    channel->buffer.resize(kStreamChunk * static_cast<size_t>(channel->channels));
    channel->decoder = std::move(decoder);
    ResetChannel(*channel);
    const HSTREAM handle = m_nextHandle++;
    m_channels[handle] = std::move(channel);
    m_error = EError::Ok;
    return handle;
}

bool TBass::StreamFree(HSTREAM handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_channels.find(handle);
    // Playbacks of samples are refused here. Erasing one would leave its handle in the sample's
    // playbacks list, and the at() lookups in SampleGetChannel would throw.
    if (found == m_channels.end() || !found->second->decoder) return Fail(EError::Handle);
    m_channels.erase(found);
    m_error = EError::Ok;
    return true;
}

// The caller must hold m_mutex for as long as it uses the pointer, since freeing a sample or
// stream destroys its channels. m_error is set either way, so a caller that fails later must call
// Fail after this.
TBass::TChannel* TBass::FindChannel(HCHANNEL handle) {
    auto found = m_channels.find(handle);
    if (found == m_channels.end()) {
        m_error = EError::Handle;
        return nullptr;
    }
    m_error = EError::Ok;
    return found->second.get();
}

// Without restart the channel goes on from its current position, which is how a stopped one is
// resumed. A restart also clears played, so the channel counts as newly started for
// kOverrideLongest. If a stream cannot seek to its start, its state is left as it was.
bool TBass::ChannelPlay(HCHANNEL handle, bool restart) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TChannel* channel = FindChannel(handle);
    if (channel == nullptr) return false;
    if (restart) {
        if (channel->decoder) {
            if (!channel->decoder->Seek(0)) return Fail(EError::Position);
            channel->bufferPos = channel->bufferFrames = 0;
        }
        channel->readIndex = 0;
        channel->primed = false;
        channel->frac = 0;
        channel->played = 0;
    }
    channel->state = EActive::Playing;
    return true;
}

bool TBass::ChannelStop(HCHANNEL handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TChannel* channel = FindChannel(handle);
    if (channel == nullptr) return false;
    channel->state = EActive::Stopped;
    return true;
}

EActive TBass::ChannelIsActive(HCHANNEL handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TChannel* channel = FindChannel(handle);
    // A channel held by paused output still counts as playing.
    return channel == nullptr ? EActive::Stopped : channel->state;
}

bool TBass::ChannelGetAttributes(HCHANNEL handle, int* frequency, int* volume, int* pan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TChannel* channel = FindChannel(handle);
    if (channel == nullptr) return false;
    if (frequency != nullptr) *frequency = channel->frequency;
    if (volume != nullptr) *volume = channel->volume;
    if (pan != nullptr) *pan = channel->pan;
    return true;
}

// Some values mean "leave as it is": a negative frequency, a negative volume and a pan of exactly
// -101. Frequency 0 brings back the source's own rate. The rest is clamped: 50 Hz becomes 100,
// volume 150 becomes 100 and pan -150 becomes -100.
bool TBass::ChannelSetAttributes(HCHANNEL handle, int frequency, int volume, int pan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TChannel* channel = FindChannel(handle);
    if (channel == nullptr) return false;
    if (frequency == 0) {
        channel->frequency = channel->rate;
    } else if (frequency > 0) {
        channel->frequency = std::clamp(frequency, 100, 384000);
    }
    if (volume >= 0) channel->volume = std::min(volume, 100);
    if (pan != -101) channel->pan = std::clamp(pan, -100, 100);
    return true;
}

int64_t TBass::ChannelGetPosition(HCHANNEL handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TChannel* channel = FindChannel(handle);
    if (channel == nullptr) return -1;
    // Once primed, readIndex has run ahead to fill b, so the frame being heard is aIndex. Right
    // after priming a longer sound at frame 0, aIndex is 0 but readIndex is already 2.
    const uint64_t frame = channel->primed ? channel->aIndex : channel->readIndex;
    // Positions are bytes of 16-bit source data: frame 1000 of a stereo sound is 4000.
    return static_cast<int64_t>(frame * 2 * static_cast<uint64_t>(channel->channels));
}

bool TBass::ChannelSetPosition(HCHANNEL handle, int64_t position) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TChannel* channel = FindChannel(handle);
    if (channel == nullptr) return false;
    if (position < 0) return Fail(EError::Position);
    // A position inside a frame rounds down: in stereo, byte 4003 gives frame 1000.
    const uint64_t frame = static_cast<uint64_t>(position) / (2 * static_cast<uint64_t>(channel->channels));
    if (channel->decoder) {
        if (!channel->decoder->Seek(frame)) return Fail(EError::Position);
        channel->bufferPos = channel->bufferFrames = 0;
    } else if (frame > channel->sample->frames) {
        // A position exactly at the end of a sample is allowed. At its next mix a looping playback
        // wraps to frame 0 and any other one stops.
        return Fail(EError::Position);
    }
    channel->readIndex = frame;
    channel->primed = false;
    channel->frac = 0;
    return true;
}

EError TBass::ErrorGetCode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

// Reads one source frame as a left and a right value, giving mono to both sides, and returns false
// when the source has no more. Looping is handled here, so the callers just see another frame, and
// interpolation runs across the seam from the last frame to the first.
bool TBass::NextFrame(TChannel& channel, float frame[2], uint64_t* index) {
    const int16_t* source = nullptr;
    if (channel.sample) {
        const TSample& sample = *channel.sample;
        if (channel.readIndex >= sample.frames) {
            if (!channel.loop || sample.frames == 0) return false;
            channel.readIndex = 0;
        }
        source = &sample.pcm[channel.readIndex * static_cast<size_t>(sample.channels)];
    } else {
        if (channel.bufferPos >= channel.bufferFrames) {
            channel.bufferPos = 0;
            channel.bufferFrames = channel.decoder->Read(channel.buffer.data(), kStreamChunk);
            // At the end a looping stream starts over, unless it gave nothing since its start.
            if (channel.bufferFrames == 0) {
                if (!channel.loop || channel.readIndex == 0 || !channel.decoder->Seek(0)) return false;
                channel.readIndex = 0;
                channel.bufferFrames = channel.decoder->Read(channel.buffer.data(), kStreamChunk);
                if (channel.bufferFrames == 0) return false;
            }
        }
        source = &channel.buffer[channel.bufferPos++ * static_cast<size_t>(channel.channels)];
    }
    frame[0] = source[0];
    frame[1] = channel.channels == 2 ? source[1] : source[0];
    *index = channel.readIndex++;
    return true;
}

// Fetches the first pair of frames. Without a first frame there is nothing to play; a source with
// just one frame is still primed, with b repeating a.
bool TBass::Prime(TChannel& channel) {
    if (!NextFrame(channel, channel.a, &channel.aIndex)) return false;
    channel.bValid = NextFrame(channel, channel.b, &channel.bIndex);
    if (!channel.bValid) std::copy(channel.a, channel.a + 2, channel.b);
    channel.frac = 0;
    channel.primed = true;
    return true;
}

// Adds one channel to the mix, under the lock held by Pull. When the source ends early it returns
// at once, and the rest of the mix keeps what the other channels put there.
void TBass::MixChannel(TChannel& channel, int32_t* mix, size_t frames) {
    if (!channel.primed && !Prime(channel)) {
        channel.state = EActive::Stopped;
        return;
    }
    // Source frames to advance per output frame. A 22050 Hz sound on a 44100 Hz output steps by
    // 0.5, so between a = 0 and b = 1000 the output is 0, then 500, and then b becomes a.
    const double step = static_cast<double>(channel.frequency) / m_frequency;
    const float volume = static_cast<float>(channel.volume) / 100.0f;
    const float pan = static_cast<float>(channel.pan) / 100.0f;
    // Pan only turns down the side it moves away from: volume 80 with pan -50 gives 0.8 on the
    // left and 0.4 on the right.
    const float left = volume * (pan > 0 ? 1 - pan : 1), right = volume * (pan < 0 ? 1 + pan : 1);
    for (size_t i = 0; i < frames; ++i) {
        const auto f = static_cast<float>(channel.frac);
        mix[2 * i] +=
            static_cast<int32_t>(std::lround((channel.a[0] + (channel.b[0] - channel.a[0]) * f) * left));
        mix[2 * i + 1] +=
            static_cast<int32_t>(std::lround((channel.a[1] + (channel.b[1] - channel.a[1]) * f) * right));
        ++channel.played;
        channel.frac += step;
        // A step above 1 passes several source frames at once: with step 2.5 and frac 0, two
        // frames are passed and 0.5 stays in frac.
        while (channel.frac >= 1.0) {
            channel.frac -= 1.0;
            if (!channel.bValid) {
                // The last frame has played.
                channel.state = EActive::Stopped;
                channel.primed = false;
                return;
            }
            std::copy(channel.b, channel.b + 2, channel.a);
            channel.aIndex = channel.bIndex;
            channel.bValid = NextFrame(channel, channel.b, &channel.bIndex);
            if (!channel.bValid) std::copy(channel.a, channel.a + 2, channel.b);
        }
    }
}

// Fills out completely, with silence where nothing plays. The lock is held for the whole mix, so
// no channel can be freed or moved while it is being read.
void TBass::Pull(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The buffer grows but never shrinks, so mixing stops allocating once the largest request has
    // been seen.
    if (m_mix.size() < frames * 2) m_mix.resize(frames * 2);
    std::fill(m_mix.begin(), m_mix.begin() + static_cast<ptrdiff_t>(frames * 2), 0);
    if (m_running) {
        for (auto& [handle, channel] : m_channels) {
            if (channel->state == EActive::Playing) MixChannel(*channel, m_mix.data(), frames);
        }
    }
    // The sum is kept in 32 bits and clamped only here, after all channels are added: two at 30000
    // make 60000, which goes out as 32767 instead of wrapping round.
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<int16_t>(std::clamp(m_mix[i], -32768, 32767));
}

}  // namespace shim::bass
