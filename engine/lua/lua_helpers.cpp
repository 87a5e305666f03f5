// SPDX-License-Identifier: MIT
#include "engine/lua/lua_helpers.h"

#include <lua.hpp>

#include "engine/base/log.h"

namespace QN50 {

TString ToTString(lua_State* L, int index) {
    // lua_tolstring turns a number into a string in its own stack slot, so a key passed here
    // during lua_next would upset the traversal.
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text ? TString(text, static_cast<int32_t>(length)) : TString();
}

void PushString(lua_State* L, const TString& text) {
    lua_pushlstring(L, text.CStr(), static_cast<size_t>(text.ByteLength()));
}

void PushRawGlobal(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

TString DescribeLuaError(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING) return ToTString(L, index);
    // Formatted here: converting the number in place would allocate inside Lua.
    if (type == LUA_TNUMBER) return FormatString("%.14g", lua_tonumber(L, index));
    return FormatString("(error object is a %s value)", lua_typename(L, type));
}

void LogLuaError(lua_State* L, int index) {
    Log(FormatString("Lua error: %s", DescribeLuaError(L, index)));
}

TString DescribeLuaPosition(lua_State* L) {
    TString fallback = "?";
    lua_Debug frame;
    for (int level = 0; lua_getstack(L, level, &frame) != 0; ++level) {
        // A C function reports currentline -1 and is passed over, so a position asked for inside a
        // binding is the Lua line that called it.
        if (lua_getinfo(L, "Sl", &frame) == 0 || frame.currentline <= 0) continue;
        if (frame.source && frame.source[0] == '@') return FormatString("%s:%d", frame.source + 1, frame.currentline);
        if (fallback == "?") fallback = FormatString("%s:%d", frame.short_src, frame.currentline);
    }
    return fallback;
}

void* GetClosureObject(lua_State* L) {
    return lua_touserdata(L, lua_upvalueindex(1));
}

void PushBindingBlock(lua_State* L, lua_CFunction binding, const void* block, size_t size) {
    // The copy becomes upvalue 1, where GetClosureObject finds it. Lua's collector frees it as raw
    // memory without running a destructor.
    std::memcpy(lua_newuserdata(L, size), block, size);
    lua_pushcclosure(L, binding, 1);
}

}  // namespace QN50
