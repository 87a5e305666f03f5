// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/string.h"

// A scene cut into one image per layer, beside the layered file: the folder "split/" with "coords.txt",
// one record per layer, bottom layer first: "NAME, X, Y" and a line feed, where NAME is the image file
// (extension included) and X, Y the layer's centre in picture pixels.

struct SplitRecord {
    QN50::TString name;
    int x = 0;
    int y = 0;
};

// Appends the records of a "coords.txt" held in memory. The bytes are taken as they are (no text
// decoding). A field ends at its separator (", " after the name and x; a line feed after y, or the end of
// the data); a number is read as the C++ stream reads an int (leading white space skipped, reading stops
// at the first byte that cannot continue it, out-of-range values saturate) and a field that holds no number
// reads as 0. Reading goes on while more than 2 bytes are left. A record cut short (no separator after
// its name or its x) ends the reading with a log line naming the source; the records before it are kept.
// False when a record was cut short.
bool ParseSplitCoords(const uint8_t* bytes, size_t length, std::vector<SplitRecord>& records,
                      const QN50::TString& source);

// The layer name a split image stands for: its file name without the extension (from the last ".") and
// without a "-m" suffix followed by a digit (from the last "-m"): "rug-m2.png" gives "rug", "room-main.png"
// gives "room-main".
QN50::TString SplitLayerName(const QN50::TString& fileName);
