// SPDX-License-Identifier: MIT
#include "player/script/calc_pool.h"

namespace zp {

// Keeps one interpreter per nesting depth and runs element scripts on them. A run raises the
// depth, takes that depth's interpreter, sets the context for the script, then restores the
// context and lowers the depth.
TCalcPool::TCalcPool(TScriptContext& context, const std::vector<TScriptContext::TRegistrar>& registrars)
    : context_(context) {
    calcs_.reserve(kSize);
    for (int i = 0; i < kSize; ++i) {
        calcs_.push_back(std::make_unique<TPasCalc>(context));
        for (const auto& registrar : registrars)
            if (registrar) registrar(*calcs_.back());
    }
}

bool TCalcPool::RunScript(TScriptElement* element, std::string_view eventName, const std::string& compiled,
                          TVarList* keep) {
    // At depth 14 the check is 15 > 15, so one more run fits at index 14; at depth 15 the call is
    // refused before anything changes.
    if (depth_ + 1 > kSize) return false;
    ++depth_;
    TPasCalc& calc = Current();
    calc.Vars().Clear();
    std::string savedEvent = context_.EventName();
    context_.SetEventName(std::string(eventName));
    if (!compiled.empty()) {
        TScriptElement* const savedCurrent = context_.CurrentElement();
        TScriptElement* const savedPrevious = context_.PreviousElement();
        const bool savedQuiet = context_.Quiet();
        context_.SetPreviousElement(savedCurrent);
        context_.SetCurrentElement(element);
        // Event scripts started from Exec text run with the normal reports, whatever the caller's state.
        context_.SetQuiet(false);
        calc.RunCompiled(compiled);
        context_.SetCurrentElement(savedCurrent);
        context_.SetPreviousElement(savedPrevious);
        context_.SetQuiet(savedQuiet);
        // Copied out now, because the next run at this depth clears these variables.
        if (keep)
            for (const TVar& v : calc.Vars().Items()) keep->AddNew(v);
    }
    context_.SetEventName(std::move(savedEvent));
    --depth_;
    return true;
}

}  // namespace zp
