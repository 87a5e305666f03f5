// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/pas_calc.h"
#include "player/script/script_context.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

// The interpreters of one player, one per nesting depth. A script may start other scripts while it runs
// (showing an element runs its Show script at once), and each run needs an interpreter of its own.
//
// The depth is 1 while no script runs. Each run takes the interpreter at index depth - 1 after raising the
// depth, so runs use indices 1 to 14, at most 14 deep; interpreter 0 prepares the scripts when the scene
// loads.
class TCalcPool {
public:
    static constexpr int kSize = 15;

    // Makes the interpreters and calls each registrar for each of them, in order.
    TCalcPool(TScriptContext& context, const std::vector<TScriptContext::TRegistrar>& registrars);

    TPasCalc& At(int index) { return *calcs_[index]; }
    // The interpreter of the current depth.
    TPasCalc& Current() { return *calcs_[depth_ - 1]; }
    int Depth() const { return depth_; }

    // Runs an element's compiled event script on the interpreter of the next depth. That interpreter's
    // variables are cleared first; while it runs, `element` is the current element (the one before it the
    // previous element), `eventName` names the event and the quiet flag is off; all of these come back
    // afterwards. With `keep`, the variables the run leaves are added to it (names it has are kept).
    // Script errors stay recorded on the interpreter. Returns false, doing nothing, when the run would go
    // deeper than the pool.
    bool RunScript(TScriptElement* element, std::string_view eventName, const std::string& compiled,
                   TVarList* keep = nullptr);

private:
    TScriptContext& context_;
    std::vector<std::unique_ptr<TPasCalc>> calcs_;
    int depth_ = 1;
};

}  // namespace zp
