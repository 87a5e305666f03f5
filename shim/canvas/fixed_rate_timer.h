// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

namespace shim::canvas {

// Where the timer takes the time from and how it waits.
class IClock {
public:
    virtual ~IClock() = default;
    // Seconds on a monotonic scale.
    virtual double Now() = 0;
    virtual void Sleep(double seconds) = 0;
};

// The system's monotonic clock; Sleep really waits.
class TSteadyClock final : public IClock {
public:
    double Now() override;
    void Sleep(double seconds) override;
};

// A clock that moves only when told (and when slept on, by the time slept): the timer runs on it
// without waiting, for tests.
class TManualClock final : public IClock {
public:
    double Now() override { return m_now; }
    void Sleep(double seconds) override {
        if (seconds > 0) m_now += seconds;
        m_slept += seconds > 0 ? seconds : 0;
    }
    void Advance(double seconds) { m_now += seconds; }
    // Seconds slept so far.
    double Slept() const { return m_slept; }

private:
    double m_now = 0;
    double m_slept = 0;
};

// The fixed-rate timer of the frame loop: logic ticks at `speed` a second, frames at most `maxFps` a
// second, both on one thread.
//
// Each idle pass of the message loop calls Idle. While enabled, Idle sleeps until a frame is due (so at
// most maxFps frames happen a second), adds the time since the last measurement to the ticks owed (in
// ticks, at most kMaxOwedTicks owed) and raises OnTimer (the frame). The frame calls Process, which
// raises OnProcess once per whole tick owed, at most kMaxTicksPerProcess times, then drops the whole ticks
// left and keeps the fraction: lag beyond that is lost, so a slow machine slows the game down instead of
// stalling it. While disabled, Idle raises nothing and sleeps kDisabledSleep. Reset forgets the time since
// the last measurement (after a long operation, so that it is not caught up).
class TFixedRateTimer {
public:
    static constexpr double kMaxOwedTicks = 32;
    static constexpr int kMaxTicksPerProcess = 10;
    static constexpr double kDisabledSleep = 0.005;

    explicit TFixedRateTimer(IClock& clock, double speed = 30, int maxFps = 35);

    std::function<void()> OnProcess;
    std::function<void()> OnTimer;

    bool Enabled() const { return m_enabled; }
    // Enabling starts a fresh measurement.
    void SetEnabled(bool enabled);
    // Ticks a second.
    double Speed() const { return m_speed; }
    int MaxFps() const { return m_maxFps; }

    void Idle();
    // Runs the ticks owed; returns how many ran. An exception leaving one OnProcess is logged and the
    // next tick still runs.
    int Process();
    void Reset();

    // Ticks owed now (whole and fraction).
    double Owed() const { return m_owed; }
    uint64_t Frames() const { return m_frames; }

private:
    IClock& m_clock;
    double m_speed;
    int m_maxFps;
    bool m_enabled = false;
    double m_lastMeasure = 0;
    double m_lastFrame = 0;
    bool m_haveFrame = false;
    double m_owed = 0;
    uint64_t m_frames = 0;
};

}  // namespace shim::canvas
