// SPDX-License-Identifier: MIT
// The level window's function in the game's Lua state.
#include "game/level_window.h"

using namespace QN50;

void CGameWindow::BindLuaFunctions(lua_State* L) {
    BindLuaFunction(L, kLevelSkip, m_binding, &CGameWindow::LevelSkip);
}
