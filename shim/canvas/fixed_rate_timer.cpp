// SPDX-License-Identifier: MIT
#include "shim/canvas/fixed_rate_timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include "shim/log/log.h"

namespace shim::canvas {

// Paces the frame loop by turning elapsed time into whole logic ticks: Idle waits, measures and
// raises OnTimer, and Process spends what is owed.
double TSteadyClock::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TSteadyClock::Sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

TFixedRateTimer::TFixedRateTimer(IClock& clock, double speed, int maxFps)
    : m_clock(clock), m_speed(speed > 0 ? speed : 30), m_maxFps(maxFps > 0 ? maxFps : 35) {
    m_lastMeasure = m_clock.Now();
}

void TFixedRateTimer::SetEnabled(bool enabled) {
    // Time spent disabled is not owed as ticks; enabling twice keeps the running measurement.
    if (enabled && !m_enabled) m_lastMeasure = m_clock.Now();
    m_enabled = enabled;
}

void TFixedRateTimer::Reset() {
    m_lastMeasure = m_clock.Now();
}

void TFixedRateTimer::Idle() {
    if (!m_enabled) {
        m_clock.Sleep(kDisabledSleep);
        return;
    }
    const double period = 1.0 / m_maxFps;
    double now = m_clock.Now();
    if (m_haveFrame && now < m_lastFrame + period) {
        m_clock.Sleep(m_lastFrame + period - now);
        now = m_clock.Now();
    }
    m_lastFrame = now;
    m_haveFrame = true;
    // At speed 30, 0.1 seconds add 3 ticks. A clock that steps back adds none.
    m_owed = std::min(m_owed + std::max(0.0, now - m_lastMeasure) * m_speed, kMaxOwedTicks);
    m_lastMeasure = now;
    ++m_frames;
    if (OnTimer) OnTimer();
}

int TFixedRateTimer::Process() {
    int ran = 0;
    while (m_owed >= 1 && ran < kMaxTicksPerProcess) {
        // Taken off before the call, so a tick that throws is not run again.
        m_owed -= 1;
        ++ran;
        if (!OnProcess) continue;
        try {
            OnProcess();
        } catch (const std::exception& e) {
            Log("Timer: a logic tick failed: %s", e.what());
        } catch (...) {
            Log("Timer: a logic tick failed");
        }
    }
    // With 12.4 ticks owed, 10 run, 2.4 remain and 0.4 is kept.
    m_owed -= std::floor(m_owed);
    return ran;
}

}  // namespace shim::canvas
