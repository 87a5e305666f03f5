// SPDX-License-Identifier: MIT
// The portal bridge in the game-state chain, with a host link that records the messages it is given and
// a tick counter and engine time the test drives.
#include "engine/services/portal.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/clock.h"
#include "engine/services/game_state.h"
#include "engine/sound/sound_manager.h"

namespace qntest {
namespace {

using namespace QN50;

uint32_t g_time = 0;

class TRecordingLink : public TPortalHostLink {
public:
    void Post(uint32_t wParam, uint32_t lParam) override { messages.emplace_back(wParam, lParam); }
    uint32_t GetTickCount() override { return tick; }
    void ShowHostCursor(bool hostCursor) override { cursors.push_back(hostCursor ? "arrow" : "game"); }
    void ReleaseMouseCapture() override { ++releases; }

    // The texts a host rebuilds from the messages: chunks appended until a zero byte.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        std::string text;
        for (const auto& [w, l] : messages) {
            const uint32_t words[2] = {w, l};
            for (int i = 0; i < 8; ++i) {
                const char c = static_cast<char>(words[i / 4] >> (8 * (i % 4)));
                if (c == 0) {
                    texts.push_back(text);
                    text.clear();
                    break;
                }
                text += c;
            }
        }
        return texts;
    }
    std::vector<std::string> TakeTexts() {
        std::vector<std::string> texts = Texts();
        messages.clear();
        return texts;
    }

    std::vector<std::pair<uint32_t, uint32_t>> messages;
    std::vector<std::string> cursors;
    uint32_t tick = 1000000;
    int releases = 0;
};

class Portal : public ::testing::Test {
protected:
    void SetUp() override {
        g_time = 1000;
        SetClockTimeSource([] { return g_time; });
        ResetPortal();
        SetPortalHostLink(&m_link);
        m_sound.SetVolume(0.5f);
        SetGameStatePlatform(true);
    }
    void TearDown() override {
        DeleteGameState();
        SetGameStatePlatform(false);
        SetPortalHostLink(nullptr);
        ResetPortal();
        SetClockTimeSource(nullptr);
    }

    TGameState* Store() { return GetGameState(); }
    void Set(const char* key, const char* value) { Store()->SetState(key, value); }
    void Event(int kind) { Store()->SetStateInt("windowmessage", kind); }
    // Engine time and ticks move on together.
    void Wait(uint32_t ms) {
        g_time += ms;
        m_link.tick += ms;
    }
    float Volume() { return m_sound.GetVolume(-1); }

    TRecordingLink m_link;
    TSoundManager m_sound{nullptr, false};  // the volume only: no output, no service thread
};

TEST_F(Portal, MirvoReportsTheModeThenWaitsMutedForTheHost) {
    InstallMirvoHandler();
    Set("gamemode", "easy");
    EXPECT_EQ(m_link.TakeTexts(), std::vector<std::string>{"GameReady(\"<data><mode>easy</mode></data>\")"});
    EXPECT_TRUE(Store()->QueryMuteGame());
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    EXPECT_EQ(m_link.cursors, std::vector<std::string>{"arrow"});

    Wait(1500);
    EXPECT_EQ(GetHostPausedTime(), 1500u);
    Event(5);
    Wait(1000);
    EXPECT_EQ(GetHostPausedTime(), 1500u);
    EXPECT_EQ(m_link.cursors, (std::vector<std::string>{"arrow", "game"}));
    // Out of play the Mirvo edition stays muted; the host's new game gives the sound back.
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    Event(7);
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    EXPECT_FALSE(Store()->QueryMuteGame());
    // The store keeps the host's event, and the first new game asks for no restart.
    EXPECT_EQ(Store()->GetState("windowmessage"), TString("7"));
    EXPECT_FALSE(Store()->QueryRestartMode());

    // The game's clock ran 3 s since the new game; a pause freezes it.
    Wait(3000);
    Set("pause", "1");
    Wait(5000);
    Set("score", "1234");
    Set("gameover", "1");
    EXPECT_EQ(m_link.TakeTexts(),
              (std::vector<std::string>{"ScoreBroadcast(\"<game><score>1234</score><time>3</time></game>\")",
                                        "ScoreSubmit(\"<game><score>1234</score><time>3</time></game>\")",
                                        "GameEnd(\"<gamedata></gamedata>\")"}));
    EXPECT_TRUE(m_link.messages.empty());
}

TEST_F(Portal, TextsTravelInZeroPaddedChunksOfEightBytes) {
    InstallMirvoHandler();
    const std::string frame = "GameReady(\"<data><mode></mode></data>\")";
    // Mode lengths that make the text end exactly on a chunk (its zero then fills a chunk of its own), one
    // byte into a chunk, and in the middle of one.
    for (size_t extra : {size_t{0}, size_t{1}, size_t{4}}) {
        const size_t length = ((frame.size() + 7) / 8 + 1) * 8 - frame.size() + extra;
        const std::string mode(length, 'm');
        const std::string text = "GameReady(\"<data><mode>" + mode + "</mode></data>\")";
        SCOPED_TRACE(text.size());
        Set("gamemode", mode.c_str());
        ASSERT_EQ(m_link.messages.size(), text.size() / 8 + 1);
        std::string bytes;
        for (const auto& [w, l] : m_link.messages) {
            for (int i = 0; i < 4; ++i) bytes += static_cast<char>(w >> (8 * i));
            for (int i = 0; i < 4; ++i) bytes += static_cast<char>(l >> (8 * i));
        }
        EXPECT_EQ(bytes, text + std::string(bytes.size() - text.size(), '\0'));
        if (extra == 0) {
            EXPECT_EQ(m_link.messages.back(), (std::pair<uint32_t, uint32_t>(0, 0)));
        }
        m_link.messages.clear();
        Event(5);
    }
}

TEST_F(Portal, VantorBroadcastsScoresAtMostEveryFiveSecondsWhileInPlay) {
    InstallVantorHandler();
    Set("score", "10");
    EXPECT_TRUE(m_link.messages.empty());
    Event(7);
    Set("score", "20");
    Wait(4999);
    Set("score", "30");
    Wait(1);
    Set("score", "40");
    EXPECT_EQ(m_link.TakeTexts(),
              (std::vector<std::string>{"ScoreBroadcast(\"<game><score>20</score><time>0</time></game>\")",
                                        "ScoreBroadcast(\"<game><score>40</score><time>5</time></game>\")"}));
    // The Vantor edition does not wait for the host, reports its pauses and is not muted out of play.
    Set("pause", "1");
    Set("pause", "1");
    Set("pause", "0");
    EXPECT_EQ(m_link.TakeTexts(), (std::vector<std::string>{"GamePause(\"<data>true</data>\")",
                                                            "GamePause(\"<data>false</data>\")"}));
    Set("level", "3");
    Set("sublevel", "2");
    Set("gameover", "1");
    EXPECT_EQ(m_link.TakeTexts(),
              (std::vector<std::string>{
                  "ScoreSubmit(\"<game><score>40</score><time>5</time><level>3</level><sublevel>2</sublevel></game>\")",
                  "GameEnd(\"<gamedata></gamedata>\")"}));
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
}

TEST_F(Portal, VantorBreaksFollowTheIntervalOfTheCommandLine) {
    InstallVantorHandler();
    Set("cmdline", "quillmere -vantor -com_interval=60");
    Event(7);
    Set("breaknow", "");
    Set("breaknow", "");
    EXPECT_EQ(m_link.TakeTexts(),
              (std::vector<std::string>{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
                                        "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")"}));
    EXPECT_EQ(Store()->GetState("restartbutton"), TString("0"));
    Wait(61000);
    EXPECT_EQ(Store()->GetState("restartbutton"), TString("1"));
    // Restart is offered only once a score was submitted.
    Set("restartbutton", "1");
    EXPECT_TRUE(m_link.messages.empty());
    Set("gameover", "1");
    m_link.messages.clear();
    Set("restartbutton", "1");
    EXPECT_EQ(m_link.TakeTexts(), std::vector<std::string>{"Restart"});

    // The switch at the very end of the command line reads no further than the text: interval 0.
    Set("cmdline", "quillmere -vantor -com_interval");
    Event(7);
    EXPECT_EQ(Store()->GetState("restartbutton"), TString("0"));
    Wait(1000);
    EXPECT_EQ(Store()->GetState("restartbutton"), TString("1"));
    Set("cmdline", "quillmere -vantor");
    EXPECT_EQ(Store()->GetState("restartbutton"), TString("0"));
}

TEST_F(Portal, HostRequestsAreAnsweredOnce) {
    InstallMirvoHandler();
    Event(7);
    EXPECT_FALSE(Store()->QueryRestartMode());
    Event(7);
    EXPECT_TRUE(Store()->QueryRestartMode());
    EXPECT_FALSE(Store()->QueryRestartMode());
    Event(8);
    EXPECT_TRUE(Store()->QueryRestartMode());
    // A jump to the menu ends play (muting the Mirvo edition) and makes the next new game no restart.
    Event(1);
    EXPECT_TRUE(Store()->QueryJumpToMenu());
    EXPECT_FALSE(Store()->QueryJumpToMenu());
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    Event(7);
    EXPECT_FALSE(Store()->QueryRestartMode());
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    // Host mute and the game's own mute both hold the sound; it comes back when neither does.
    Event(2);
    Set("mute", "1");
    Event(3);
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    Set("mute", "0");
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    // Unknown events change nothing.
    Event(11);
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    EXPECT_TRUE(m_link.messages.empty());
}

TEST_F(Portal, SilentEditionSendsNothingAndCountsAsInPlay) {
    SetPortalSilent(true);
    InstallMirvoHandler();
    Set("gamemode", "x");
    Set("sessionready", "1");
    Event(4);
    EXPECT_EQ(m_link.releases, 1);
    Event(5);
    EXPECT_TRUE(m_link.messages.empty());
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    EXPECT_FALSE(Store()->QueryMuteGame());
}

TEST_F(Portal, SessionAndLoadingAreAnnouncedOnce) {
    InstallMirvoHandler();
    Set("loadbroadcast", "40");
    Event(5);
    Set("sessionready", "1");
    Event(5);
    Set("sessionready", "1");
    Set("loadbroadcast", "90");
    EXPECT_EQ(m_link.TakeTexts(),
              (std::vector<std::string>{"LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                                        "SessionReady(\"<data></data>\")"}));
    // The bridge consumes what is its own alone.
    EXPECT_EQ(Store()->GetState("systemmode"), TString("mirvo"));
}

TEST_F(Portal, OsskenOnlyAnswersTheSystemAndSwallowsMute) {
    InstallOsskenHandler();
    EXPECT_EQ(Store()->GetState("systemmode"), TString(""));
    Set("cmdline", "quillmere -ossken");
    EXPECT_EQ(Store()->GetState("systemmode"), TString("ossken"));
    Set("mute", "1");
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    Set("gamemode", "x");
    Event(4);
    Wait(100);
    EXPECT_TRUE(m_link.messages.empty());
    EXPECT_EQ(GetHostPausedTime(), 0u);
}

}  // namespace
}  // namespace qntest
