// SPDX-License-Identifier: MIT
// The numbers of arguments the built-ins take, checked once where the interpreter calls them: a call with
// another number fails, or, for the built-ins that drive the scene, does nothing and leaves its result empty.
#include "player/script/builtin_call.h"
#include "player/script/std_functions.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace zp::test {
namespace {

constexpr int kUnbounded = -1;

struct TCounts {
    const char* name;
    int min, max;
    bool doesNothing;  // else the call fails
};

// From the built-ins' descriptions; built-ins that take any number are left out.
constexpr TCounts kCounts[] = {
    {"Val", 3, 3, false},
    {"Char", 1, 1, false},
    {"IntToStr", 1, 1, false},
    {"StrToInt", 1, 1, false},
    {"FloatToStr", 1, 1, false},
    {"StrToFloat", 1, 1, false},
    {"Copy", 3, 3, false},
    {"Poss", 2, 2, false},
    {"Length", 1, 1, false},
    {"DelLastChar", 1, 1, false},
    {"Insert", 3, 3, false},
    {"Delete", 3, 3, false},
    {"Trim", 1, 1, false},
    {"TrimLeft", 1, 1, false},
    {"TrimRight", 1, 1, false},
    {"UpperCase", 1, 1, false},
    {"LowerCase", 1, 1, false},
    {"Format", 2, kUnbounded, false},
    {"Now", 0, 0, false},
    {"Date", 0, 0, false},
    {"Time", 0, 0, false},
    {"DateToStr", 1, 1, false},
    {"StrToDate", 1, 1, false},
    {"TimeToStr", 1, 1, false},
    {"StrToTime", 1, 1, false},
    {"FormatDateTime", 2, 2, false},
    {"DayOfWeek", 1, 1, false},
    {"IncMonth", 2, 2, false},
    {"DecodeDate", 4, 4, false},
    {"DecodeTime", 5, 5, false},
    {"EncodeDate", 3, 3, false},
    {"EncodeTime", 4, 4, false},
    {"Abs", 1, 1, false},
    {"Int", 1, 1, false},
    {"Frac", 1, 1, false},
    {"Round", 1, 1, false},
    {"Ceil", 1, 1, false},
    {"Floor", 1, 1, false},
    {"Trunc", 1, 1, false},
    {"Sin", 1, 1, false},
    {"Sign", 1, 1, false},
    {"Cos", 1, 1, false},
    {"Tan", 1, 1, false},
    {"ArcSin", 1, 1, false},
    {"ArcCos", 1, 1, false},
    {"ArcTan", 1, 1, false},
    {"Exp", 1, 1, false},
    {"Ln", 1, 1, false},
    {"IntPower", 2, 2, false},
    {"Sqr", 1, 1, false},
    {"Sqrt", 1, 1, false},
    {"Inc", 1, 2, false},
    {"Dec", 1, 2, false},
    {"Min", 1, kUnbounded, false},
    {"Max", 1, kUnbounded, false},
    {"Exec", 1, 1, false},
    {"GetVar", 1, 1, false},
    {"SetVar", 2, 2, false},
    {"Decode", 3, kUnbounded, false},
    {"YearDays", 1, 1, false},
    {"YearFrac", 2, 2, false},
    {"Mod", 2, 2, false},
    {"Div", 2, 2, false},
    {"ListAdd", 2, kUnbounded, true},
    {"ListDel", 2, kUnbounded, true},
    {"AnimStart", 1, kUnbounded, true},
    {"AnimStop", 1, kUnbounded, true},
    {"AnimBreak", 1, kUnbounded, true},
    {"AnimPlay", 1, kUnbounded, true},
    {"Update", 1, kUnbounded, true},
    {"Process", 1, kUnbounded, true},
    {"Render", 1, kUnbounded, true},
    {"AddFilter", 2, kUnbounded, true},
    {"MsDown", 1, kUnbounded, true},
    {"MsUp", 1, kUnbounded, true},
    {"MsMove", 1, kUnbounded, true},
    {"Init", 1, kUnbounded, true},
    {"InitValues", 1, kUnbounded, true},
    {"Show", 1, kUnbounded, true},
    {"SetFocus", 1, kUnbounded, true},
    {"SetScreen", 1, kUnbounded, true},
    {"Random", 1, 1, false},
    {"GetAlpha", 3, 3, true},
    {"GetPixel", 3, 3, true},
    {"MoveTo", 3, 3, true},
    {"ProcEf", 2, 2, true},
    {"GetText", 1, 1, false},
    {"GoToURL", 1, 1, false},
    {"Print", 1, 1, false},
    {"GetIni", 3, 3, false},
    {"SetIni", 3, 3, false},
    {"DelFile", 1, 1, false},
    {"ToFront", 1, kUnbounded, true},
    {"PlaySnd", 1, 1, false},
    {"PlayMuz", 1, kUnbounded, false},
    {"GetMuzPos", 1, 1, false},
    {"StopMuz", 1, 1, false},
    {"AddStar", 8, 12, false},
    {"ImStarsR", 10, 14, false},
};

// A call with `count` arguments: an element first, then zeros.
std::string Call(const char* name, int count) {
    std::string call = std::string("R := ") + name + "(";
    for (int i = 0; i < count; ++i) call += i == 0 ? "OBJ1" : ", 0";
    return call + ")";
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

TEST(BuiltinArity, ACallWithAnotherNumberOfArgumentsFailsOrDoesNothing) {
    TScriptRunner runner;
    for (const TCounts& c : kCounts) {
        const std::string refused =
            c.doesNothing ? "R = empty:\n" : "error: Invalid parameters, function " + Upper(c.name) + "\n";
        if (c.min > 0) {
            EXPECT_EQ(runner.RunTraced("SCREEN1", Call(c.name, c.min - 1)), refused) << c.name;
        }
        if (c.max != kUnbounded) {
            EXPECT_EQ(runner.RunTraced("SCREEN1", Call(c.name, c.max + 1)), refused) << c.name;
        }
    }
}

// A built-in is written in its family's file and named in the registration list; each one that takes a fixed
// range of arguments has its row above. One left out of any of these fails here rather than going missing
// from the scripts in silence.
TEST(BuiltinArity, EveryBuiltinIsNamedDefinedAndCounted) {
    const TBuiltinMap& builtins = StdBuiltins();
    std::set<std::string_view> named;
    for (std::string_view name : StdFunctionNames()) {
        EXPECT_TRUE(named.insert(name).second) << name << " is named twice in StdFunctionNames";
        EXPECT_TRUE(builtins.count(name)) << name << " is named in StdFunctionNames but no family defines it";
    }
    for (const auto& [name, entry] : builtins) {
        EXPECT_TRUE(named.count(name)) << name << " is defined but missing from StdFunctionNames";
        const bool anyCount = entry.Arity.Min == 0 && entry.Arity.Max == TArity::kAny;
        const bool counted = std::any_of(std::begin(kCounts), std::end(kCounts),
                                         [&](const TCounts& c) { return name == c.name; });
        EXPECT_TRUE(anyCount || counted) << name << " takes a fixed range of arguments but has no row in kCounts";
    }
}

}  // namespace
}  // namespace zp::test
