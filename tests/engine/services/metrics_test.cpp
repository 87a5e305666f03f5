// SPDX-License-Identifier: MIT
// The preview metrics recorder in the game-state chain: its command language, stopwatches, the lines of
// "metrics.txt" (date field masked) and the play time in "time.dat", on an engine time the test drives.
#include "engine/services/foreview_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/services/game_state.h"
#include "shim/win/atomic_file.h"
#include "tests/engine/files/file_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

uint32_t g_time = 0;

constexpr uint32_t kMinute = 60000;

// Records the keys that reach it.
class TLaterHandler : public TGameStateHandler {
public:
    explicit TLaterHandler(std::vector<std::string>* seen) : m_seen(seen) {}
    bool OnSetState(const char* key, const char*) override {
        m_seen->push_back(key);
        return false;
    }

private:
    std::vector<std::string>* m_seen;
};

class Metrics : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        g_time = 1000;
        SetClockTimeSource([] { return g_time; });
        fs::create_directories(m_root / "user");
    }
    void TearDown() override {
        DeleteGameState();
        SetGameStatePlatform(false);
        SetClockTimeSource(nullptr);
        TempTree::TearDown();
    }

    // The store with the recorder and a handler after it; the user-data folder is told unless not ready.
    TGameState* Start(bool ready = true) {
        SetGameStatePlatform(true);
        TGameState::AddHandler(new TForeviewHandler());
        TGameState::AddHandler(new TLaterHandler(&m_later));
        TGameState* state = GetGameState();
        if (ready) state->SetState("userdatadir", (m_root / "user").c_str());
        return state;
    }
    void Set(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [key, value] : values) GetGameState()->SetState(key, value);
    }
    void StoredPlayTime(uint32_t ms) {
        const char bytes[4] = {static_cast<char>(ms), static_cast<char>(ms >> 8), static_cast<char>(ms >> 16),
                               static_cast<char>(ms >> 24)};
        Write("user/time.dat", std::string(bytes, 4));
    }
    uint32_t PlayTimeFile() {
        const std::string bytes = Read("user/time.dat");
        if (bytes.size() != 4) return 0xffffffffu;
        return static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
               static_cast<uint8_t>(bytes[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
    }
    // The metrics file with every date field replaced by "<date>".
    std::string Lines(const std::string& file = "user/metrics.txt") {
        std::string text = Read(file);
        const std::string field = "The current date/time is: ";
        for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at)) {
            at += field.size();
            const size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            text.replace(at, end - at, "<date>");
        }
        return text;
    }

    std::vector<std::string> m_later;
};

TEST_F(Metrics, SessionBlockIsWrittenAtShutdownAndThePlayTimeKept) {
    TGameState* state = Start();
    Set({{"begin-session", "SessionData"},
         {"add-value", "1.0.2"},
         {"add-timer", "SessionTime"},
         {"add-state", "LastGameHiScore"},
         {"end-session", ""}});
    g_time = 2000;
    Set({{"SessionTime", "start"}, {"LastGameHiScore", "100"}, {"LastGameHiScore", "12500"}});
    g_time = 7000;
    Set({{"SessionTime", "0"}});
    g_time = 61000;
    // Commands stop at the recorder; everything else goes on.
    EXPECT_EQ(m_later, (std::vector<std::string>{"userdatadir", "SessionTime", "LastGameHiScore",
                                                 "LastGameHiScore", "SessionTime"}));
    EXPECT_STREQ(state->GetState("begin-session").CStr(), "SessionData");
    EXPECT_FALSE(fs::exists(m_root / "user/metrics.txt"));

    DeleteGameState();
    EXPECT_EQ(Lines(), "SessionData,The current date/time is: <date>\n,1.0.2,5000,12500\r\n");
    EXPECT_EQ(PlayTimeFile(), 60000u);
    for (const auto& entry : fs::directory_iterator(m_root / "user")) {
        EXPECT_EQ(entry.path().filename().string().find("time.dat.tmp"), std::string::npos) << entry.path();
    }

    // The next run counts on from the stored time and appends.
    g_time = 5000;
    Start();
    Set({{"begin-session", "Again"}, {"add-value", "v2"}, {"end-session", ""}});
    g_time = 15000;
    DeleteGameState();
    EXPECT_EQ(Lines(),
              "SessionData,The current date/time is: <date>\n,1.0.2,5000,12500\r\n"
              "Again,The current date/time is: <date>\n,\"v2\"\r\n");
    EXPECT_EQ(PlayTimeFile(), 70000u);

    // A full disk at the end of a run keeps the stored time as it was.
    g_time = 0;
    Start();
    g_time = 30000;
    {
        shim::TScopedSaveFault full(shim::TSaveStep::kClose, ENOSPC);
        DeleteGameState();
    }
    EXPECT_EQ(PlayTimeFile(), 70000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "user"), fs::directory_iterator()), 2);
}

TEST_F(Metrics, ValuesAreQuotedWhenTheyWouldBreakTheLine) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"12", "12"},
        {"5 apples", "5 apples"},
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"-5", "\"-5\""},
        {"12,5", "\"12,5\""},
        {"say \"hi\", ok", "\"say \"\"hi\"\", ok\""},
        // Beginning with a digit does not leave a quote or a line break bare.
        {"1\"x", "\"1\"\"x\""},
        {"1\r\n2", "\"1\r\n2\""},
        {"3\n", "\"3\n\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteMetricsValue(c.value), TString(c.written)) << c.value;
}

TEST_F(Metrics, BlocksAreWrittenWhenTheyEnd) {
    Start();
    Set({{"score", "7"},
         {"begin-status", "Level"},
         {"add-state", "score"},
         {"add-state", "never"},
         {"add-value", "x"},
         {"unknown-command", "ignored"},
         {"end-status", ""}});
    EXPECT_EQ(Lines(), "Level,The current date/time is: <date>\n,7,\"\",\"x\"\r\n");
    EXPECT_EQ(m_later, (std::vector<std::string>{"userdatadir", "score"}));
    // A session block of a known name takes more values; session blocks come out in name order.
    Set({{"begin-session", "S"}, {"add-value", "1"}, {"end-session", ""},
         {"begin-session", "B"}, {"add-value", "b"}, {"end-session", ""},
         {"begin-session", "S"}, {"add-value", "2"}, {"end-session", ""}});
    DeleteGameState();
    EXPECT_EQ(Lines(),
              "Level,The current date/time is: <date>\n,7,\"\",\"x\"\r\n"
              "B,The current date/time is: <date>\n,\"b\"\r\n"
              "S,The current date/time is: <date>\n,1,2\r\n");
}

TEST_F(Metrics, ElapsedBlocksWaitForThePlayTimeOfAllRuns) {
    // Ten minutes played before: the block is due when this run has played twenty.
    StoredPlayTime(10 * kMinute);
    TGameState* state = Start();
    Set({{"begin-elapsed(30)", "Thirty"}, {"add-state", "level"}, {"end-elapsed", ""}, {"level", "5"}});
    g_time = 1000 + 20 * kMinute - 1;
    EXPECT_FALSE(state->QueryMuteGame());
    EXPECT_FALSE(fs::exists(m_root / "user/metrics.txt"));
    g_time += 1;
    EXPECT_FALSE(state->QueryJumpToMenu());
    const std::string once = "Thirty,The current date/time is: <date>\n,5\r\n";
    EXPECT_EQ(Lines(), once);
    state->GetState("level");
    DeleteGameState();
    EXPECT_EQ(Lines(), once);
    EXPECT_EQ(PlayTimeFile(), 30 * kMinute);
}

TEST_F(Metrics, ElapsedBlocksPassedInEarlierRunsOrWithoutMinutesAreSkipped) {
    StoredPlayTime(31 * kMinute);
    Start();
    Set({{"begin-elapsed(30)", "Thirty"}, {"add-value", "x"}, {"end-elapsed", ""},
         {"begin-elapsed(0)", "Zero"}, {"add-value", "y"}, {"end-elapsed", ""}});
    g_time += 60 * kMinute;
    GetGameState()->SetState("after", "1");
    DeleteGameState();
    EXPECT_EQ(Lines(),
              "TForeviewHandlerError,The current date/time is: <date>\n,"
              "\"Incorrect time value in: begin-elapsed(0)\"\r\n");
    EXPECT_EQ(m_later, (std::vector<std::string>{"userdatadir", "after"}));
}

TEST_F(Metrics, ElapsedBlockDueWhileItIsDefinedIsWrittenWhole) {
    StoredPlayTime(29 * kMinute);
    Start();
    g_time += 2 * kMinute;
    Set({{"begin-elapsed(30)", "Due"}, {"add-value", "a"}, {"add-value", "b"}, {"end-elapsed", ""}});
    EXPECT_FALSE(fs::exists(m_root / "user/metrics.txt"));
    GetGameState()->SetState("next", "1");
    EXPECT_EQ(Lines(), "Due,The current date/time is: <date>\n,\"a\",\"b\"\r\n");
}

TEST_F(Metrics, StopwatchesRunStopAndRestart) {
    TGameState* state = Start();
    auto reading = [&](const char* name) { return std::string(state->GetState(name).CStr()); };
    Set({{"t", "go"}});
    g_time = 1500;
    EXPECT_EQ(reading("elapsed-time t"), "         500");
    g_time = 2000;
    Set({{"t", "0"}});
    g_time = 3000;
    Set({{"t", "0"}});
    g_time = 5000;
    EXPECT_EQ(reading("elapsed-time t"), "        1000");
    Set({{"t", "restart"}});
    g_time = 5500;
    Set({{"t", "restart"}});
    g_time = 6000;
    EXPECT_EQ(reading("elapsed-time t"), "        2000");
    Set({{"t", "again"}});
    g_time = 6100;
    EXPECT_EQ(reading("elapsed-time t"), "         100");
    Set({{"elapsed-time t", "42"}});
    g_time = 9000;
    EXPECT_EQ(reading("elapsed-time t"), "          42");
    // A reading set above the engine time runs on from there when restarted.
    Set({{"elapsed-time u", "100000"}, {"u", "restart"}});
    g_time = 9500;
    EXPECT_EQ(reading("elapsed-time u"), "      100500");
    EXPECT_EQ(reading("elapsed-time none"), "           0");
    EXPECT_EQ(reading("t"), "again");

    // A stopwatch started at engine time 0 runs.
    g_time = 0;
    Set({{"z", "go"}, {"begin-status", "Z"}, {"add-timer", "z"}, {"add-timer", "missing"}});
    g_time = 700;
    Set({{"end-status", ""}});
    EXPECT_EQ(Lines(), "Z,The current date/time is: <date>\n,700,0\r\n");
}

TEST_F(Metrics, FilesGoWhereTheyAreToldOnceTheFolderIsKnown) {
    Write("user/time.dat", "ab");
    TGameState* state = Start(false);
    // Without a folder nothing is written anywhere.
    Set({{"outputfile", "custom.txt"}, {"begin-status", "Early"}, {"end-status", ""}});
    state->SetState("userdatadir", (m_root / "user").c_str());
    Set({{"begin-status", "Late"}, {"end-status", ""}});
    EXPECT_EQ(Lines("user/custom.txt"), "Late,The current date/time is: <date>\n\r\n");
    // A name that would leave the folder is refused; a folder that cannot be written loses the lines.
    Set({{"outputfile", "/../escape.txt"}, {"begin-status", "Kept"}, {"end-status", ""}});
    EXPECT_FALSE(fs::exists(m_root / "escape.txt"));
    EXPECT_NE(LogText().find("Metrics file /../escape.txt refused"), std::string::npos);
    Set({{"userdatadir", (m_root / "missing").c_str()}, {"begin-status", "Lost"}, {"end-status", ""}});
    Set({{"userdatadir", (m_root / "user").c_str()}});
    g_time += 5000;
    DeleteGameState();
    EXPECT_EQ(Lines("user/custom.txt"),
              "Late,The current date/time is: <date>\n\r\n"
              "Kept,The current date/time is: <date>\n\r\n");
    // A time file shorter than a count counts as none.
    EXPECT_EQ(PlayTimeFile(), 5000u);
}

}  // namespace
}  // namespace qntest
