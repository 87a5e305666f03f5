// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/base/string.h"
#include "engine/lua/lua_helpers.h"

namespace QN50 {

class TLuaTable;

// Engine and game operations reach Lua as global functions, each a native closure whose one upvalue is a
// userdata block holding what it calls: a plain function, or a member function with the binding id of its
// object. One binding per signature reads the Lua arguments from index 1 on, calls the target and pushes
// its result.
//
// A bound global may outlive its object (scripts keep calling it after a window has gone), so the binding
// looks the object's id up among the live ones at every call: once the object is gone the call does
// nothing and answers the empty value of its result type (0, "", false or nil).
//
// Arguments: a text is the value as text (a number in its text form, anything else empty); a number is the
// value as a Lua number (a numeric string converts, anything else is 0), for an int truncated toward zero
// and held to the int range (NaN reads as 0); a boolean is Lua truth (only a missing value, nil and false
// are false); a TLuaTable* is a table argument handed to the script for deferred deletion (null for any
// other value). Results: a text as a string, a boolean as a boolean, a number as a number; void pushes
// nothing. Other types take part through a specialisation of TLuaValue. A raw target, int(lua_State*),
// reads the state itself and returns its own result count.
//
// No C++ exception may cross the Lua frames above a binding: anything thrown is logged and the call gives
// no results. Main thread only.

// Gives an object its binding id for its lifetime: the object's class holds one as a member, made with
// `this` of the class whose members it binds.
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

// A Lua number as an int: truncated toward zero, held to the int range; NaN is 0.
int LuaNumberToInt(double value);

// How a C++ type crosses the binding: Read(L, index) for arguments, Push(L, value) for results.
template <typename T>
struct TLuaValue;

template <>
struct TLuaValue<TString> {
    static TString Read(lua_State* L, int index);
    static void Push(lua_State* L, const TString& value);
};

template <>
struct TLuaValue<bool> {
    static bool Read(lua_State* L, int index);
    static void Push(lua_State* L, bool value);
};

template <>
struct TLuaValue<int> {
    static int Read(lua_State* L, int index);
    static void Push(lua_State* L, int value);
};

template <>
struct TLuaValue<unsigned> {
    static void Push(lua_State* L, unsigned value);
};

template <>
struct TLuaValue<float> {
    static float Read(lua_State* L, int index);
    static void Push(lua_State* L, float value);
};

template <>
struct TLuaValue<TLuaTable*> {
    static TLuaTable* Read(lua_State* L, int index);
};

namespace lua_binding_detail {

// Logs "Lua binding failed", with the exception's text when there is one.
void LogFailure(const char* what);

template <typename R, typename... A>
constexpr bool kIsRaw =
    std::is_same_v<R, int>&& std::is_same_v<std::tuple<std::decay_t<A>...>, std::tuple<lua_State*>>;

// Calls the target with the converted arguments and pushes what it returns.
template <typename R, typename... A, typename TTarget, size_t... I>
int Call(lua_State* L, const TTarget& target, std::index_sequence<I...>) {
    try {
        if constexpr (kIsRaw<R, A...>) {
            return target(L);
        } else if constexpr (std::is_void_v<R>) {
            target(TLuaValue<std::decay_t<A>>::Read(L, static_cast<int>(I) + 1)...);
            return 0;
        } else {
            TLuaValue<R>::Push(L, target(TLuaValue<std::decay_t<A>>::Read(L, static_cast<int>(I) + 1)...));
            return 1;
        }
    } catch (const std::exception& error) {
        LogFailure(error.what());
    } catch (...) {
        LogFailure(nullptr);
    }
    return 0;
}

// The id comes first: IsLuaFunctionBound reads it from the block.
template <typename T, typename R, typename... A>
struct TMethodBlock {
    uint64_t id;
    R (T::*method)(A...);
};

template <typename T, typename R, typename... A>
int CallMethod(lua_State* L) {
    const auto* block = static_cast<const TMethodBlock<T, R, A...>*>(GetClosureObject(L));
    T* object = block ? static_cast<T*>(TLuaBindingOwner::Find(block->id)) : nullptr;
    if (!object) {
        if constexpr (std::is_void_v<R> || kIsRaw<R, A...>) {
            return 0;
        } else {
            TLuaValue<R>::Push(L, R());
            return 1;
        }
    }
    return Call<R, A...>(
        L, [object, block](auto&&... args) -> R { return (object->*block->method)(args...); },
        std::index_sequence_for<A...>());
}

template <typename R, typename... A>
struct TFunctionBlock {
    R (*function)(A...);
};

template <typename R, typename... A>
int CallFunction(lua_State* L) {
    const auto* block = static_cast<const TFunctionBlock<R, A...>*>(GetClosureObject(L));
    return Call<R, A...>(
        L, [block](auto&&... args) -> R { return block->function(args...); },
        std::index_sequence_for<A...>());
}

// Pops the value on top of the stack into the global `name`.
void SetGlobal(lua_State* L, const char* name);
// Remembers which closure function the binding of the global name to the id uses.
void RememberBinding(const char* name, uint64_t id, lua_CFunction call);

}  // namespace lua_binding_detail

// Pushes a closure calling the member on the object that the owner gives its id.
template <typename T, typename R, typename... A>
void PushLuaFunction(lua_State* L, const TLuaBindingOwner& owner, R (T::*method)(A...)) {
    using TBlock = lua_binding_detail::TMethodBlock<T, R, A...>;
    PushBinding(L, &lua_binding_detail::CallMethod<T, R, A...>, TBlock{owner.GetId(), method});
}

// Pushes a closure calling the plain function.
template <typename R, typename... A>
void PushLuaFunction(lua_State* L, R (*function)(A...)) {
    using TBlock = lua_binding_detail::TFunctionBlock<R, A...>;
    PushBinding(L, &lua_binding_detail::CallFunction<R, A...>, TBlock{function});
}

// Sets the global `name` to a closure calling the member on the object that the owner gives its id.
template <typename T, typename R, typename... A>
void BindLuaFunction(lua_State* L, const char* name, const TLuaBindingOwner& owner, R (T::*method)(A...)) {
    PushLuaFunction(L, owner, method);
    lua_binding_detail::SetGlobal(L, name);
    lua_binding_detail::RememberBinding(name, owner.GetId(), &lua_binding_detail::CallMethod<T, R, A...>);
}

// Sets the global `name` to a closure calling the plain function.
template <typename R, typename... A>
void BindLuaFunction(lua_State* L, const char* name, R (*function)(A...)) {
    PushLuaFunction(L, function);
    lua_binding_detail::SetGlobal(L, name);
}

// True while the global is the binding this owner made for the name.
bool IsLuaFunctionBound(lua_State* L, const char* name, const TLuaBindingOwner& owner);
// Sets the global to nil while it is still bound to this owner; a later binding of the name stays.
void UnbindLuaFunction(lua_State* L, const char* name, const TLuaBindingOwner& owner);

}  // namespace QN50
