// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/random.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zp {

// One sparkle sprite of the scene's star table.
struct TStarEntry {
    int32_t Pattern = 0;   // frame of the shared particle picture
    int32_t Layer = 0;     // the draw layer
    int32_t DrawMode = 0;  // draw effect code
    bool Active = false;
    int32_t Colour = 0;  // RGB in the low 24 bits
    double Angle = 0;    // degrees
    double X = 0;
    double Y = 0;
    double Scale = 0;  // also the life: the star ends when it is not above 0
    double AngleStep = 0;
    double ScaleStep = 0;
    double XStep = 0;
    double YStep = 0;
};

// The scene's star table: a fixed number of entries that scripts fill and the scene moves every logic tick
// and draws by layer. A full table takes no more stars.
class TStarTable {
public:
    static constexpr int kSize = 5001;

    struct TNewStar {
        int32_t Pattern = 0;
        std::string_view ColourText;  // see Add
        double Angle = 0, X = 0, Y = 0, Scale = 0;
        double AngleStep = 0, ScaleStep = 0, XStep = 0, YStep = 0;
        int32_t Layer = 1000;
        int32_t DrawMode = 260;
    };

    // Fills the first inactive entry. The colour is the colour text read as an integer (decimal, or
    // hexadecimal after "$"); an empty text draws a random colour below $FFFFFF from `random`; a text that is
    // no number leaves the entry's previous colour. False, changing nothing, when every entry is active.
    bool Add(const TNewStar& star, TRandom& random);
    // One logic tick: every active entry turns, moves and shrinks by its steps; those whose scale is then
    // not above 0 end.
    void Update();
    // Ends every entry.
    void Clear();
    int ActiveCount() const;

    const TStarEntry& At(int index) const { return entries_[static_cast<size_t>(index)]; }

private:
    std::array<TStarEntry, kSize> entries_{};
    int firstFree_ = 0;  // no entry below it is free
};

// Reads a colour or number text as a 32-bit integer: decimal with an optional sign, or hexadecimal after
// "$" (up to 8 digits, wrapping into the sign bit as such numbers do); blanks around it are ignored.
bool ParseIntegerText(std::string_view text, int32_t& out);

}  // namespace zp
