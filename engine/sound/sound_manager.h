// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace QN50 {

class TSoundManagerData;

// The sound manager as the engine core sees it: one per process, made by EngineMain after the renderer
// and deleted by the platform teardown; paused while the game window is inactive or the device lost;
// asked once per frame to deliver the completions of finished sounds. It opens the sound device
// (GetDirectSound) for as long as it lives.
//
// Playing instances, groups and volumes, completions and the service thread are not built yet: pausing
// and the master volume only record the state, and there are never completions to deliver. Main thread
// only.
class TSoundManager {
public:
    // Becomes the process's sound manager (GetSoundManager) and opens the sound device.
    TSoundManager();
    // Releases the device and clears the process's sound manager.
    ~TSoundManager();

    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Pauses or resumes all sound output when the flag changes.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    // Runs the callbacks of sounds that have ended.
    void DeliverCompletions();
    // The master volume, 0 silence to 1 full (1 at start). Without group factors every group (-1 is the
    // master itself) plays at it.
    void SetVolume(float volume) { m_volume = volume; }
    float GetVolume(int /*group*/) const { return m_volume; }

private:
    bool m_paused = false;
    float m_volume = 1.0f;
    std::unique_ptr<TSoundManagerData> m_data;
};

// The process's sound manager; null before EngineMain makes it and after the teardown deleted it.
TSoundManager* GetSoundManager();

}  // namespace QN50
