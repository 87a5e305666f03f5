// SPDX-License-Identifier: MIT
#include "player/script/var_list.h"

#include "player/script/script_context.h"
#include "player/script/token.h"

#include <algorithm>

namespace zp {

namespace {

// Names are short: a plain loop beats a library search.
size_t FindByte(std::string_view name, char c) {
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == c) return i;
    return std::string_view::npos;
}

// Gives "A" for "A[1,2]" and an empty view for a name without a bracket, which AddArrayName and
// DropArrayName take to mean "not an array". The view points into `name`, so it lives no longer
// than that string.
std::string_view ArrayBase(std::string_view name) {
    size_t b = FindByte(name, '[');
    return b == std::string_view::npos ? std::string_view{} : name.substr(0, b);
}

}  // namespace

bool IsValidVarName(std::string_view name) {
    if (name.empty()) return false;
    unsigned char first = name[0];
    if (!IsIdentChar(first) || IsDigit(first)) return false;
    size_t i = 1;
    while (i < name.size() && name[i] != '[') {
        if (!IsIdentChar(name[i])) return false;
        ++i;
    }
    // The loop ran to the end without meeting '[', so this is a plain name.
    if (i == name.size()) return true;
    if (name.back() != ']') return false;
    // Checks the characters strictly between the first '[' and the closing ']'. A second pair of
    // brackets fails here, since A[1][2] has ']' and '[' inside that range, while A[] passes
    // because the loop body never runs.
    for (++i; i + 1 < name.size(); ++i) {
        char c = name[i];
        if (!IsDigit(c) && c != '-' && c != ',') return false;
    }
    return true;
}

// The copy starts with no open frames and an empty log, so its touched_ marks start at 0 instead
// of carrying over frame ids that mean nothing here.
TVarList::TVarList(const TVarList& other)
    : vars_(other.vars_),
      index_(other.index_),
      arrays_(other.arrays_),
      stale_(other.stale_),
      pushed_(other.pushed_),
      context_(other.context_),
      touched_(other.vars_.size(), 0) {}

// vars_ is declared before touched_ and so is already filled when its size is read here;
// other.vars_ can't be used for that any more.
TVarList::TVarList(TVarList&& other) noexcept
    : vars_(std::move(other.vars_)),
      index_(std::move(other.index_)),
      arrays_(std::move(other.arrays_)),
      stale_(other.stale_),
      pushed_(other.pushed_),
      context_(other.context_),
      touched_(vars_.size(), 0) {
    other.vars_.clear();
    // Moving the index empties its slot vector but only copies count_. Without this reset a later
    // Find on the source would pass its count_ == 0 test and probe a table that has no slots.
    other.index_.Clear();
    other.arrays_.clear();
    other.touched_.clear();
}

TVarList& TVarList::operator=(const TVarList& other) {
    if (this == &other) return *this;
    // Must run before vars_ is replaced: an open frame of this list survives the assignment and
    // needs the old records to roll back to. log_, frames_ and lastFrameId_ are left alone for the
    // same reason.
    RecordWhole();
    vars_ = other.vars_;
    index_ = other.index_;
    arrays_ = other.arrays_;
    stale_ = other.stale_;
    pushed_ = other.pushed_;
    context_ = other.context_;
    // The new records have not been recorded by any frame. With 0 for each, the first change to
    // one inside an open frame is logged.
    touched_.assign(vars_.size(), 0);
    return *this;
}

TVarList& TVarList::operator=(TVarList&& other) noexcept {
    if (this == &other) return *this;
    RecordWhole();
    vars_ = std::move(other.vars_);
    index_ = std::move(other.index_);
    arrays_ = std::move(other.arrays_);
    stale_ = other.stale_;
    pushed_ = other.pushed_;
    context_ = other.context_;
    touched_.assign(vars_.size(), 0);
    other.vars_.clear();
    other.index_.Clear();
    other.arrays_.clear();
    other.touched_.clear();
    return *this;
}

TVarList::~TVarList() = default;

void TVarList::Clear() {
    RecordWhole();
    vars_.clear();
    index_.Clear();
    arrays_.clear();
    touched_.clear();
    stale_ = false;
    pushed_ = false;
}

// Gives -1 when the name is absent. The lookup may rebuild the index first, which is why the index
// members are mutable; the position holds only until a record is inserted or removed before it.
int TVarList::IndexOf(std::string_view name) const {
    EnsureIndex();
    return index_.Find(name, vars_);
}

bool TVarList::Find(std::string_view name, TVar& out) const {
    int i = IndexOf(name);
    if (i < 0) return false;
    out = vars_[i];
    return true;
}

bool TVarList::GetVar(std::string_view name, TVar& out) {
    int i = IndexOf(name);
    if (i >= 0) {
        out = vars_[i];
        return true;
    }
    // On a miss the caller still gets a record with the asked name and a cleared value, even when
    // there is no context to search further.
    out.Name = name;
    out.Value.Clear();
    if (!context_) return false;
    return context_->GetDottedVar(context_->CurrentElement(), std::string(name), out.Value, *this);
}

// The order decides who owns the value: a variable already in this list wins, then an element
// reached by the dotted walk, and only then is a new variable made. The result is false only when
// that last step rejects the name.
bool TVarList::SetVar(TVar& record) {
    int i = IndexOf(record.Name);
    if (i >= 0) {
        SetValueAt(i, record.Value);
        return true;
    }
    if (context_ && context_->SetDottedVar(context_->CurrentElement(), record, *this)) return true;
    return AddVar(record);
}

bool TVarList::SetAbsent(TVar&& record, bool validName) {
    // The walk through elements only reads this list, so the name is still absent after it.
    if (context_ && context_->SetDottedVar(context_->CurrentElement(), record, *this)) return true;
    // The name is checked after the walk, so an element may accept a name that this list would
    // refuse to store.
    if (!validName && !IsValidVarName(record.Name)) return false;
    // Worked out before the move below, which may leave record.Name empty; the report then reads
    // the name from its new place in vars_.
    const bool dotted = context_ && FindByte(record.Name, '.') != std::string::npos;
    Append(std::move(record));
    if (dotted) context_->ReportAddVar(vars_.back().Name);
    return true;
}

bool TVarList::SetValue(std::string_view name, const TValue& value) {
    int i = IndexOf(name);
    if (i < 0) return false;
    SetValueAt(i, value);
    return true;
}

bool TVarList::AddVar(const TVar& record) {
    if (Exists(record.Name)) return true;
    if (!IsValidVarName(record.Name)) return false;
    Append(record);
    if (context_ && record.Name.find('.') != std::string::npos) context_->ReportAddVar(record.Name);
    return true;
}

bool TVarList::AddNew(const TVar& record) {
    if (Exists(record.Name)) return true;
    if (!IsValidVarName(record.Name)) return false;
    Append(record);
    return true;
}

bool TVarList::Remove(std::string_view name) {
    int i = IndexOf(name);
    if (i < 0) return false;
    // Taken out first because the log entry needs the record itself as well as its old position,
    // so that RollBack can put it back in order.
    TVar removed = TakeAt(static_cast<size_t>(i));
    if (!frames_.empty()) {
        TUndo& undo = log_.emplace_back();
        undo.kind = TUndo::kRemoved;
        undo.index = i;
        undo.records = std::make_unique<std::vector<TVar>>();
        undo.records->push_back(std::move(removed));
    }
    return true;
}

void TVarList::Push(TVar&& record) {
    if (!frames_.empty()) log_.emplace_back().kind = TUndo::kAppended;
    vars_.push_back(std::move(record));
    // Marked with the current frame's id, as in Append, so changing this record within the same
    // frame logs nothing more.
    touched_.push_back(frames_.empty() ? 0 : frames_.back().id);
    // The index is left alone, so a run of pushes costs one rebuild at the next lookup and not one
    // update each.
    stale_ = true;
    pushed_ = true;
}

// Goes through AddVar, so a name the other list already holds keeps its value there, and a name
// that is not valid is skipped.
void TVarList::CopyTo(TVarList& other) const {
    for (const TVar& v : vars_) other.AddVar(v);
}

void TVarList::AssignFrom(const TVarList& other) {
    if (this == &other) return;
    // The assignment below overwrites context_ too, so it is saved here and put back afterwards.
    TScriptContext* context = context_;
    *this = other;
    context_ = context;
}

void TVarList::Append(TVar record) {
    // AddNew needs an up-to-date index to add to, so a rebuild left pending by Push has to happen
    // before the record goes in.
    EnsureIndex();
    if (!frames_.empty()) log_.emplace_back().kind = TUndo::kAppended;
    vars_.push_back(std::move(record));
    index_.AddNew(vars_, Count() - 1);
    AddArrayName(vars_.back().Name);
    // A variable made inside the frame goes when the frame is rolled back: its changes need no record.
    touched_.push_back(frames_.empty() ? 0 : frames_.back().id);
}

// Counts records per base name: with A[1] and A[2] present the count for A is 2, and
// IsArrayName("A") stays true until both are dropped.
void TVarList::AddArrayName(std::string_view name) const {
    std::string_view base = ArrayBase(name);
    if (base.empty()) return;
    auto it = arrays_.find(base);
    if (it != arrays_.end())
        ++it->second;
    else
        arrays_.emplace(std::string(base), 1);
}

void TVarList::DropArrayName(std::string_view name) {
    std::string_view base = ArrayBase(name);
    if (base.empty()) return;
    auto it = arrays_.find(base);
    if (it != arrays_.end() && --it->second <= 0) arrays_.erase(it);
}

// Rebuilds the index and the array counts from vars_ alone. Walking from the front makes the first
// of repeated names the one that lookups find, since Add skips a name already present.
void TVarList::Reindex() const {
    index_.Clear();
    arrays_.clear();
    for (size_t i = 0; i < vars_.size(); ++i) {
        index_.Add(vars_, static_cast<int>(i));
        AddArrayName(vars_[i].Name);
    }
    stale_ = false;
}

TVar TVarList::TakeAt(size_t index) {
    // Repeated names (argument lists): the index names the first of each, which only a rebuild finds again.
    if (!pushed_) {
        EnsureIndex();
        // Erase compares names through the positions in the index, so it has to run while the
        // record is still in place.
        index_.Erase(vars_[index].Name, vars_);
        DropArrayName(vars_[index].Name);
    }
    TVar record = std::move(vars_[index]);
    vars_.erase(vars_.begin() + static_cast<long>(index));
    touched_.erase(touched_.begin() + static_cast<long>(index));
    if (pushed_) {
        stale_ = true;
    } else {
        // Each record behind the gap moved from i + 1 to i. Going upwards matters: the slot for i
        // has been freed or renumbered by then, so two names with the same hash never carry the
        // same position at once.
        for (size_t i = index; i < vars_.size(); ++i)
            index_.Renumber(vars_[i].Name, static_cast<int>(i) + 1, static_cast<int>(i));
    }
    return record;
}

void TVarList::InsertAt(size_t index, TVar record) {
    vars_.insert(vars_.begin() + static_cast<long>(index), std::move(record));
    // Starting at 0 only means the variable may be logged again. That is harmless, because the log
    // is undone newest first and the oldest value is written last.
    touched_.insert(touched_.begin() + static_cast<long>(index), 0);
    if (pushed_) {
        stale_ = true;
        return;
    }
    EnsureIndex();
    // The reverse of the loop in TakeAt, going downwards so that a position is vacated before
    // another entry takes it. It must finish before Add, which compares names through these
    // positions.
    for (size_t i = vars_.size() - 1; i > index; --i)
        index_.Renumber(vars_[i].Name, static_cast<int>(i) - 1, static_cast<int>(i));
    index_.Add(vars_, static_cast<int>(index));
    AddArrayName(vars_[index].Name);
}

int TVarList::TNameIndex::Find(std::string_view name, const std::vector<TVar>& vars) const {
    if (count_ == 0) return -1;
    const uint32_t hash = Hash(name);
    const size_t mask = slots_.size() - 1;
    // The table size is a power of two, so the mask wraps the probe round. AddNew keeps at least
    // half the slots free, so the loop is sure to reach a free one.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& slot = slots_[i];
        if (slot.index < 0) return -1;
        // The stored hash is compared first, so most other names are passed over without reading
        // their records.
        if (slot.hash == hash && SameName(vars[static_cast<size_t>(slot.index)].Name, name)) return slot.index;
    }
}

void TVarList::TNameIndex::Add(const std::vector<TVar>& vars, int index) {
    if (Find(vars[static_cast<size_t>(index)].Name, vars) < 0) AddNew(vars, index);
}

void TVarList::TNameIndex::AddNew(const std::vector<TVar>& vars, int index) {
    const std::string& name = vars[static_cast<size_t>(index)].Name;
    // Keeps the table at most half full: 8 slots hold 4 names, and the fifth, with (4 + 1) * 2 =
    // 10 > 8, doubles it to 16. An empty table gets its first slots here too.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = Hash(name);
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].index >= 0) i = (i + 1) & mask;
    slots_[i] = TSlot{hash, index};
    ++count_;
}

void TVarList::TNameIndex::Erase(std::string_view name, const std::vector<TVar>& vars) {
    if (count_ == 0) return;
    const uint32_t hash = Hash(name);
    const size_t mask = slots_.size() - 1;
    size_t hole = hash & mask;
    for (;; hole = (hole + 1) & mask) {
        const TSlot& slot = slots_[hole];
        if (slot.index < 0) return;
        if (slot.hash == hash && SameName(vars[static_cast<size_t>(slot.index)].Name, name)) break;
    }
    // Backward shift: entries after the hole that may live there move up, so no probe chain breaks.
    for (size_t j = (hole + 1) & mask; slots_[j].index >= 0; j = (j + 1) & mask) {
        const size_t home = slots_[j].hash & mask;
        // True when the entry's home slot lies after the hole, so it must stay. The second form
        // handles a probe that wrapped: with hole 6 and j 1, home 7 stays, while home 6 moves into
        // the hole.
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = TSlot{0, -1};
    --count_;
}

// Matches on hash and old position, not on the name, because the records have already shifted and
// the positions in the slots may point at the wrong ones.
void TVarList::TNameIndex::Renumber(std::string_view name, int from, int to) {
    if (count_ == 0) return;
    const uint32_t hash = Hash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i].index >= 0; i = (i + 1) & mask) {
        if (slots_[i].index == from && slots_[i].hash == hash) {
            slots_[i].index = to;
            return;
        }
    }
}

// Frees the slots but keeps the table's size, so a rebuild does not have to grow it again.
void TVarList::TNameIndex::Clear() {
    std::fill(slots_.begin(), slots_.end(), TSlot{0, -1});
    count_ = 0;
}

void TVarList::TNameIndex::Grow() {
    std::vector<TSlot> old = std::move(slots_);
    slots_.assign(old.empty() ? 8 : old.size() * 2, TSlot{0, -1});
    const size_t mask = slots_.size() - 1;
    // The stored hashes are enough to place the entries again, so no names are read.
    for (const TSlot& slot : old) {
        if (slot.index < 0) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].index >= 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void TVarList::Record(int index) {
    TUndo& undo = log_.emplace_back();
    undo.index = index;
    // The kind is left at its default, kValue. Marking touched_ below makes Touch skip later
    // changes in this frame, so only the value from before the first change is kept.
    undo.value = vars_[static_cast<size_t>(index)].Value;
    touched_[static_cast<size_t>(index)] = frames_.back().id;
}

void TVarList::RecordWhole() {
    if (frames_.empty()) return;
    TUndo& undo = log_.emplace_back();
    undo.kind = TUndo::kWhole;
    undo.records = std::make_unique<std::vector<TVar>>(vars_);
}

void TVarList::BeginUndo() {
    // Ids only go up and are not reused, so marks left in touched_ by a closed frame never match a
    // new one.
    frames_.push_back(TFrame{log_.size(), ++lastFrameId_});
}

void TVarList::RollBack() {
    if (frames_.empty()) return;
    const size_t mark = frames_.back().mark;
    // Undoing newest first means that at each entry the list has the layout it had just after that
    // change, so the stored positions are right again.
    while (log_.size() > mark) {
        TUndo& undo = log_.back();
        switch (undo.kind) {
            case TUndo::kValue:
                vars_[static_cast<size_t>(undo.index)].Value = std::move(undo.value);
                break;
            case TUndo::kAppended: {
                // The index must be current before the name is erased from it, and the erase must
                // come before pop_back, as it reads the name from the record.
                EnsureIndex();
                const TVar& last = vars_.back();
                if (!pushed_) {
                    index_.Erase(last.Name, vars_);
                    DropArrayName(last.Name);
                } else {
                    stale_ = true;
                }
                vars_.pop_back();
                touched_.pop_back();
                break;
            }
            case TUndo::kRemoved:
                InsertAt(static_cast<size_t>(undo.index), std::move(undo.records->front()));
                break;
            case TUndo::kWhole:
                vars_ = std::move(*undo.records);
                touched_.assign(vars_.size(), 0);
                Reindex();
                break;
        }
        log_.pop_back();
    }
    frames_.pop_back();
}

void TVarList::KeepChanges() {
    if (frames_.empty()) return;
    frames_.pop_back();
    // With an outer frame still open the entries stay, and its lower mark covers them. Once no
    // frame is left nothing can roll back, so the log is dropped.
    if (frames_.empty()) log_.clear();
}

}  // namespace zp
