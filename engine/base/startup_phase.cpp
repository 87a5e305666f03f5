// SPDX-License-Identifier: MIT
#include "engine/base/startup_phase.h"

#include <array>
#include <chrono>
#include <thread>

#include "engine/base/format.h"
#include "engine/base/log.h"

namespace QN50 {

namespace {

constexpr int kPhaseCount = static_cast<int>(TStartupPhaseId::kCount);

constexpr std::array<const char*, kPhaseCount> kPhaseNames = {
    "other",  "settings",          "file index", "strings", "preferences", "sound",
    "device", "glyph calibration", "scripts",    "fonts",   "textures",    "first frame"};

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Everything is touched by the timed thread only, apart from the thread test itself.
struct TStartupTiming {
    std::function<double()> clock = SteadySeconds;
    std::thread::id thread = std::this_thread::get_id();
    double start = SteadySeconds();
    double lastSwitch = start;
    TStartupPhaseId current = TStartupPhaseId::kOther;
    std::array<double, kPhaseCount> seconds{};
    bool done = false;
};

// Made during the program's static initialisation: its start is as near the launch as the program sees.
TStartupTiming g_timing;

bool IsTimed() {
    return !g_timing.done && std::this_thread::get_id() == g_timing.thread;
}

// Charges the time since the last switch to the current phase and makes `next` current.
void SwitchTo(TStartupPhaseId next) {
    const double now = g_timing.clock();
    g_timing.seconds[static_cast<int>(g_timing.current)] += now - g_timing.lastSwitch;
    g_timing.lastSwitch = now;
    g_timing.current = next;
}

}  // namespace

TStartupPhase::TStartupPhase(TStartupPhaseId phase) {
    if (!IsTimed()) return;
    m_timing = true;
    m_outer = g_timing.current;
    SwitchTo(phase);
}

TStartupPhase::~TStartupPhase() {
    // A scope that began before the report ends uncharged after it.
    if (m_timing && IsTimed()) SwitchTo(m_outer);
}

const char* GetStartupPhaseName(TStartupPhaseId phase) {
    const int index = static_cast<int>(phase);
    return index >= 0 && index < kPhaseCount ? kPhaseNames[index] : "";
}

double GetStartupPhaseMs(TStartupPhaseId phase) {
    const int index = static_cast<int>(phase);
    if (index < 0 || index >= kPhaseCount) return 0.0;
    double seconds = g_timing.seconds[index];
    if (IsTimed() && phase == g_timing.current) seconds += g_timing.clock() - g_timing.lastSwitch;
    return seconds * 1000.0;
}

TString FormatStartupReport() {
    // Once reported, the totals end where the report was made.
    const double now = g_timing.done ? g_timing.lastSwitch : g_timing.clock();
    TString phases;
    for (int i = 1; i < kPhaseCount; ++i) {
        const auto phase = static_cast<TStartupPhaseId>(i);
        if (i > 1) phases += ", ";
        phases += FormatString("%s %.1f", GetStartupPhaseName(phase), GetStartupPhaseMs(phase));
    }
    return FormatString(
        "First frame shown %.1f ms after start (%s; other %.1f); steady clock %.6f s at start, %.6f s now",
        (now - g_timing.start) * 1000.0, phases, GetStartupPhaseMs(TStartupPhaseId::kOther), g_timing.start,
        now);
}

void ReportFirstFrame() {
    if (!IsTimed()) return;
    SwitchTo(g_timing.current);
    g_timing.done = true;
    Log(FormatStartupReport());
}

void RestartStartupTiming(std::function<double()> clock) {
    g_timing = TStartupTiming();
    if (clock) g_timing.clock = std::move(clock);
    g_timing.start = g_timing.clock();
    g_timing.lastSwitch = g_timing.start;
}

}  // namespace QN50
