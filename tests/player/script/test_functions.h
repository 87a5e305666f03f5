// SPDX-License-Identifier: MIT
// Built-ins the interpreter tests and the fuzz target register (the real library comes with the player).
#pragma once

#include "player/script/pas_calc.h"

namespace zp::test {

// TWICE(X) = X * 2; BUMP(X) adds 1 to its argument; REFUSE() fails with a reason; NOTHING() sets no result;
// RAISE() makes the standard library throw. The tests register them after the standard library.
void RegisterTestFunctions(TPasCalc& calc);

}  // namespace zp::test
