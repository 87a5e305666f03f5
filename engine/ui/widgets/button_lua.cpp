// SPDX-License-Identifier: MIT
// The button's function in the window script: "GetButtonName", asked by a command a button ran.
#include "engine/ui/widgets/button.h"

#include <lua.hpp>

#include "engine/lua/lua_object_wrapper.h"

namespace QN50 {

namespace {

int ButtonName(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

}  // namespace

// A closure giving the name back: the name travels as a value, so no name can change what the script runs.
void TButton::BindButtonName(lua_State* L, const TString& name) {
    L = GetMainLuaState(L);
    if (!lua_checkstack(L, 2)) return;
    lua_pushlstring(L, name.CStr(), static_cast<size_t>(name.ByteLength()));
    lua_pushcclosure(L, ButtonName, 1);
    lua_setglobal(L, "GetButtonName");
}

}  // namespace QN50
