// SPDX-License-Identifier: MIT
// The menu windows' functions in the game's Lua state.
#include "game/menu_windows.h"

#include "game/lua_state.h"

using namespace QN50;

namespace {

// Registers the menu windows' methods as functions in the game's Lua state, each through the
// window's own m_binding. The binders take the state from GetGameLuaState and do nothing when it
// returns null. TMainMenu also takes its functions away again; its bind and unbind share the name
// constants, so a name changed here changes in both. A function added to its bind needs its line
// in the unbind too.
constexpr const char* kSetWelcomeName = "SetWelcomeName";
constexpr const char* kStartGame = "StartGame";
constexpr const char* kSaveVolumes = "SaveVolumes";

}  // namespace

void TMainMenu::BindLuaFunctions() {
    if (lua_State* L = GetGameLuaState()) {
        BindLuaFunction(L, kSetWelcomeName, m_binding, &TMainMenu::SetWelcomeName);
        BindLuaFunction(L, kStartGame, m_binding, &TMainMenu::StartGame);
    }
}

void TMainMenu::UnbindLuaFunctions() {
    if (lua_State* L = GetGameLuaState()) {
        UnbindLuaFunction(L, kSetWelcomeName, m_binding);
        UnbindLuaFunction(L, kStartGame, m_binding);
    }
}

void TOptions::BindLuaFunctions() {
    if (lua_State* L = GetGameLuaState()) BindLuaFunction(L, kSaveVolumes, m_binding, &TOptions::SaveVolumes);
}

void TChoosePlayer::BindLuaFunctions() {
    if (lua_State* L = GetGameLuaState()) {
        BindLuaFunction(L, "SetPlayerChoices", m_binding, &TChoosePlayer::SetPlayerChoices);
        BindLuaFunction(L, "GetCurrentSelectedUser", m_binding, &TChoosePlayer::GetCurrentSelectedUser);
        BindLuaFunction(L, "GetSelectedPlayerName", m_binding, &TChoosePlayer::GetSelectedPlayerName);
    }
}
