// SPDX-License-Identifier: MIT
#include "player/script/std_functions.h"

#include "player/script/builtin_call.h"

namespace zp {

// Builds the table of built-in script functions from six families and registers them with an
// interpreter. StdFunctionNames fixes which names are registered and in what order, while
// StdBuiltins supplies the callback and arity for each. RegisterStdFunctions joins the two by
// name, so a new built-in needs both an entry in the list and a definition in one of the families.
std::span<const std::string_view> StdFunctionNames() {
    // Static storage is required here: the returned span only points at this array and would
    // dangle if the array were local to the call.
    static constexpr std::string_view kNames[] = {
        "Val",
        "Char",
        "IntToStr",
        "StrToInt",
        "FloatToStr",
        "StrToFloat",
        "Copy",
        "Poss",
        "Length",
        "DelLastChar",
        "Insert",
        "Delete",
        "Trim",
        "TrimLeft",
        "TrimRight",
        "UpperCase",
        "LowerCase",
        "Format",
        "Now",
        "Date",
        "Time",
        "DateToStr",
        "StrToDate",
        "TimeToStr",
        "StrToTime",
        "FormatDateTime",
        "DayOfWeek",
        "IncMonth",
        "DecodeDate",
        "DecodeTime",
        "EncodeDate",
        "EncodeTime",
        "Abs",
        "Int",
        "Frac",
        "Round",
        "Ceil",
        "Floor",
        "Trunc",
        "Sin",
        "Sign",
        "Cos",
        "Tan",
        "ArcSin",
        "ArcCos",
        "ArcTan",
        "Exp",
        "Ln",
        "IntPower",
        "Sqr",
        "Sqrt",
        "Inc",
        "Dec",
        "Min",
        "Max",
        "Exec",
        "GetVar",
        "SetVar",
        "Decode",
        "YearDays",
        "YearFrac",
        "Mod",
        "Div",
        "ListAdd",
        "ListDel",
        "AnimStart",
        "AnimStop",
        "AnimBreak",
        "AnimPlay",
        "Update",
        "Process",
        "Render",
        "AddFilter",
        "MsDown",
        "MsUp",
        "MsMove",
        "Init",
        "InitValues",
        "Show",
        "SetFocus",
        "SetScreen",
        "FastSetScreen",
        "FastSetScreenNS",
        "Random",
        "GetAlpha",
        "GetPixel",
        "MoveTo",
        "ProcEf",
        "GetText",
        "GoToURL",
        "LoadIm",
        "Print",
        "EndLoadIm",
        "SaveState",
        "LoadState",
        "TimerReset",
        "GetIni",
        "SetIni",
        "DelFile",
        "ToFront",
        "PlaySnd",
        "PlayMuz",
        "GetMuzPos",
        "StopMuz",
        "ExitGame",
        "AddStar",
        "ImStarsR",
    };
    return kNames;
}

const TBuiltinMap& StdBuiltins() {
    // Filled once, on the first call, and shared by every interpreter registered afterwards. C++
    // makes the initialisation of a local static thread-safe, and the returned reference stays
    // valid after the call.
    static const TBuiltinMap kMap = [] {
        TBuiltinMap map;
        AddTextFunctions(map);
        AddDateFunctions(map);
        AddMathFunctions(map);
        AddControlFunctions(map);
        AddElementFunctions(map);
        AddMediaFunctions(map);
        return map;
    }();
    return kMap;
}

void RegisterStdFunctions(TPasCalc& calc) {
    const TBuiltinMap& builtins = StdBuiltins();
    // Walks the list and not the map, so the registration order is that of the names. A definition
    // whose name is not in the list is never registered.
    for (std::string_view name : StdFunctionNames()) {
        const auto it = builtins.find(name);
        // A listed name without a definition is skipped silently; the interpreter gets no entry
        // for it from here.
        if (it != builtins.end()) calc.RegisterFunction(name, it->second.Callback, it->second.Arity);
    }
}

}  // namespace zp
