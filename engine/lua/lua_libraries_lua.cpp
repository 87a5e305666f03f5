// SPDX-License-Identifier: MIT
// The host functions every script state gets.
#include "engine/lua/lua_libraries.h"

#include <lua.hpp>

#include "engine/lua/lua_binding.h"

namespace QN50 {

namespace {

// "DebugOut": debug output is silent.
void DebugOut(const TString&) {}

// "toparams"(t): t[1] .. t[#t] as separate results.
int ToParams(lua_State* L) {
    if (!lua_istable(L, 1)) return 0;
    const int count = static_cast<int>(lua_objlen(L, 1));
    luaL_checkstack(L, count, "too many results to unpack");
    for (int i = 1; i <= count; ++i) lua_rawgeti(L, 1, i);
    return count;
}

}  // namespace

void BindHostFunctions(lua_State* L) {
    BindLuaFunction(L, "DebugOut", DebugOut);
    BindLuaFunction(L, "toparams", ToParams);
}

}  // namespace QN50
