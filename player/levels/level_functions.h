// SPDX-License-Identifier: MIT
// The script functions written for particular levels of the games on the scene player: progress displays,
// the list of found objects and the sparkle stars. They keep nothing of their own: what they remember lives
// in element properties and variables, read and written by dotted names. Every call reports success and
// leaves the result empty; a wrong or missing element argument, or an element a name should give and does
// not, makes the call do nothing (further).
#pragma once

#include <cstdint>

namespace zp {

class TPasCalc;

// Whether the segment (x1, y1)-(x2, y2) crosses the segment (x3, y3)-(x4, y4): never when they share an end
// point, are parallel or collinear; touching counts. 32-bit integer arithmetic.
bool SegmentsCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);

// Registers the level functions after the standard library.
void RegisterLevelFunctions(TPasCalc& calc);

}  // namespace zp
