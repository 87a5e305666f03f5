// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "shim/audio/format.h"

namespace shim::audio {

// An auto-reset event a buffer signals when its play cursor reaches a notification position: a wait that
// sees it set clears it again.
class TSoundEvent {
public:
    void Set();
    // True when the event was set within timeoutMs milliseconds (0: only looks); clears it.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;
};

struct TPositionNotify {
    // A byte offset inside the buffer, or DSBPN_OFFSETSTOP.
    uint32_t offset = 0;
    std::shared_ptr<TSoundEvent> event;
};

// The notification side of a buffer made with DSBCAPS_CTRLPOSITIONNOTIFY.
class ISoundNotify {
public:
    virtual ~ISoundNotify() = default;
    // Replaces the positions; only while the buffer is stopped. Offsets lie inside the buffer (or are
    // DSBPN_OFFSETSTOP) and every entry has an event.
    virtual HRESULT SetNotificationPositions(uint32_t count, const TPositionNotify* positions) = 0;
};

// A sound buffer. A secondary buffer holds PCM in its own format (mono or stereo, 16-bit, any rate from
// DSBFREQUENCY_MIN to DSBFREQUENCY_MAX) that the device resamples and mixes into its output while the
// buffer plays; the primary buffer stands for the output itself and only takes a format. Every call may
// come from any thread.
class ISoundBuffer {
public:
    virtual ~ISoundBuffer() = default;

    virtual HRESULT GetFormat(TWaveFormat* format) = 0;
    // The primary buffer's format. The device keeps mixing at its own output format; the call checks
    // the format and records it. Secondary buffers answer DSERR_INVALIDCALL.
    virtual HRESULT SetFormat(const TWaveFormat& format) = 0;
    // DSBSTATUS_ flags.
    virtual HRESULT GetStatus(uint32_t* status) = 0;
    // Brings a lost buffer back, silent; its place and its volume stay.
    virtual HRESULT Restore() = 0;

    // Gives write access to `bytes` bytes from `offset` (from the write cursor with DSBLOCK_FROMWRITECURSOR,
    // the whole buffer with DSBLOCK_ENTIREBUFFER): the first part up to the end of the buffer, the rest (or
    // null and 0) from its start. The parts hold the buffer's current bytes; what is written reaches the
    // buffer at Unlock, which takes back the pointers Lock gave and the byte counts written. One lock at a
    // time.
    virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                         uint32_t* bytes2, uint32_t flags) = 0;
    virtual HRESULT Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;

    // Plays from the play cursor; with DSBPLAY_LOOPING round and round, otherwise up to the end of the
    // buffer, where it stops with the cursor back at 0.
    virtual HRESULT Play(uint32_t flags) = 0;
    // Stops; the play cursor keeps its place.
    virtual HRESULT Stop() = 0;
    // The play cursor is the byte the device mixes next; the write cursor is the first byte that may
    // still be changed in time: one mixing period (converted to the buffer's rate) ahead of the play
    // cursor while playing, the play cursor itself while stopped.
    virtual HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual HRESULT SetCurrentPosition(uint32_t position) = 0;

    // DSBVOLUME_MIN to DSBVOLUME_MAX; needs DSBCAPS_CTRLVOLUME.
    virtual HRESULT SetVolume(int32_t hundredthsDb) = 0;
    virtual HRESULT GetVolume(int32_t* hundredthsDb) = 0;

    // The buffer's notification interface; needs DSBCAPS_CTRLPOSITIONNOTIFY.
    virtual HRESULT QueryNotify(std::shared_ptr<ISoundNotify>* notify) = 0;
};

// The sound device: one output of kOutputRate Hz, kOutputChannels channels, signed 16-bit, mixed in
// software from every playing buffer. Buffers may outlive the device; they are silent then.
class ISoundDevice {
public:
    virtual ~ISoundDevice() = default;
    // A new buffer as described: a secondary buffer (size DSBSIZE_MIN..DSBSIZE_MAX, a whole number of
    // frames, a 16-bit mono or stereo PCM format) or, with DSBCAPS_PRIMARYBUFFER, the primary buffer.
    virtual HRESULT CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>* buffer) = 0;
    // Binds the device to a window; DSERR_INVALIDPARAM for window 0 or an unknown level.
    virtual HRESULT SetCooperativeLevel(uintptr_t window, uint32_t level) = 0;
    virtual uintptr_t GetWindow() const = 0;
    virtual uint32_t GetCooperativeLevel() const = 0;
    // Output frames mixed at a time; the write cursors keep this far ahead.
    virtual uint32_t GetPeriodFrames() const = 0;
};

// Result of opening a device: the device, or null; and every reason a device or a driver could not be
// used (one per line), also when a fallback opened in the end.
struct TOpenedDevice {
    std::shared_ptr<ISoundDevice> device;
    std::string message;
};

}  // namespace shim::audio
