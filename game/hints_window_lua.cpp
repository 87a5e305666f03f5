// SPDX-License-Identifier: MIT
// The hints window's function in the game's Lua state.
#include "game/hints_window.h"

using namespace QN50;

void CHints::BindLuaFunctions(lua_State* L) {
    BindLuaFunction(L, kShowHint, m_binding, &CHints::UseHint);
}
