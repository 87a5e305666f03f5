// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"
#include "engine/services/game_state.h"

namespace QN50 {

// A game-state handler supplied by a plug-in module: a shared library in the asset folder exporting
//   extern "C" TGameStateHandler* CreateHandler();
//   extern "C" void DestroyHandler(TGameStateHandler* handler);
// Every operation is forwarded to the module's handler; without one the base answers. Shutdown is the
// wrapper's own: the module's object is never told, and never deleted by the engine (DestroyHandler is).
class TDllGameState : public TGameStateHandler {
public:
    TDllGameState() = default;
    // Gives the module's object back to DestroyHandler and unloads the library.
    ~TDllGameState() override;

    TDllGameState(const TDllGameState&) = delete;
    TDllGameState& operator=(const TDllGameState&) = delete;

    // Loads the module named by a virtual file name and makes its handler. False when the name resolves
    // to no file, the library does not load, an export is missing or CreateHandler gives null; the caller
    // then deletes the wrapper, which unloads the library.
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

    void* m_library = nullptr;
    TCreateHandler m_create = nullptr;
    TDestroyHandler m_destroy = nullptr;
    TGameStateHandler* m_handler = nullptr;
};

}  // namespace QN50
