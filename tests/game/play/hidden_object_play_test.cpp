// SPDX-License-Identifier: MIT
// The demo's first hidden-object level played by mouse events only: every listed object clicked at its
// centre, the coin carried from the strip to the chest (after a miss that says it cannot be used there),
// the key item's dialog closed by a click, and the level's end with the reward screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ui/widgets/text.h"
#include "game/play/hidden_object_game.h"
#include "game/play/hidden_object_gui.h"
#include "tests/game/play/minigame_harness.h"

namespace qntest {
namespace {

using namespace QN50;

using HiddenObjectPlayTest = MinigameHarness;

CHiddenObjectGame* Level() {
    return FindAs<CHiddenObjectGame>("hiddenObjectGame");
}

// Centres of the layers (demo/quillmere/scenes/gangway.txt).
struct TSpot {
    int x, y;
};
constexpr TSpot kFinds[] = {{165, 580}, {855, 617}, {500, 475}, {322, 295}, {670, 550}, {904, 324}, {555, 135}, {965, 170}};
constexpr TSpot kCoin{736, 416}, kChest{450, 645}, kKey{88, 392}, kStrip{517, 728}, kNothing{1000, 40};

void ClickSpot(TSpot spot) {
    Click(spot.x, spot.y);
}

int GreyEntries() {
    int grey = 0;
    if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) {
        for (const auto& entry : hud->GetEntries())
            if (static_cast<TText*>(entry->GetWindow())->GetColor().r == 0.5f) ++grey;
    }
    return grey;
}

TEST_F(HiddenObjectPlayTest, TheGangwayIsPlayedToTheRewardScreen) {
    static std::string bubble;
    static size_t listed = 0;
    std::vector<TMove> moves = {
        {5, [] {
             ASSERT_NE(Level(), nullptr);
             ASSERT_NE(FindHiddenObjectGui(), nullptr);
             listed = FindHiddenObjectGui()->GetEntries().size();
             EXPECT_EQ(GreyEntries(), 0);
             CaptureNextFrame();
         }},
        // The level at its start: the list panel on the left of the deck.
        {3, [] {
             EXPECT_TRUE(SaveCapturedFrame("gangway_start"));
             EXPECT_EQ(CapturedPixel(20, 300), 0x2A3A48u);
         }},
    };
    for (TSpot spot : kFinds) moves.push_back({3, [spot] { ClickSpot(spot); }});
    moves.push_back({60, [] { EXPECT_EQ(GreyEntries(), 7); ClickSpot(kCoin); }});
    moves.push_back({3, [] { ClickSpot(kStrip); }});
    moves.push_back({3, [] {
        EXPECT_TRUE(FindHiddenObjectGui()->HasHeldItem());
        // The held coin follows the mouse away from its slot.
        MoveTo(kNothing.x, kNothing.y);
        ClickSpot(kNothing);
    }});
    moves.push_back({5, [] {
        TWindow* description = Find("description");
        bubble = description ? Str(static_cast<TText*>(description)->GetLabel()) : "(no bubble)";
        EXPECT_FALSE(FindHiddenObjectGui()->HasHeldItem());
        ClickSpot(kNothing);
    }});
    moves.push_back({5, [] { ClickSpot(kStrip); }});
    moves.push_back({3, [] { ClickSpot(kChest); }});
    moves.push_back({60, [] { ClickSpot(kKey); }});
    moves.push_back({10, [] {
        EXPECT_NE(Find("keyitems"), nullptr);
        ClickSpot({512, 384});
    }});
    EXPECT_TRUE(Play("find/gangway/gangway.lua", 7, std::move(moves), "gangway_end"));
    EXPECT_EQ(listed, 8u);
    const std::set<std::string> lines = {"That doesn't fit here.", "Not here.", "That does nothing.",
                                         "Try somewhere else."};
    EXPECT_TRUE(lines.count(bubble)) << bubble;
}

}  // namespace
}  // namespace qntest
