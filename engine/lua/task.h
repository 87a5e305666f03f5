// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

namespace QN50 {

class TClock;  // engine/base/clock.h

// A cooperative work item of the main thread, stepped by a TTaskManager.
class TTask {
public:
    TTask() = default;
    virtual ~TTask() = default;

    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;

    // Whether the task may run in this pass (drawPass: the pass belongs to drawing a frame).
    virtual bool IsReady(bool drawPass);
    // The task's action. False asks the manager to delete the task.
    virtual bool Run() = 0;
};

// A task with a millisecond timer: it runs when its due time has come, then the due time moves on by
// its period. Times are read from the task's clock, or from the engine's time (GetClockTime) when it
// has none; all comparisons are wrap-safe signed 32-bit differences.
//
// SetTimer modes:
//   0  one delay: the period is 0, so a task whose Step keeps returning true stays due on every pass
//   1  periodic, each due time counted from the time of the run (no drift correction)
//   2  periodic from the previous due time (keeps its phase)
//   3  as 2, and a late task runs again at once until its due time is ahead (catch-up)
// A task more than 1000 ms late is re-based to the current time before it runs, so it never runs a
// burst of missed expiries for a long stall.
class TAnimTask : public TTask {
public:
    static constexpr uint32_t kIdle = 0xFFFFFFFFu;

    // Due at once.
    explicit TAnimTask(std::shared_ptr<TClock> clock = nullptr);
    ~TAnimTask() override;

    // In a draw pass: the draw-pass flag. Otherwise: not a draw-pass task, not idle and due.
    bool IsReady(bool drawPass) override;
    // Moves the due time on, then runs Step (repeatedly with catch-up while the task is behind); Step may
    // re-arm or idle the task and its choice stands. Returns what the last Step returned.
    bool Run() override;
    // The action at each expiry; false ends the task.
    virtual bool Step() = 0;

    // The clock's reading, or the engine's time without a clock, in milliseconds.
    uint32_t GetTime() const;
    // Arms the timer: delay in milliseconds, mode 0..3 as above.
    void SetTimer(int delay, int mode);
    // -1 while idle, else the time since the due time (negative while waiting).
    int GetElapsed() const;
    // Never due until SetTimer arms the task again; clears the draw-pass flag.
    void SetIdle();
    bool IsIdle() const { return m_due == kIdle; }
    // Draw-pass tasks run in every draw pass and in no other pass.
    void SetDrawPass(bool drawPass) { m_drawPass = drawPass; }
    // Switches the time source keeping the time left until the task is due.
    void SetClock(std::shared_ptr<TClock> clock);
    std::shared_ptr<TClock> GetClock() const { return m_clock; }

private:
    bool m_drawPass = false;
    uint32_t m_due = 0;
    int m_period = 0;
    bool m_reschedule = false;
    bool m_catchUp = false;
    std::shared_ptr<TClock> m_clock;
};

}  // namespace QN50
