// SPDX-License-Identifier: MIT
#pragma once

struct lua_State;

namespace QN50 {

// The game-state store's Lua functions:
//   GetState(key)          the value (TGameState::GetState) as a string
//   _SetState(key, value)  TGameState::SetState; returns nothing
//   QueryMuteGame(), QueryRestartMode(), QueryJumpToMenu()   the store's questions, as booleans
// Keys and values are taken as text: a number in its text form, anything else empty. Each call looks the
// store up afresh, so once it is deleted the functions answer "" and false and store nothing.

// Registers them in the window script's main state; nothing when there is no window script.
void RegisterGameStateFunctions();
// Registers them as globals of the state.
void RegisterGameStateFunctions(lua_State* L);

}  // namespace QN50
