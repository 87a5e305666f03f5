// SPDX-License-Identifier: MIT
// The window manager's functions in the window script.
#include "engine/ui/window_manager.h"

namespace QN50 {

void TWindowManager::BindLuaFunctions(lua_State* L) {
    BindLuaFunction(L, "SetTopModalOnly", m_binding, &TWindowManager::SetTopModalOnly);
}

}  // namespace QN50
