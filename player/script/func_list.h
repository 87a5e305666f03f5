// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/var_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

class TPasCalc;

// A built-in function. `args` holds the evaluated arguments in call order, each named "VALUE", or "VAR" when
// it was written as the plain name of an existing interpreter variable; a callback may change them (a changed
// VAR argument is copied back into its variable). It sets `result` (left empty when it sets nothing) and
// returns false when the arguments do not suit it; it may leave a reason with TPasCalc::SetCallMessage,
// which the failure message carries after " : ".
using TPasCalcFunction = bool (*)(TPasCalc& calc, TVarList& args, TVar& result);

// How many arguments a built-in takes, and what a call with another number does: it fails (the error
// "Invalid parameters, function NAME"), or, for the built-ins that drive the scene, it does nothing and
// succeeds with an empty result. The interpreter checks it once, after evaluating the arguments and before
// the callback runs.
struct TArity {
    enum class EMiss : uint8_t { Fails, DoesNothing };
    static constexpr int kAny = 1 << 30;
    int Min = 0;
    int Max = kAny;
    EMiss Miss = EMiss::Fails;
    bool Accepts(int count) const { return count >= Min && count <= Max; }
};
constexpr TArity Exactly(int n) {
    return {n, n};
}
constexpr TArity AtLeast(int n) {
    return {n, TArity::kAny};
}
constexpr TArity Between(int min, int max) {
    return {min, max};
}
constexpr TArity AnyCount() {
    return {};
}
// The same counts, a call with another number doing nothing.
constexpr TArity DoesNothingUnless(TArity arity) {
    arity.Miss = TArity::EMiss::DoesNothing;
    return arity;
}

struct TFunc {
    std::string Name;  // upper case
    TPasCalcFunction Callback = nullptr;
    TArity Arity;
};

// The registered built-ins of one interpreter, in registration order, with a hash index by name.
class TFuncList {
public:
    TFuncList() = default;
    // A copy has the same names but a stamp of its own.
    TFuncList(const TFuncList& other);
    TFuncList& operator=(const TFuncList& other);
    TFuncList(TFuncList&& other) noexcept;
    TFuncList& operator=(TFuncList&& other) noexcept;

    const TFunc* Find(std::string_view name) const;
    // Find with a remembered position, tried first and updated when the name is found elsewhere.
    const TFunc* Find(std::string_view name, int& hint) const {
        if (hint >= 0 && hint < Count() && SameName(funcs_[hint].Name, name)) return &funcs_[hint];
        const TFunc* f = Find(name);
        if (f) hint = static_cast<int>(f - funcs_.data());
        return f;
    }
    // Replaces the callback and arity of a registered name, or removes the entry when `callback` is null; a
    // new name is appended when it is a valid variable name and the callback is not null. False when nothing
    // happened.
    bool Register(std::string_view upperName, TPasCalcFunction callback, TArity arity = AnyCount());
    int Count() const { return static_cast<int>(funcs_.size()); }
    const TFunc& At(int index) const { return funcs_[index]; }
    // Changes whenever the set of names changes (see NewStamp); equal stamps mean equal names, and
    // every empty list has the stamp 0.
    uint64_t Stamp() const { return stamp_; }

private:
    std::vector<TFunc> funcs_;
    TNameMap<int> index_;
    uint64_t stamp_ = 0;  // 0 for an empty list
};

}  // namespace zp
