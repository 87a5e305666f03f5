// SPDX-License-Identifier: MIT
// The game-state store and its handler chain.
#include "engine/services/game_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QN50 {
namespace {

// Records what it is offered; consumes one key; answers "probe" with its tag appended.
class TTestHandler : public TGameStateHandler {
public:
    TTestHandler(const char* tag, const char* consumed, std::vector<std::string>* seen)
        : m_tag(tag), m_consumed(consumed), m_seen(seen) {}
    bool OnSetState(const char* key, const char* value) override {
        m_seen->push_back(m_tag + ":" + key + "=" + value);
        return m_consumed == key;
    }
    const char* OnGetState(const char* key, const char* value) override {
        if (std::string(key) != "counter") return value;
        m_answer = std::to_string(std::stoi(value[0] ? value : "0") + 10);
        return m_answer.c_str();
    }

private:
    std::string m_tag, m_consumed, m_answer;
    std::vector<std::string>* m_seen;
};

TEST(GameState, ExistsOnlyWhileThePlatformDoes) {
    EXPECT_EQ(GetGameState(), nullptr);
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(GetGameState(), state);
    DeleteGameState();
    SetGameStatePlatform(false);
    EXPECT_EQ(GetGameState(), nullptr);
}

TEST(GameState, HandlersSeeValuesInChainOrderUntilOneConsumesIt) {
    std::vector<std::string> seen;
    // Handlers may join before the store exists.
    TGameState::AddHandler(new TTestHandler("a", "secret", &seen));
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    state->AddHandler(new TTestHandler("b", "", &seen));
    state->SetState("secret", "1");
    state->SetStateInt("windowmessage", 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:secret=1", "a:windowmessage=7", "b:windowmessage=7"}));
    // A consumed value is stored all the same.
    EXPECT_STREQ(state->GetState("secret").CStr(), "1");
    DeleteGameState();
    EXPECT_EQ(TGameState::GetHandlerCount(), 0);
}

TEST(GameState, CounterKeysCountFromWhatTheHandlersAnswer) {
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    for (int i = 0; i < 3; ++i) state->SetState("++plain", "ignored");
    EXPECT_STREQ(state->GetState("plain").CStr(), "3");
    std::vector<std::string> seen;
    state->AddHandler(new TTestHandler("h", "", &seen));
    state->SetState("++counter", "");
    // Read through the handler (0 + 10), plus one, then answered through it again.
    EXPECT_STREQ(state->GetState("counter").CStr(), "21");
    DeleteGameState();
}

TEST(GameState, MuteIsTheHandlersOrTheStoredNumber) {
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    EXPECT_FALSE(state->QueryMuteGame());
    state->SetState("mute", "0");
    EXPECT_FALSE(state->QueryMuteGame());
    state->SetState("mute", "2");
    EXPECT_TRUE(state->QueryMuteGame());
    DeleteGameState();
}

}  // namespace
}  // namespace QN50
