// SPDX-License-Identifier: MIT
// The picture filters of filtered shapes, on 32-bit pictures in memory (ARGB, row by row, top row first).
#pragma once

#include "player/scene/class_table.h"

#include <cstdint>

namespace zp {

class TRandom;

// A picture the filters work on; the pixels belong to the caller.
struct TPixelView {
    uint32_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
};

// Applies one filter with its parameters: each pixel keeps its alpha and takes its red, green and blue from
// the filter's result. False, leaving every pixel as it was, when the filter cannot run (an empty picture,
// a wave of no length); filters without an effect on pixels (flNone, flElBlur and unknown values) succeed
// without changing anything. The parameters:
//
// - flWave, flSquareWave: p1 amplitude in pixels, p2 wavelength in rows, p3 phase in degrees; row y is read
//   from p1 x w(2 pi y / p2 + p3) columns to the left (w the sine, or its sign), wrapping around.
// - flSharpen: round(p1) strength k: c + k (4c - the four neighbours) / 16.
// - flSharpenMore: round(p1) strength k: c + k (8c - the eight neighbours) / 16.
// - flSoft: the mean of the 3 x 3 block around each pixel.
// - flShift: cyclic shift by round(p1) columns to the right and round(p2) rows down.
// - flMosaic: blocks of round(p1) x round(p2) pixels (at least 1) take their mean colour.
// - flSplitBlur: the mean of the four pixels round(p1) away left, right, up and down.
// - flBlurEdges: the frame of round(p1) pixels along the border takes the 3 x 3 mean.
// - flBleedEdges: the frame of round(p1) pixels along the border takes the colour of the nearest pixel
//   inside it.
// - flGrayscale: grey (0.299 red + 0.587 green + 0.114 blue) in all three channels.
// - flAddNoise: each channel moves by a random amount from -round(p1) to round(p1); with p2 not 0 one amount
//   for all three channels of a pixel. Drawn from `random` (the player's generator).
// - flContrast: per channel, round(p1), round(p2), round(p3) percent: 128 + (v - 128) (100 + c) / 100.
// - flGamma: per channel, round(p1), round(p2), round(p3): 255 (v / 255) ^ (1 / g); a g of 0 or less leaves
//   the channel.
// - flLens: p1 the refraction index (at least 1): the lens of the shape's own rules.
//
// Edges repeat their pixels wherever a neighbour lies outside the picture.
bool ApplyFilter(TZPFilterType filter, TPixelView picture, double p1, double p2, double p3, TRandom& random);

}  // namespace zp
