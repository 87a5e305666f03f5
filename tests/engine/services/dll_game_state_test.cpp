// SPDX-License-Identifier: MIT
// Plug-in modules: test modules built as shared libraries (fixtures/game_state_module.cpp) join the
// game-state chain from a temporary asset folder; each module traces its life into a file.
#include "engine/services/dll_game_state.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/services/game_state.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/tree_paths.h"

namespace qntest {
namespace {

using namespace QN50;

class GameStateModules : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        setenv("QN_MODULE_TRACE", (m_root / "trace.txt").c_str(), 1);
    }
    void TearDown() override {
        DeleteGameState();
        SetGameStatePlatform(false);
        unsetenv("QN_MODULE_TRACE");
        TempTree::TearDown();
    }

    // Puts a built variant into the asset folder under a name.
    void Install(const char* variant, const std::string& name) {
        fs::create_directories((m_root / "assets" / name).parent_path());
        fs::copy_file(fs::path(qntest::BuildPath(QN_MODULE_DIR)) / (std::string(variant) + ".kvmod"), m_root / "assets" / name);
    }

    // The trace lines written since the last call.
    std::vector<std::string> TakeTrace() {
        std::istringstream text(Read("trace.txt"));
        fs::remove(m_root / "trace.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
};

// The built-in handler that comes first in the chain.
class TBuiltIn : public TGameStateHandler {
public:
    bool OnSetState(const char*, const char*) override { return false; }
    const char* OnGetState(const char* key, const char* value) override {
        return std::string(key) == "probe" ? "builtin;" : value;
    }
};

TEST_F(GameStateModules, JoinTheChainInIndexOrderAndLeaveIt) {
    Install("probe", "a.kvmod");
    Install("consumer", "b.kvmod");
    Install("probe", "c.kvmod");
    Install("half", "h.kvmod");
    Install("null", "n.kvmod");
    Install("bare", "x.kvmod");
    // The preview marker and modules below the top level are not loaded.
    Install("probe", "foreview.kvmod");
    Install("probe", "sub/d.kvmod");
    BuildFileIndex();
    SetGameStatePlatform(true);
    TGameState* state = GetGameState();
    state->AddHandler(new TBuiltIn());

    LoadGameStateModules();
    EXPECT_EQ(TGameState::GetHandlerCount(), 4);
    EXPECT_STREQ(state->GetState("probe").CStr(), "builtin;probe;consumer;probe;");
    // A module without both exports is unloaded before CreateHandler is called; a null handler unloads
    // its module without DestroyHandler.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"probe load", "probe create", "consumer load",
                                                      "consumer create", "probe load", "probe create",
                                                      "half load", "half unload", "null load", "null create",
                                                      "null unload", "bare load", "bare unload"}));
    const std::string log = LogText();
    EXPECT_NE(log.find("Game-state module h.kvmod not loaded: "), std::string::npos) << log;
    EXPECT_NE(log.find("DestroyHandler"), std::string::npos) << log;
    EXPECT_NE(log.find("Game-state module n.kvmod not loaded: CreateHandler gave no handler"), std::string::npos);
    EXPECT_NE(log.find("Game-state module x.kvmod not loaded: "), std::string::npos);

    // The consuming module hides the value from the module after it; it is stored all the same.
    state->SetState("secret", "1");
    EXPECT_TRUE(state->QueryRestartMode());
    EXPECT_STREQ(state->GetState("secret").CStr(), "1");
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"probe set secret=1", "consumer set secret=1"}));

    // Each module's handler goes back through DestroyHandler, never told to shut down, then the library
    // is unloaded; in chain order.
    DeleteGameState();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"probe destroy", "probe deleted", "probe unload",
                                                      "consumer destroy", "consumer deleted", "consumer unload",
                                                      "probe destroy", "probe deleted", "probe unload"}));
}

TEST_F(GameStateModules, WrapperForwardsOrAnswersLikeTheBase) {
    TDllGameState empty;
    const char* value = "v";
    EXPECT_FALSE(empty.OnSetState("k", value));
    EXPECT_EQ(empty.OnGetState("k", value), value);
    EXPECT_FALSE(empty.QueryRestartMode() || empty.QueryJumpToMenu() || empty.QueryMuteGame() ||
                 empty.QueryPaused());

    Install("consumer", "c.kvmod");
    Write("assets/junk.kvmod", "not a library");
    BuildFileIndex();
    {
        TDllGameState module;
        ASSERT_TRUE(module.Load("c.kvmod"));
        EXPECT_TRUE(module.OnSetState("secret", "1"));
        EXPECT_FALSE(module.OnSetState("other", "2"));
        EXPECT_STREQ(module.OnGetState("probe", "x;"), "x;consumer;");
        EXPECT_TRUE(module.QueryRestartMode() && module.QueryJumpToMenu() && module.QueryMuteGame() &&
                    module.QueryPaused());
        // Shutdown is the wrapper's own.
        module.Shutdown();
        EXPECT_TRUE(module.IsShutDown());
    }
    EXPECT_EQ(TakeTrace(),
              (std::vector<std::string>{"consumer load", "consumer create", "consumer set secret=1",
                                        "consumer set other=2", "consumer destroy", "consumer deleted",
                                        "consumer unload"}));

    TDllGameState missing, junk;
    EXPECT_FALSE(missing.Load("nothing.kvmod"));
    EXPECT_FALSE(junk.Load("junk.kvmod"));
    const std::string log = LogText();
    EXPECT_NE(log.find("Game-state module nothing.kvmod not loaded: no such file"), std::string::npos) << log;
    // The system loader's own reason follows the name.
    const std::string junkLine = "Game-state module junk.kvmod not loaded: ";
    const size_t junkAt = log.find(junkLine);
    ASSERT_NE(junkAt, std::string::npos) << log;
    EXPECT_NE(log.find("junk.kvmod", junkAt + junkLine.size()), std::string::npos) << log;
}

}  // namespace
}  // namespace qntest
