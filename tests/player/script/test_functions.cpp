// SPDX-License-Identifier: MIT
#include "tests/player/script/test_functions.h"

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

}  // namespace

void RegisterTestFunctions(TPasCalc& calc) {
    calc.RegisterFunction("Twice", Twice);
    calc.RegisterFunction("Bump", Bump);
    calc.RegisterFunction("Refuse", Refuse);
    calc.RegisterFunction("Nothing", Nothing);
    calc.RegisterFunction("Raise", Raise);
}

}  // namespace zp::test
