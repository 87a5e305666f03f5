// SPDX-License-Identifier: MIT
#include "game/lua_state.h"

#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

// Reaches the window script through the window manager, looked up afresh at each call, so running
// text does nothing and the state is null while either is absent.
void RunGameLuaString(const char* text) {
    QN50::TWindowManager* manager = QN50::TWindowManager::Get();
    if (manager && manager->GetWindowScript()) manager->GetWindowScript()->DoLuaString(text);
}

lua_State* GetGameLuaState() {
    QN50::TWindowManager* manager = QN50::TWindowManager::Get();
    QN50::TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    return script ? script->GetLuaState() : nullptr;
}
