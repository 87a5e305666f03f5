// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "engine/base/list.h"

namespace QN50 {

// Small walks over the engine's window lists (children, mouse-over lists, layers, deletion list).

template <typename T>
bool ListContains(const TKvList<T>& list, const T& value) {
    for (auto it = list.GetIterator(), end = list.GetEndIterator(); !it->Equals(*end); it->Next()) {
        if (*it->Get() == value) return true;
    }
    return false;
}

// Erases the first occurrence; false when there is none.
template <typename T>
bool ListRemove(TKvList<T>& list, const T& value) {
    for (auto it = list.GetIterator(), end = list.GetEndIterator(); !it->Equals(*end); it->Next()) {
        if (*it->Get() == value) return list.Erase(*it);
    }
    return false;
}

// A copy of the entries, first to last, for walks whose callbacks may change the list.
template <typename T>
std::vector<T> ListToVector(const TKvList<T>& list) {
    std::vector<T> values;
    values.reserve(list.GetCount());
    for (auto it = list.GetIterator(), end = list.GetEndIterator(); !it->Equals(*end); it->Next()) {
        values.push_back(*it->Get());
    }
    return values;
}

}  // namespace QN50
