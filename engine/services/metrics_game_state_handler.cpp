// SPDX-License-Identifier: MIT
#include "engine/services/metrics_game_state_handler.h"

#include <cstdio>
#include <filesystem>

#include "engine/base/clock.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/save_file.h"

namespace QN50 {

namespace {

// Records chosen state values and timings as metrics lines and keeps a play-time total across
// runs. OnSetState first offers a key to ParseCommand, which assembles blocks of values; other
// keys set the output paths or are stored and drive stopwatches. A status block is written at its
// end key, an elapsed block once the total play time reaches its minutes, and session blocks at
// Shutdown. There is no timer: elapsed blocks are checked whenever the store sets, reads or asks
// something, and in Finish. They wait until an output folder is known.
constexpr int32_t kMinute = 60000;
// "elapsed-time" and "begin-elapsed" are followed by one separator character, then the stopwatch's name
// or the number of minutes.
constexpr int32_t kStopwatchNameStart = 13;
// In "begin-elapsed 15" the prefix fills positions 0 to 12 and the separator 13, so the number
// starts at 14.
constexpr int32_t kElapsedMinutesStart = 14;

bool StartsWith(const TString& text, const char* prefix) {
    return text.Find(prefix, kSearchAnchored, 0) == 0;
}

bool IsDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}

// A folder-relative file name that stays inside the folder.
bool StaysInside(const TString& name) {
    // Whole path components are compared, so "/runs/../a.csv" is refused even though it would end
    // inside, and "/a..b.csv" is accepted.
    for (const auto& part : std::filesystem::path(name.CStr())) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

// ---- Stopwatches ----

int32_t TStopwatch::Read(uint32_t now) const {
    // Unsigned subtraction stays right when the clock wraps: started at 4294967290 and read at 10,
    // the stopwatch has run 16 ms.
    return running ? static_cast<int32_t>(static_cast<uint32_t>(ms) + (now - startTime)) : ms;
}

void TStopwatch::Start(uint32_t now, int32_t from) {
    ms = from;
    startTime = now;
    running = true;
}

void TStopwatch::Stop(uint32_t now) {
    // Read adds the running stretch only while running is true, so the flag is cleared afterwards.
    ms = Read(now);
    running = false;
}

int32_t TMetricsData::ReadStopwatch(const TString& name) const {
    auto found = stopwatches.find(name);
    return found != stopwatches.end() ? found->second.Read(GetClockTime()) : 0;
}

uint32_t TMetricsData::GetTotalPlayTime() const {
    return storedPlayTime + (GetClockTime() - startTime);
}

// ---- Values ----

TString TStatusValue::GetValue(const TMetricsData& data) const {
    // The name is looked up when the value is asked for, not when "add-state" arrives, so the
    // block shows the state of that later moment.
    auto found = data.values.find(m_text);
    return found != data.values.end() ? found->second : TString();
}

TString TElapsedTimeValue::GetValue(const TMetricsData& data) const {
    return FormatString("%d", data.ReadStopwatch(m_text));
}

TString TConstValue::GetValue(const TMetricsData&) const {
    return m_text;
}

// ---- Lines ----

TString QuoteMetricsValue(const TString& value) {
    TString text = value;
    // Inner quotes are doubled before the outer ones are added, so the outer pair stays single. 42
    // stays bare, 1,5 becomes "1,5" and won becomes "won".
    text.Replace("\"", "\"\"", kSearchAll);
    // A quote or a line break left bare would break the line, whatever the value begins with.
    const bool quoted = !IsDigit(value.CharAt(0)) || value.FindFirstOf(",\"\r\n") >= 0;
    return quoted ? TString("\"") + text + "\"" : text;
}

TString FormatMetricsLine(const TString& name, const TString& dateText, const std::vector<TString>& values) {
    TString line = name;
    line += ",The current date/time is: ";
    line += dateText;
    for (const TString& value : values) {
        line += ",";
        line += QuoteMetricsValue(value);
    }
    line += "\r\n";
    return line;
}

// ---- The recorder ----

TMetricsGameStateHandler::TMetricsGameStateHandler() {
    m_data.startTime = GetClockTime();
}

TMetricsGameStateHandler::~TMetricsGameStateHandler() = default;

void TMetricsGameStateHandler::Finish() {
    // Blocks that have come due are written before the total is saved, since the next run skips
    // blocks whose minutes the saved total has already reached.
    RunElapsedStep();
    WriteTimeFile();
}

// A question from the store serves as a tick for the elapsed blocks; answering false leaves the
// decision to the other handlers.
bool TMetricsGameStateHandler::StepAndAnswerNo() {
    RunElapsedStep();
    return false;
}

void TMetricsGameStateHandler::RunElapsedStep() {
    while (m_ready && !m_elapsedBlocks.empty()) {
        auto first = m_elapsedBlocks.begin();
        // Whole minutes are compared, so a block for 2 minutes waits at 119999 ms and is written
        // at 120000. Stopping at the first block not yet due relies on the container keeping the
        // minutes in ascending order.
        if (m_data.GetTotalPlayTime() / kMinute < static_cast<uint32_t>(first->first)) break;
        WriteBlock(first->second, m_data);
        m_elapsedBlocks.erase(first);
    }
}

bool TMetricsGameStateHandler::OnSetState(const char* key, const char* value) {
    // Runs before the new value is stored, so a block now due shows the values from before this
    // change.
    RunElapsedStep();
    const TString name(key);
    const TString text(value);
    // Consumed commands reach neither the stored values nor later handlers.
    if (ParseCommand(name, text)) return true;
    if (name == TString("commondatadir")) return false;
    if (name == TString("userdatadir")) {
        SetOutputFolder(text);
    } else if (name == TString("outputfile")) {
        SetOutputFile(text);
    } else {
        UpdateStopwatch(name, text);
        m_data.values[name] = text;
    }
    return false;
}

bool TMetricsGameStateHandler::ParseCommand(const TString& key, const TString& value) {
    switch (m_state) {
        case kIdle:
            if (key == TString("begin-status")) {
                m_statusBlock = std::make_unique<TStatusBlock>(value);
                m_block = m_statusBlock.get();
                m_state = kInStatus;
            } else if (key == TString("begin-session")) {
                // try_emplace returns the existing block for a repeated name, so a second
                // "begin-session" adds to it instead of starting over.
                m_block = &m_sessionBlocks.try_emplace(value, value).first->second;
                m_state = kInSession;
            } else if (StartsWith(key, "begin-elapsed")) {
                BeginElapsed(key, value);
            } else {
                return false;
            }
            return true;
        case kSkippingElapsed:
            // The commands of a skipped block are still consumed up to its end key; otherwise they
            // would be stored as ordinary values.
            if (StartsWith(key, "end-")) m_state = kIdle;
            return true;
        default:
            // Inside a block every key is a command; unknown ones are ignored.
            if (StartsWith(key, "end-")) {
                EndBlock();
            } else if (key == TString("add-state")) {
                m_block->Add(std::make_shared<TStatusValue>(value));
            } else if (key == TString("add-value")) {
                m_block->Add(std::make_shared<TConstValue>(value));
            } else if (key == TString("add-timer")) {
                m_block->Add(std::make_shared<TElapsedTimeValue>(value));
            }
            return true;
    }
    return false;
}

void TMetricsGameStateHandler::BeginElapsed(const TString& key, const TString& value) {
    const int minutes = key.ToInt(kElapsedMinutesStart);
    // Skipping is the default, left only when the minutes are valid and still ahead. With 30
    // minutes stored from earlier runs, a block for 30 is skipped and one for 31 is collected. The
    // stored time is known only after "userdatadir" has loaded it.
    m_state = kSkippingElapsed;
    if (minutes == 0) {
        WriteError(TString("Incorrect time value in: ") + key);
    } else if (static_cast<int64_t>(m_data.storedPlayTime / kMinute) < minutes) {
        m_elapsedBlock = std::make_unique<TStatusBlock>(value);
        m_elapsedMinutes = minutes;
        m_block = m_elapsedBlock.get();
        m_state = kInElapsed;
    }
}

void TMetricsGameStateHandler::EndBlock() {
    if (m_state == kInStatus) {
        WriteBlock(*m_statusBlock, m_data);
        m_statusBlock.reset();
    } else if (m_state == kInElapsed) {
        // The finished block moves to the waiting list, where RunElapsedStep picks it up. A
        // session block needs no step here, as it already lives in its map.
        m_elapsedBlocks.emplace(m_elapsedMinutes, std::move(*m_elapsedBlock));
        m_elapsedBlock.reset();
    }
    m_block = nullptr;
    m_state = kIdle;
}

void TMetricsGameStateHandler::UpdateStopwatch(const TString& key, const TString& value) {
    const uint32_t now = GetClockTime();
    // The key is tested before the value, so "elapsed-time" set to 0 resets the named stopwatch
    // instead of stopping one.
    if (StartsWith(key, "elapsed-time")) {
        TStopwatch& stopwatch = m_data.stopwatches[key.Substr(kStopwatchNameStart)];
        stopwatch.ms = value.ToInt();
        stopwatch.running = false;
    } else if (value == TString("0")) {
        auto found = m_data.stopwatches.find(key);
        if (found != m_data.stopwatches.end() && found->second.running) found->second.Stop(now);
    } else if (StartsWith(value, "restart")) {
        TStopwatch& stopwatch = m_data.stopwatches[key];
        // Resumes from the time held. Started at 1000, stopped at 4000, restarted at 10000 and
        // read at 12000, it shows 5000 ms. A running stopwatch is left alone.
        if (!stopwatch.running) stopwatch.Start(now, stopwatch.ms);
    } else {
        m_data.stopwatches[key].Start(now, 0);
    }
}

const char* TMetricsGameStateHandler::OnGetState(const char* key, const char* value) {
    RunElapsedStep();
    const TString name(key);
    if (!StartsWith(name, "elapsed-time")) return value;
    const TStopwatch& stopwatch = m_data.stopwatches[name.Substr(kStopwatchNameStart)];
    // Held in a member because the returned text must outlive this function. The number is padded
    // to 12 characters, which atoi skips: 5000 follows eight spaces.
    m_reading = FormatString("%12d", stopwatch.Read(GetClockTime()));
    return m_reading.CStr();
}

bool TMetricsGameStateHandler::QueryRestartMode() {
    return StepAndAnswerNo();
}

bool TMetricsGameStateHandler::QueryJumpToMenu() {
    return StepAndAnswerNo();
}

bool TMetricsGameStateHandler::QueryMuteGame() {
    return StepAndAnswerNo();
}

bool TMetricsGameStateHandler::QueryPaused() {
    return StepAndAnswerNo();
}

void TMetricsGameStateHandler::Shutdown() {
    for (const auto& [name, block] : m_sessionBlocks) WriteBlock(block, m_data);
    TGameStateHandler::Shutdown();
}

void TMetricsGameStateHandler::WriteError(const TString& message) {
    TStatusBlock block("TForeviewHandlerError");
    block.Add(std::make_shared<TConstValue>(message));
    WriteBlock(block, m_data);
}

// ---- Files ----

void TMetricsGameStateHandler::SetOutputFolder(const TString& folder) {
    m_data.outputFolder = folder;
    RebuildPaths();
}

void TMetricsGameStateHandler::SetOutputFile(const TString& name) {
    TString file = name;
    // The name is joined directly to the folder, so it needs its own leading slash.
    if (!StartsWith(file, "/")) file = TString("/") + file;
    if (!StaysInside(file)) {
        Log(FormatString("Metrics file %s refused: it leaves the data folder.", name));
        return;
    }
    m_data.outputFileName = file;
    RebuildPaths();
}

void TMetricsGameStateHandler::RebuildPaths() {
    // Without a folder the names would lead to the root of the file system.
    if (m_data.outputFolder.IsEmpty()) return;
    m_data.metricsPath = m_data.outputFolder + m_data.outputFileName;
    m_data.timePath = m_data.outputFolder + "/time.dat";
    // The stored total is replaced, not added to, so setting the folder and then the file does not
    // count it twice.
    ReadTimeFile();
    m_ready = true;
}

void TMetricsGameStateHandler::ReadTimeFile() {
    std::FILE* file = std::fopen(m_data.timePath.CStr(), "rb");
    if (!file) return;
    uint8_t bytes[4];
    // A file shorter than four bytes leaves the stored total as it was.
    if (std::fread(bytes, 1, sizeof(bytes), file) == sizeof(bytes)) {
        // The lowest byte comes first: 0x60, 0xEA, 0, 0 reads as 60000. The top byte is cast
        // before its shift to keep it out of the sign bit of an int.
        m_data.storedPlayTime = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    std::fclose(file);
}

void TMetricsGameStateHandler::WriteTimeFile() {
    // Until a folder is set there is no path to write to.
    if (!m_ready) return;
    const uint32_t total = m_data.GetTotalPlayTime();
    const uint8_t bytes[4] = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                              static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24)};
    // Through a temporary file renamed over the old one, checked at every step, so that a crash or a full
    // disk never leaves a broken count.
    SaveFileAt(m_data.timePath.CStr(), bytes, sizeof(bytes));
}

}  // namespace QN50
