// SPDX-License-Identifier: MIT
#include "engine/lua/lua_object_wrapper.h"

#include <lua.hpp>

namespace QN50 {

namespace {

// Registry key of the universe's main state.
const char kMainStateKey[] = "kvMainLuaState";

}  // namespace

void SetMainLuaState(lua_State* L) {
    lua_pushlightuserdata(L, L);
    // Coroutines share the registry with their main state, so GetMainLuaState finds this entry
    // from whichever of them it is given.
    lua_setfield(L, LUA_REGISTRYINDEX, kMainStateKey);
}

lua_State* GetMainLuaState(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kMainStateKey);
    auto* main = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return main ? main : L;
}

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : m_state(GetMainLuaState(L)) {
    lua_pushlightuserdata(L, this);
    // Moves the key below the value, the order lua_rawset takes them in; it then pops both.
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::TLuaObjectWrapper(const TLuaObjectWrapper& other) : m_state(other.m_state) {
    // Without stack room no entry is made, and a later Push of this wrapper gives nil.
    if (!lua_checkstack(m_state, 2)) return;
    lua_pushlightuserdata(m_state, this);
    other.Push(m_state);
    lua_rawset(m_state, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
    if (!lua_checkstack(m_state, 2)) return;
    lua_pushlightuserdata(m_state, this);
    // Storing nil removes the entry, so the collector may take the value once nothing else refers
    // to it.
    lua_pushnil(m_state);
    lua_rawset(m_state, LUA_REGISTRYINDEX);
}

bool TLuaObjectWrapper::Push(lua_State* L) const {
    if (!L) L = m_state;
    if (!lua_checkstack(L, 2)) return false;
    lua_pushlightuserdata(L, const_cast<TLuaObjectWrapper*>(this));
    // The value replaces the key, so the stack grows by one slot.
    lua_rawget(L, LUA_REGISTRYINDEX);
    return true;
}

}  // namespace QN50
