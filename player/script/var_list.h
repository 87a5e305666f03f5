// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/token.h"
#include "player/script/var.h"

#include <string>
#include <string_view>
#include <vector>

namespace zp {

class TScriptContext;

// True for X, OBJ.X, @1234.X, .X, A[1,2], A[-1]; false for 1A, A[1][2], "A B" and the empty name.
bool IsValidVarName(std::string_view name);

// An ordered store of named values: the variables of an interpreter or of a scene element. Names are
// compared byte for byte and are expected in upper case. The list keeps a hash index beside the order, so
// lookups do not walk the list.
//
// A list given a script context falls back to dotted names and element variables (GetVar, SetVar) and writes
// "Add var" reports; a list without one is plain storage.
class TVarList {
public:
    explicit TVarList(TScriptContext* context = nullptr) : context_(context) {}

    TScriptContext* Context() const { return context_; }

    void Clear();
    int Count() const { return static_cast<int>(vars_.size()); }
    const TVar& At(int index) const { return vars_[index]; }
    TVar& At(int index) { return vars_[index]; }
    const std::vector<TVar>& Items() const { return vars_; }

    int IndexOf(std::string_view name) const;
    bool Exists(std::string_view name) const { return IndexOf(name) >= 0; }
    // This list only.
    bool Find(std::string_view name, TVar& out) const;
    // True when some variable's name begins with name + "[" (an array of that name).
    bool IsArrayName(std::string_view name) const;

    // This list, then the dotted walk from the context's current element. The out record is named `name`.
    bool GetVar(std::string_view name, TVar& out);
    // An existing variable takes the whole record; else the dotted walk may store it in an element; else the
    // record is added. An element may rewrite a quoted text id in `record`.
    bool SetVar(TVar& record);
    // Sets the value of an existing variable; false when absent.
    bool SetValue(std::string_view name, const TValue& value);
    // True when the name exists (nothing changes) or when it is valid and was added; names with a point are
    // reported as "Add var".
    bool AddVar(const TVar& record);
    // As AddVar, without the report.
    bool AddNew(const TVar& record);
    bool Remove(std::string_view name);
    // Appends without looking for the name (argument lists hold many records named VALUE or VAR); lookups by
    // name find the first.
    void Push(const TVar& record) { Append(record); }
    void CopyTo(TVarList& other) const;

    // Replaces the records with another list's, keeping this list's context.
    void AssignFrom(const TVarList& other);

private:
    void Append(const TVar& record);
    void Reindex();

    std::vector<TVar> vars_;
    TNameMap<int> index_;
    TNameMap<int> arrays_;  // base name before "[" -> number of such variables
    TScriptContext* context_ = nullptr;
};

}  // namespace zp
