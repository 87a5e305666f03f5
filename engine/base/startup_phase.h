// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

#include "engine/base/string.h"

namespace QN50 {

// Where the main thread's time goes between the program's start and its first frame on the screen. A
// TStartupPhase scope charges the time it is open to its phase; a scope opened inside another pauses the
// outer one, so every stretch of time is charged once (time outside any scope is "other"). Only the thread
// that started the program is timed; scopes on other threads, and every scope after the first frame, cost
// a test and charge nothing.
//
// When the first frame has been presented, ReportFirstFrame writes one line to the log:
//   "First frame shown 231.4 ms after start (device 80.1, textures 40.2, ...; other 30.0); steady clock
//    1234.567890 s at start, 1234.799290 s now"
// The phases are listed in a fixed order, in milliseconds with one decimal. The steady clock (the
// system's monotonic clock) lets a benchmark that noted its own launch time measure the whole start-up,
// the program's loading before its first instruction included.
enum class TStartupPhaseId : int {
    kOther,
    kSettings,
    kFileIndex,
    kStrings,
    kPreferences,
    kSound,
    kDevice,
    kCalibration,
    kScripts,
    kFonts,
    kTextures,
    kFirstFrame,
    kCount
};

class TStartupPhase {
public:
    explicit TStartupPhase(TStartupPhaseId phase);
    ~TStartupPhase();

    TStartupPhase(const TStartupPhase&) = delete;
    TStartupPhase& operator=(const TStartupPhase&) = delete;

private:
    TStartupPhaseId m_outer = TStartupPhaseId::kOther;
    bool m_timing = false;
};

// The phase's name as the report line shows it ("settings", "file index", "strings", ...).
const char* GetStartupPhaseName(TStartupPhaseId phase);

// Writes the report line once, at the first call; later calls do nothing. Called after the first present.
void ReportFirstFrame();

// The report line as ReportFirstFrame would write it now (without ending the timing).
TString FormatStartupReport();

// Milliseconds charged to a phase so far.
double GetStartupPhaseMs(TStartupPhaseId phase);

// For tests: the clock (seconds of a monotonic clock) and the timed thread are taken anew, the totals are
// cleared and timing starts again as at the program's start. An empty clock restores the steady clock.
void RestartStartupTiming(std::function<double()> clock = nullptr);

}  // namespace QN50
