// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "engine/base/string.h"
#include "engine/ui/window.h"

namespace QN50 {
struct TPlatformEvent;
}

// The game's side of start-up, run and stop: its identity settings and the five callbacks the engine
// calls for the whole life of the program (main thread only).

// Writes the game's identity settings, replacing what the settings file says of them.
void SetGameIdentity();

// Init: window title, metric definitions, the game-wide globals, the display mode, the game's window
// types, then the start script "scripts/mainloop.lua". Always true: a start script that cannot run (missing,
// not compiling, failing before it first waits) is reported on standard error and in the log, and ends the
// program with kStartFailedStatus through the main loop, which shuts down in order.
constexpr int kStartFailedStatus = 1;
bool kvInit(const QN50::TString& commandLine);
// A close request runs "scripts/quitverify.lua" (the script decides whether to quit); a full-screen change
// is stored in the preferences; every event then goes to the window manager. Always true.
bool GameEvent(QN50::TPlatformEvent* event);
void GameDraw();
void GameUpdate(float elapsedSeconds);
// Stops and forgets the game's sounds and deletes the game-wide globals.
void GameShutdown();

// The metric definitions of a session and of the elapsed-time blocks, in the game-state store.
void DefineSessionMetrics();
void DefineElapsedMetric(int minutes);

// A window type Lua may create: its name and creator.
struct TGameWindowType {
    const char* name;
    QN50::TWindowCreator creator;
};
// Adds window types of the layers above the game shell (the scene games and minigames); kvInit registers
// them after the shell's own. The program's entry hands them over before GameMain.
void AddGameWindowTypes(const std::vector<TGameWindowType>& types);

// main's body: settings, identity, then the engine with the five callbacks; the process exit code.
int GameMain(const QN50::TString& commandLine);
