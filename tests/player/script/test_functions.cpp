// SPDX-License-Identifier: MIT
#include "tests/player/script/test_functions.h"

#include "player/script/calc_pool.h"
#include "tests/player/script/fake_element.h"

namespace zp::test {

namespace {

bool Twice(TPasCalc&, TVarList& args, TVar& result) {
    if (args.Count() != 1) return false;
    TValue v = args.At(0).Value;
    if (!ApplyBinary(tkStar, v, TValue::Integer(2))) return false;
    result.Value = v;
    return true;
}

bool Bump(TPasCalc&, TVarList& args, TVar&) {
    if (args.Count() != 1) return false;
    return ApplyBinary(tkPlus, args.At(0).Value, TValue::Integer(1));
}

bool Refuse(TPasCalc& calc, TVarList&, TVar&) {
    calc.SetCallMessage("refused on purpose");
    return false;
}

bool Nothing(TPasCalc&, TVarList&, TVar&) {
    return true;
}

// The standard library throws here (an index past the end); the interpreter must turn it into a failed call.
bool Raise(TPasCalc&, TVarList&, TVar& result) {
    result.Value = TValue::String(std::string("abc").substr(5));
    return true;
}

bool Show(TPasCalc& calc, TVarList& args, TVar&) {
    if (args.Count() < 1) return true;
    TScriptContext& context = calc.Context();
    auto* element = dynamic_cast<TFakeElement*>(context.ElementOf(args.At(0).Value));
    if (!element || !context.Pool()) return true;
    auto it = element->scripts.find("Show");
    if (it != element->scripts.end()) context.Pool()->RunScript(element, "Show", it->second);
    return true;
}

bool Exec(TPasCalc& calc, TVarList& args, TVar& result) {
    if (args.Count() != 1) return false;
    TScriptContext& context = calc.Context();
    const bool quiet = context.Quiet();
    context.SetQuiet(true);
    calc.Execute(args.At(0).Value.AsText());
    context.SetQuiet(quiet);
    result.Value = TValue::Byte(0);
    return true;
}

}  // namespace

void RegisterTestFunctions(TPasCalc& calc) {
    calc.RegisterFunction("Twice", Twice);
    calc.RegisterFunction("Bump", Bump);
    calc.RegisterFunction("Refuse", Refuse);
    calc.RegisterFunction("Nothing", Nothing);
    calc.RegisterFunction("Raise", Raise);
    calc.RegisterFunction("Show", Show);
    calc.RegisterFunction("Exec", Exec);
}

}  // namespace zp::test
