// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/math.h"
#include "engine/base/string.h"

namespace QN50 {

class TLuaFunction;
class TLuaTable;

// Typed read access to a window description: the Lua table a script handed to a window type's
// constructor. A key is read from the description (its metatables apply; a description that is not a
// table reads globals instead), then from the current default style, the Lua global
// "gCurrentDefaultStyle", and along its chain of "parent" tables. A key found nowhere gives the getter's
// default; a key found with a value of another type follows Lua's conversions. Every read leaves the
// Lua stack as it found it.
//
// The style refers to the description without owning it; a style over nothing gives every default (a
// window made by engine or game code without a description). Main thread only.
class TWindowStyle {
public:
    explicit TWindowStyle(const TLuaTable* description = nullptr) : m_description(description) {}

    double GetNumber(const char* key, double defaultValue) const;
    // The number truncated toward zero (and clamped to the 32-bit range).
    int32_t GetInt(const char* key, int32_t defaultValue) const;
    // Numbers become their text; any other type that is not a string gives the empty string.
    TString GetString(const char* key, const TString& defaultValue) const;
    // nil false, booleans as they are, numbers true unless 0; strings and other types read false and
    // are logged.
    bool GetBool(const char* key, bool defaultValue) const;
    // Elements 1 to 4 of the value as numbers (missing ones 0).
    TVec4 GetRect(const char* key, const TVec4& defaultValue) const;
    // A new reference owned by the caller when the value is a table (a function); else null.
    TLuaTable* GetTable(const char* key) const;
    TLuaFunction* GetFunction(const char* key) const;

    const TLuaTable* GetDescription() const { return m_description; }

private:
    // Pushes the value found for the key and returns true; pushes nothing when it is found nowhere.
    bool PushValue(const char* key) const;

    const TLuaTable* m_description;
};

}  // namespace QN50
