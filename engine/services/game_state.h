// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"

// An observer of the game-state store. Plug-in modules implement this class in libraries of their own
// (engine/services/dll_game_state.h), so it lives in the global namespace, the order of its virtual
// operations is fixed (destructor, OnSetState, OnGetState, QueryRestartMode, QueryJumpToMenu,
// QueryMuteGame, QueryPaused, Shutdown) and everything is defined here: a module needs no engine library.
// Texts passed in are owned by the caller and valid during the call.
class TGameStateHandler {
public:
    virtual ~TGameStateHandler() = default;
    // True when the handler consumed the value: no later handler sees it (it is stored all the same).
    virtual bool OnSetState(const char* key, const char* value) = 0;
    // The value to use from now on; it must stay valid until the call has returned.
    virtual const char* OnGetState(const char*, const char* value) { return value; }
    virtual bool QueryRestartMode() { return false; }
    virtual bool QueryJumpToMenu() { return false; }
    virtual bool QueryMuteGame() { return false; }
    virtual bool QueryPaused() { return false; }
    // Called right before the handler is deleted.
    virtual void Shutdown() { m_shutDown = true; }

    bool IsShutDown() const { return m_shutDown; }

protected:
    bool m_shutDown = false;
};

namespace QN50 {

// The process-wide store of run-time state shared by the engine, the game, scripts and observers: text
// values under text keys (compared exactly), offered to an ordered chain of handlers when set and passed
// through it when read. The chain exists from program start, so handlers can join before the store does.
// Main thread only.
//
// Not here yet: the Lua functions of the store ("GetState", "_SetState" and the three questions) come
// with the window script, and the "mute" value's effect on the master volume with the sound output.
class TGameState {
public:
    TGameState() = default;
    virtual ~TGameState();

    TGameState(const TGameState&) = delete;
    TGameState& operator=(const TGameState&) = delete;

    // Appends a handler to the chain, which owns it from now on. Works before the store exists.
    static void AddHandler(TGameStateHandler* handler);
    // Shuts every handler down and deletes it, in chain order; the chain ends empty.
    static void ClearHandlers();
    static int GetHandlerCount();

    // Stores the value, then offers it to the handlers in chain order until one consumes it. A key
    // beginning with "++" names a counter: the value becomes GetState of the rest of the key, read as a
    // number, plus one.
    void SetState(const TString& key, const TString& value);
    // SetState with the value as "%d".
    void SetStateInt(const TString& key, int value);
    // The stored value (empty when never set), passed through every handler's OnGetState in chain order.
    TString GetState(const TString& key);

    // True at the first handler that answers true, in chain order.
    bool QueryRestartMode();
    bool QueryJumpToMenu();
    // The same, and otherwise whether the value of "mute" reads as a non-zero number.
    bool QueryMuteGame();
};

// The store, made on the first call once the platform exists (SetGameStatePlatform); null before.
TGameState* GetGameState();
// Deletes the store and shuts down and deletes every handler (also those that joined while no store
// existed); plug-in modules are unloaded there.
void DeleteGameState();
// The platform tells whether it exists: GetGameState makes the store only while it does.
void SetGameStatePlatform(bool exists);

}  // namespace QN50
