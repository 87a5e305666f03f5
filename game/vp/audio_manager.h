// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/base/string.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_instance.h"

// The game's sound front end: plays sound assets by name as effects or music, once or looping; keeps the
// assets it asked for (by the plain name, so the first Play of a name fixes its group and memory mode)
// and a record of every sound it started; forgets a one-shot sound's record when that very instance
// reports its end; stops everything at once and sets the master volume. Main thread only: completions
// arrive through the sound manager's delivery pass.
class vpCAudioManagerKV {
public:
    // Told by the sound manager that a watched instance ended; handles completions and timed calls alike.
    class SCompleted : public QN50::TSoundCallBack {
    public:
        struct TData;
        explicit SCompleted(TData* data) : m_data(data) {}
        void Call(const QN50::TSoundInstancePtr& instance, bool timed) override;

    private:
        TData* m_data;
    };

    // The one handle; its data is made by the first call and deleted at program exit.
    static vpCAudioManagerKV* Instance();

    // Starts the sound: music in group 1 held in memory, effects in group 0 streamed.
    void Play(QN50::TString name, bool loop, bool music);
    // Stops every sound and forgets every record and every cached asset.
    void StopAll();
    // The sound manager's master volume, 0..1.
    void SetMasterVolume(float volume);

    // What tests inspect: started sounds still recorded, and cached assets.
    size_t GetPlayingCount() const;
    size_t GetCachedCount() const;
    // The recorded instances, in start order.
    std::vector<QN50::TSoundInstancePtr> GetPlayingInstances() const;

private:
    vpCAudioManagerKV();
    void PlaySound(const QN50::TString& name, bool loop, bool music);
    static vpCAudioManagerKV* Create();

    SCompleted::TData* m_data;
};
