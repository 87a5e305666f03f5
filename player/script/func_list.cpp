// SPDX-License-Identifier: MIT
#include "player/script/func_list.h"

namespace zp {

// The stamp is set from funcs_, which is declared and so copied first; an empty copy keeps stamp
// 0.
TFuncList::TFuncList(const TFuncList& other)
    : funcs_(other.funcs_), index_(other.index_), stamp_(funcs_.empty() ? 0 : NewStamp()) {}

TFuncList& TFuncList::operator=(const TFuncList& other) {
    if (this == &other) return *this;
    funcs_ = other.funcs_;
    index_ = other.index_;
    stamp_ = funcs_.empty() ? 0 : NewStamp();
    return *this;
}

TFuncList::TFuncList(TFuncList&& other) noexcept
    : funcs_(std::move(other.funcs_)), index_(std::move(other.index_)), stamp_(other.stamp_) {
    // A moved-from container has unspecified contents, so the source is emptied explicitly to
    // match its stamp of 0. The stamp itself moves along with the names it describes.
    other.funcs_.clear();
    other.index_.clear();
    other.stamp_ = 0;
}

TFuncList& TFuncList::operator=(TFuncList&& other) noexcept {
    if (this == &other) return *this;
    funcs_ = std::move(other.funcs_);
    index_ = std::move(other.index_);
    stamp_ = other.stamp_;
    other.funcs_.clear();
    other.index_.clear();
    other.stamp_ = 0;
    return *this;
}

const TFunc* TFuncList::Find(std::string_view name) const {
    if (funcs_.empty()) return nullptr;
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &funcs_[it->second];
}

bool TFuncList::Register(std::string_view upperName, TPasCalcFunction callback, TArity arity) {
    auto it = index_.find(upperName);
    if (it != index_.end()) {
        if (callback) {
            // The names stay the same here, so neither the index nor the stamp changes.
            funcs_[it->second].Callback = callback;
            funcs_[it->second].Arity = arity;
            return true;
        }
        // Erasing shifts later entries down, so the index is rebuilt: removing B from A, B, C
        // moves C from position 2 to 1. Pointers from Find to the removed or later entries no
        // longer hold.
        funcs_.erase(funcs_.begin() + it->second);
        index_.clear();
        for (size_t i = 0; i < funcs_.size(); ++i) index_.emplace(funcs_[i].Name, static_cast<int>(i));
        stamp_ = funcs_.empty() ? 0 : NewStamp();
        return true;
    }
    if (!callback || !IsValidVarName(upperName)) return false;
    // The size before the append is the new entry's position.
    index_.emplace(std::string(upperName), static_cast<int>(funcs_.size()));
    funcs_.push_back(TFunc{std::string(upperName), callback, arity});
    stamp_ = NewStamp();
    return true;
}

}  // namespace zp
