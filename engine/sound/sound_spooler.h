// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/mutex.h"
#include "engine/base/clock.h"
#include "engine/sound/sound_data_source.h"
#include "shim/audio/device.h"

namespace QN50 {

class TSound;
// The completion callback object of a playing instance; the spooler only keeps and hands on the pointer.
class TSoundCallBack;

// What a spooler needs of the playing instance that owns it.
class TSoundSpoolerOwner {
public:
    virtual ~TSoundSpoolerOwner() = default;
    // Seconds of the sound the owner plays; 0 when the sound is gone.
    virtual float GetSoundLength() = 0;
};

// Where spoolers report that a sound's data has all been queued: the sound manager. A record's time is in
// milliseconds on the owner's clock (0: at once). Called with the spooler's lock held.
class TSoundCompletionSink {
public:
    virtual ~TSoundCompletionSink() = default;
    virtual void PostCompletion(std::shared_ptr<TSoundSpoolerOwner> owner, TSoundCallBack* callback,
                                uint32_t timeMs) = 0;
};

// The process's completion sink (null: completions are dropped). Set by the sound manager while it lives.
void SetSoundCompletionSink(TSoundCompletionSink* sink);
TSoundCompletionSink* GetSoundCompletionSink();

// A volume ramp on a clock of its own, which starts when the ramp is made.
class TSoundFade {
public:
    TSoundFade(float seconds, float from, float to, bool stopAtEnd, bool pauseAtEnd);
    // The value now: the end value once the duration has passed (the answer is then false), else the
    // straight line between start and end (true).
    bool Evaluate(float* value) const;
    bool StopsAtEnd() const { return m_stopAtEnd; }
    bool PausesAtEnd() const { return m_pauseAtEnd; }

private:
    TClockPtr m_clock;
    float m_seconds;
    float m_from;
    float m_to;
    bool m_stopAtEnd;
    bool m_pauseAtEnd;
};

// One playing sound's streaming buffer: about two seconds of the source's own format, looping forever
// while its halves are refilled from the source as they are played. It carries the volume with its fades,
// pause and stop, notices the end of the data and posts the completion of a sound that does not loop.
// Driven from the sound thread (Update and SetVolume every service step) and from the main thread (start,
// pause, stop); every operation takes the spooler's own lock for its whole length.
class TSoundSpooler {
public:
    // Buffer bytes for a format of `bytesPerSecond`: two seconds, rounded up to a multiple of 8, between 4
    // and 0x0FFFFFFF, and at most kMaxBufferBytes.
    static uint32_t BufferBytes(uint64_t bytesPerSecond);
    static constexpr uint32_t kMaxBufferBytes = 0x80000;
    // Buffer flags: cursor, focus, notify, volume, pan and frequency control.
    static constexpr uint32_t kBufferFlags = 0x181E0;
    // The device volume for x (0 to 1): -10000 at exactly 0, else -5000 * (1 - x) truncated.
    static int32_t DeviceVolume(float x);

    // Makes the buffer on GetDirectSound in the source's format. Without a device, or when the buffer
    // cannot be made (logged), the spooler is silent: it follows the clock against the source's length.
    TSoundSpooler(TClockPtr clock, TSoundDataSourcePtr source, std::shared_ptr<TSound> sound, bool loop);
    ~TSoundSpooler();
    TSoundSpooler(const TSoundSpooler&) = delete;
    TSoundSpooler& operator=(const TSoundSpooler&) = delete;

    void SetInstance(std::weak_ptr<TSoundSpoolerOwner> owner);
    void SetCallBack(TSoundCallBack* callback);
    TSoundCallBack* GetCallBack();

    // Starts (restart: from the beginning of the source) or resumes, fading in over fadeIn seconds. The
    // first fill runs on the calling thread unless "deferfirststream" is on; a resume restarts the buffer
    // where it stopped and fills nothing itself.
    void Play(bool restart, float fadeIn);
    // Stops at once, or fades out over fadeOut seconds and stops then; done either way.
    void Stop(float fadeOut);
    // Pauses keeping the buffer's place, or resumes.
    void SetPaused(bool paused);
    // Sets the volume (0 to 1) and moves a running fade on; a fade that ends stops or pauses as it says.
    void SetVolume(float volume);
    // One refill step (force: fill the first half now): fills the half the cursors have left, notices the
    // end. False once the sound is over (or not started); without a buffer, whether the clock is still
    // within the source's length.
    bool Update(bool force);
    // Fills `bytes` bytes of destination from the source at the read position, going round with loop;
    // silence after the end. Gives whether data remains.
    bool Fill(uint32_t bytes, void* destination, uint32_t* written, bool loop);
    void Rewind();
    // Seconds of the source; 0 once it has been released.
    double GetTotalSeconds();

    bool IsDone();
    bool IsAllDataQueued();
    // The spooler's lock, for callers that must read a flag and act on it in one step (it is recursive).
    TMutex& GetLock() { return m_lock; }

    // What tests inspect.
    uint32_t GetBufferBytes() const { return m_bufferBytes; }
    float GetBufferSeconds() const { return m_bufferSeconds; }
    bool HasBuffer() const { return m_buffer != nullptr; }
    int32_t GetDeviceVolume();

private:
    void PostCompletionLocked();
    // Starts the buffer for a start that waited for the service step.
    void StartPendingLocked();

    std::shared_ptr<TSound> m_sound;
    TSoundDataSourcePtr m_source;
    uint32_t m_readPosition = 0;
    TSoundCallBack* m_callback = nullptr;
    std::weak_ptr<TSoundSpoolerOwner> m_owner;
    float m_volume = 1.0f;
    std::unique_ptr<TSoundFade> m_fade;
    int m_lastFilledHalf = 2;
    int m_silentHalf = 0;
    std::shared_ptr<shim::audio::ISoundBuffer> m_buffer;
    shim::audio::TPositionNotify m_notify[3];
    std::shared_ptr<shim::audio::ISoundNotify> m_notifyInterface;
    uint32_t m_bufferBytes = 0;
    float m_bufferSeconds = 0.0f;
    bool m_pendingStart = false;
    bool m_playing = false;
    bool m_done = false;
    bool m_loop;
    bool m_allDataQueued = false;
    // Whether a half has been filled since the last rewind: a start before that is the first one, a start
    // after it a resume.
    bool m_filled = false;
    // Whether a spooler without a buffer has posted its completion.
    bool m_silentCompletionPosted = false;
    TMutex m_lock;
    TClockPtr m_clock;
};

}  // namespace QN50
