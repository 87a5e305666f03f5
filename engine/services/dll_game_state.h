// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"
#include "engine/services/game_state_handler.h"
#include "shim/win/library.h"

namespace QN50 {

// A game-state handler supplied by a plug-in module: a shared library in the asset folder built against
// engine/services/game_state_handler.h alone and exporting
//   extern "C" TGameStateHandler* CreateHandler();
//   extern "C" void DestroyHandler(TGameStateHandler* handler);
// Every operation is forwarded to the module's handler; without one the base answers. Shutdown is the
// wrapper's own: the module's object is never told, and never deleted by the engine (DestroyHandler is).
class TDllGameState : public TGameStateHandler {
public:
    TDllGameState() = default;
    // Gives the module's object back to DestroyHandler, then unloads the library.
    ~TDllGameState() override;

    TDllGameState(const TDllGameState&) = delete;
    TDllGameState& operator=(const TDllGameState&) = delete;

    // Loads the module named by a virtual file name and makes its handler. False, with the reason logged,
    // when the name resolves to no file, the library does not load, an export is missing or CreateHandler
    // gives null; the caller then deletes the wrapper, which unloads the library.
    bool Load(const TString& name);

    bool OnSetState(const char* key, const char* value) override;
    const char* OnGetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryPaused() override;

private:
    using TCreateHandler = TGameStateHandler* (*)();
    using TDestroyHandler = void (*)(TGameStateHandler*);

    bool Fail(const TString& name, const TString& reason);

    shim::Library m_library;
    TCreateHandler m_create = nullptr;
    TDestroyHandler m_destroy = nullptr;
    TGameStateHandler* m_handler = nullptr;
};

// Every file at the top level of the asset folder's index whose name contains ".kvmod", except the
// preview edition's marker "foreview.kvmod", is loaded in index order as a TDllGameState and joins the
// end of the game-state chain; a module that fails to load is unloaded again and leaves no trace there.
// Called once at start-up, after the built-in handlers joined.
void LoadGameStateModules();

}  // namespace QN50
