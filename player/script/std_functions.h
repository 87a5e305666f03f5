// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>

namespace zp {

class TPasCalc;

// The names of the standard built-ins in the order they are registered (a later registration of the same
// name, such as a level function's, replaces the callback). Each is defined in its family's file
// (*_functions.cpp); a test checks that the names and the definitions agree.
std::span<const std::string_view> StdFunctionNames();

// Registers the standard built-in library into an interpreter: text and conversion, dates, arithmetic,
// script control, scene elements and screens, media, files, stars and the program.
void RegisterStdFunctions(TPasCalc& calc);

}  // namespace zp
