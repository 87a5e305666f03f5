// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <type_traits>

#include "engine/base/string.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace QN50 {

// The text of the value at index (lua_tolstring: a number becomes its text); empty for any other value.
TString ToTString(lua_State* L, int index);
// Pushes a copy of the text (its bytes, embedded zeros included).
void PushString(lua_State* L, const TString& text);

// Pushes the global without metamethods (a script may guard its globals with a metatable that raises).
void PushRawGlobal(lua_State* L, const char* name);

// What an error value reads as in the log: its text, or "(error object is a <type> value)" for a value
// that is neither a string nor a number. Never allocates inside Lua.
TString DescribeLuaError(lua_State* L, int index);
// Logs "Lua error: %s" with the description of the value at index.
void LogLuaError(lua_State* L, int index);
// Where L's running code is, as "file:line": the innermost function of a script file (chunk name "@file"),
// else the innermost Lua function with a line, else "?".
TString DescribeLuaPosition(lua_State* L);

// Engine bindings are native closures with one upvalue: a userdata block holding what the binding
// calls (an object and a member function, or a plain function).
//
// The block in upvalue 1 of the running native closure.
void* GetClosureObject(lua_State* L);
// Pushes the binding as a native closure over a userdata copy of `block`.
void PushBindingBlock(lua_State* L, lua_CFunction binding, const void* block, size_t size);
template <typename TBlock>
void PushBinding(lua_State* L, lua_CFunction binding, const TBlock& block) {
    static_assert(std::is_trivially_copyable_v<TBlock>);
    PushBindingBlock(L, binding, &block, sizeof(TBlock));
}

}  // namespace QN50
