// SPDX-License-Identifier: MIT
#include "player/script/std_functions.h"

#include "player/script/builtin_call.h"

namespace zp {

const std::array<std::string_view, kStdFunctionCount>& StdFunctionNames() {
    static constexpr std::array<std::string_view, kStdFunctionCount> kNames = {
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

void RegisterStdFunctions(TPasCalc& calc) {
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
    for (std::string_view name : StdFunctionNames()) {
        const auto it = kMap.find(name);
        if (it != kMap.end()) calc.RegisterFunction(name, it->second.Callback, it->second.Arity);
    }
}

}  // namespace zp
