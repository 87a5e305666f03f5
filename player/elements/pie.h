// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace zp {

// A filled pie (a sector of the ellipse inside 0, 0, width, height) as ARGB pixels, top row first: opaque
// white inside, transparent black outside. The sector runs counter-clockwise from the radial through the
// ellipse's point at `start` degrees to the radial through its point at `end` degrees, where 0 degrees
// points up and angles grow clockwise; the points are rounded to whole pixels first, and two equal points
// give the whole ellipse.
std::vector<uint32_t> PaintPie(int width, int height, double start, double end);

}  // namespace zp
