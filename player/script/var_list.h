// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/token.h"
#include "player/script/var.h"

#include <cstdint>
#include <memory>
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
//
// Undo frames: a procedure call opens a frame, and every change made while it is open is recorded (the first
// change of each variable keeps its old value; added and removed variables keep their place). Rolling the
// frame back restores the list as it was when the frame opened, at a cost that follows the changes made, not
// the number of variables alive.
class TVarList {
public:
    explicit TVarList(TScriptContext* context = nullptr) : context_(context) {}
    // Copies carry the records and the context, never undo frames.
    TVarList(const TVarList& other);
    TVarList(TVarList&& other) noexcept;
    TVarList& operator=(const TVarList& other);
    TVarList& operator=(TVarList&& other) noexcept;
    ~TVarList();

    TScriptContext* Context() const { return context_; }

    void Clear();
    int Count() const { return static_cast<int>(vars_.size()); }
    const TVar& At(int index) const { return vars_[index]; }
    // Write access; while an undo frame is open the record's value is kept first.
    TVar& At(int index) {
        Touch(index);
        return vars_[index];
    }
    const std::vector<TVar>& Items() const { return vars_; }

    int IndexOf(std::string_view name) const;
    // IndexOf with a remembered position: `hint` is tried first and updated when the name is found elsewhere.
    // Names in a list are unique (argument lists aside), so a hint that still holds the name is its place.
    int IndexOf(std::string_view name, int& hint) const {
        if (hint >= 0 && hint < Count() && SameName(vars_[hint].Name, name)) return hint;
        const int i = IndexOf(name);
        if (i >= 0) hint = i;
        return i;
    }
    bool Exists(std::string_view name) const { return IndexOf(name) >= 0; }
    // This list only.
    bool Find(std::string_view name, TVar& out) const;
    // True when some variable's name begins with name + "[" (an array of that name).
    bool IsArrayName(std::string_view name) const {
        EnsureIndex();
        return !arrays_.empty() && arrays_.find(name) != arrays_.end();
    }

    // This list, then the dotted walk from the context's current element. The out record is named `name`.
    bool GetVar(std::string_view name, TVar& out);
    // An existing variable takes the whole record; else the dotted walk may store it in an element; else the
    // record is added. An element may rewrite a quoted text id in `record`.
    bool SetVar(TVar& record);
    // SetVar for a record whose name this list does not hold; the record may be moved from. `validName`
    // tells that the caller has checked the name with IsValidVarName.
    bool SetAbsent(TVar&& record, bool validName = false);
    // Sets the value of an existing variable; false when absent.
    bool SetValue(std::string_view name, const TValue& value);
    // Sets the value of the variable at `index` (an existing one).
    void SetValueAt(int index, const TValue& value) {
        Touch(index);
        vars_[index].Value.Assign(value);
    }
    // True when the name exists (nothing changes) or when it is valid and was added; names with a point are
    // reported as "Add var".
    bool AddVar(const TVar& record);
    // As AddVar, without the report.
    bool AddNew(const TVar& record);
    bool Remove(std::string_view name);
    // Appends without looking for the name (argument lists hold many records named VALUE or VAR); lookups by
    // name find the first.
    void Push(const TVar& record) { Push(TVar(record)); }
    void Push(TVar&& record);
    void CopyTo(TVarList& other) const;

    // Replaces the records with another list's, keeping this list's context.
    void AssignFrom(const TVarList& other);

    // --- Undo frames; they nest.
    void BeginUndo();
    // Restores the records as they were when the innermost frame opened, and closes it.
    void RollBack();
    // Closes the innermost frame keeping its changes; the enclosing frame, if any, answers for them.
    void KeepChanges();
    bool Recording() const { return !frames_.empty(); }

private:
    // One change recorded while an undo frame is open, undone in reverse order.
    struct TUndo {
        enum TKind : uint8_t { kValue, kAppended, kRemoved, kWhole } kind = kValue;
        int index = 0;
        TValue value;                                // kValue: the old value
        std::unique_ptr<std::vector<TVar>> records;  // kRemoved: the removed record; kWhole: every record
    };
    struct TFrame {
        size_t mark;  // log size when the frame opened
        uint64_t id;
    };

    // Appends a record whose name the list does not hold.
    void Append(TVar record);
    void Touch(int index) {
        if (!frames_.empty() && touched_[index] != frames_.back().id) Record(index);
    }
    void Record(int index);
    // Keeps the whole list aside before a change that replaces it.
    void RecordWhole();
    // Names to positions: open addressing with linear probing over (hash, position) pairs, the names read
    // from the records. Scripts look names up all the time; this keeps a lookup to a few compares.
    class TNameIndex {
    public:
        static uint32_t Hash(std::string_view name) { return static_cast<uint32_t>(TNameHash{}(name)); }
        int Find(std::string_view name, const std::vector<TVar>& vars) const;
        // Adds the record at `index` unless its name is there already (the first of repeated names wins).
        void Add(const std::vector<TVar>& vars, int index);
        // Adds the record at `index`, whose name is not there.
        void AddNew(const std::vector<TVar>& vars, int index);
        // Removes the name, while the records are still where the index says.
        void Erase(std::string_view name, const std::vector<TVar>& vars);
        // The entry of `name` that says `from` says `to` from now on.
        void Renumber(std::string_view name, int from, int to);
        void Clear();

    private:
        struct TSlot {
            uint32_t hash;
            int32_t index;  // -1: free
        };
        void Grow();
        std::vector<TSlot> slots_;
        size_t count_ = 0;
    };

    void EnsureIndex() const {
        if (stale_) Reindex();
    }
    void Reindex() const;
    void AddArrayName(std::string_view name) const;
    void DropArrayName(std::string_view name);
    // Removes and returns the record at `index`.
    TVar TakeAt(size_t index);
    void InsertAt(size_t index, TVar record);

    std::vector<TVar> vars_;
    mutable TNameIndex index_;
    mutable TNameMap<int> arrays_;  // base name before "[" -> number of such variables
    mutable bool stale_ = false;    // records pushed since the index was last built
    bool pushed_ = false;           // names may repeat (argument lists)
    TScriptContext* context_ = nullptr;

    // Undo state: the frame that last recorded each variable, the log and the open frames.
    std::vector<uint64_t> touched_;
    std::vector<TUndo> log_;
    std::vector<TFrame> frames_;
    uint64_t lastFrameId_ = 0;
};

}  // namespace zp
