// SPDX-License-Identifier: MIT
#include "engine/lua/lua_table.h"

#include <lua.hpp>

#include "engine/lua/lua_helpers.h"
#include "engine/lua/script.h"

namespace QN50 {

namespace {

int IndexProtected(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Replaces the table and the key on top of L by t[key]. A table without a metatable is read raw; with
// one the lookup runs protected, since a metamethod may raise an error and engine code may be running
// outside any protected call.
void Index(lua_State* L) {
    if (!lua_istable(L, -2)) {
        lua_pop(L, 2);
        lua_pushnil(L);
        return;
    }
    if (!lua_getmetatable(L, -2)) {
        lua_rawget(L, -2);
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, IndexProtected);
    lua_insert(L, -3);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        LogLuaError(L, -1);
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

}  // namespace

namespace {

// Pushes the table onto its state with room for the key and the lookup.
bool BeginLookup(const TLuaTable& table) {
    return lua_checkstack(table.GetState(), 4) && table.Push();
}

// Replaces the table and the key by the entry; false (nothing left) for nil.
bool FinishLookup(lua_State* L) {
    Index(L);
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

bool TLuaTable::PushField(const char* key) const {
    if (!BeginLookup(*this)) return false;
    lua_pushstring(GetState(), key);
    return FinishLookup(GetState());
}

bool TLuaTable::PushFieldAt(int index) const {
    if (!BeginLookup(*this)) return false;
    lua_pushinteger(GetState(), index);
    return FinishLookup(GetState());
}

namespace {

TString PopString(lua_State* L, bool found, const TString& defaultValue) {
    if (!found) return defaultValue;
    TString result = lua_isstring(L, -1) ? ToTString(L, -1) : defaultValue;
    lua_pop(L, 1);
    return result;
}

double PopNumber(lua_State* L, bool found, double defaultValue) {
    if (!found) return defaultValue;
    const double result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return result;
}

}  // namespace

TString TLuaTable::GetString(const char* key, const TString& defaultValue) const {
    return PopString(GetState(), PushField(key), defaultValue);
}

TString TLuaTable::GetStringAt(int index, const TString& defaultValue) const {
    return PopString(GetState(), PushFieldAt(index), defaultValue);
}

double TLuaTable::GetNumber(const char* key, double defaultValue) const {
    return PopNumber(GetState(), PushField(key), defaultValue);
}

double TLuaTable::GetNumberAt(int index, double defaultValue) const {
    return PopNumber(GetState(), PushFieldAt(index), defaultValue);
}

TLuaTable* TLuaTable::GetTableAt(int index) const {
    lua_State* L = GetState();
    if (!PushFieldAt(index)) return nullptr;
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    return new TLuaTable(L);
}

TColor TLuaTable::GetColorAt(int index, const TColor& defaultValue) const {
    TLuaTable* components = GetTableAt(index);
    if (!components) return defaultValue;
    TColor color(static_cast<float>(components->GetNumberAt(1, defaultValue.r)),
                 static_cast<float>(components->GetNumberAt(2, defaultValue.g)),
                 static_cast<float>(components->GetNumberAt(3, defaultValue.b)),
                 static_cast<float>(components->GetNumberAt(4, defaultValue.a)));
    delete components;
    return color;
}

TLuaTable* TLuaTableFromArg(lua_State* L, int index) {
    if (!lua_checkstack(L, 2)) return nullptr;
    lua_pushvalue(L, index);
    auto* table = new TLuaTable(L);
    if (!DeferDelete(L, table)) {
        delete table;
        return nullptr;
    }
    return table;
}

}  // namespace QN50
