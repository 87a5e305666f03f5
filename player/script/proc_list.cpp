// SPDX-License-Identifier: MIT
#include "player/script/proc_list.h"

namespace zp {

// A plain move would copy the stamp and leave it on the emptied source, so the source is reset by
// hand to keep stamp 0 for an empty list.
TProcList::TProcList(TProcList&& other) noexcept
    : procs_(std::move(other.procs_)), index_(std::move(other.index_)), stamp_(other.stamp_) {
    other.procs_.clear();
    other.index_.clear();
    other.stamp_ = 0;
}

// Without the self check, clearing the source would wipe this very list.
TProcList& TProcList::operator=(TProcList&& other) noexcept {
    if (this == &other) return *this;
    procs_ = std::move(other.procs_);
    index_ = std::move(other.index_);
    stamp_ = other.stamp_;
    other.procs_.clear();
    other.index_.clear();
    other.stamp_ = 0;
    return *this;
}

int TProcList::Index(std::string_view name) const {
    if (procs_.empty()) return -1;
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

std::shared_ptr<TProcList::TEntry> TProcList::FindEntry(std::string_view name) const {
    const int i = Index(name);
    return i < 0 ? nullptr : procs_[static_cast<size_t>(i)];
}

// The result points at the procedure but shares ownership of its whole entry, so it outlives a
// Clear.
std::shared_ptr<const TProcedure> TProcList::Find(std::string_view name) const {
    std::shared_ptr<TEntry> entry = FindEntry(name);
    if (!entry) return nullptr;
    return std::shared_ptr<const TProcedure>(entry, &entry->Proc);
}

bool TProcList::Add(TProcedure procedure) {
    if (index_.find(procedure.Name) != index_.end()) return false;
    // Done before the move below, while the name is intact and the size is still the new entry's
    // position: 0 for the first.
    index_.emplace(procedure.Name, static_cast<int>(procs_.size()));
    procs_.push_back(std::make_shared<TEntry>(std::move(procedure)));
    stamp_ = NewStamp();
    return true;
}

void TProcList::Clear() {
    if (procs_.empty()) return;
    procs_.clear();
    index_.clear();
    stamp_ = 0;
}

}  // namespace zp
