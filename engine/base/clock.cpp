// SPDX-License-Identifier: MIT
#include "engine/base/clock.h"

#include <chrono>

namespace QN50 {

namespace {

// Supplies wrapping millisecond time, from an installed source or a steady clock, and the pausable
// clocks that read it. A TClock does not tick: it keeps the engine time and reading of its last
// SetMs and derives the present reading from them on demand. Start and Pause move it between that
// derived reading and a held one.
TClockTimeSource& TimeSource() {
    static TClockTimeSource source;
    return source;
}

uint32_t MonotonicMs() {
    // Fixed on the first call, which therefore returns about 0; the 32-bit count wraps after some
    // 49.7 days.
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Signed 32-bit arithmetic that wraps, done in unsigned (where overflow is defined).
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t Now() {
    return static_cast<int32_t>(GetClockTime());
}

}  // namespace

void SetClockTimeSource(TClockTimeSource source) {
    TimeSource() = std::move(source);
}

uint32_t GetClockTime() {
    const TClockTimeSource& source = TimeSource();
    return source ? source() : MonotonicMs();
}

std::shared_ptr<TClock> TClock::Create() {
    return std::make_shared<TClock>();
}

int32_t TClock::RunningMs() const {
    // Set to 0 at time 1000, paused at 1500 and started at 1800, the clock has a paused total of
    // 300, so at 2000 it reads 0 + 1000 - 300 = 700.
    return Sub(Add(m_baseReading, Sub(Now(), m_baseTime)), m_pausedTotal);
}

int32_t TClock::GetMs() const {
    return m_paused ? m_heldReading : RunningMs();
}

int32_t TClock::SetMs(int32_t reading) {
    m_baseTime = Now();
    m_baseReading = reading;
    m_heldReading = reading;
    m_pausedTotal = 0;
    return reading;
}

void TClock::Start() {
    if (!m_paused) return;
    m_paused = false;
    // The first start overrides a reading given earlier through SetMs. Reset leaves m_started
    // alone, so a later Start resumes from the held 0.
    if (!m_started) {
        m_started = true;
        SetMs(0);
        return;
    }
    // The time spent paused is what the running reading has moved past the held one.
    m_pausedTotal = Add(m_pausedTotal, Sub(RunningMs(), m_heldReading));
}

bool TClock::Pause() {
    if (m_paused) return true;
    m_heldReading = RunningMs();
    m_paused = true;
    return false;
}

void TClock::Reset() {
    SetMs(0);
    m_paused = true;
}

}  // namespace QN50
