// SPDX-License-Identifier: MIT
#include "game/game_entry.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/app/engine_main.h"
#include "engine/app/platform.h"
#include "engine/app/platform_data.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/base/startup_phase.h"
#include "engine/files/settings_file.h"
#include "engine/lua/lua_watchdog.h"
#include "engine/lua/script.h"
#include "engine/services/game_state.h"
#include "engine/ui/input_event.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/conversation_window.h"
#include "game/credits_window.h"
#include "game/fade.h"
#include "game/game_globals.h"
#include "game/hints_window.h"
#include "game/hiscore_window.h"
#include "game/level_timer.h"
#include "game/menu_windows.h"
#include "game/vp/audio_manager.h"
#include "game/typing_text_edit.h"
#include "game/reward_window.h"
#include "game/submit_window.h"

using namespace QN50;

namespace {

// Connects the game shell to the engine. GameMain prepares the settings and hands five callbacks
// to EngineMain. kvInit then builds what the scripts depend on, in order: the game-wide globals,
// the display mode and the window types, and last it runs the start script, which drives the game.
// Afterwards events, drawing and updates are passed on to the window manager, looked up afresh on
// each call, and GameShutdown takes the globals down again. The list of added window types must be
// filled before kvInit reads it.
constexpr const char* kStartScript = "scripts/mainloop.lua";
constexpr const char* kQuitScript = "scripts/quitverify.lua";

// Null while there is no platform, so each caller tests the result before using it.
TWindowManager* Manager() {
    TPlatform* platform = TPlatform::Instance();
    return platform ? platform->GetWindowManager() : nullptr;
}

// Does nothing when there is no window manager or script host. The result of the run is ignored
// here, unlike in RunStartScript, which reports a failure.
void RunGameScript(const char* name) {
    TWindowManager* manager = Manager();
    if (TWindowScript* script = manager ? manager->GetWindowScript() : nullptr) script->RunScriptFile(name);
}

// The start script drives the whole game: when it cannot run there is nothing to play, so the program says
// why on standard error as well as in the log and ends with this status (a close request that stopped the
// script is no failure).
void RunStartScript() {
    TWindowManager* manager = Manager();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    TStartupPhase phase(TStartupPhaseId::kScripts);
    // The order of the tests matters: the script runs only if a host exists, and the close request
    // is looked at only after a run that returned false, to tell a stopped script from a failed
    // one.
    if (!script || script->RunScriptFile(kStartScript) || IsLuaCloseRequested()) return;
    TString reason = script->GetRunFailure();
    TPlatform* platform = TPlatform::Instance();
    const TString assets = platform ? platform->GetData()->GetAssetsFolder() : TString();
    std::error_code error;
    // The overload with an error code does not throw; a folder that cannot be examined counts as
    // missing. A missing folder replaces the script's own reason, because it explains why the
    // script could not be found.
    if (assets.NotEmpty() && !std::filesystem::is_directory(assets.CStr(), error)) {
        reason = FormatString("there is no asset folder %s", assets);
    }
    const TString message = FormatString("The start script %s failed: %s", kStartScript, reason);
    Log(message);
    std::fprintf(stderr, "quillmere: %s\n", message.CStr());
    if (platform) platform->PostQuit(kStartFailedStatus);
}

// The window types Lua may create, in their fixed order; each game window class joins the table at its
// place ("TextEdit" last, replacing the engine's own text edit).
const std::vector<TGameWindowType>& WindowTypes() {
    static const std::vector<TGameWindowType> types = {
        {"RewardScreen", &CRewardWindow::ClassId},
        {"Dialogue", &CConversationWindow::ClassId},
        {"Timer", &CTimer::ClassId},
        {"Hints", &CHints::ClassId},
        {"Fade", &CFade::ClassId},
        {"MainMenu", &TMainMenu::ClassId},
        {"OptionsWindow", &TOptions::ClassId},
        {"HiscoreWindow", &THiscore::ClassId},
        {"ChoosePlayerWindow", &TChoosePlayer::ClassId},
        {"CreditsWindow", &TCredits::ClassId},
        {"RolloverWindow", &TRolloverWindow::ClassId},
        // Replaces the engine's own edit: every "TextEdit" of a description types with sounds.
        {"TextEdit", &TCustomTextEdit::ClassId},
    };
    return types;
}

// The scene games' types, handed over by the program's entry.
std::vector<TGameWindowType>& AddedWindowTypes() {
    // A function-local static is built on first use, so types can be added before main starts
    // without depending on the order in which other files' statics are initialised.
    static std::vector<TGameWindowType> types;
    return types;
}

}  // namespace

// Calls accumulate: each appends its types after those already there, and kvInit registers them in
// that order.
void AddGameWindowTypes(const std::vector<TGameWindowType>& types) {
    AddedWindowTypes().insert(AddedWindowTypes().end(), types.begin(), types.end());
}

void SetGameIdentity() {
    SetConfig("gamename", "Quillmere");
    SetConfig("kvgamehandle", "Tarnwick Skeleton Application");
    // The arrays count from 0 but the setting keys from 1: index 0 gives "kvgamemodename1" =
    // "reefline_easy", index 2 gives "kvgamemodename3" = "reefline_difficult". The medal names
    // below follow the same pattern.
    for (int i = 0; i < CGameGlobals::kGameModeCount; ++i) {
        SetConfig(FormatString("%s%d", "kvgamemodename", i + 1), CGameGlobals::kGameModeNames[i]);
    }
    for (int i = 0; i < CGameGlobals::kMedalCount; ++i) {
        SetConfig(FormatString("%s%d", "kvgamemedalname", i + 1), CGameGlobals::kMedalNames[i]);
    }
}

// Describes one block as a sequence of writes: for 15 minutes "begin-elapsed(15)" and
// "end-elapsed(15)" both carry "Progress-15" and enclose the three states. The key "add-state" is
// written three times, so the order of the calls is part of the definition.
void DefineElapsedMetric(int minutes) {
    TGameState* state = GetGameState();
    if (!state) return;
    state->SetState(FormatString("begin-elapsed(%d)", minutes), FormatString("Progress-%d", minutes));
    state->SetState("add-state", "PlayedEasyGame");
    state->SetState("add-state", "PlayedMediumGame");
    state->SetState("add-state", "PlayedDifficultGame");
    state->SetState(FormatString("end-elapsed(%d)", minutes), FormatString("Progress-%d", minutes));
}

void DefineSessionMetrics() {
    TGameState* state = GetGameState();
    if (!state) return;
    // Gives the timer's state a value before the session block names it in "add-timer".
    state->SetStateInt("SessionTime", 1);
    state->SetState("begin-session", "SessionData");
    state->SetState("add-value", GetConfig("version", ""));
    state->SetState("add-timer", "SessionTime");
    state->SetState("add-state", "LastGameHiScore");
    state->SetState("end-session", "SessionData");
    // Four separate blocks follow the closed session block, from "Progress-15" to "Progress-59".
    for (int minutes : {15, 30, 45, 59}) DefineElapsedMetric(minutes);
}

bool kvInit(const TString&) {
    TPlatform* platform = TPlatform::Instance();
    if (TStringTable* strings = platform ? platform->GetStringTable() : nullptr) {
        SetConfig("windowtitle", strings->GetString("windowtitle"));
    }
    DefineSessionMetrics();
    CGameGlobals* globals = nullptr;
    {
        // The phase object lives only for this inner block, so the preferences phase covers the
        // creation of the globals and nothing after it.
        TStartupPhase phase(TStartupPhaseId::kPreferences);
        globals = CGameGlobals::Create();
    }
    globals->ApplyDisplayMode();
    if (TWindowManager* manager = Manager()) {
        // The shell's types go first, then the submit window's, then the added ones; all must be
        // registered before the start script can ask for a window by type name.
        for (const TGameWindowType& type : WindowTypes())
            manager->RegisterWindowType(type.name, type.creator);
        TServerSubmit::Register();
        for (const TGameWindowType& type : AddedWindowTypes())
            manager->RegisterWindowType(type.name, type.creator);
    }
    // Runs last because the script may call the Lua functions bound by the constructor of
    // CGameGlobals and create windows of the types registered above.
    RunStartScript();
    return true;
}

bool GameEvent(TPlatformEvent* event) {
    if (!event) return true;
    // The quit script runs before the window manager sees the close event.
    if (event->type == kEventClose) RunGameScript(kQuitScript);
    if (event->type == kEventFullscreen) {
        // Get returns null before kvInit has created the globals and after GameShutdown, and then
        // the change is not stored.
        if (CGameGlobals* globals = CGameGlobals::Get()) globals->StoreFullscreen();
    }
    if (TWindowManager* manager = Manager()) manager->HandleMessage(*event);
    return true;
}

void GameDraw() {
    if (TWindowManager* manager = Manager()) manager->Draw();
}

void GameUpdate(float elapsedSeconds) {
    if (TWindowManager* manager = Manager()) manager->Update(elapsedSeconds);
}

void GameShutdown() {
    // The sounds it plays and caches belong to the engine that is ending.
    vpCAudioManagerKV::Instance()->StopAll();
    // From here on Get returns null, and the globals' Lua functions do nothing.
    CGameGlobals::Destroy();
}

int GameMain(const TString& commandLine) {
    // The settings file is loaded first so that the identity written next overrides it; in the
    // other order the file's values could win.
    LoadSettings();
    SetGameIdentity();
    return EngineMain(nullptr, nullptr, commandLine.CStr(), 0, kvInit, GameEvent, GameDraw, GameUpdate,
                      GameShutdown, false);
}
