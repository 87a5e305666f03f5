// SPDX-License-Identifier: MIT
// Pairs played on the demo's six cards by clicks only: two cards that are no pair stay up until the next
// click turns them back (and a card hit by that click is the new first card), a click on no card turns a
// lone card back, a card clicked twice is no pair, a pair sparkles and is found 1500 ms later, or at once
// when the player clicks on; the last pair ends the level with the reward screen. A frame read back shows
// face-down cards as the card back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/app/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/play/pairs_game.h"
#include "tests/game/play/level_players.h"

namespace qntest {
namespace {

using namespace QN50;

using PairsGameTest = MinigameHarness;

CPairsGame* Game() {
    return FindAs<CPairsGame>("pairsGame");
}

std::string Card(CPickableObject* card) {
    return card ? Str(card->Name()) : "-";
}

// "first/second" as the cards' names.
std::string Turned() {
    return Card(Game()->GetFirstCard()) + "/" + Card(Game()->GetSecondCard());
}

bool Found(const char* name) {
    for (const auto& object : Game()->GetObjects())
        if (Str(object->Name()) == name) return object->IsFound();
    return false;
}

// How much of the card's picture (demo/quillmere/scenes/pairs.txt: 120 x 160) shows around the centre.
double CardShown(const std::string& card, TSpot centre) {
    return PictureShownAt("find/pairs/split/" + card + ".png", centre.x - 60, centre.y - 80);
}

// Away from every card and button.
constexpr TSpot kNothing{940, 360};

TEST(PairsNames, AFirstCardEndingInAnyLetterButAWantsOneEndingInA) {
    const std::pair<const char*, const char*> cases[] = {
        {"star a", "star b"}, {"star b", "star a"}, {"star c", "star a"}};
    for (const auto& [name, partner] : cases) EXPECT_EQ(Str(CPairsGame::PartnerName(name)), partner) << name;
}

TEST_F(PairsGameTest, TheCardsArePlayedToTheRewardScreen) {
    static uint32_t matchAt = 0;
    std::vector<TMove> moves = {
        {5,
         [] {
             ASSERT_NE(Game(), nullptr);
             EXPECT_TRUE(Game()->HasCardBack());
             ClickSpot(kStarA);
         }},
        {3, [] { ClickSpot(kMoonA); }},
        {3, [] { CaptureNextFrame(); }},
        // No pair: both stay up; the next click turns them back and turns the sun.
        {3,
         [] {
             EXPECT_EQ(Turned(), "star a/moon a");
             EXPECT_FALSE(Game()->IsMatchShowing());
             // Turned cards show their faces, the others the card back at their places; the card back's own
             // place shows the table.
             EXPECT_GT(CardShown("pick-star_a", kStarA), 0.9);
             EXPECT_GT(CardShown("pick-moon_a", kMoonA), 0.9);
             EXPECT_GT(CardShown("reverse", kStarB), 0.9);
             EXPECT_GT(CardShown("reverse", kSunA), 0.9);
             EXPECT_LT(CardShown("reverse", {100, 640}), 0.5);
             ClickSpot(kSunB);
         }},
        {3,
         [] {
             EXPECT_EQ(Turned(), "sun b/-");
             ClickSpot(kNothing);
         }},
        // A click on no card turns the lone card back; the same card twice is no pair.
        {3,
         [] {
             EXPECT_EQ(Turned(), "-/-");
             ClickSpot(kSunA);
         }},
        {3, [] { ClickSpot(kSunA); }},
        {3,
         [] {
             EXPECT_EQ(Turned(), "sun a/sun a");
             EXPECT_FALSE(Game()->IsMatchShowing());
             ClickSpot(kStarA);
         }},
        {3,
         [] {
             EXPECT_EQ(Turned(), "star a/-");
             ClickSpot(kStarB);
             matchAt = Time();
         }},
        // A pair: it sparkles and is found 1500 ms later, at the draw pass.
        {3,
         [] {
             EXPECT_TRUE(Game()->IsMatchShowing());
             EXPECT_FALSE(Found("star a"));
         }},
        {85, [] { EXPECT_FALSE(Found("star b")) << Time() - matchAt; }},
        {10,
         [] {
             EXPECT_TRUE(Found("star a")) << Time() - matchAt;
             EXPECT_TRUE(Found("star b"));
             EXPECT_FALSE(Game()->IsMatchShowing());
             EXPECT_EQ(Turned(), "-/-");
             ClickSpot(kMoonB);
         }},
        {3, [] { ClickSpot(kMoonA); }},
        // Clicking on before 1500 ms finds the pair at once; the sparkles play out their time.
        {3,
         [] {
             EXPECT_TRUE(Game()->IsMatchShowing());
             ClickSpot(kSunA);
         }},
        {3,
         [] {
             EXPECT_TRUE(Found("moon a"));
             EXPECT_TRUE(Found("moon b"));
             EXPECT_TRUE(Game()->IsMatchShowing());
             EXPECT_EQ(Turned(), "sun a/-");
             // A found card is no longer hit: the click is on nothing and turns the sun back.
             ClickSpot(kMoonA);
         }},
        {3,
         [] {
             EXPECT_EQ(Turned(), "-/-");
             EXPECT_FALSE(Game()->IsLevelEnded());
             ClickSpot(kSunB);
         }},
        {3, [] { ClickSpot(kSunA); }},
        {3, [] { EXPECT_TRUE(Game()->IsMatchShowing()); }},
    };
    EXPECT_TRUE(Play("find/pairs/pairs.lua", 41, std::move(moves), "pairs"));
}

// With one card left face down and none turned, turning it ends the level.
TEST_F(PairsGameTest, TurningTheLastCardEndsTheLevel) {
    const fs::path coords = m_root / "assets/find/pairs/split/coords.txt";
    std::string kept;
    {
        std::ifstream in(coords);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("pick-sun_b", 0) != 0) kept += line + "\n";
    }
    std::ofstream(coords, std::ios::trunc) << kept;
    std::vector<TMove> moves = {
        {5, [] { ClickSpot(kStarA); }},
        {3, [] { ClickSpot(kStarB); }},
        {3, [] { ClickSpot(kMoonA); }},
        {3, [] { ClickSpot(kMoonB); }},
        {3, [] { ClickSpot(kSunA); }},
        {3,
         [] {
             EXPECT_TRUE(Found("star a"));
             EXPECT_TRUE(Found("moon a"));
             EXPECT_TRUE(Game()->IsLevelEnded());
         }},
    };
    EXPECT_TRUE(Play("find/pairs/pairs.lua", 41, std::move(moves), "pairs_last_card"));
}

}  // namespace
}  // namespace qntest
