// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace shim::app {

// A monotonic high-resolution clock: counter ticks and their frequency.
uint64_t GetPerformanceCounter();
uint64_t GetPerformanceFrequency();

// Milliseconds of the monotonic clock, wrapping at 2^32 like the system's millisecond timer.
uint32_t GetTickMilliseconds();

// The frame timer: total running time and time between frames, both standing still while stopped.
class TTimer {
public:
    TTimer();
    // Back to zero, running.
    void Reset();
    void Start();
    void Stop();
    // While stopped: moves the time on by one tenth of a second (single-stepping).
    void Advance();
    bool IsStopped() const { return m_stopped; }

    // Seconds since the clock's origin, whatever the timer's state.
    double GetAbsoluteTime() const;
    // Seconds the timer has been running.
    double GetTime() const;
    // Seconds since the previous call (0 on the first call and while stopped, except for the step of
    // an Advance); never negative.
    float GetElapsedTime();

private:
    uint64_t Now() const;

    bool m_stopped = false;
    uint64_t m_base = 0;         // counter value the running time is measured from
    uint64_t m_stopTime = 0;     // counter value at the stop
    uint64_t m_lastElapsed = 0;  // counter value at the previous GetElapsedTime
};

}  // namespace shim::app
