// SPDX-License-Identifier: MIT
// Spot the difference played on the demo's garden by clicks only: misses show the one cross, the hint
// button sparkles on the first pair for 2000 ms and lengthens the recharge, a click on either member finds
// the pair and circles both, a found difference clicked again is a miss, and the third pair ends the level
// with the reward screen. A scene whose object lost its twin still ends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/ui/widgets/text.h"
#include "game/level_timer.h"
#include "game/play/spot_the_difference.h"
#include "tests/game/play/level_players.h"

namespace qntest {
namespace {

using namespace QN50;

using SpotTheDifferenceTest = MinigameHarness;

CSpotTheDifference* Game() {
    return FindAs<CSpotTheDifference>("spotGame");
}

std::string Remaining() {
    auto* text = FindAs<TText>("remainingDiffs");
    return text ? Str(text->GetLabel()) : "(none)";
}

TEST(SpotTheDifferenceNames, PartnersDifferInTheLastLetterOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"lamp a", "lamp b"}, {"lamp b", "lamp a"}, {"lamp c", "lamp a"}, {"x", "a"}, {"", ""}};
    for (const auto& [name, partner] : cases)
        EXPECT_EQ(Str(CSpotTheDifference::PartnerName(name)), partner) << name;
}

TEST_F(SpotTheDifferenceTest, TheGardenIsPlayedToTheRewardScreen) {
    static uint32_t hintAt = 0;
    std::vector<TMove> moves = {
        {5,
         [] {
             ASSERT_NE(Game(), nullptr);
             EXPECT_EQ(Remaining(), "Differences 0 of 3");
             Click(600, 100);
         }},
        {3,
         [] {
             const vpV3d at = Game()->GetMissCross()->GetPosition();
             EXPECT_EQ(at.x, 600.0f);
             EXPECT_TRUE(Game()->GetMissCross()->IsAnimating());
             Click(300, 100);
         }},
        // Two misses: one cross, at the second point. Then the hint button.
        {3,
         [] {
             const vpV3d at = Game()->GetMissCross()->GetPosition();
             EXPECT_EQ(at.x, 300.0f);
             EXPECT_EQ(at.y, 100.0f);
             EXPECT_FALSE(Game()->IsHintShowing());
             Click(120, 724);  // the hint button (scripts/levelparts.lua)
             hintAt = Time();
         }},
        {3,
         [] {
             EXPECT_TRUE(Game()->IsHintShowing());
             auto* timer = FindAs<CTimer>("Timer");
             ASSERT_NE(timer, nullptr);
             EXPECT_EQ(timer->GetHintPeriod(), CTimer::kFirstHintPeriod);
         }},
        // Shown for 2000 ms, checked at the draw pass.
        {115, [] { EXPECT_TRUE(Game()->IsHintShowing()) << Time() - hintAt; }},
        {10,
         [] {
             EXPECT_FALSE(Game()->IsHintShowing()) << Time() - hintAt;
             ClickSpot(kLampB);
         }},
        // The right-hand lamp finds the pair: both circled, the count shown.
        {3,
         [] {
             EXPECT_EQ(Game()->GetFoundPairCount(), 1);
             EXPECT_EQ(Game()->GetCircleCount(), 2u);
             EXPECT_EQ(Remaining(), "Differences 1 of 3");
             EXPECT_EQ(Str(Game()->GetObjects().front()->Name()), "lamp b");
             ClickSpot(kLampA);
         }},
        // A found difference is no longer hit: a miss.
        {3,
         [] {
             EXPECT_EQ(Game()->GetFoundPairCount(), 1);
             EXPECT_EQ(Game()->GetMissCross()->GetPosition().x, static_cast<float>(kLampA.x));
             ClickSpot(kCatA);
         }},
        {3,
         [] {
             EXPECT_EQ(Remaining(), "Differences 2 of 3");
             EXPECT_FALSE(Game()->IsLevelEnded());
             ClickSpot(kFlowerB);
         }},
        {2, [] { EXPECT_TRUE(Game() == nullptr || Game()->IsLevelEnded()); }},
    };
    EXPECT_TRUE(Play("find/spot/spot.lua", 40, std::move(moves), "spot_the_difference"));
}

// Hint requests (what the hint button calls): each grows the recharge up to 35000 ms, and one made while
// the sparkles show moves them on for 2000 ms from itself.
TEST_F(SpotTheDifferenceTest, EveryHintGrowsTheRechargeAndANewOneRestartsTheSparkles) {
    static uint32_t secondAt = 0;
    static std::vector<uint32_t> periods;
    auto hint = [] {
        RunLua("ShowHint()");
        periods.push_back(FindAs<CTimer>("Timer")->GetHintPeriod());
    };
    std::vector<TMove> moves = {
        {5, hint},
        {94,
         [hint] {
             EXPECT_TRUE(Game()->IsHintShowing());
             hint();
             secondAt = Time();
         }},
        // 2000 ms from the first request, but only 500 from the second: still showing.
        {32, [] { EXPECT_TRUE(Game()->IsHintShowing()) << Time() - secondAt; }},
        {95, [] { EXPECT_FALSE(Game()->IsHintShowing()) << Time() - secondAt; }},
        {3, hint},
        {3, hint},
        {3,
         [hint] {
             hint();
             const std::vector<uint32_t> expected = {20000, 25000, 30000, 35000, 35000};
             EXPECT_EQ(periods, expected);
             RunLua("LevelSkip()");
         }},
    };
    EXPECT_TRUE(Play("find/spot/spot.lua", 40, std::move(moves), "spot_the_difference_hints"));
}

// A cat without its twin is out of play: it is neither clicked nor counted, and two pairs end the level.
TEST_F(SpotTheDifferenceTest, AnObjectWithoutItsTwinCannotHoldTheLevelBack) {
    const fs::path coords = m_root / "assets/find/spot/split/coords.txt";
    std::string kept;
    {
        std::ifstream in(coords);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("pick-cat_b", 0) != 0) kept += line + "\n";
    }
    std::ofstream(coords, std::ios::trunc) << kept;
    std::vector<TMove> moves = {
        {5,
         [] {
             ASSERT_NE(Game(), nullptr);
             EXPECT_EQ(Remaining(), "Differences 0 of 2");
             ClickSpot(kCatA);
         }},
        {3,
         [] {
             EXPECT_EQ(Game()->GetFoundPairCount(), 0);
             EXPECT_EQ(Game()->GetMissCross()->GetPosition().x, static_cast<float>(kCatA.x));
             ClickSpot(kLampA);
         }},
        {3, [] { ClickSpot(kFlowerB); }},
    };
    EXPECT_TRUE(Play("find/spot/spot.lua", 40, std::move(moves), "spot_the_difference_unpaired"));
    EXPECT_NE(LogText().find("'cat a' has no partner 'cat b' and is taken out of play"), std::string::npos);
}

}  // namespace
}  // namespace qntest
