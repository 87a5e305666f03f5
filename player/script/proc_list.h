// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

class TCode;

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
    // A procedure with the parsed form of its body, made on its first call, and where its parameters were
    // last found among the variables.
    struct TEntry : std::enable_shared_from_this<TEntry> {
        explicit TEntry(TProcedure proc) : Proc(std::move(proc)), ParamHints(Proc.Params.size(), -1) {}
        TProcedure Proc;
        std::shared_ptr<TCode> Body;
        std::vector<int> ParamHints;
    };

    TProcList() = default;
    TProcList(const TProcList&) = default;
    TProcList& operator=(const TProcList&) = default;
    TProcList(TProcList&& other) noexcept;
    TProcList& operator=(TProcList&& other) noexcept;

    std::shared_ptr<const TProcedure> Find(std::string_view name) const;
    std::shared_ptr<TEntry> FindEntry(std::string_view name) const;
    bool Exists(std::string_view name) const { return Index(name) >= 0; }
    // Refused when the name exists.
    bool Add(TProcedure procedure);
    void Clear();
    int Count() const { return static_cast<int>(procs_.size()); }
    // Changes whenever the set of names changes (see NewStamp); equal stamps mean equal names, and
    // every empty list has the stamp 0.
    uint64_t Stamp() const { return stamp_; }

private:
    int Index(std::string_view name) const;

    std::vector<std::shared_ptr<TEntry>> procs_;
    TNameMap<int> index_;
    uint64_t stamp_ = 0;  // 0 for an empty list
};

}  // namespace zp
