// SPDX-License-Identifier: MIT
#include "engine/lua/task.h"

#include "engine/base/clock.h"

namespace QN50 {

namespace {

// A task this late is re-based to the current time before it runs.
constexpr int32_t kMaxLateness = 1000;

// a - b as a signed 32-bit difference, so that the wrap of the millisecond counter is harmless.
int32_t Diff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

}  // namespace

bool TTask::IsReady(bool) {
    return true;
}

TAnimTask::TAnimTask(std::shared_ptr<TClock> clock) : m_clock(std::move(clock)) {
    m_due = GetTime();
}

TAnimTask::~TAnimTask() = default;

uint32_t TAnimTask::GetTime() const {
    return m_clock ? static_cast<uint32_t>(m_clock->GetMs()) : GetClockTime();
}

bool TAnimTask::IsReady(bool drawPass) {
    if (drawPass) return m_drawPass;
    return !m_drawPass && !IsIdle() && Diff(GetTime(), m_due) >= 0;
}

bool TAnimTask::Run() {
    const uint32_t now = GetTime();
    if (Diff(now, m_due) > kMaxLateness) m_due = GetTime();
    bool result;
    do {
        m_due =
            m_reschedule ? now + static_cast<uint32_t>(m_period) : m_due + static_cast<uint32_t>(m_period);
        result = Step();
        // Compared as a signed difference: an unsigned test would spin for billions of rounds when the
        // due time wraps past zero ahead of the counter.
    } while (result && m_catchUp && !IsIdle() && Diff(m_due, now) < 0);
    return result;
}

void TAnimTask::SetTimer(int delay, int mode) {
    m_period = delay;
    m_reschedule = false;
    m_catchUp = false;
    switch (mode) {
        case 0:
            m_period = 0;
            break;
        case 1:
            m_reschedule = true;
            break;
        case 3:
            m_catchUp = true;
            break;
        default:
            break;
    }
    if (!m_reschedule && !IsIdle()) {
        m_due += static_cast<uint32_t>(delay);
    } else {
        m_due = GetTime() + static_cast<uint32_t>(delay);
    }
}

int TAnimTask::GetElapsed() const {
    return IsIdle() ? -1 : Diff(GetTime(), m_due);
}

void TAnimTask::SetIdle() {
    m_due = kIdle;
    m_drawPass = false;
}

void TAnimTask::SetClock(std::shared_ptr<TClock> clock) {
    if (IsIdle()) {
        m_clock = std::move(clock);
        return;
    }
    const int32_t left = Diff(m_due, GetTime());
    m_clock = std::move(clock);
    m_due = GetTime() + static_cast<uint32_t>(left);
}

}  // namespace QN50
