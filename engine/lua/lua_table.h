// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/lua/lua_object_wrapper.h"

namespace QN50 {

// Typed read access to a Lua table held by reference (window descriptions, styles, fonts). Lookups
// follow metatables (descriptions inherit through them); a lookup whose metamethod fails logs the Lua
// error and reads as a missing entry. Every getter leaves the stack as it found it, and none fails: a
// missing entry gives the default.
class TLuaTable : public TLuaObjectWrapper {
public:
    // Wraps the value on top of L's stack (popped).
    explicit TLuaTable(lua_State* L) : TLuaObjectWrapper(L) {}
    // Another reference to the same table.
    explicit TLuaTable(const TLuaTable& other) : TLuaObjectWrapper(other) {}

    // Push t[key] (t[index]) onto GetState() and return true; when it is nil nothing stays pushed and the
    // result is false.
    bool PushField(const char* key) const;
    bool PushFieldAt(int index) const;

    // The entry as text (a number becomes its text), else the default.
    TString GetString(const char* key, const TString& defaultValue = TString()) const;
    TString GetStringAt(int index, const TString& defaultValue = TString()) const;
    // The default for a missing entry; lua_tonumber of any other (0 for a value that is not a number).
    double GetNumber(const char* key, double defaultValue = 0.0) const;
    double GetNumberAt(int index, double defaultValue = 0.0) const;
    // A new wrapper, owned by the caller, when t[index] is a table; else null.
    TLuaTable* GetTableAt(int index) const;
    // When t[index] is a table c: {c[1], c[2], c[3], c[4]}, each missing component taken from the
    // default; else the default.
    TColor GetColorAt(int index, const TColor& defaultValue) const;
};

// A wrapper of the value at index, for a Lua binding's table argument. It is handed to the deferred-delete
// list of the state's root script and lives until the next safe point (TScript::FlushDeferredDeletes, once
// no Lua code runs), so the binding must not keep it. Null when the state belongs to no script.
TLuaTable* TLuaTableFromArg(lua_State* L, int index);

}  // namespace QN50
