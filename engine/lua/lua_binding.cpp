// SPDX-License-Identifier: MIT
#include "engine/lua/lua_binding.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/lua/lua_table.h"

namespace QN50 {

namespace {

// Keeps the shared state behind the bindings and converts values between C++ and Lua. An owner
// enters its object in a table of live ids, which the closures search at each call, so destroying
// the owner cuts them off without touching any Lua state. A second table records the closure
// function per global name and id, letting a global be recognised before it is unbound. Ids count
// up from 1, so a stale closure does not reach a newer object, and 0 can mean "no id".
uint64_t g_nextId = 1;

// Built on first use, so an owner constructed during static initialisation finds the table ready.
std::unordered_map<uint64_t, void*>& LiveObjects() {
    static std::unordered_map<uint64_t, void*> live;
    return live;
}

// (global name, binding id) -> the closure function of that binding.
std::map<std::pair<std::string, uint64_t>, lua_CFunction>& Bindings() {
    static std::map<std::pair<std::string, uint64_t>, lua_CFunction> bindings;
    return bindings;
}

lua_CFunction FindBinding(const char* name, uint64_t id) {
    const auto it = Bindings().find({name, id});
    return it == Bindings().end() ? nullptr : it->second;
}

}  // namespace

TLuaBindingOwner::TLuaBindingOwner(void* object) : m_id(g_nextId++) {
    LiveObjects()[m_id] = object;
}

TLuaBindingOwner::~TLuaBindingOwner() {
    LiveObjects().erase(m_id);
    auto& bindings = Bindings();
    // The map sorts by name before id, so one owner's entries lie scattered and the whole map is
    // walked.
    for (auto it = bindings.begin(); it != bindings.end();) {
        it = it->first.second == m_id ? bindings.erase(it) : std::next(it);
    }
}

void* TLuaBindingOwner::Find(uint64_t id) {
    const auto it = LiveObjects().find(id);
    return it == LiveObjects().end() ? nullptr : it->second;
}

int LuaNumberToInt(double value) {
    if (std::isnan(value)) return 0;
    // Clamping comes before the cast because converting an out-of-range double to int is
    // undefined: 3e9 gives 2147483647, -2.7 gives -2.
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));  // truncates toward zero
}

TString TLuaValue<TString>::Read(lua_State* L, int index) {
    return ToTString(L, index);
}

void TLuaValue<TString>::Push(lua_State* L, const TString& value) {
    PushString(L, value);
}

bool TLuaValue<bool>::Read(lua_State* L, int index) {
    return lua_toboolean(L, index) != 0;
}

void TLuaValue<bool>::Push(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
}

int TLuaValue<int>::Read(lua_State* L, int index) {
    return LuaNumberToInt(lua_tonumber(L, index));
}

void TLuaValue<int>::Push(lua_State* L, int value) {
    lua_pushnumber(L, value);
}

void TLuaValue<unsigned>::Push(lua_State* L, unsigned value) {
    lua_pushnumber(L, value);
}

float TLuaValue<float>::Read(lua_State* L, int index) {
    return static_cast<float>(lua_tonumber(L, index));
}

void TLuaValue<float>::Push(lua_State* L, float value) {
    lua_pushnumber(L, value);
}

TLuaTable* TLuaValue<TLuaTable*>::Read(lua_State* L, int index) {
    return lua_istable(L, index) ? TLuaTableFromArg(L, index) : nullptr;
}

namespace lua_binding_detail {

void LogFailure(const char* what) {
    Log(what ? FormatString("Lua binding failed: %s", what) : TString("Lua binding failed"));
}

void SetGlobal(lua_State* L, const char* name) {
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void RememberBinding(const char* name, uint64_t id, lua_CFunction call) {
    Bindings()[{name, id}] = call;
}

}  // namespace lua_binding_detail

// Compares the closure function first, then the id in its block, since bindings of one class and
// signature share the same function.
bool IsLuaFunctionBound(lua_State* L, const char* name, const TLuaBindingOwner& owner) {
    const lua_CFunction call = FindBinding(name, owner.GetId());
    if (!call) return false;
    lua_getglobal(L, name);
    bool bound = false;
    // The function match comes first, as it shows that the upvalue is a block starting with an id.
    // lua_getupvalue pushes only on success, hence the separate pop inside.
    if (lua_tocfunction(L, -1) == call && lua_getupvalue(L, -1, 1)) {
        const void* block = lua_touserdata(L, -1);
        uint64_t blockId = 0;
        if (block && lua_objlen(L, -1) >= sizeof(blockId)) std::memcpy(&blockId, block, sizeof(blockId));
        bound = blockId == owner.GetId();
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return bound;
}

void UnbindLuaFunction(lua_State* L, const char* name, const TLuaBindingOwner& owner) {
    // A global that a script or another owner has since replaced fails this check and is left
    // alone.
    if (!IsLuaFunctionBound(L, name, owner)) return;
    lua_pushnil(L);
    lua_setglobal(L, name);
}

}  // namespace QN50
