// SPDX-License-Identifier: MIT
// Built-ins the interpreter tests and the fuzz target register (the real library comes with the player).
#pragma once

#include "player/script/pas_calc.h"

namespace zp::test {

// TWICE(X) = X * 2; BUMP(X) adds 1 to its argument; REFUSE() fails with a reason; NOTHING() sets no result;
// SHOW(E) runs the "Show" script of a fake element E on the pool; EXEC(S) runs S on the calling interpreter
// with the quiet flag set; RAISE() makes the standard library throw.
void RegisterTestFunctions(TPasCalc& calc);

}  // namespace zp::test
