// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/math.h"

namespace QN50 {

// One rectangle to place on an atlas page. Before packing its rectangle is (0, 0, width, height); packing
// overwrites it with the place on the page and sets `rotated` when it lies turned a quarter there (its
// width then runs down the page).
class TImageInfo {
public:
    virtual ~TImageInfo() = default;

    TRect rect;
    bool rotated = false;
};

// Places as many of the items as fit on the page. The page is cut by a split tree, one cut per placed side
// with a one-pixel gap after every cut; items are tried largest first (by longer side, then shorter side)
// and may be turned a quarter where the free space matches them that way. Nothing placed is ever moved.
// Returns the number placed; the list then holds the placed items first, in a depth-first walk of the
// tree, followed by those that did not fit, in the order they were tried.
int32_t PackAtlasRects(const TRect& page, std::vector<TImageInfo*>& items);

}  // namespace QN50
