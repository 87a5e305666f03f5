// SPDX-License-Identifier: MIT
#include "shim/audio/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace shim::audio {

// Mixes the playing secondary buffers into one stereo 16-bit stream and carries out the calls that
// fill, start, stop and place them. The device and these buffers share one core, whose lock guards
// the voice list and the voices' changing state; as the buffers hold the core too, they can
// outlive the device. Data enters through Lock and Unlock, and Play marks the voice for mixing.
// Each MixInto call then adds the playing voices into a float sum, moves their cursors, signals
// events and clamps the result. Volumes become linear factors: -2000 gives 10^-1 = 0.1.
float VolumeToGain(int32_t hundredthsDb) {
    if (hundredthsDb <= DSBVOLUME_MIN) return 0.0f;
    if (hundredthsDb >= DSBVOLUME_MAX) return 1.0f;
    return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

// A Set with nobody waiting stays pending, and two Sets before a Wait count as one. The lock is
// released before the notify so that a woken waiter need not block on it.
void TSoundEvent::Set() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_set = true;
    }
    m_changed.notify_all();
}

bool TSoundEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    // The condition is tested before sleeping, so an earlier Set returns at once and a timeout of
    // 0 does not sleep; it also filters out spurious wake-ups.
    m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
    const bool was = m_set;
    // Clearing under the same lock lets one of several woken waiters take the signal; the others
    // find it gone and go on waiting.
    m_set = false;
    return was;
}

// One secondary buffer as the mixer sees it. Every field is guarded by the core's lock.
struct TVoice {
    // The format, flags, size, frame count and step are filled in before the voice joins the
    // core's list and stay fixed afterwards, which is why some buffer methods read them without
    // the lock.
    TWaveFormat format;
    uint32_t flags = 0;
    // Exactly frames times format.blockAlign, since CreateSoundBuffer refuses a partial frame.
    uint32_t size = 0;
    uint32_t frames = 0;
    std::unique_ptr<uint8_t[]> memory;
    bool playing = false;
    bool looping = false;
    // Set by LoseBuffers and cleared by Restore; until then Lock and Play answer DSERR_BUFFERLOST.
    bool lost = false;
    // The play cursor in frames, 32.32 fixed point, and how far it moves per output frame.
    uint64_t position = 0;
    uint64_t step = 0;
    int32_t volume = DSBVOLUME_MAX;
    float gain = 1.0f;
    std::vector<TPositionNotify> notify;

    // The lock handed out by Lock: where it starts and how long its two parts are.
    bool locked = false;
    uint32_t lockOffset = 0;
    uint32_t lockBytes1 = 0;
    uint32_t lockBytes2 = 0;
    // The copy the caller writes into between Lock and Unlock, so the mixer keeps reading the old
    // bytes in memory until Unlock.
    std::vector<uint8_t> staging;

    uint32_t PlayByte() const { return static_cast<uint32_t>(position >> 32) * format.blockAlign; }

    void SignalStop() {
        for (const TPositionNotify& entry : notify) {
            if (entry.offset == DSBPN_OFFSETSTOP) entry.event->Set();
        }
    }

    // Signals the positions the cursor passed on its way from byte `from`, `travelled` bytes on.
    void SignalPassed(uint32_t from, uint64_t travelled) {
        for (const TPositionNotify& entry : notify) {
            if (entry.offset == DSBPN_OFFSETSTOP) continue;
            // Distance from the start to the entry, going round the end if the entry lies behind.
            // With size 1000 and from 900, offset 100 is 1000 - 900 + 100 = 200 bytes ahead. The
            // start itself counts as passed, the byte the travel ends on does not.
            const uint64_t ahead = entry.offset >= from ? entry.offset - from : size - from + entry.offset;
            if (ahead < travelled) entry.event->Set();
        }
    }
};

// State shared by a device and its secondary buffers. The voice pointers do not own: each
// TMixerBuffer owns its voice and takes it off the list before freeing it. The sum is scratch
// space for MixInto, kept between calls so its storage can be reused.
struct TMixerCore {
    std::mutex lock;
    std::vector<TVoice*> voices;
    std::vector<float> sum;
    uint32_t periodFrames = kDefaultPeriodFrames;
};

namespace {

bool ValidSecondaryFormat(const TWaveFormat& format) {
    return format.formatTag == WAVE_FORMAT_PCM && format.bitsPerSample == 16 &&
           (format.channels == 1 || format.channels == 2) && format.samplesPerSec >= DSBFREQUENCY_MIN &&
           format.samplesPerSec <= DSBFREQUENCY_MAX;
}

// Checks the derived fields against the basic ones. For 44100 Hz, stereo, 16-bit, blockAlign must
// be 2 * 16 / 8 = 4 and avgBytesPerSec 176400.
bool ConsistentFormat(const TWaveFormat& format) {
    return format.blockAlign == format.channels * format.bitsPerSample / 8 &&
           format.avgBytesPerSec == format.samplesPerSec * format.blockAlign;
}

// A secondary buffer and its notification interface in one object. It must be owned by a
// shared_ptr, because QueryNotify calls shared_from_this.
class TMixerBuffer final : public ISoundBuffer, public ISoundNotify, public std::enable_shared_from_this<TMixerBuffer> {
public:
    TMixerBuffer(std::shared_ptr<TMixerCore> core, std::unique_ptr<TVoice> voice)
        : m_core(std::move(core)), m_voice(std::move(voice)) {
        std::lock_guard<std::mutex> hold(m_core->lock);
        m_core->voices.push_back(m_voice.get());
    }

    // The voice must leave the list under the lock before its memory goes, or a mix on another
    // thread could read freed samples. The lock is released at the end of this body, before the
    // members, and with them perhaps the core, are destroyed.
    ~TMixerBuffer() override {
        std::lock_guard<std::mutex> hold(m_core->lock);
        auto& voices = m_core->voices;
        voices.erase(std::remove(voices.begin(), voices.end(), m_voice.get()), voices.end());
    }

    HRESULT GetFormat(TWaveFormat* format) override {
        if (!format) return DSERR_INVALIDPARAM;
        *format = m_voice->format;
        return DS_OK;
    }

    HRESULT SetFormat(const TWaveFormat&) override { return DSERR_INVALIDCALL; }

    HRESULT GetStatus(uint32_t* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(m_core->lock);
        const TVoice& v = *m_voice;
        *status = (v.playing ? DSBSTATUS_PLAYING : 0) | (v.playing && v.looping ? DSBSTATUS_LOOPING : 0) |
                  (v.lost ? DSBSTATUS_BUFFERLOST : 0);
        return DS_OK;
    }

    // The samples were already zeroed by LoseBuffers, so clearing the mark is enough. Playback
    // does not resume by itself; that takes another Play.
    HRESULT Restore() override {
        std::lock_guard<std::mutex> hold(m_core->lock);
        m_voice->lost = false;
        return DS_OK;
    }

    // Hands out pointers into the staging copy, not into the sample memory. A range that runs past
    // the end is split: with size 1000, offset 900 and 300 bytes, part one holds 100 bytes and
    // part two the 200 from the start of the buffer.
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                 uint32_t* bytes2, uint32_t flags) override {
        if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(m_core->lock);
        TVoice& v = *m_voice;
        if (v.lost) return DSERR_BUFFERLOST;
        if (v.locked) return DSERR_INVALIDCALL;
        if (flags & DSBLOCK_ENTIREBUFFER) {
            bytes = v.size;
        }
        // This replaces the caller's offset, also together with DSBLOCK_ENTIREBUFFER; the whole
        // buffer is then handed out starting at the write cursor.
        if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteByte(v);
        // With the offset below the size and at most one buffer length asked for, the subtraction
        // below cannot wrap and the second part cannot run into the first.
        if (offset >= v.size || bytes == 0 || bytes > v.size) return DSERR_INVALIDPARAM;
        const uint32_t first = std::min(bytes, v.size - offset);
        const uint32_t second = bytes - first;
        // Refused before anything is marked as locked, so the caller can simply try again.
        if (second > 0 && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
        // Both parts lie back to back here. Filling them with the current bytes means that
        // whatever the caller leaves untouched is written back as it was at Lock.
        v.staging.resize(bytes);
        std::memcpy(v.staging.data(), v.memory.get() + offset, first);
        if (second > 0) std::memcpy(v.staging.data() + first, v.memory.get(), second);
        v.locked = true;
        v.lockOffset = offset;
        v.lockBytes1 = first;
        v.lockBytes2 = second;
        *part1 = v.staging.data();
        *bytes1 = first;
        if (part2) *part2 = second > 0 ? v.staging.data() + first : nullptr;
        if (bytes2) *bytes2 = second;
        return DS_OK;
    }

    // Copies back only the byte counts the caller reports, which may be smaller than those locked.
    // Rejected arguments leave the lock in place, so a correct Unlock can still follow.
    HRESULT Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override {
        std::lock_guard<std::mutex> hold(m_core->lock);
        TVoice& v = *m_voice;
        if (!v.locked || part1 != v.staging.data() || bytes1 > v.lockBytes1 || bytes2 > v.lockBytes2 ||
            (bytes2 > 0 && part2 != v.staging.data() + v.lockBytes1)) {
            return DSERR_INVALIDPARAM;
        }
        v.locked = false;
        // A buffer lost while it was locked keeps nothing of what was written.
        if (v.lost) return DS_OK;
        std::memcpy(v.memory.get() + v.lockOffset, v.staging.data(), bytes1);
        if (bytes2 > 0) std::memcpy(v.memory.get(), v.staging.data() + v.lockBytes1, bytes2);
        return DS_OK;
    }

    // Leaves the cursor alone: a stopped buffer goes on from its place, and on a playing one only
    // the looping choice changes.
    HRESULT Play(uint32_t flags) override {
        std::lock_guard<std::mutex> hold(m_core->lock);
        TVoice& v = *m_voice;
        if (v.lost) return DSERR_BUFFERLOST;
        v.playing = true;
        v.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard<std::mutex> hold(m_core->lock);
        TVoice& v = *m_voice;
        // Tested before the flag is cleared, so stopping a buffer that is already stopped signals
        // nothing.
        if (v.playing) v.SignalStop();
        v.playing = false;
        return DS_OK;
    }

    HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        std::lock_guard<std::mutex> hold(m_core->lock);
        const TVoice& v = *m_voice;
        if (play) *play = v.PlayByte();
        if (write) *write = WriteByte(v);
        return DS_OK;
    }

    HRESULT SetCurrentPosition(uint32_t position) override {
        std::lock_guard<std::mutex> hold(m_core->lock);
        TVoice& v = *m_voice;
        if (position >= v.size) return DSERR_INVALIDPARAM;
        // Rounds down to a whole frame and clears the fraction: with 4-byte frames, position 10
        // becomes frame 2, which reads back as byte 8.
        v.position = static_cast<uint64_t>(position / v.format.blockAlign) << 32;
        return DS_OK;
    }

    HRESULT SetVolume(int32_t hundredthsDb) override {
        if (!(m_voice->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (hundredthsDb < DSBVOLUME_MIN || hundredthsDb > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        // Worked out before taking the lock, which keeps the power function out of the time the
        // mixer may have to wait.
        const float gain = VolumeToGain(hundredthsDb);
        std::lock_guard<std::mutex> hold(m_core->lock);
        m_voice->volume = hundredthsDb;
        m_voice->gain = gain;
        return DS_OK;
    }

    HRESULT GetVolume(int32_t* hundredthsDb) override {
        if (!hundredthsDb) return DSERR_INVALIDPARAM;
        if (!(m_voice->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> hold(m_core->lock);
        *hundredthsDb = m_voice->volume;
        return DS_OK;
    }

    // The returned pointer shares ownership with the buffer itself, so holding just the
    // notification interface keeps the buffer alive.
    HRESULT QueryNotify(std::shared_ptr<ISoundNotify>* notify) override {
        if (!notify) return DSERR_INVALIDPARAM;
        if (!(m_voice->flags & DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_NOINTERFACE;
        *notify = std::shared_ptr<ISoundNotify>(shared_from_this(), static_cast<ISoundNotify*>(this));
        return DS_OK;
    }

    HRESULT SetNotificationPositions(uint32_t count, const TPositionNotify* positions) override {
        if (count > 0 && !positions) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(m_core->lock);
        TVoice& v = *m_voice;
        if (v.playing) return DSERR_INVALIDCALL;
        // All entries are checked before any is stored, so a refused call leaves the earlier
        // positions in force. A count of 0 clears them.
        for (uint32_t i = 0; i < count; ++i) {
            if (!positions[i].event || (positions[i].offset != DSBPN_OFFSETSTOP && positions[i].offset >= v.size)) {
                return DSERR_INVALIDPARAM;
            }
        }
        v.notify.assign(positions, positions + count);
        return DS_OK;
    }

private:
    // The caller must hold the core's lock. For a 48000 Hz mono buffer and a period of 1024, 1024
    // * 48000 / 44100 rounds up to 1115 frames, so the write cursor is 2230 bytes ahead.
    uint32_t WriteByte(const TVoice& v) const {
        const uint32_t play = v.PlayByte();
        if (!v.playing) return play;
        // One output period in the buffer's own frames, rounded up.
        const uint64_t frames =
            (static_cast<uint64_t>(m_core->periodFrames) * v.format.samplesPerSec + kOutputRate - 1) / kOutputRate;
        // The sum is formed in 64 bits, and the remainder brings it back inside the buffer even
        // when a period is longer than the buffer.
        return static_cast<uint32_t>((play + frames * v.format.blockAlign) % v.size);
    }

    std::shared_ptr<TMixerCore> m_core;
    std::unique_ptr<TVoice> m_voice;
};

// The primary buffer: the output's format, recorded. It holds no samples of its own.
class TPrimaryBuffer final : public ISoundBuffer {
public:

    HRESULT GetFormat(TWaveFormat* format) override {
        if (!format) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(m_lock);
        *format = m_format;
        return DS_OK;
    }
    HRESULT SetFormat(const TWaveFormat& format) override {
        if (format.formatTag != WAVE_FORMAT_PCM || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
            (format.channels != 1 && format.channels != 2) || format.samplesPerSec < DSBFREQUENCY_MIN ||
            format.samplesPerSec > DSBFREQUENCY_MAX) {
            return DSERR_BADFORMAT;
        }
        // Comes after the range checks, so an unsupported format gives DSERR_BADFORMAT while a
        // supported one whose derived fields disagree gives DSERR_INVALIDPARAM.
        if (!ConsistentFormat(format)) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(m_lock);
        m_format = format;
        return DS_OK;
    }
    // The output counts as running all the time; Play and Stop on this buffer succeed without
    // changing that.
    HRESULT GetStatus(uint32_t* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    HRESULT Restore() override { return DS_OK; }
    HRESULT Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override {
        return DSERR_PRIOLEVELNEEDED;
    }
    HRESULT Unlock(void*, uint32_t, void*, uint32_t) override { return DSERR_INVALIDCALL; }
    HRESULT Play(uint32_t) override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT GetCurrentPosition(uint32_t*, uint32_t*) override { return DSERR_INVALIDCALL; }
    HRESULT SetCurrentPosition(uint32_t) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(int32_t) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetVolume(int32_t*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT QueryNotify(std::shared_ptr<ISoundNotify>*) override { return DSERR_NOINTERFACE; }

private:
    static constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
    std::mutex m_lock;
    TWaveFormat m_format = Pcm16Format(kOutputRate, kOutputChannels);
};

// Adds one voice's next `frames` output frames into sum (interleaved stereo) and moves its cursor on.
void MixVoice(TVoice& v, float* sum, uint32_t frames) {
    const auto* samples = reinterpret_cast<const int16_t*>(v.memory.get());
    const uint32_t channels = v.format.channels;
    // The cursor is below this on entry: SetCurrentPosition refuses places past the end, and the
    // mixer wraps or resets it. The sample reads below rely on that.
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    const uint32_t startByte = v.PlayByte();
    const float gain = v.gain;
    uint64_t position = v.position;
    uint64_t travelled = 0;
    bool ended = false;
    constexpr float kFraction = 1.0f / 4294967296.0f;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t index = static_cast<uint32_t>(position >> 32);
        const uint32_t fraction = static_cast<uint32_t>(position);
        float left;
        float right;
        if (fraction == 0) {
            left = samples[index * channels];
            // For mono, channels - 1 is 0, so both sides get the same sample; for stereo this is
            // the right one.
            right = samples[index * channels + channels - 1];
        } else {
            // Past the last frame a looping buffer goes on at its first; a single pass fades to silence.
            const uint32_t next = index + 1 < v.frames ? index + 1 : 0;
            const bool hasNext = index + 1 < v.frames || v.looping;
            // Weight of the next frame, from 0 up to 1. A 22050 Hz voice steps by half a frame, so
            // every second output frame is the midpoint of two samples.
            const float w = static_cast<float>(fraction) * kFraction;
            const float a0 = samples[index * channels];
            const float a1 = samples[index * channels + channels - 1];
            const float b0 = hasNext ? samples[next * channels] : 0.0f;
            const float b1 = hasNext ? samples[next * channels + channels - 1] : 0.0f;
            left = a0 + (b0 - a0) * w;
            right = a1 + (b1 - a1) * w;
        }
        sum[2 * i] += left * gain;
        sum[2 * i + 1] += right * gain;
        position += v.step;
        travelled += v.step;
        if (position >= end) {
            if (v.looping) {
                // A remainder rather than one subtraction, because a step can be longer than a
                // tiny buffer: at 200000 Hz it is about 4.5 frames, while a mono buffer may hold
                // just 2.
                position %= end;
            } else {
                ended = true;
                // The rest of the sum stays as the other voices made it, so this voice is silent
                // from here on.
                break;
            }
        }
    }
    v.SignalPassed(startByte, (travelled >> 32) * v.format.blockAlign);
    if (ended) {
        // Back to the start, so the next Play repeats the sound from its beginning.
        v.position = 0;
        v.playing = false;
        v.SignalStop();
    } else {
        v.position = position;
    }
}

}  // namespace

TMixerDevice::TMixerDevice(uint32_t periodFrames) : m_core(std::make_shared<TMixerCore>()) {
    m_core->periodFrames = periodFrames > 0 ? periodFrames : kDefaultPeriodFrames;
}

TMixerDevice::~TMixerDevice() = default;

uint32_t TMixerDevice::GetPeriodFrames() const {
    std::lock_guard<std::mutex> hold(m_core->lock);
    return m_core->periodFrames;
}

void TMixerDevice::SetPeriodFrames(uint32_t frames) {
    std::lock_guard<std::mutex> hold(m_core->lock);
    if (frames > 0) m_core->periodFrames = frames;
}

HRESULT TMixerDevice::SetCooperativeLevel(uintptr_t window, uint32_t level) {
    if (window == 0 || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    m_window.store(window);
    m_level.store(level);
    return DS_OK;
}

HRESULT TMixerDevice::CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>* buffer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    // Emptied first, so the caller holds null after any of the failures below.
    buffer->reset();
    if (desc.size != kBufferDescSize) return DSERR_INVALIDPARAM;
    if (desc.flags & DSBCAPS_PRIMARYBUFFER) {
        if (desc.bufferBytes != 0 || desc.format) return DSERR_INVALIDPARAM;
        *buffer = std::make_shared<TPrimaryBuffer>();
        return DS_OK;
    }
    if (!desc.format) return DSERR_INVALIDPARAM;
    const TWaveFormat& format = *desc.format;
    if (!ValidSecondaryFormat(format)) return DSERR_BADFORMAT;
    if (!ConsistentFormat(format)) return DSERR_INVALIDPARAM;
    // The consistency check above has made blockAlign 2 or 4, so this division cannot be by zero.
    if (desc.bufferBytes < DSBSIZE_MIN || desc.bufferBytes > DSBSIZE_MAX || desc.bufferBytes % format.blockAlign != 0) {
        return DSERR_INVALIDPARAM;
    }
    auto voice = std::make_unique<TVoice>();
    // Sizes go up to DSBSIZE_MAX, so the samples are requested without exceptions and a refusal
    // becomes an error code.
    voice->memory.reset(new (std::nothrow) uint8_t[desc.bufferBytes]);
    if (!voice->memory) return DSERR_OUTOFMEMORY;
    std::memset(voice->memory.get(), 0, desc.bufferBytes);
    voice->format = format;
    voice->flags = desc.flags;
    voice->size = desc.bufferBytes;
    voice->frames = desc.bufferBytes / format.blockAlign;
    // Buffer frames per output frame in 32.32 fixed point: 44100 Hz gives exactly 1 << 32, and
    // 22050 Hz gives 1 << 31.
    voice->step = (static_cast<uint64_t>(format.samplesPerSec) << 32) / kOutputRate;
    *buffer = std::make_shared<TMixerBuffer>(m_core, std::move(voice));
    return DS_OK;
}

// Writes frames * 2 interleaved samples to out, silence if nothing plays. The core's lock is held
// throughout, so a thread woken by a notification waits in its next locking call on a buffer until
// the whole block is mixed.
void TMixerDevice::MixInto(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> hold(m_core->lock);
    std::vector<float>& sum = m_core->sum;
    sum.assign(static_cast<size_t>(frames) * kOutputChannels, 0.0f);
    for (TVoice* voice : m_core->voices) {
        if (voice->playing && !voice->lost) MixVoice(*voice, sum.data(), frames);
    }
    for (size_t i = 0; i < sum.size(); ++i) {
        // Loud voices can add up beyond 16 bits; clamping before the conversion turns 40000 into
        // 32767 instead of letting it wrap negative.
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(sum[i], -32768.0f, 32767.0f)));
    }
}

// Stops and silences every secondary buffer while keeping its cursor and volume. An open lock
// stays open: its Unlock succeeds but discards the data if the buffer is still lost by then.
void TMixerDevice::LoseBuffers() {
    std::lock_guard<std::mutex> hold(m_core->lock);
    for (TVoice* voice : m_core->voices) {
        voice->lost = true;
        voice->playing = false;
        std::memset(voice->memory.get(), 0, voice->size);
    }
}

}  // namespace shim::audio
