// SPDX-License-Identifier: MIT
// The game's entry on the running engine (offscreen video, dummy audio): identity settings over the
// settings file, the metric definitions, the window title, the start script and the quit script; the game's
// Lua functions driven from Lua (players, sound and display toggles, the continue point, modes and medals);
// the player progress store.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/app/platform.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/files/prefs_db.h"
#include "engine/services/game_state.h"
#include "engine/services/hiscores.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/input_event.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/game_entry.h"
#include "game/game_globals.h"
#include "game/vp/prefs.h"
#include "tests/engine/app/engine_harness.h"
#include "tests/engine/files/file_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

std::string Str(const TString& text) {
    return text.CStr();
}

// Runs Lua text in the window script and gives its one result as text ("nil" for nil, booleans as words).
std::string Eval(const std::string& code) {
    TWindowScript* script = TPlatform::Instance()->GetWindowManager()->GetWindowScript();
    lua_State* L = script->GetLuaState();
    const int top = lua_gettop(L);
    if (script->DoLuaString(TString(code.c_str()), -1, 1) != 0) return "error";
    std::string value;
    if (lua_isboolean(L, -1)) {
        value = lua_toboolean(L, -1) ? "true" : "false";
    } else if (lua_isnil(L, -1)) {
        value = "nil";
    } else {
        value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    }
    lua_settop(L, top);
    return value;
}

std::string Sheet(const std::string& label, const std::string& text) {
    return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n<Row><Cell><Data>" + label +
           "</Data></Cell><Cell><Data>" + text + "</Data></Cell></Row>\n</Table></Worksheet></Workbook>\n";
}

class GameShellTest : public EngineHarness {
protected:
    void SetUp() override {
        EngineHarness::SetUp();
        Write("assets/strings.xml", Sheet("windowtitle", "Quillmere Test"));
        Write("assets/scripts/mainloop.lua", "gMainLoopRan = (gMainLoopRan or 0) + 1\n");
        Write("assets/scripts/quitverify.lua", "gQuitAsked = (gQuitAsked or 0) + 1\n");
        // The game opens its own display.
        Game().openWindow = false;
    }
};

TEST_F(GameShellTest, StartUpSetsTheIdentityMetricsAndTitleAndRunsTheStartScript) {
    Write("assets/settings.xml",
          "<settings><gamename>Other</gamename><encryptionkey>changed</encryptionkey>"
          "<kvgamemodename1>other_easy</kvgamemodename1><version>1.2.3.4</version></settings>");
    static std::string results;
    Game().onInit = [] {
        SetGameIdentity();
        const bool ok = kvInit("");
        results = Str(GetConfig("gamename", "")) + "|" + Str(GetConfig("kvgamemodename1", "")) + "|" +
                  Str(GetConfig("kvgamemodename3", "")) + "|" + Str(GetConfig("kvgamemedalname2", "")) + "|" +
                  Str(GetConfig("kvgamemodename0", "unset")) + "|" +
                  Str(GetConfig("kvgamemedalname3", "unset")) + "|" + Str(GetConfig("kvgamehandle", "")) +
                  "|" + Str(GetConfig("windowtitle", ""));
        // The data key is not built into the program: it comes from the settings file.
        EXPECT_EQ(Str(GetConfig("encryptionkey", "")), "changed");
        TGameState* state = GetGameState();
        EXPECT_EQ(Str(state->GetState("SessionTime")), "1");
        EXPECT_EQ(Str(state->GetState("begin-session")), "SessionData");
        EXPECT_EQ(Str(state->GetState("end-session")), "SessionData");
        EXPECT_EQ(Str(state->GetState("begin-elapsed(15)")), "Progress-15");
        EXPECT_EQ(Str(state->GetState("end-elapsed(59)")), "Progress-59");
        EXPECT_EQ(Eval("return gMainLoopRan"), "1");
        EXPECT_NE(CGameGlobals::Get(), nullptr);
        int width = 0;
        TPlatform::Instance()->GetDisplayMode(&width, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(width, 1024);
        return ok;
    };
    Game().onFrame = [](int frame) {
        TPlatformEvent close{};
        close.type = kEventClose;
        if (frame == 1) {
            EXPECT_TRUE(GameEvent(&close));
            EXPECT_EQ(Eval("return gQuitAsked"), "1");
            // The close request alone ends nothing: the script decides, here by asking to quit.
            EXPECT_EQ(Eval("PostMessage(CreateNamedMessage(kQuitNow, 'quit')) return 1"), "1");
        }
        GameUpdate(0.016f);
    };
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(results,
              "Quillmere|reefline_easy|reefline_difficult|tarnwick_medal2|unset|unset|"
              "Tarnwick Skeleton Application|Quillmere Test");
    // The game's key never reaches the log.
    EXPECT_FALSE(LogText().empty());
    EXPECT_EQ(LogText().find("wqzmrtkp"), std::string::npos);
}

TEST_F(GameShellTest, PlayersAreCreatedSelectedRenamedAndDeletedFromLua) {
    Game().onInit = [] {
        SetGameIdentity();
        kvInit("");
        TSoundManager* sound = GetSoundManager();
        struct TStep {
            const char* lua;
            const char* expected;
        };
        const TStep steps[] = {
            {"return GetNumUsers()", "0"},
            {"SetCurrentUser(0) return GetNumUsers()", "0"},
            {"return IsNameInUse('')", "false"},
            {"CreateNewUser('Ada') return GetNumUsers()", "1"},
            {"return GetCompletedLevelName()", ""},
            {"SetCompletedLevelName('find/spot/spot.lua') return GetCompletedLevelName()",
             "find/spot/spot.lua"},
            {"CreateNewUser('Bo') CreateNewUser('Cy') return GetNumUsers()", "3"},
            // The new user is selected, and its continue point is its own.
            {"return GetCompletedLevelName()", ""},
            {"return IsNameInUse('Ada')", "true"},
            {"return IsNameInUse('ada')", "false"},
            {"ChangeCurrentUserName('Cyd') return IsNameInUse('Cyd')", "true"},
            {"return IsNameInUse('Cy')", "false"},
            // Numbers are truncated toward zero; what is no number reads 0.
            {"SetCurrentUser(1.9) return GetCompletedLevelName()", ""},
            {"SetCurrentUser('x') return GetCompletedLevelName()", "find/spot/spot.lua"},
            {"return GetKVGameModeName(-1) .. '|' .. GetKVGameModeName(3) .. '|' .. GetKVGameModeName(2.7)",
             "||reefline_difficult"},
            {"return GetKVMedalName(2) .. '|' .. GetKVMedalName(0)", "|tarnwick_medal1"},
            {"return GetMedalName(0) .. GetMedalType(0) .. GetMedalGameMode(0)", "0"},
        };
        for (const TStep& step : steps) EXPECT_EQ(Eval(step.lua), step.expected) << step.lua;
        CGameGlobals* globals = CGameGlobals::Get();
        EXPECT_EQ(globals->GetCurrentUser(), 0);
        vpIPrefsDB& prefs = globals->GetPrefs();
        EXPECT_EQ(prefs.GetInt("soundlevel", 0, 1), 750);
        EXPECT_EQ(prefs.GetInt("musiclevel", 0, 1), 750);
        EXPECT_EQ(prefs.GetInt("soundoff", 7, 1), 0);

        // A new user takes the current user's sound settings.
        prefs.SetInt("soundlevel", 300, 0, true);
        Eval("CreateNewUser('Di')");
        EXPECT_EQ(prefs.GetInt("soundlevel", 0, 3), 300);
        EXPECT_FLOAT_EQ(sound->GetVolume(0), 0.3f);

        // Modes: only 0 to 2.
        Eval("SetCurrentGameMode(1)");
        Eval("SetCurrentGameMode(3)");
        Eval("SetCurrentGameMode(-1)");
        EXPECT_EQ(globals->GetGameMode(), 1);

        // Sound mute toggles the stored state and the master volume.
        EXPECT_FLOAT_EQ(sound->GetVolume(-1), 1.0f);
        Eval("ToggleSoundMute()");
        EXPECT_EQ(prefs.GetInt("soundoff", 0, 3), 1);
        EXPECT_EQ(Str(GetGameState()->GetState("mute")), "1");
        EXPECT_FLOAT_EQ(sound->GetVolume(-1), 0.0f);
        Eval("ToggleSoundMute()");
        EXPECT_EQ(prefs.GetInt("soundoff", 1, 3), 0);
        EXPECT_FLOAT_EQ(sound->GetVolume(-1), 1.0f);

        // Users Ada, Bo, Cyd, Di; deleting user 0 selects the one before it, else the last one.
        EXPECT_EQ(Eval("DeleteUser(0) return GetNumUsers()"), "3");
        EXPECT_EQ(globals->GetCurrentUser(), 2);
        EXPECT_EQ(Str(globals->GetCurrentUserName()), "Di");
        EXPECT_EQ(Eval("DeleteUser(2) return GetNumUsers()"), "2");
        EXPECT_EQ(Str(globals->GetCurrentUserName()), "Cyd");

        // A user with an empty name has scores; deleting an index that names no user leaves them.
        Eval("CreateNewUser('')");
        Eval("LogHighScore(120)");
        EXPECT_EQ(Str(GetGameState()->GetState("LastGameHiScore")), "120");
        const int rows = globals->GetHiscores().GetScoreCount(true);
        EXPECT_GE(rows, 1);
        EXPECT_EQ(Eval("DeleteUser(9) return GetNumUsers()"), "3");
        EXPECT_EQ(globals->GetHiscores().GetScoreCount(true), rows);
        // Deleting every user leaves none selected.
        Eval("DeleteUser(0) DeleteUser(0) DeleteUser(0)");
        EXPECT_EQ(Eval("return GetNumUsers()"), "0");
        EXPECT_EQ(globals->GetCurrentUser(), -1);

        // Only the root screen: nothing to leave.
        Eval("QuitToMainMenu()");
        EXPECT_NE(TWindowManager::Get()->GetTopModal(), nullptr);

        // The binder refuses calls once the globals are gone.
        CGameGlobals::Destroy();
        EXPECT_EQ(Eval("return GetNumUsers()"), "0");
        EXPECT_EQ(Eval("return IsNameInUse('Bo')"), "false");
        EXPECT_EQ(Eval("return GetKVMedalName(0)"), "");
        EXPECT_EQ(Eval("CreateNewUser('Zed') return 1"), "1");
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(GameShellTest, TheDisplayModeFollowsThePreferencesAndFullScreenChangesAreStored) {
    Game().onInit = [] {
        SetGameIdentity();
        SetConfig("encryptionkey", "shell-key");  // without the key nothing is stored
        {
            // Only a stored 1 means full screen.
            TPrefsDB prefs(true);
            prefs.SetInt("fullscreen", 2, -1, true);
        }
        kvInit("");
        CGameGlobals* globals = CGameGlobals::Get();
        EXPECT_FALSE(TPlatform::Instance()->IsFullscreen());
        EXPECT_EQ(globals->GetPrefs().GetInt("fullscreen", 1, -1), 2);
        TPlatformEvent changed{};
        changed.type = kEventFullscreen;
        EXPECT_TRUE(GameEvent(&changed));
        EXPECT_EQ(globals->GetPrefs().GetInt("fullscreen", 1, -1), 0);
        // A switch that worked is stored; one that did not stores nothing.
        const bool letterboxWas = TPlatform::Instance()->IsLetterbox();
        const std::string switched = Eval("return ToggleLetterbox()");
        if (switched == "true") {
            EXPECT_EQ(globals->GetPrefs().GetInt("letterbox", 5, -1), letterboxWas ? 0 : 1);
        } else {
            EXPECT_EQ(globals->GetPrefs().GetInt("letterbox", 5, -1), 5);
        }
        // The same for full screen, stored as 0 just above.
        const bool fullscreenWas = TPlatform::Instance()->IsFullscreen();
        if (Eval("return ToggleFullScreen()") == "true") {
            EXPECT_NE(TPlatform::Instance()->IsFullscreen(), fullscreenWas);
            EXPECT_EQ(globals->GetPrefs().GetInt("fullscreen", 5, -1), fullscreenWas ? 0 : 1);
        } else {
            EXPECT_EQ(globals->GetPrefs().GetInt("fullscreen", 5, -1), 0);
        }
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

// ---- Player progress ----

class PlayerProgressTest : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        std::filesystem::create_directories(m_root / "user");
        SetFileSystemRoots((m_root / "user").c_str(), "", "");
        SetConfig("encryptionkey", "progress-key");
        m_prefs = std::make_unique<vpCPrefsDBKV>();
    }
    void TearDown() override {
        m_prefs.reset();
        ClearMemoryFiles();
        TempTree::TearDown();
    }
    std::unique_ptr<vpCPrefsDBKV> m_prefs;
};

TEST_F(PlayerProgressTest, KeyItemsAndSolvedEntriesGoToNumberedValues) {
    CPlayerProgress progress;
    progress.SetKeyItem("rope", "find/a/rope.png");
    progress.SetKeyItem("anchor", "find/a/anchor.png");
    progress.SetKeyItem("rope", "find/a/rope2.png");
    progress.Save(*m_prefs, 0);
    EXPECT_EQ(Str(m_prefs->GetString("KeyItem0", "", 0)), "anchor");
    EXPECT_EQ(Str(m_prefs->GetString("KeyTexture1", "", 0)), "find/a/rope2.png");

    // Loading back and saving again writes the same values under the same numbers.
    CPlayerProgress loaded;
    loaded.Load(*m_prefs, 0);
    EXPECT_EQ(loaded.GetKeyItems(), progress.GetKeyItems());
    loaded.Save(*m_prefs, 1);
    for (const char* key : {"KeyItem0", "KeyTexture0", "KeyItem1", "KeyTexture1"}) {
        EXPECT_EQ(Str(m_prefs->GetString(key, "", 1)), Str(m_prefs->GetString(key, "", 0))) << key;
    }

    // A pair with one half missing ends the items; a gap ends the solved entries.
    m_prefs->SetString("KeyItem0", "lamp", 2, true);
    m_prefs->SetString("KeyTexture0", "lamp.png", 2, true);
    m_prefs->SetString("KeyItem1", "oar", 2, true);
    m_prefs->SetString("KeyItem2", "net", 2, true);
    m_prefs->SetString("KeyTexture2", "net.png", 2, true);
    m_prefs->SetString("solved0", "jigsaw", 2, true);
    m_prefs->SetString("solved2", "pairs", 2, true);
    CPlayerProgress partial;
    partial.Load(*m_prefs, 2);
    EXPECT_EQ(partial.GetKeyItems().size(), 1u);
    ASSERT_EQ(partial.GetSolved().size(), 1u);
    EXPECT_EQ(Str(partial.GetSolved()[0]), "jigsaw");
    // Loading adds to the items in memory; Clear empties them but keeps the solved entries.
    partial.Load(*m_prefs, 0);
    EXPECT_EQ(partial.GetKeyItems().size(), 3u);
    EXPECT_TRUE(partial.GetSolved().empty());
    partial.Clear();
    EXPECT_TRUE(partial.GetKeyItems().empty());
}

}  // namespace
}  // namespace qntest
