// SPDX-License-Identifier: MIT
// The high-score window's functions in the game's Lua state.
#include "game/hiscore_window.h"

#include <lua.hpp>

#include "game/lua_state.h"

using namespace QN50;

namespace {

// The globals this window binds and gives back at its end; "LaunchPrivacyPolicy" stays.
constexpr const char* kBound[] = {"GetState", "EligibleScoreAvailable", "ScoreAvailable", "UpdateText",
                                  "SubmissionDone"};

}  // namespace

// All old values are saved before the first function is bound; otherwise the window would save its
// own functions. A global that was nil is kept as well, since luaL_ref and lua_rawgeti carry nil
// through.
void THiscore::BindLuaFunctions() {
    lua_State* L = GetGameLuaState();
    if (!L) return;
    // m_saved[i] belongs to kBound[i], so kSavedGlobals has to equal the number of names there.
    for (int i = 0; i < kSavedGlobals; ++i) {
        lua_getglobal(L, kBound[i]);
        m_saved[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    BindLuaFunction(L, "GetState", m_binding, &THiscore::GetState);
    BindLuaFunction(L, "EligibleScoreAvailable", m_binding, &THiscore::EligibleScoreAvailable);
    BindLuaFunction(L, "ScoreAvailable", m_binding, &THiscore::ScoreAvailable);
    BindLuaFunction(L, "UpdateText", m_binding, &THiscore::UpdateText);
    BindLuaFunction(L, "LaunchPrivacyPolicy", m_binding, &THiscore::LaunchPrivacyPolicy);
    BindLuaFunction(L, "SubmissionDone", m_binding, &THiscore::SubmissionDone);
}

void THiscore::UnbindLuaFunctions() {
    lua_State* L = GetGameLuaState();
    if (!L) return;
    for (int i = 0; i < kSavedGlobals; ++i) {
        // A global that something else has bound since is left alone; restoring it would take away
        // the newer function.
        if (IsLuaFunctionBound(L, kBound[i], m_binding)) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, m_saved[i]);
            lua_setglobal(L, kBound[i]);
        }
        // Released whether or not the value was restored, or the registry would keep it.
        luaL_unref(L, LUA_REGISTRYINDEX, m_saved[i]);
    }
}
