// SPDX-License-Identifier: MIT
#include "engine/services/game_state_lua.h"

#include <lua.hpp>

#include "engine/services/game_state.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace QN50 {

namespace {

// Lets Lua scripts read, change and question the game-state store. The functions keep no store
// pointer but ask GetGameState on every call, so with no store they take the null branch and still
// leave Lua the results they announce. Registration reaches the Lua state through the window
// manager and its script, and ends quietly when either is null.
int LuaGetState(lua_State* L) {
    TGameState* state = GetGameState();
    PushString(L, state ? state->GetState(ToTString(L, 1)) : TString());
    return 1;
}

int LuaSetState(lua_State* L) {
    if (TGameState* state = GetGameState()) state->SetState(ToTString(L, 1), ToTString(L, 2));
    return 0;
}

// The question is a template argument, so an instantiation is a plain lua_CFunction without
// upvalues; the && stops before a null store is dereferenced.
template <bool (TGameState::*Question)()>
int LuaQuestion(lua_State* L) {
    TGameState* state = GetGameState();
    lua_pushboolean(L, state && (state->*Question)());
    return 1;
}

}  // namespace

void RegisterGameStateFunctions() {
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    if (script) RegisterGameStateFunctions(GetMainLuaState(script->GetLuaState()));
}

void RegisterGameStateFunctions(lua_State* L) {
    static const struct {
        const char* name;
        lua_CFunction handler;
    } functions[] = {
        {"GetState", LuaGetState},
        {"_SetState", LuaSetState},
        {"QueryMuteGame", LuaQuestion<&TGameState::QueryMuteGame>},
        {"QueryRestartMode", LuaQuestion<&TGameState::QueryRestartMode>},
        {"QueryJumpToMenu", LuaQuestion<&TGameState::QueryJumpToMenu>},
    };
    for (const auto& function : functions) BindLuaFunction(L, function.name, function.handler);
}

}  // namespace QN50
