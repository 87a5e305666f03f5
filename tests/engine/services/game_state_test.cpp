// SPDX-License-Identifier: MIT
// The game-state store, its handler chain and its Lua functions.
#include "engine/services/game_state.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/sound_manager.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace QN50 {
namespace {

// Records what it is offered; consumes one key; answers "probe" with its tag appended.
class TTestHandler : public TGameStateHandler {
public:
    // An empty consumed key lets every named key pass. The list is borrowed and has to live as
    // long as values are set.
    TTestHandler(const char* tag, const char* consumed, std::vector<std::string>* seen)
        : m_tag(tag), m_consumed(consumed), m_seen(seen) {}
    bool OnSetState(const char* key, const char* value) override {
        m_seen->push_back(m_tag + ":" + key + "=" + value);
        return m_consumed == key;
    }
    // Adds 10 to "counter" and leaves other keys alone: "" reads as 0 and gives "10", "11" gives
    // "21". The answer points into m_answer, so it holds only until this handler answers for
    // "counter" again.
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
    // The first request after the platform is announced makes the store; later requests return the
    // same one.
    TGameState* state = GetGameState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(GetGameState(), state);
    DeleteGameState();
    // A late caller at shutdown does not bring the store back while the platform lasts.
    EXPECT_EQ(GetGameState(), nullptr);
    // Ending the platform is what lifts the block left by the deletion, so announcing it again
    // below gives a store once more.
    SetGameStatePlatform(false);
    EXPECT_EQ(GetGameState(), nullptr);
    // The next platform has a store of its own.
    SetGameStatePlatform(true);
    EXPECT_NE(GetGameState(), nullptr);
    DeleteGameState();
    SetGameStatePlatform(false);
}

TEST(GameState, HandlersSeeValuesInChainOrderUntilOneConsumesIt) {
    std::vector<std::string> seen;
    // Handlers may join before the store exists.
    TGameState::AddHandler(new TTestHandler("a", "secret", &seen));
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    // Joins behind "a", which was added before the store was made, so "a" is offered each value
    // first.
    state->AddHandler(new TTestHandler("b", "", &seen));
    state->SetState("secret", "1");
    // Handlers get the number as text, here "7".
    state->SetStateInt("windowmessage", 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:secret=1", "a:windowmessage=7", "b:windowmessage=7"}));
    // A consumed value is stored all the same.
    EXPECT_STREQ(state->GetState("secret").CStr(), "1");
    DeleteGameState();
    // Deleting the store empties the handler chain too, so the test deletes no handler itself and
    // the next test starts with none.
    EXPECT_EQ(TGameState::GetHandlerCount(), 0);
}

TEST(GameState, CounterKeysCountFromWhatTheHandlersAnswer) {
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    // The leading "++" is not part of the stored key: each call adds one to "plain" and drops the
    // value given.
    for (int i = 0; i < 3; ++i) state->SetState("++plain", "ignored");
    EXPECT_STREQ(state->GetState("plain").CStr(), "3");
    std::vector<std::string> seen;
    state->AddHandler(new TTestHandler("h", "", &seen));
    // Leaves 11 in the store, because the handler's 10 is what gets counted up, not the empty
    // stored value.
    state->SetState("++counter", "");
    // Read through the handler (0 + 10), plus one, then answered through it again.
    EXPECT_STREQ(state->GetState("counter").CStr(), "21");
    DeleteGameState();
}

TEST(GameState, MuteIsTheHandlersOrTheStoredNumber) {
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    // With no handler to say yes, the stored number decides, and a key that was never set counts
    // as 0.
    EXPECT_FALSE(state->QueryMuteGame());
    state->SetState("mute", "0");
    EXPECT_FALSE(state->QueryMuteGame());
    state->SetState("mute", "2");
    EXPECT_TRUE(state->QueryMuteGame());
    DeleteGameState();
}

// Consumes a key always, or the value set at a given position ("#2": the third SetState of the case);
// records what it is offered.
class TConsumingHandler : public TGameStateHandler {
public:
    // The list of offered values may be null for a handler that only consumes.
    TConsumingHandler(std::vector<std::string> consumed, std::vector<std::string>* seen)
        : m_consumed(std::move(consumed)), m_seen(seen) {}
    bool OnSetState(const char* key, const char* value) override {
        if (m_seen) m_seen->push_back(std::string(key) + "=" + value);
        std::string position = "#";
        // Counted on every call, before any match is tried, so a position means the place in the
        // whole sequence and not among the values let through.
        position += std::to_string(m_calls++);
        return std::find(m_consumed.begin(), m_consumed.end(), key) != m_consumed.end() ||
               std::find(m_consumed.begin(), m_consumed.end(), position) != m_consumed.end();
    }

private:
    std::vector<std::string> m_consumed;
    std::vector<std::string>* m_seen;
    // Belongs to the handler, and each case makes new ones, so positions start at 0 in every case.
    int m_calls = 0;
};

// One row of the table below: values to set in order, then what the store, the second handler, the
// volume and the mute question must show afterwards.
struct TSetCase {
    const char* what;
    // Keys may carry the "++" of a counter, whereas the key read back and the offered texts are
    // written without it.
    std::vector<std::pair<const char*, const char*>> sets;
    // What the first handler consumes.
    std::vector<std::string> consumed;
    const char* key;
    const char* value;
    // What the second handler is offered.
    std::vector<std::string> offered;
    // The master volume afterwards (0.5 before) and the mute question's answer.
    float volume;
    // Kept apart from the volume because the two can differ: a consumed mute leaves the volume at
    // 0.5 while the store still answers muted.
    bool muted;
};

TEST(GameState, SetCountConsumeAndMuteCases) {
    // The last row is the hardest. The first mute saves 0.5 and sets 0; the unmute is consumed, so
    // the volume stays 0; the second mute must not save that 0 over the 0.5; the final unmute then
    // brings back 0.5.
    const TSetCase cases[] = {
        {"a value is stored and offered", {{"a", "1"}}, {}, "a", "1", {"a=1"}, 0.5f, false},
        {"a later value replaces it", {{"a", "1"}, {"a", "two"}}, {}, "a", "two", {"a=1", "a=two"}, 0.5f, false},
        {"a counter counts from nothing, ignoring the value given",
         {{"++n", "x"}, {"++n", "x"}, {"++n", "x"}}, {}, "n", "3", {"n=1", "n=2", "n=3"}, 0.5f, false},
        {"a counter reads text as 0", {{"n", "abc"}, {"++n", ""}}, {}, "n", "1", {"n=abc", "n=1"}, 0.5f, false},
        {"a counter counts on from a negative number", {{"n", "-5"}, {"++n", ""}}, {}, "n", "-4",
         {"n=-5", "n=-4"}, 0.5f, false},
        {"a consumed value is stored but hidden from later handlers", {{"secret", "1"}, {"a", "2"}}, {"secret"},
         "secret", "1", {"a=2"}, 0.5f, false},
        {"mute silences", {{"mute", "1"}}, {}, "mute", "1", {"mute=1"}, 0.0f, true},
        {"unmute gives the volume back", {{"mute", "1"}, {"mute", "0"}}, {}, "mute", "0", {"mute=1", "mute=0"},
         0.5f, false},
        {"muting twice saves the volume once", {{"mute", "1"}, {"mute", "1"}, {"mute", "0"}}, {}, "mute", "0",
         {"mute=1", "mute=1", "mute=0"}, 0.5f, false},
        {"any number but 0 mutes", {{"mute", "2"}, {"mute", "7"}}, {}, "mute", "7", {"mute=2", "mute=7"}, 0.0f,
         true},
        {"0 from nothing changes nothing", {{"mute", "0"}}, {}, "mute", "0", {"mute=0"}, 0.5f, false},
        {"text is 0", {{"mute", "on"}}, {}, "mute", "on", {"mute=on"}, 0.5f, false},
        {"a counter mutes", {{"++mute", ""}}, {}, "mute", "1", {"mute=1"}, 0.0f, true},
        {"a consumed mute leaves the volume, but the store still answers muted", {{"mute", "1"}}, {"mute"},
         "mute", "1", {}, 0.5f, true},
        {"an unmute after a consumed mute leaves the volume", {{"mute", "1"}, {"mute", "0"}}, {"#0"}, "mute",
         "0", {"mute=0"}, 0.5f, false},
        {"a mute after a consumed unmute does not save the silence",
         {{"mute", "1"}, {"mute", "0"}, {"mute", "1"}, {"mute", "0"}}, {"#1"}, "mute", "0",
         {"mute=1", "mute=1", "mute=0"}, 0.5f, false},
    };
    for (const TSetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made before any value is set, so that a mute has a volume to act on, and destroyed only
        // after the store has been deleted.
        TSoundManager sound(nullptr, false);
        // Half volume differs from silence and from full volume, so a restored value cannot be
        // mistaken for either.
        sound.SetVolume(0.5f);
        SetGameStatePlatform(true);
        TGameState* state = GetGameState();
        std::vector<std::string> offered;
        // The consumer has to join first: the recorder behind it then sees only what was let
        // through.
        state->AddHandler(new TConsumingHandler(c.consumed, nullptr));
        state->AddHandler(new TConsumingHandler({}, &offered));
        for (const auto& [key, value] : c.sets) state->SetState(key, value);
        EXPECT_STREQ(state->GetState(c.key).CStr(), c.value);
        EXPECT_EQ(offered, c.offered);
        EXPECT_FLOAT_EQ(sound.GetVolume(-1), c.volume);
        EXPECT_EQ(state->QueryMuteGame(), c.muted);
        DeleteGameState();
        // Ending the platform as well gives the next case a new store with no saved volume or
        // values from this one.
        SetGameStatePlatform(false);
    }
}

// Answers the store's questions as told and counts how often it was asked.
class TAnsweringHandler : public TGameStateHandler {
public:
    TAnsweringHandler(bool answer, int* asked) : m_answer(answer), m_asked(asked) {}
    // Lets every value pass, so this handler affects the questions only.
    bool OnSetState(const char*, const char*) override { return false; }
    bool QueryRestartMode() override { return Ask(); }
    bool QueryJumpToMenu() override { return Ask(); }
    bool QueryMuteGame() override { return Ask(); }

private:
    // All three questions share one counter and one answer, so a test adds up the calls across
    // them.
    bool Ask() {
        ++*m_asked;
        return m_answer;
    }
    bool m_answer;
    int* m_asked;
};

TEST(GameState, QuestionsStopAtTheFirstHandlerThatSaysYes) {
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    int askedFirst = 0, askedSecond = 0, askedThird = 0;
    state->AddHandler(new TAnsweringHandler(false, &askedFirst));
    // A lone handler that says no leaves the answer at false, and asking it twice here brings its
    // count to 2.
    EXPECT_FALSE(state->QueryRestartMode());
    EXPECT_FALSE(state->QueryJumpToMenu());
    state->AddHandler(new TAnsweringHandler(true, &askedSecond));
    state->AddHandler(new TAnsweringHandler(true, &askedThird));
    EXPECT_TRUE(state->QueryRestartMode());
    EXPECT_TRUE(state->QueryJumpToMenu());
    EXPECT_TRUE(state->QueryMuteGame());
    // Two questions while it was alone and three with the others behind it. The second handler was
    // there for three and said yes to each, so the third was not reached.
    EXPECT_EQ(askedFirst, 5);
    EXPECT_EQ(askedSecond, 3);
    EXPECT_EQ(askedThird, 0);
    DeleteGameState();
}

// The store made while a window script exists registers its Lua functions there.
class GameStateLua : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager = std::make_unique<TWindowManager>();
        // The script must be in place before the store is made below, because the store registers
        // its functions while it is being made.
        m_manager->SetWindowScript(new TWindowScript());
        SetGameStatePlatform(true);
        ASSERT_NE(GetGameState(), nullptr);
    }
    void TearDown() override {
        // Runs even after a test that has already deleted the store, so a second deletion must do
        // no harm. The store goes before the manager whose script holds its functions.
        DeleteGameState();
        SetGameStatePlatform(false);
        m_manager.reset();
    }

    // tostring of the results of a Lua chunk, joined by ",".
    std::string Run(const char* chunk) {
        lua_State* L = m_manager->GetWindowScript()->GetLuaState();
        // Results are counted from here, and every way out returns the stack to this height, so
        // repeated runs do not pile up values.
        const int top = lua_gettop(L);
        // A chunk that fails to load is not run. Either failure leaves its message on top of the
        // stack, which is returned as text so that a comparison shows it.
        if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            std::string error = std::string("<error: ") + lua_tostring(L, -1) + ">";
            lua_settop(L, top);
            return error;
        }
        std::string results;
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            lua_getglobal(L, "tostring");
            // A copy is passed because the call removes its argument, and the result itself must
            // stay in place for the loop's index.
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            if (i > top + 1) results += ",";
            results += lua_tostring(L, -1);
            // Without this pop the stack would grow by one in each pass and the loop, which reads
            // the height anew, would not end.
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return results;
    }

    std::unique_ptr<TWindowManager> m_manager;
};

TEST_F(GameStateLua, ScriptsSetReadAndAsk) {
    EXPECT_EQ(Run("for i = 1, 3 do _SetState('++n', '') end return GetState('n')"), "3");
    // Keys and values are taken as text; anything but a string or a number is empty.
    EXPECT_EQ(Run("_SetState(7, 1.5) _SetState('t', true) return GetState(7), GetState('t'), GetState('none')"),
              "1.5,,");
    EXPECT_STREQ(GetGameState()->GetState("7").CStr(), "1.5");
    EXPECT_EQ(Run("return _SetState('a', 'b')"), "");
    EXPECT_EQ(Run("return QueryMuteGame(), QueryRestartMode(), QueryJumpToMenu()"), "false,false,false");
    int asked = 0;
    GetGameState()->AddHandler(new TAnsweringHandler(true, &asked));
    EXPECT_EQ(Run("_SetState('mute', 1) return QueryMuteGame(), QueryRestartMode(), QueryJumpToMenu()"),
              "true,true,true");
    // One call for each question; setting "mute" did not ask the handler anything.
    EXPECT_EQ(asked, 3);
}

TEST_F(GameStateLua, FunctionsOutliveTheStoreHarmlessly) {
    // Stored first so that the empty answer for "kept" below shows the value went with the store,
    // not that it was missing from the start.
    Run("_SetState('kept', 'x')");
    DeleteGameState();
    EXPECT_EQ(Run("_SetState('late', 'y') return GetState('kept'), GetState('late'), QueryMuteGame(), "
                  "QueryRestartMode(), QueryJumpToMenu()"),
              ",,false,false,false");
    // The late _SetState found no store and did not make one.
    EXPECT_EQ(GetGameState(), nullptr);
}

}  // namespace
}  // namespace QN50
