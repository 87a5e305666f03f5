// SPDX-License-Identifier: MIT
// The game's Lua functions: players, the continue point, display and sound toggles, game modes, high
// scores and medals, each bound to the game-wide globals.
#include "engine/lua/lua_binding.h"
#include "game/game_globals.h"
#include "game/lua_state.h"

using namespace QN50;

// Publishes methods of the game-wide object to the scripts as global Lua functions. The
// constructor of CGameGlobals calls this first, before the preferences and the high-score client
// exist, so no script may call the functions until construction has finished; kvInit keeps to this
// by running the start script later. Every binding names m_binding as its owner, which ties the
// functions to the life of the object.
void CGameGlobals::RegisterLuaFunctions() {
    lua_State* L = GetGameLuaState();
    // Without a Lua state nothing is bound, and the constructor does not try again; the object
    // still serves its C++ callers.
    if (!L) return;
    // The string is the name scripts call, so renaming a C++ method must leave it unchanged.
    BindLuaFunction(L, "PauseTimer", m_binding, &CGameGlobals::PauseTimer);
    BindLuaFunction(L, "SetCompletedLevelName", m_binding, &CGameGlobals::SetCompletedLevelName);
    BindLuaFunction(L, "GetCompletedLevelName", m_binding, &CGameGlobals::GetCompletedLevelName);
    BindLuaFunction(L, "ToggleFullScreen", m_binding, &CGameGlobals::ToggleFullScreen);
    BindLuaFunction(L, "ToggleLetterbox", m_binding, &CGameGlobals::ToggleLetterbox);
    BindLuaFunction(L, "ToggleSoundMute", m_binding, &CGameGlobals::ToggleSoundMute);
    // Scripts pass the mode counted from 0; the method itself ignores values out of range.
    BindLuaFunction(L, "SetCurrentGameMode", m_binding, &CGameGlobals::SetCurrentGameMode);
    BindLuaFunction(L, "GetNumUsers", m_binding, &CGameGlobals::GetNumUsers);
    BindLuaFunction(L, "CreateNewUser", m_binding, &CGameGlobals::CreateNewUser);
    BindLuaFunction(L, "SetCurrentUser", m_binding, &CGameGlobals::SetCurrentUser);
    BindLuaFunction(L, "ChangeCurrentUserName", m_binding, &CGameGlobals::ChangeCurrentUserName);
    BindLuaFunction(L, "DeleteUser", m_binding, &CGameGlobals::DeleteUser);
    BindLuaFunction(L, "IsNameInUse", m_binding, &CGameGlobals::IsNameInUse);
    BindLuaFunction(L, "QuitToMainMenu", m_binding, &CGameGlobals::QuitToMainMenu);
    BindLuaFunction(L, "LogHighScore", m_binding, &CGameGlobals::LogHighScore);
    BindLuaFunction(L, "NumMedalsToSubmit", m_binding, &CGameGlobals::NumMedalsToSubmit);
    BindLuaFunction(L, "NumEarnedMedals", m_binding, &CGameGlobals::NumEarnedMedals);
    BindLuaFunction(L, "GetMedalName", m_binding, &CGameGlobals::GetMedalName);
    BindLuaFunction(L, "GetMedalType", m_binding, &CGameGlobals::GetMedalType);
    BindLuaFunction(L, "GetMedalGameMode", m_binding, &CGameGlobals::GetMedalGameMode);
    BindLuaFunction(L, "GetMedalGameData", m_binding, &CGameGlobals::GetMedalGameData);
    BindLuaFunction(L, "GetKVGameModeName", m_binding, &CGameGlobals::GetKVGameModeName);
    BindLuaFunction(L, "GetKVMedalName", m_binding, &CGameGlobals::GetKVMedalName);
}
