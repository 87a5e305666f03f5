// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"
#include "engine/base/clock.h"
#include "engine/sound/sound_spooler.h"

namespace QN50 {

class TSound;
class TSoundInstance;
using TSoundInstancePtr = std::shared_ptr<TSoundInstance>;

// Told on the main thread that a playing instance has reached its end. Owned by its user; instances and
// queued completions only point to it, and destroying it detaches it from both.
class TSoundCallBack {
public:
    TSoundCallBack() = default;
    virtual ~TSoundCallBack();
    TSoundCallBack(const TSoundCallBack&) = delete;
    TSoundCallBack& operator=(const TSoundCallBack&) = delete;

    // timed: the call comes at a time on the instance's clock (the sound's length) rather than at once.
    virtual void Call(const TSoundInstancePtr& instance, bool timed) = 0;
    virtual void OnCompleted(const TSoundInstancePtr& instance);
    virtual void OnTimer(const TSoundInstancePtr& instance);
};

// One playing occurrence of a sound, shared by whoever started it and the sound manager's registry. It
// owns the streaming buffer that plays it and a millisecond clock of its own that runs while it plays and
// stands still while it is paused, so its completion comes after the sound's length of playing time.
//
// With the setting "warnondeadsound" on, the instance keeps only a weak link to its sound: music and
// looping sounds whose sound has no owner left are stopped at the next service step (and logged).
//
// Main thread, except Update, SetVolume, GetGroup and IsDonePlaying, which the service thread calls under
// the manager lock. Operations that change the instance take the manager lock (when a manager exists)
// before the buffer's own.
class TSoundInstance : public TSoundSpoolerOwner, public std::enable_shared_from_this<TSoundInstance> {
public:
    TSoundInstance(std::shared_ptr<TSound> sound, bool loop);
    ~TSoundInstance() override;
    TSoundInstance(const TSoundInstance&) = delete;
    TSoundInstance& operator=(const TSoundInstance&) = delete;

    // Links the buffer back to this instance; once, right after the instance is wrapped in its shared
    // pointer.
    void Init();
    // Starts playing in the manager's pause state: a paused start waits, clock included, for the resume.
    void Play(float fadeInSeconds);
    // Stops for good, at once (0) or after a fade.
    void Kill(float fadeOutSeconds);
    // A killed instance is not resumed, and a pause request stops it at once.
    void SetPaused(bool paused);
    void SetVolume(float volume);
    // One refill step of the buffer.
    bool Update();
    bool IsDonePlaying();
    // The completion callback (null clears it). Set after all the data has been queued, the completion is
    // posted at once, timed at the sound's length.
    void SetCallBack(TSoundCallBack* callback);
    TSoundCallBack* GetCallBack();
    // The sound while it lives (empty with "warnondeadsound" on once every owner dropped it).
    std::shared_ptr<TSound> GetSound();
    // The live sound's group, else the group the instance was made with.
    int GetGroup();
    bool IsLooping() const { return m_loop; }
    bool IsPaused() const { return m_paused; }
    bool IsKilled() const { return m_killed; }
    const TClockPtr& GetClock() const { return m_clock; }
    TSoundSpooler& GetSpooler() { return *m_spooler; }

    float GetSoundLength() override;

private:
    bool m_killed = false;
    bool m_paused = false;
    bool m_loop;
    int m_group = 0;
    bool m_warnOnDeadSound = false;
    TClockPtr m_clock;
    std::weak_ptr<TSound> m_weakSound;
    TString m_name;
    std::shared_ptr<TSound> m_sound;
    std::unique_ptr<TSoundSpooler> m_spooler;
};

}  // namespace QN50
