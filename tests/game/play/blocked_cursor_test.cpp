// SPDX-License-Identifier: MIT
// The click guard's cursor in the scene minigames, as a player sees it: three quick clicks on nothing
// block picking, and the guard's red cursor picture ("cursor/cursor") is drawn where the pointer is (its
// top-left corner at the pointer, shaken by a few pixels), not at the window's corner and not nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "game/play/scene_game.h"
#include "tests/game/play/level_players.h"

namespace qntest {
namespace {

using namespace QN50;

// The cursor picture's colour (demo/quillmere/assets/cursor/cursor.png).
constexpr uint32_t kCursorRed = 0xD03020u;

bool IsCursorRed(uint32_t rgb) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((rgb >> shift) & 0xFF), b = static_cast<int>((kCursorRed >> shift) & 0xFF);
        if (std::abs(a - b) > 3) return false;
    }
    return true;
}

// Pixels of the cursor's colour in the rectangle of the captured frame.
int CursorPixels(const TestImage& frame, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, frame.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, frame.width); ++x)
            if (IsCursorRed(frame.At(x, y) & 0x00FFFFFFu)) ++count;
    }
    return count;
}

struct TCursorCase {
    const char* name;
    const char* script;
    const char* level;
    TSpot nothing;  // a place with no object under it
};

void PrintTo(const TCursorCase& c, std::ostream* out) {
    *out << c.name;
}

struct TSeen {
    bool blocked = false;
    int atPointer = -1, atCorner = -1;
};

TSeen& Seen() {
    static TSeen seen;
    return seen;
}

class BlockedCursorTest : public MinigameHarness, public ::testing::WithParamInterface<TCursorCase> {};

TEST_P(BlockedCursorTest, TheBlockedCursorIsDrawnAtThePointer) {
    static const TCursorCase* c = nullptr;
    c = &GetParam();
    Seen() = TSeen();
    std::vector<TMove> moves = {
        {5, [] { MoveTo(c->nothing.x, c->nothing.y); }},
        {3,
         [] {
             for (int i = 0; i < 3; ++i) ClickSpot(c->nothing);
         }},
        {5,
         [] {
             auto* game = dynamic_cast<CPickableObjectGame*>(Find(c->level));
             Seen().blocked = game && game->GetCursor().IsBlocked();
             CaptureNextFrame();
         }},
        {3,
         [] {
             const TestImage frame = CapturedFrame();
             // The picture's 40 x 40 pixels from the pointer on, shaken by at most 6 x 4 sideways and 6 x 10
             // up and down.
             const int x = c->nothing.x, y = c->nothing.y;
             Seen().atPointer = CursorPixels(frame, x - 30, y - 70, x + 70, y + 110);
             Seen().atCorner = CursorPixels(frame, 0, 0, 100, 100);
             RunLua("LevelSkip()");
         }},
    };
    EXPECT_TRUE(Play(c->script, 7, std::move(moves), std::string("blocked_cursor_") + c->name));
    EXPECT_TRUE(Seen().blocked);
    // Most of the picture's 641 opaque pixels, by the pointer; none in the corner.
    EXPECT_GT(Seen().atPointer, 400);
    EXPECT_EQ(Seen().atCorner, 0);
}

INSTANTIATE_TEST_SUITE_P(Minigames, BlockedCursorTest,
                         ::testing::Values(TCursorCase{"Pairs", "find/pairs/pairs.lua", "pairsGame", {900, 660}},
                                           TCursorCase{"KeyAndLock", "find/memory/memory.lua", "memoryGame",
                                                       {450, 690}},
                                           TCursorCase{"Jigsaw", "find/jigsaw/jigsaw.lua", "jigsawGame",
                                                       {300, 680}}),
                         [](const ::testing::TestParamInfo<TCursorCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qntest
