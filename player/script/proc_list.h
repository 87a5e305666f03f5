// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

// A script PROCEDURE or FUNCTION collected when a program is prepared.
struct TProcedure {
    std::string Name;                 // upper case
    std::string Body;                 // compiled text of one statement
    std::vector<std::string> Params;  // parameter names in upper case
    bool IsFunction = false;
};

// The procedures of the program being run. Entries are shared, so a running body stays valid even when
// the list is emptied under it (a nested Exec prepares its own program).
class TProcList {
public:
    std::shared_ptr<const TProcedure> Find(std::string_view name) const;
    bool Exists(std::string_view name) const { return Find(name) != nullptr; }
    // Refused when the name exists.
    bool Add(TProcedure procedure);
    void Clear();
    int Count() const { return static_cast<int>(procs_.size()); }

private:
    std::vector<std::shared_ptr<const TProcedure>> procs_;
    TNameMap<int> index_;
};

}  // namespace zp
