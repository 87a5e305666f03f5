// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/var_list.h"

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

struct TFunc {
    std::string Name;  // upper case
    TPasCalcFunction Callback = nullptr;
};

// The registered built-ins of one interpreter, in registration order, with a hash index by name.
class TFuncList {
public:
    const TFunc* Find(std::string_view name) const;
    // Replaces the callback of a registered name, or removes the entry when `callback` is null; a new name
    // is appended when it is a valid variable name and the callback is not null. False when nothing happened.
    bool Register(std::string_view upperName, TPasCalcFunction callback);
    int Count() const { return static_cast<int>(funcs_.size()); }
    const TFunc& At(int index) const { return funcs_[index]; }

private:
    std::vector<TFunc> funcs_;
    TNameMap<int> index_;
};

}  // namespace zp
