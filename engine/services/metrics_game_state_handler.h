// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/string.h"
#include "engine/services/game_state_handler.h"

namespace QN50 {

// A stopwatch of the metrics recorder, read in milliseconds of engine time.
struct TStopwatch {
    int32_t ms = 0;          // the reading while stopped; the reading at the last start while running
    uint32_t startTime = 0;  // engine time of the last start
    bool running = false;

    int32_t Read(uint32_t now) const;
    void Start(uint32_t now, int32_t from);
    void Stop(uint32_t now);
};

// What the metrics recorder keeps between values.
struct TMetricsData {
    // Every game-state value seen that was not a command.
    std::map<TString, TString> values;
    std::map<TString, TStopwatch> stopwatches;
    // Engine time when the recorder was made.
    uint32_t startTime = 0;
    // Milliseconds of play of earlier runs, from the time file.
    uint32_t storedPlayTime = 0;
    TString outputFolder;
    TString outputFileName = "/metrics.txt";
    TString metricsPath;
    TString timePath;

    // The reading of a stopwatch; 0 for one that does not exist.
    int32_t ReadStopwatch(const TString& name) const;
    // Milliseconds of play over all runs, this one included.
    uint32_t GetTotalPlayTime() const;
};

// One value of a block, computed when the block is written.
class TGameStateValue {
public:
    explicit TGameStateValue(const TString& text) : m_text(text) {}
    virtual ~TGameStateValue() = default;
    virtual TString GetValue(const TMetricsData& data) const = 0;

protected:
    TString m_text;
};

// The last value seen for a game-state key ("add-state"); empty when none was.
class TStatusValue : public TGameStateValue {
public:
    using TGameStateValue::TGameStateValue;
    TString GetValue(const TMetricsData& data) const override;
};

// A stopwatch reading in milliseconds ("add-timer").
class TElapsedTimeValue : public TGameStateValue {
public:
    using TGameStateValue::TGameStateValue;
    TString GetValue(const TMetricsData& data) const override;
};

// A fixed text ("add-value").
class TConstValue : public TGameStateValue {
public:
    using TGameStateValue::TGameStateValue;
    TString GetValue(const TMetricsData& data) const override;
};

// A named list of values, written as one line.
class TStatusBlock {
public:
    TStatusBlock() = default;
    explicit TStatusBlock(const TString& name) : m_name(name) {}
    virtual ~TStatusBlock() = default;

    const TString& GetName() const { return m_name; }
    const std::vector<std::shared_ptr<TGameStateValue>>& GetValues() const { return m_values; }
    void Add(std::shared_ptr<TGameStateValue> value) { m_values.push_back(std::move(value)); }

private:
    TString m_name;
    std::vector<std::shared_ptr<TGameStateValue>> m_values;
};

// The metrics recorder: a game-state handler that records how the game is played. The game describes
// what to record in game-state values that form a small command language:
//
//   begin-status = name     a block written as soon as it ends
//   begin-session = name    a block written when the program ends (more values join an existing one)
//   begin-elapsed(N) = name a block written once the play time of all runs reaches N minutes; skipped
//                           when earlier runs already played that long
//   add-state = key         the last value seen for a game-state key
//   add-timer = key         the reading of a stopwatch, in milliseconds
//   add-value = text        the text itself
//   end-...                 ends the block
//
// Commands are consumed. Every other value is kept, and its key's stopwatch runs: it starts from 0 on a
// value, stops on "0" and runs on from its reading on "restart..."; "elapsed-time" followed by one
// separator character and a name sets that stopwatch, and reading such a key gives the stopwatch's
// reading. "userdatadir" and "outputfile" say where the files go; nothing is written before one of them
// arrived. The total play time of all runs is kept in "time.dat" there.
//
// How a block is written is the concrete recorder's business (WriteBlock). Main thread only.
class TMetricsGameStateHandler : public TGameStateHandler {
public:
    TMetricsGameStateHandler();
    ~TMetricsGameStateHandler() override;

    bool OnSetState(const char* key, const char* value) override;
    const char* OnGetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryPaused() override;
    // Writes every session block, in name order.
    void Shutdown() override;

    virtual void WriteBlock(const TStatusBlock& block, TMetricsData& data) = 0;

    const TMetricsData& GetData() const { return m_data; }
    bool IsReady() const { return m_ready; }

protected:
    // Writes the elapsed blocks that are due and the time file. A concrete recorder calls it from its
    // destructor, while WriteBlock still reaches it.
    void Finish();
    // Writes a line named "TForeviewHandlerError" with the message as its one value.
    void WriteError(const TString& message);

private:
    enum EParserState { kIdle, kInSession, kInStatus, kInElapsed, kSkippingElapsed };

    // Writes and removes every elapsed block whose minutes the play time has reached.
    void RunElapsedStep();
    // The questions: the recorder only takes the chance to run the elapsed step.
    bool StepAndAnswerNo();
    // True when the key was a command.
    bool ParseCommand(const TString& key, const TString& value);
    void BeginElapsed(const TString& key, const TString& value);
    void EndBlock();
    void UpdateStopwatch(const TString& key, const TString& value);
    void SetOutputFolder(const TString& folder);
    void SetOutputFile(const TString& name);
    void RebuildPaths();
    void ReadTimeFile();
    void WriteTimeFile();

    TMetricsData m_data;
    EParserState m_state = kIdle;
    // The block being defined: a status block of its own or a session block in m_sessionBlocks.
    TStatusBlock* m_block = nullptr;
    std::unique_ptr<TStatusBlock> m_statusBlock;
    // An elapsed block joins m_elapsedBlocks only at its end, so it is never written half defined.
    std::unique_ptr<TStatusBlock> m_elapsedBlock;
    int m_elapsedMinutes = 0;
    bool m_ready = false;
    std::map<TString, TStatusBlock> m_sessionBlocks;
    std::multimap<int, TStatusBlock> m_elapsedBlocks;
    // The text of the last stopwatch read, valid until the next.
    TString m_reading;
};

// The text of one metrics line: the name, the date field (its text, which ends the first physical line),
// the values quoted for comma-separated files, and a carriage return and line feed.
TString FormatMetricsLine(const TString& name, const TString& dateText, const std::vector<TString>& values);
// A value as written: every double quote doubled, and the whole enclosed in double quotes unless it
// begins with a digit and holds no comma, double quote, carriage return or line feed.
TString QuoteMetricsValue(const TString& value);

}  // namespace QN50
