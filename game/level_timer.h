// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "game/reset_hook.h"
#include "game/vp/widgets.h"
#include "game/vp/window.h"

// The level's clock, the window "Timer": the hint clock with its growing hint period, the find stamp
// (cleared 20 s after it was set, so the level knows the player has gone idle), the level's time allowance
// extended by every hold and pause, and a dark overlay over the parent while a pause is shown. Every time
// is a platform time in milliseconds. The level window builds it after its children exist, ticks it every
// 100 ms and holds it until the level begins. It draws nothing itself; the overlay it shows is painted again
// after a device reset (a change of display mode), so the level stays darkened. Main thread only.
class CTimer : public vpCWindowKV {
public:
    static constexpr uint32_t kFirstHintPeriod = 20000;
    static constexpr uint32_t kHintPeriodStep = 5000;
    static constexpr uint32_t kLongestHintPeriod = 35000;
    static constexpr uint32_t kIdleTime = 20000;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CTimer, vpCWindowKV, ClassId);

    CTimer();
    ~CTimer() override;

    // The level's time in seconds; restarts the hint clock and ticks once.
    void SetTime(int seconds);
    // Holds the level from now until ClearPaused.
    void Start();
    // Ends the hold: the next tick accounts for it.
    void ClearPaused();
    // A pause from now until the next tick, shown by the overlay.
    void Pause();
    void RestartHintClock();
    // The hint period has passed since the hint clock was restarted.
    bool HintReady();
    // 0, 20000, 25000, 30000, 35000, then 35000 for good.
    void GrowHintPeriod();
    void StampFind();
    uint32_t GetFindStamp() const { return m_findStamp; }

    // The tick: drops the overlay; unless held, clears an old find stamp and accounts for a hold or pause.
    bool OnTimer() override;

    uint32_t GetHintPeriod() const { return m_hintPeriod; }
    bool IsPaused() const { return m_paused; }
    uint32_t GetHintClockStart() const { return m_hintClockStart; }
    int32_t GetTimeAllowance() const { return m_timeAllowance; }
    uint32_t GetLevelStart() const { return m_levelStart; }
    int32_t GetPauseStart() const { return m_pauseStart; }
    bool HasPauseOverlay() const { return m_pauseOverlay != nullptr; }

private:
    void ShowPauseOverlay();
    void RemovePauseOverlay();
    // Paints the overlay's texture black; again after every device reset, which loses a texture's pixels.
    void FillPauseOverlay();

    uint32_t m_hintPeriod = 0;
    bool m_paused = false;
    uint32_t m_hintClockStart = 0;
    uint32_t m_findStamp = 0;
    int32_t m_timeAllowance = 0;
    uint32_t m_levelStart = 0;
    std::shared_ptr<vpIImage> m_pauseOverlay;
    vpTexturePtr m_pauseTexture;
    int32_t m_pauseStart = -1;
    // Paints the overlay again after each device reset.
    CDeviceResetHook m_resetHook{[this] { FillPauseOverlay(); }};
};
