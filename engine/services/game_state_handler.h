// SPDX-License-Identifier: MIT
#pragma once

// An observer of the game-state store (engine/services/game_state.h).
//
// Plug-in modules implement this class in libraries of their own and hand it to the engine across the
// library boundary (engine/services/dll_game_state.h), so the class is a binary contract: it lives in the
// global namespace, its layout is the table pointer followed by the one flag, and the order of its virtual
// operations never changes (destructor, OnSetState, OnGetState, QueryRestartMode, QueryJumpToMenu,
// QueryMuteGame, QueryPaused, Shutdown). Everything is defined in this header, which includes nothing of
// the engine: a module is built from it alone.
//
// Texts passed in are zero-terminated, owned by the caller and valid during the call only.
class TGameStateHandler {
public:
    virtual ~TGameStateHandler() = default;
    // True when the handler consumed the value: no later handler sees it (it is stored all the same).
    virtual bool OnSetState(const char* key, const char* value) = 0;
    // The value to use from now on; the text must stay valid until the call has returned (it is copied).
    virtual const char* OnGetState(const char* /*key*/, const char* value) { return value; }
    virtual bool QueryRestartMode() { return false; }
    virtual bool QueryJumpToMenu() { return false; }
    virtual bool QueryMuteGame() { return false; }
    // Nothing in the engine asks this; it is part of the contract all the same.
    virtual bool QueryPaused() { return false; }
    // Called right before the store deletes the handler.
    virtual void Shutdown() { m_shutDown = true; }

    bool IsShutDown() const { return m_shutDown; }

protected:
    bool m_shutDown = false;
};
