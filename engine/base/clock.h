// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace QN50 {

// The engine's millisecond time that clocks read. Until the platform installs its own time, a monotonic
// millisecond count since the first reading is used. Set and read on the main thread only.
using TClockTimeSource = std::function<uint32_t()>;
// An empty source restores the monotonic count.
void SetClockTimeSource(TClockTimeSource source);
uint32_t GetClockTime();

// A pausable millisecond clock. Everything that runs on its own time base holds one by shared pointer, so
// pausing the clock freezes all of it. A new clock reads 0 and stands still until it is first started.
// All arithmetic wraps as signed 32-bit numbers. Main thread only; no lock.
class TClock {
public:
    static std::shared_ptr<TClock> Create();

    TClock() = default;
    virtual ~TClock() = default;

    // Runs a paused clock: from 0 on the first start, otherwise on from the reading it stood at. Nothing
    // happens to a running clock.
    virtual void Start();
    // Freezes the reading; true when the clock was already paused (nothing changes then).
    virtual bool Pause();
    // Stops the clock at 0; the next Start runs from 0.
    virtual void Reset();
    // The reading in milliseconds.
    virtual int32_t GetMs() const;
    // Sets the reading from now on, paused or running; returns it.
    virtual int32_t SetMs(int32_t reading);

    // The reading as an unsigned count, for callers that compare times without sign.
    uint32_t GetTime() const { return static_cast<uint32_t>(GetMs()); }

    bool IsPaused() const { return m_paused; }

private:
    int32_t RunningMs() const;

    bool m_paused = true;
    bool m_started = false;
    int32_t m_baseTime = 0;     // engine time when the reading was last set
    int32_t m_baseReading = 0;  // the reading at that moment
    int32_t m_heldReading = 0;  // the reading shown while paused
    int32_t m_pausedTotal = 0;  // ms spent paused since the reading was last set
};

using TClockPtr = std::shared_ptr<TClock>;

}  // namespace QN50
