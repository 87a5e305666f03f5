// SPDX-License-Identifier: MIT
#include "player/script/func_list.h"

namespace zp {

const TFunc* TFuncList::Find(std::string_view name) const {
    if (funcs_.empty()) return nullptr;
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &funcs_[it->second];
}

bool TFuncList::Register(std::string_view upperName, TPasCalcFunction callback) {
    auto it = index_.find(upperName);
    if (it != index_.end()) {
        if (callback) {
            funcs_[it->second].Callback = callback;
            return true;
        }
        funcs_.erase(funcs_.begin() + it->second);
        index_.clear();
        for (size_t i = 0; i < funcs_.size(); ++i) index_.emplace(funcs_[i].Name, static_cast<int>(i));
        return true;
    }
    if (!callback || !IsValidVarName(upperName)) return false;
    index_.emplace(std::string(upperName), static_cast<int>(funcs_.size()));
    funcs_.push_back(TFunc{std::string(upperName), callback});
    return true;
}

}  // namespace zp
