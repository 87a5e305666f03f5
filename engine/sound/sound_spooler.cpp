// SPDX-License-Identifier: MIT
#include "engine/sound/sound_spooler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/sound/sound_manager_data.h"

namespace QN50 {

using namespace shim::audio;

namespace {

std::atomic<TSoundCompletionSink*> g_sink{nullptr};

// The source name of this part's lines in the device-error log form.
constexpr const char* kErrorSource = "soundinstancedata";

void LogFailure(HRESULT hr, int line) {
    LogDxError(static_cast<uint32_t>(hr), kErrorSource, line);
}

}  // namespace

void SetSoundCompletionSink(TSoundCompletionSink* sink) {
    g_sink.store(sink);
}

TSoundCompletionSink* GetSoundCompletionSink() {
    return g_sink.load();
}

TSoundFade::TSoundFade(float seconds, float from, float to, bool stopAtEnd, bool pauseAtEnd)
    : m_clock(TClock::Create()),
      m_seconds(seconds),
      m_from(from),
      m_to(to),
      m_stopAtEnd(stopAtEnd),
      m_pauseAtEnd(pauseAtEnd) {
    m_clock->Start();
}

bool TSoundFade::Evaluate(float* value) const {
    const float t = static_cast<float>(m_clock->GetMs()) / 1000.0f;
    if (m_seconds < t) {
        *value = m_to;
        return false;
    }
    const float c = t / m_seconds;
    *value = m_from * (1.0f - c) + m_to * c;
    return true;
}

uint32_t TSoundSpooler::BufferBytes(uint64_t bytesPerSecond) {
    uint64_t bytes = (2 * bytesPerSecond + 7) / 8 * 8;
    bytes = std::clamp<uint64_t>(bytes, DSBSIZE_MIN, DSBSIZE_MAX);
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, kMaxBufferBytes));
}

int32_t TSoundSpooler::DeviceVolume(float x) {
    if (x == 0.0f) return DSBVOLUME_MIN;
    const auto volume = static_cast<int32_t>(-5000.0f * (1.0f - x));
    // Volumes past full or below silence are not the device's to take.
    return std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
}

TSoundSpooler::TSoundSpooler(TClockPtr clock, TSoundDataSourcePtr source, std::shared_ptr<TSound> sound, bool loop)
    : m_sound(std::move(sound)), m_source(std::move(source)), m_loop(loop), m_clock(std::move(clock)) {
    if (!m_source) return;
    const TWaveFormat format = Pcm16Format(m_source->GetRate(), static_cast<uint16_t>(m_source->GetChannels()));
    m_bufferBytes = BufferBytes(format.avgBytesPerSec);
    m_bufferSeconds = format.avgBytesPerSec > 0 ? static_cast<float>(m_bufferBytes) / format.avgBytesPerSec : 0.0f;

    for (TPositionNotify& entry : m_notify) entry.event = std::make_shared<TSoundEvent>();
    ISoundDevice* device = GetDirectSound();
    if (!device) return;
    TBufferDesc desc;
    desc.flags = kBufferFlags;
    desc.bufferBytes = m_bufferBytes;
    desc.format = &format;
    HRESULT hr = device->CreateSoundBuffer(desc, &m_buffer);
    if (Failed(hr)) {
        m_buffer.reset();
        LogFailure(hr, __LINE__);
        return;
    }
    // Refills are driven by polling the cursors; the notifications are registered but nothing waits on
    // them.
    m_notify[0].offset = 0;
    m_notify[1].offset = m_bufferBytes / 2;
    m_notify[2].offset = DSBPN_OFFSETSTOP;
    hr = m_buffer->QueryNotify(&m_notifyInterface);
    if (Failed(hr)) {
        LogFailure(hr, __LINE__);
        return;
    }
    hr = m_notifyInterface->SetNotificationPositions(2, m_notify);
    if (Failed(hr)) LogFailure(hr, __LINE__);
}

TSoundSpooler::~TSoundSpooler() {
    TMutexLock hold(m_lock);
    Stop(0.0f);
    // Buffers of the sound device are reference counted: releasing one after the device is gone is safe.
    m_notifyInterface.reset();
    m_buffer.reset();
}

void TSoundSpooler::SetInstance(std::weak_ptr<TSoundSpoolerOwner> owner) {
    TMutexLock hold(m_lock);
    m_owner = std::move(owner);
}

void TSoundSpooler::SetCallBack(TSoundCallBack* callback) {
    TMutexLock hold(m_lock);
    m_callback = callback;
}

TSoundCallBack* TSoundSpooler::GetCallBack() {
    TMutexLock hold(m_lock);
    return m_callback;
}

bool TSoundSpooler::IsDone() {
    TMutexLock hold(m_lock);
    return m_done;
}

bool TSoundSpooler::IsAllDataQueued() {
    TMutexLock hold(m_lock);
    return m_allDataQueued;
}

int32_t TSoundSpooler::GetDeviceVolume() {
    TMutexLock hold(m_lock);
    int32_t volume = DSBVOLUME_MIN;
    if (m_buffer) m_buffer->GetVolume(&volume);
    return volume;
}

double TSoundSpooler::GetTotalSeconds() {
    TMutexLock hold(m_lock);
    return m_source ? m_source->GetSeconds() : 0.0;
}

void TSoundSpooler::Rewind() {
    TMutexLock hold(m_lock);
    m_readPosition = 0;
    m_allDataQueued = !m_source;
    m_silentHalf = 0;
    m_lastFilledHalf = 2;
    m_filled = false;
}

void TSoundSpooler::Play(bool restart, float fadeIn) {
    TMutexLock hold(m_lock);
    m_fade.reset();
    if (fadeIn > 0.0f) m_fade = std::make_unique<TSoundFade>(fadeIn, 0.0f, 1.0f, false, false);
    SetVolume(m_volume);
    if (restart) {
        if (m_buffer) {
            m_buffer->Stop();
            m_buffer->SetCurrentPosition(0);
        }
        m_playing = false;
        Rewind();
    }
    // Done is final: a sound that has played out is not started again by a resume.
    if (!m_buffer || m_playing || m_done) return;
    if (m_filled) {
        // A resume: the buffer goes on where it stopped, and the cursors decide the next refill. Filling
        // the first half here would overwrite sound not yet played.
        m_playing = true;
        const HRESULT hr = m_buffer->Play(DSBPLAY_LOOPING);
        if (Failed(hr)) LogFailure(hr, __LINE__);
        return;
    }
    if (GetConfigBool("deferfirststream")) {
        m_pendingStart = true;
        return;
    }
    m_playing = true;
    Update(true);
    const HRESULT hr = m_buffer->Play(DSBPLAY_LOOPING);
    if (Failed(hr)) LogFailure(hr, __LINE__);
}

void TSoundSpooler::Stop(float fadeOut) {
    TMutexLock hold(m_lock);
    m_fade.reset();
    // A start still waiting for the sound thread is called off too.
    m_pendingStart = false;
    if (!m_buffer || !m_playing) {
        m_done = true;
        return;
    }
    if (fadeOut > 0.0f) {
        m_fade = std::make_unique<TSoundFade>(fadeOut, 1.0f, 0.0f, true, false);
        return;
    }
    const HRESULT hr = m_buffer->Stop();
    if (Failed(hr)) LogFailure(hr, __LINE__);
    m_playing = false;
    m_done = true;
}

void TSoundSpooler::SetPaused(bool paused) {
    TMutexLock hold(m_lock);
    m_fade.reset();
    if (!paused) {
        Play(false, 0.0f);
        return;
    }
    // A start waiting for the sound thread would otherwise begin while paused; the resume asks again.
    m_pendingStart = false;
    if (m_buffer && m_playing) {
        const HRESULT hr = m_buffer->Stop();
        if (Failed(hr)) LogFailure(hr, __LINE__);
        m_playing = false;
    }
}

void TSoundSpooler::SetVolume(float volume) {
    TMutexLock hold(m_lock);
    m_volume = volume;
    float factor = 1.0f;
    if (m_fade) {
        if (!m_fade->Evaluate(&factor)) {
            const bool stop = m_fade->StopsAtEnd();
            const bool pause = m_fade->PausesAtEnd();
            m_fade.reset();
            if (stop) {
                Stop(0.0f);
            } else if (pause) {
                SetPaused(true);
            }
        }
    }
    if (!m_buffer) return;
    const int32_t deviceVolume = DeviceVolume(m_volume * factor);
    uint32_t status = 0;
    HRESULT hr = m_buffer->GetStatus(&status);
    if (Failed(hr)) {
        LogFailure(hr, __LINE__);
    } else if (status & DSBSTATUS_BUFFERLOST) {
        hr = m_buffer->Restore();
        if (Failed(hr)) LogFailure(hr, __LINE__);
    }
    hr = m_buffer->SetVolume(deviceVolume);
    if (Failed(hr)) LogFailure(hr, __LINE__);
}

bool TSoundSpooler::Update(bool force) {
    TMutexLock hold(m_lock);
    if (!m_buffer) {
        const auto lengthMs = static_cast<uint32_t>(GetTotalSeconds() * 1000.0);
        const bool within = m_clock && m_clock->GetTime() <= lengthMs;
        // A silent one-shot ends when its time is up, as it would have with a buffer, so that its
        // owner leaves the manager and its callback is called.
        if (!within && !m_loop && !m_done) {
            m_done = true;
            if (!m_silentCompletionPosted) {
                m_silentCompletionPosted = true;
                PostCompletionLocked();
            }
        }
        return within;
    }
    if (!m_playing && !m_pendingStart) return false;

    uint32_t play = 0;
    uint32_t write = 0;
    HRESULT hr = m_buffer->GetCurrentPosition(&play, &write);
    if (Failed(hr)) LogFailure(hr, __LINE__);

    const uint32_t middle = m_bufferBytes / 2;
    int half;
    if (m_pendingStart || force) {
        half = 1;
    } else if (write < middle) {
        // The write cursor has come round to the first half: the second is free once the play cursor
        // has left it too.
        if (play > middle) return true;
        half = 2;
    } else {
        if (play <= middle) return true;
        half = 1;
    }

    if (half == m_lastFilledHalf) {
        StartPendingLocked();
        return true;
    }
    if (m_allDataQueued && m_silentHalf != 0 && half != m_silentHalf) {
        // The half that held the last data has played out and the silent one is playing.
        m_done = true;
        hr = m_buffer->Stop();
        if (Failed(hr)) LogFailure(hr, __LINE__);
        m_playing = false;
        return false;
    }

    void* part1 = nullptr;
    uint32_t bytes1 = 0;
    void* part2 = nullptr;
    uint32_t bytes2 = 0;
    hr = m_buffer->Lock(half == 1 ? 0 : middle, middle, &part1, &bytes1, &part2, &bytes2, 0);
    if (Failed(hr)) {
        LogFailure(hr, __LINE__);
        return false;
    }
    m_lastFilledHalf = half;
    m_filled = true;
    // Each spooler decodes straight into its own locked half, so fills on two threads never share a
    // staging area.
    uint32_t written = 0;
    m_allDataQueued = !Fill(bytes1, part1, &written, m_loop);
    if (written == 0) m_silentHalf = half;
    hr = m_buffer->Unlock(part1, bytes1, part2, bytes2);
    if (Failed(hr)) LogFailure(hr, __LINE__);

    StartPendingLocked();
    return true;
}

void TSoundSpooler::StartPendingLocked() {
    if (!m_pendingStart) return;
    m_pendingStart = false;
    const HRESULT hr = m_buffer->Play(DSBPLAY_LOOPING);
    if (Failed(hr)) LogFailure(hr, __LINE__);
    m_playing = true;
}

bool TSoundSpooler::Fill(uint32_t bytes, void* destination, uint32_t* written, bool loop) {
    TMutexLock hold(m_lock);
    auto* out = static_cast<uint8_t*>(destination);
    std::memset(out, 0, bytes);
    *written = 0;
    bool finished = !m_source;
    while (!finished && *written < bytes) {
        const uint32_t start = m_readPosition;
        const uint64_t length = m_source->GetByteLength();
        uint32_t wanted = bytes - *written;
        if (start + static_cast<uint64_t>(wanted) >= length) {
            wanted = length > start ? static_cast<uint32_t>(length - start) : 0;
            finished = true;
        }
        uint32_t got = wanted > 0 ? m_source->Read(out + *written, start, wanted) : 0;
        got = std::min(got, wanted);
        // A short read is the end of what the source can give (its end, or an error).
        if (got < wanted) finished = true;
        m_readPosition += got;
        *written += got;
        if (!finished) continue;
        if (loop) {
            // A source that gives nothing from its very start would loop forever: it has ended.
            if (start == 0 && got == 0) break;
            m_readPosition = 0;
            finished = false;
            continue;
        }
        m_source.reset();
        m_sound.reset();
        m_readPosition = 0;
        PostCompletionLocked();
    }
    return !finished;
}

void TSoundSpooler::PostCompletionLocked() {
    if (!m_callback) return;
    std::shared_ptr<TSoundSpoolerOwner> owner = m_owner.lock();
    if (!owner) return;
    TSoundCompletionSink* sink = GetSoundCompletionSink();
    if (!sink) return;
    const auto timeMs = static_cast<uint32_t>(owner->GetSoundLength() * 1000.0f);
    sink->PostCompletion(std::move(owner), m_callback, timeMs);
}

}  // namespace QN50
