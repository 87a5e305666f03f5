// SPDX-License-Identifier: MIT
#include "shim/app/timer.h"

#include <chrono>

namespace shim::app {

// Reads the steady clock as raw ticks, as ticks per second and as wrapping milliseconds, and
// builds a stoppable frame timer on top. While running, the timer reads the live counter; while
// stopped, it reads a frozen value. Start shifts the origin, so running time goes on from where it
// froze.
uint64_t GetPerformanceCounter() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

uint64_t GetPerformanceFrequency() {
    using Period = std::chrono::steady_clock::period;
    return static_cast<uint64_t>(Period::den / Period::num);
}

uint32_t GetTickMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TTimer::TTimer() {
    Reset();
}

uint64_t TTimer::Now() const {
    return m_stopped ? m_stopTime : GetPerformanceCounter();
}

void TTimer::Reset() {
    m_stopped = false;
    m_base = m_lastElapsed = GetPerformanceCounter();
    m_stopTime = 0;
}

void TTimer::Start() {
    if (!m_stopped) return;
    // The stopped stretch does not count: move the origin on by it.
    const uint64_t now = GetPerformanceCounter();
    m_base += now - m_stopTime;
    m_lastElapsed = now;
    m_stopped = false;
}

void TTimer::Stop() {
    if (m_stopped) return;
    m_stopTime = GetPerformanceCounter();
    // Time since the last GetElapsedTime is dropped here, so a stopped timer reports 0 until
    // Advance.
    m_lastElapsed = m_stopTime;
    m_stopped = true;
}

void TTimer::Advance() {
    // With nanosecond ticks this adds 100000000, which GetTime and the next GetElapsedTime both
    // see through Now.
    if (m_stopped) m_stopTime += GetPerformanceFrequency() / 10;
}

double TTimer::GetAbsoluteTime() const {
    return static_cast<double>(GetPerformanceCounter()) / static_cast<double>(GetPerformanceFrequency());
}

double TTimer::GetTime() const {
    return static_cast<double>(Now() - m_base) / static_cast<double>(GetPerformanceFrequency());
}

float TTimer::GetElapsedTime() {
    const uint64_t now = Now();
    const uint64_t previous = m_lastElapsed;
    m_lastElapsed = now;
    // The ticks are unsigned, so subtracting a later value would wrap to a huge time.
    if (now <= previous) return 0.0f;
    return static_cast<float>(static_cast<double>(now - previous) /
                              static_cast<double>(GetPerformanceFrequency()));
}

}  // namespace shim::app
