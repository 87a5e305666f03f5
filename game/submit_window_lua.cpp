// SPDX-License-Identifier: MIT
// The score submission window's functions in the game's Lua state.
#include "game/submit_window.h"

#include "game/lua_state.h"

using namespace QN50;

namespace {

// Connects the dialog's C++ functions to the game's Lua state; without a state each step does
// nothing. The preset function is static and bound without an owner, while SubmitToServer is bound
// to one window through its binding owner.
constexpr const char* kSubmitToServer = "SubmitToServer";

}  // namespace

void TServerSubmit::BindSetupFunction() {
    if (lua_State* L = GetGameLuaState()) {
        BindLuaFunction(L, "GetLuaServerSubmitSetupVars", &TServerSubmit::GetLuaServerSubmitSetupVars);
    }
}

void TServerSubmit::BindLuaFunctions() {
    if (lua_State* L = GetGameLuaState()) {
        BindLuaFunction(L, kSubmitToServer, m_binding, &TServerSubmit::SubmitToServer);
    }
}

void TServerSubmit::UnbindLuaFunctions() {
    // Uses the same name and owner as the binding, so the two calls must stay in step.
    if (lua_State* L = GetGameLuaState()) UnbindLuaFunction(L, kSubmitToServer, m_binding);
}
