// SPDX-License-Identifier: MIT
#include "player/script/script_element.h"

namespace zp {

TScriptElement* TElementRegistry::Find(uint32_t handle) const {
    if (handle == 0) return nullptr;
    auto it = elements_.find(handle);
    return it == elements_.end() ? nullptr : it->second;
}

uint32_t TElementRegistry::Add(TScriptElement* element) {
    // Handles count up and skip 0 and live ones when the counter wraps, so a freed handle is not handed out
    // again before four billion others.
    do {
        ++last_;
    } while (last_ == 0 || elements_.count(last_) != 0);
    elements_.emplace(last_, element);
    return last_;
}

void TElementRegistry::Drop(uint32_t handle) {
    elements_.erase(handle);
}

}  // namespace zp
