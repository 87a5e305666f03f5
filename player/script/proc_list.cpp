// SPDX-License-Identifier: MIT
#include "player/script/proc_list.h"

namespace zp {

std::shared_ptr<const TProcedure> TProcList::Find(std::string_view name) const {
    if (procs_.empty()) return nullptr;
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : procs_[it->second];
}

bool TProcList::Add(TProcedure procedure) {
    if (index_.find(procedure.Name) != index_.end()) return false;
    index_.emplace(procedure.Name, static_cast<int>(procs_.size()));
    procs_.push_back(std::make_shared<const TProcedure>(std::move(procedure)));
    return true;
}

void TProcList::Clear() {
    procs_.clear();
    index_.clear();
}

}  // namespace zp
