// SPDX-License-Identifier: MIT
// The shared side of the built-in library: one call's arguments with the library's conversions, and the
// tables the families of built-ins fill.
#pragma once

#include "player/script/func_list.h"
#include "player/script/pas_calc.h"
#include "player/script/script_context.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace zp {

// One call of a built-in. The conversions are those of the whole library; each that fails leaves its reason
// as the call's message (the failure then reads "Invalid parameters, function NAME : reason") and returns
// false.
class TBuiltinCall {
public:
    TBuiltinCall(TPasCalc& calc, TVarList& args, TVar& result) : calc_(calc), args_(args), result_(result) {}

    TPasCalc& Calc() const { return calc_; }
    TScriptContext& Context() const { return calc_.Context(); }
    TScriptHost& Host() const { return calc_.Context().Host(); }

    int Count() const { return args_.Count(); }
    TValue& Value(int i) const { return args_.At(i).Value; }
    // True when the argument was written as the plain name of an existing variable (its changes go back).
    bool IsVar(int i) const { return args_.At(i).Name == "VAR"; }

    // As text: strings as they are, numbers in decimal.
    std::string Text(int i) const { return Value(i).AsText(); }
    // As number (64-bit float).
    bool Number(int i, double& out) const;
    // As a signed 32-bit integer, floats rounded with halves to the even neighbour.
    bool Integer(int i, int32_t& out) const;
    // As number, truncated toward zero to a signed 32-bit integer.
    bool Truncated(int i, int32_t& out) const;
    // The live element a reference argument names; nullptr for other values.
    TScriptElement* Element(int i) const { return Context().ElementOf(Value(i)); }

    void SetResult(TValue value) const { result_.Value = std::move(value); }
    // Leaves the reason and returns false.
    bool Fail(std::string reason) const;

private:
    TPasCalc& calc_;
    TVarList& args_;
    TVar& result_;
};

// A built-in written against TBuiltinCall.
using TBuiltin = bool (*)(TBuiltinCall& call);

template <TBuiltin F>
bool CallBuiltin(TPasCalc& calc, TVarList& args, TVar& result) {
    TBuiltinCall call(calc, args, result);
    return F(call);
}

// A built-in's entry: its callback and the numbers of arguments it takes.
struct TBuiltinEntry {
    TPasCalcFunction Callback = nullptr;
    TArity Arity;
};

// Built-ins by name, as written in the registration list.
using TBuiltinMap = std::unordered_map<std::string_view, TBuiltinEntry>;

// Each family adds its built-ins.
void AddTextFunctions(TBuiltinMap& map);
void AddDateFunctions(TBuiltinMap& map);
void AddMathFunctions(TBuiltinMap& map);
void AddControlFunctions(TBuiltinMap& map);
void AddElementFunctions(TBuiltinMap& map);
void AddMediaFunctions(TBuiltinMap& map);

// What every family adds. RegisterStdFunctions registers these under StdFunctionNames, in that order.
const TBuiltinMap& StdBuiltins();

// A value shown in a message, cut to a readable length.
std::string Quoted(std::string_view text);

}  // namespace zp
