// SPDX-License-Identifier: MIT
#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/base/string.h"
#include "engine/lua/lua_helpers.h"

// Game objects expose member operations to Lua as global functions: each global is a native closure whose
// one upvalue holds the object's binding id and the member. A global outlives the object it was bound to
// (scripts keep calling it after a window has gone), so the closure looks the id up among the live objects
// at every call: once the object is gone the call does nothing and answers 0, "" or false.
//
// Arguments come from the first Lua argument: a text is the value as text (a number in its text form,
// anything else empty); a number is the value as a Lua number (a numeric string converts, anything else
// is 0) truncated toward zero and held to the int range. Results are pushed as a string, number or
// boolean. Main thread only.

// Gives an object its binding id for its lifetime; the object's class holds one as a member.
class TLuaBindingOwner {
public:
    explicit TLuaBindingOwner(void* object);
    ~TLuaBindingOwner();
    TLuaBindingOwner(const TLuaBindingOwner&) = delete;
    TLuaBindingOwner& operator=(const TLuaBindingOwner&) = delete;

    uint64_t GetId() const { return m_id; }

    // The live object of an id; null once its owner is gone.
    static void* Find(uint64_t id);

private:
    uint64_t m_id;
};

namespace lua_binding_detail {

template <class T>
T ReadArgument(lua_State* L);

template <>
inline QN50::TString ReadArgument<QN50::TString>(lua_State* L) {
    return QN50::ToTString(L, 1);
}

template <>
inline int ReadArgument<int>(lua_State* L) {
    const double value = lua_tonumber(L, 1);
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);  // truncates toward zero
}

// A boolean argument is Lua truth: only a missing value, nil and false are false.
template <>
inline bool ReadArgument<bool>(lua_State* L) {
    return lua_toboolean(L, 1) != 0;
}

inline int Push(lua_State* L, const QN50::TString& value) {
    QN50::PushString(L, value);
    return 1;
}
inline int Push(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}
inline int Push(lua_State* L, int value) {
    lua_pushnumber(L, value);
    return 1;
}

template <class T, class R, class... A>
struct TBlock {
    uint64_t id;
    R (T::*method)(A...);
};

template <class T, class R, class... A>
int Call(lua_State* L) {
    static_assert(sizeof...(A) <= 1, "bound operations take at most one argument");
    const auto* block = static_cast<const TBlock<T, R, A...>*>(QN50::GetClosureObject(L));
    T* object = block ? static_cast<T*>(TLuaBindingOwner::Find(block->id)) : nullptr;
    if constexpr (std::is_void_v<R>) {
        if (object) (object->*(block->method))(ReadArgument<std::decay_t<A>>(L)...);
        return 0;
    } else {
        if (!object) return Push(L, R());
        return Push(L, (object->*(block->method))(ReadArgument<std::decay_t<A>>(L)...));
    }
}

// True when the global is a binding closure (made by `call`) of that id.
bool IsBoundTo(lua_State* L, const char* name, lua_CFunction call, uint64_t id);
// Remembers which closure function a binding of the name to the id uses.
void RememberBinding(const char* name, uint64_t id, lua_CFunction call);
lua_CFunction FindBinding(const char* name, uint64_t id);

}  // namespace lua_binding_detail

// The Lua state of the window script, in which the game's functions live; null before the window manager
// has its script and after it is gone.
lua_State* GetGameLuaState();

// Runs a Lua text in the window script (errors are logged by the script host); nothing without one.
void RunGameLuaString(const char* text);

// Sets the global `name` to a closure calling the member on the object that `owner` gives its id.
template <class T, class R, class... A>
void BindLuaFunction(lua_State* L, const char* name, const TLuaBindingOwner& owner, R (T::*method)(A...)) {
    using TBlock = lua_binding_detail::TBlock<T, R, A...>;
    const lua_CFunction call = &lua_binding_detail::Call<T, R, A...>;
    QN50::PushBinding(L, call, TBlock{owner.GetId(), method});
    lua_setglobal(L, name);
    lua_binding_detail::RememberBinding(name, owner.GetId(), call);
}

// Sets the global to nil while it is still bound to this owner; a later binding of the name stays.
void UnbindLuaFunction(lua_State* L, const char* name, const TLuaBindingOwner& owner);
// True while the global is the binding this owner made for the name.
bool IsLuaFunctionBound(lua_State* L, const char* name, const TLuaBindingOwner& owner);
