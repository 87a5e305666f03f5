// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace QN50 {

// The sound manager as the engine core sees it: one per process, made by EngineMain after the renderer
// and deleted by the platform teardown; paused while the game window is inactive or the device lost;
// asked once per frame to deliver the completions of finished sounds.
//
// Sound output itself (sound assets, playing instances, groups and volumes, Ogg streaming and the service
// thread) is not built yet, so this manager plays nothing: pausing only records the state, and there are
// never completions to deliver. Main thread only.
class TSoundManager {
public:
    // Becomes the process's sound manager (GetSoundManager).
    TSoundManager();
    // Clears the process's sound manager.
    ~TSoundManager();

    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Pauses or resumes all sound output when the flag changes.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    // Runs the callbacks of sounds that have ended.
    void DeliverCompletions();

private:
    bool m_paused = false;
};

// The process's sound manager; null before EngineMain makes it and after the teardown deleted it.
TSoundManager* GetSoundManager();

// Makes the Ogg Vorbis data source known for ".ogg" sound files. Called once while the platform starts.
void RegisterOggDataSourceBuilder();

// Cooperative levels of the sound device.
constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
// A null window handed to the sound device.
constexpr int32_t DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);

// The sound device of the manager, as far as the platform uses it: the game window it plays for.
class TDirectSound {
public:
    // Binds the device to the window (a framework window id) at a cooperative level: 0 on success,
    // DSERR_INVALIDPARAM for window 0.
    int32_t SetCooperativeLevel(uintptr_t window, uint32_t level);
    uintptr_t GetWindow() const { return m_window; }
    uint32_t GetLevel() const { return m_level; }

private:
    uintptr_t m_window = 0;
    uint32_t m_level = 0;
};

// The sound manager's device; null while there is no sound manager.
TDirectSound* GetDirectSound();

}  // namespace QN50
