// SPDX-License-Identifier: MIT
// The script functions written for particular levels of the games on the scene player: progress displays,
// the list of found objects and the sparkle stars. They keep nothing of their own: what they remember lives
// in element properties and variables, read and written by dotted names. Every call reports success and
// leaves the result empty; a wrong or missing element argument, or an element a name should give and does
// not, makes the call do nothing (further).
#pragma once

namespace zp {

class TPasCalc;

// Registers the level functions after the standard library.
void RegisterLevelFunctions(TPasCalc& calc);

}  // namespace zp
