// SPDX-License-Identifier: MIT
#include "engine/ui/window_style.h"

#include <lua.hpp>

#include <cmath>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace QN50 {

namespace {

// A "parent" chain longer than this is taken for a loop (a style that names itself or an ancestor).
constexpr int kMaxStyleDepth = 64;

// The state reads go through: the description's, else the window script's main state.
lua_State* StyleState(const TLuaTable* description) {
    // The getters call this again after PushValue to find the value just pushed, so both calls
    // must give the same state; otherwise they would read and pop another stack. Null is possible
    // only without a description, and PushValue then fails before a getter touches the state.
    if (description) return description->GetState();
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    return script ? GetMainLuaState(script->GetLuaState()) : nullptr;
}

// The boolean rule of window descriptions for the value on top of L (popped).
bool PopBool(lua_State* L) {
    bool result = false;
    // The type is switched on instead of asking lua_toboolean for everything, since Lua counts 0
    // as true while a description's 0 means false. Strings get no conversion either: "1" and
    // "true" both read false.
    switch (lua_type(L, -1)) {
        case LUA_TNIL:
            break;
        case LUA_TBOOLEAN:
            result = lua_toboolean(L, -1) != 0;
            break;
        case LUA_TNUMBER:
            result = lua_tonumber(L, -1) != 0.0;
            break;
        case LUA_TSTRING:
            Log(FormatString("PopBool used on lua string %s", ToTString(L, -1)));
            break;
        default:
            Log(FormatString("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)",
                             lua_type(L, -1)));
            break;
    }
    lua_pop(L, 1);
    return result;
}

}  // namespace

bool TWindowStyle::PushValue(const char* key) const {
    lua_State* L = StyleState(m_description);
    // Reserves room for the values pushed below; if the stack cannot grow, the key counts as not
    // found.
    if (!L || !lua_checkstack(L, 4)) return false;

    if (m_description && m_description->Push()) {
        // The table was pushed only to learn its type and is popped at once, because PushField
        // pushes the field by itself.
        const bool isTable = lua_istable(L, -1);
        lua_pop(L, 1);
        if (isTable) {
            if (m_description->PushField(key)) return true;
        } else {
            PushRawGlobal(L, key);
            // Only nil counts as missing, so a global set to false is found and hides the default
            // style.
            if (!lua_isnil(L, -1)) return true;
            lua_pop(L, 1);
        }
    }

    // The current default style and its "parent" chain; the description's own "parent" plays no part
    // (descriptions inherit through their metatables).
    PushRawGlobal(L, "gCurrentDefaultStyle");
    // Each pass takes one table off the stack and leaves its "parent" there for the next. A style
    // that is its own parent is read 64 times, then the search gives up. The pop after the loop
    // removes what ended it: a value that is no table, or the table beyond the limit.
    for (int depth = 0; depth < kMaxStyleDepth && lua_istable(L, -1); ++depth) {
        const TLuaTable style(L);  // takes the table off the stack
        if (style.PushField(key)) return true;
        if (!style.PushField("parent")) return false;
    }
    lua_pop(L, 1);
    return false;
}

// The default serves only a missing key. A value that is found but does not convert gives 0: "12"
// reads 12, "wide" reads 0.
double TWindowStyle::GetNumber(const char* key, double defaultValue) const {
    if (!PushValue(key)) return defaultValue;
    lua_State* L = StyleState(m_description);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

int32_t TWindowStyle::GetInt(const char* key, int32_t defaultValue) const {
    const double value = GetNumber(key, defaultValue);
    // NaN fails both comparisons below and would reach the cast, which is undefined for it and for
    // values out of range. With the checks, 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

TString TWindowStyle::GetString(const char* key, const TString& defaultValue) const {
    if (!PushValue(key)) return defaultValue;
    lua_State* L = StyleState(m_description);
    // lua_isstring accepts numbers too, which is how they become text.
    TString value = lua_isstring(L, -1) ? ToTString(L, -1) : TString();
    lua_pop(L, 1);
    return value;
}

bool TWindowStyle::GetBool(const char* key, bool defaultValue) const {
    if (!PushValue(key)) return defaultValue;
    // PopBool removes the value, so a pop here would take one that belongs to the caller.
    return PopBool(StyleState(m_description));
}

TVec4 TWindowStyle::GetRect(const char* key, const TVec4& defaultValue) const {
    if (!PushValue(key)) return defaultValue;
    lua_State* L = StyleState(m_description);
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // lua_rawgeti needs a table, so any other value skips the loop and gives four zeros, not the
    // default. {10, 20} gives (10, 20, 0, 0).
    if (lua_istable(L, -1)) {
        for (int i = 0; i < 4; ++i) {
            lua_rawgeti(L, -1, i + 1);
            values[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return TVec4(values[0], values[1], values[2], values[3]);
}

TLuaTable* TWindowStyle::GetTable(const char* key) const {
    if (!PushValue(key)) return nullptr;
    lua_State* L = StyleState(m_description);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    // The constructor takes the table off the stack, so only the failing path above pops.
    return new TLuaTable(L);
}

TLuaFunction* TWindowStyle::GetFunction(const char* key) const {
    if (!PushValue(key)) return nullptr;
    lua_State* L = StyleState(m_description);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    return new TLuaFunction(L);
}

}  // namespace QN50
