// SPDX-License-Identifier: MIT
#pragma once

#include <map>

#include "engine/base/string.h"
#include "engine/services/game_state_handler.h"

namespace QN50 {

// The process-wide store of run-time state shared by the engine, the game, scripts and observers: text
// values under text keys (compared exactly), offered to an ordered chain of handlers when set and passed
// through it when read. Wherever a value is needed as a number it is read by atoi rules (0 for text that
// is no number).
//
// The chain exists from program start, so handlers can join before the store does; it is joined in this
// order: the portal bridge, the preview metrics recorder, the silent portal bridge, plug-in modules.
//
// Creating the store registers its Lua functions in the window script's state (game_state_lua.h). Main
// thread only.
class TGameState {
public:
    TGameState() = default;
    // Shuts every handler down and deletes it (ClearHandlers); plug-in modules are unloaded there.
    virtual ~TGameState();

    TGameState(const TGameState&) = delete;
    TGameState& operator=(const TGameState&) = delete;

    // Appends a handler to the chain, which owns it from now on. Works before the store exists.
    static void AddHandler(TGameStateHandler* handler);
    // Shuts every handler down and deletes it, in chain order; the chain ends empty.
    static void ClearHandlers();
    static int GetHandlerCount();

    // Stores the value, then offers it to the handlers in chain order until one consumes it. A key
    // beginning with "++" names a counter: the value given is ignored and the value stored under the rest
    // of the key becomes its GetState, read as a number, plus one. "mute" turning non-zero silences the
    // sound and turning 0 gives it back, unless a handler consumed it.
    void SetState(const TString& key, const TString& value);
    // SetState with the value as "%d".
    void SetStateInt(const TString& key, int value);
    // The stored value (empty when never set), passed through every handler's OnGetState in chain order.
    TString GetState(const TString& key);

    // True at the first handler that answers true, in chain order. A handler may act on being asked (the
    // portal bridge takes a pending request), so each question is asked once per decision.
    bool QueryRestartMode();
    bool QueryJumpToMenu();
    // The same, and otherwise whether "mute" reads as a non-zero number.
    bool QueryMuteGame();

private:
    void ApplyMute(int previous, int now);

    std::map<TString, TString> m_values;
    // The master volume from before the store silenced the sound; m_holdsVolume while it is silenced.
    float m_savedVolume = 0.0f;
    bool m_holdsVolume = false;
};

// The store, made on the first call once the platform exists (SetGameStatePlatform); null before that,
// and null again after DeleteGameState for as long as the platform lasts.
TGameState* GetGameState();
// Deletes the store with every handler (also those that joined while no store existed).
void DeleteGameState();
// The platform tells whether it exists. A new platform may make a new store.
void SetGameStatePlatform(bool exists);

}  // namespace QN50
