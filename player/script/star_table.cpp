// SPDX-License-Identifier: MIT
#include "player/script/star_table.h"

#include "player/script/token.h"

namespace zp {

// Turns number text into 32-bit integers and keeps a fixed pool of moving stars. Add claims an
// inactive entry and reads its colour through ParseIntegerText, Update advances the active entries
// and retires those whose scale has run out, and Clear retires all. Retiring only drops the Active
// flag, so old field values stay in the slot until Add overwrites them. Add, Update and Clear
// share firstFree_, which must never exceed the lowest inactive index, or Add would miss free
// slots.
bool ParseIntegerText(std::string_view text, int32_t& out) {
    text = TrimBytes(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    int64_t v = 0;
    if (text[0] == '$') {
        text.remove_prefix(1);
        if (text.empty() || text.size() > 8) return false;
        for (char c : text) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            v = v * 16 + d;
        }
        // Going through uint32_t keeps the bit pattern, so $FFFFFFFF becomes -1. The negation
        // below is unsigned because negating $80000000 as a signed value would overflow.
        const int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(v));
        out = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
        return true;
    }
    for (char c : text) {
        if (!IsDigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
        // Checked after each digit so v cannot overflow however long the text is. The limit is one
        // above the int32 maximum to let -2147483648 through; the positive 2147483648 is refused
        // after the sign is applied.
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool TStarTable::Add(const TNewStar& star, TRandom& random) {
    int i = firstFree_;
    while (i < kSize && entries_[static_cast<size_t>(i)].Active) ++i;
    // In a full table this stores kSize, so further calls fail without a scan until Update or
    // Clear lowers it.
    firstFree_ = i;
    if (i >= kSize) return false;
    TStarEntry& e = entries_[static_cast<size_t>(i)];
    e.Pattern = star.Pattern;
    e.Layer = star.Layer;
    e.DrawMode = star.DrawMode;
    e.Active = true;
    int32_t colour;
    if (star.ColourText.empty())
        e.Colour = random.Next(0xFFFFFF);
    else if (ParseIntegerText(star.ColourText, colour))
        e.Colour = colour;
    e.Angle = star.Angle;
    e.X = star.X;
    e.Y = star.Y;
    e.Scale = star.Scale;
    e.AngleStep = star.AngleStep;
    e.ScaleStep = star.ScaleStep;
    e.XStep = star.XStep;
    e.YStep = star.YStep;
    return true;
}

void TStarTable::Update() {
    for (int i = 0; i < kSize; ++i) {
        TStarEntry& e = entries_[static_cast<size_t>(i)];
        if (!e.Active) continue;
        e.Angle += e.AngleStep;
        e.X += e.XStep;
        e.Y += e.YStep;
        e.Scale += e.ScaleStep;
        // Written as a negated comparison so that a NaN scale ends the star too.
        if (!(e.Scale > 0)) {
            e.Active = false;
            if (i < firstFree_) firstFree_ = i;
        }
    }
}

void TStarTable::Clear() {
    for (TStarEntry& e : entries_) e.Active = false;
    firstFree_ = 0;
}

int TStarTable::ActiveCount() const {
    int n = 0;
    for (const TStarEntry& e : entries_) n += e.Active ? 1 : 0;
    return n;
}

}  // namespace zp
