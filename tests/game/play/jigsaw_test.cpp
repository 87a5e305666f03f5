// SPDX-License-Identifier: MIT
// The jigsaw played on the demo's four pieces by mouse events only: the pieces start on the stack area,
// dimmed, turned by whole quarter turns; a piece is dragged with the left button and turned with the right
// one while held; a turned piece dropped on its home is not placed, an unturned one 21 pixels off is not,
// 20 pixels off on both axes it is and snaps home; the last piece placed ends the level. A range of 0 puts
// the pieces at the stack's origin on that axis.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>

#include "game/play/jigsaw.h"
#include "tests/game/play/level_players.h"

namespace qntest {
namespace {

using namespace QN50;

using JigsawTest = MinigameHarness;

CJigsaw* Game() {
    return FindAs<CJigsaw>("jigsawGame");
}

bool IsPiece(const CPickableObject& object) {
    return !dynamic_cast<const CSceneObject*>(&object);
}

int X(const vpV3d& v) {
    return static_cast<int>(v.x);
}
int Y(const vpV3d& v) {
    return static_cast<int>(v.y);
}

// The mean red, green and blue of the 21 x 21 pixels around (x, y).
std::array<double, 3> MeanAround(const TestImage& image, int x, int y) {
    std::array<double, 3> sum{};
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx)
            for (int c = 0; c < 3; ++c) sum[c] += (image.At(x + dx, y + dy) >> (16 - 8 * c)) & 0xFF;
    for (double& channel : sum) channel /= 21.0 * 21.0;
    return sum;
}

TMove PickUp() {
    return {3, PickUpLoosePiece};
}

TMove TurnAndPlace() {
    return {3, TurnAndPlaceHeldPiece};
}

TEST_F(JigsawTest, ThePiecesAreDraggedTurnedAndPlacedToTheRewardScreen) {
    static CPickableObject* first = nullptr;
    static bool firstWasTurned = false;
    std::vector<TMove> moves = {
        {5,
         [] {
             ASSERT_NE(Game(), nullptr);
             int pieces = 0, turned = 0;
             for (const auto& object : Game()->GetObjects()) {
                 if (!IsPiece(*object)) continue;
                 ++pieces;
                 const vpV3d at = object->GetPosition();
                 EXPECT_GE(at.x, 660.0f);
                 EXPECT_LT(at.x, 880.0f);
                 EXPECT_GE(at.y, 200.0f);
                 EXPECT_LT(at.y, 560.0f);
                 const float angle = object->GetRotation();
                 EXPECT_TRUE(angle == 0.0f || angle == 1.5707964f || angle == 3.1415927f ||
                             angle == 4.712389f)
                     << angle;
                 if (angle != 0.0f) ++turned;
             }
             EXPECT_EQ(pieces, 4);
             EXPECT_GT(turned, 0) << "the seed turns no piece";
         }},
        PickUp(),
        // A turned piece dropped on its home stays where it is, turned.
        {3,
         [] {
             first = Game()->GetHeldPiece();
             ASSERT_NE(first, nullptr);
             firstWasTurned = first->GetRotation() != 0.0f;
             EXPECT_TRUE(firstWasTurned) << "seed 7 turns the piece picked first";
             const vpV3d home = first->GetHomePosition();
             if (firstWasTurned) {
                 MoveTo(X(home), Y(home));
                 Release(X(home), Y(home));
             }
         }},
        {3,
         [] {
             const vpV3d home = first->GetHomePosition();
             if (firstWasTurned) {
                 EXPECT_FALSE(first->IsFound());
                 EXPECT_NE(first->GetRotation(), 0.0f);
                 EXPECT_EQ(Game()->GetHeldPiece(), nullptr);
                 Press(X(home), Y(home));
                 MoveTo(X(home) + 1, Y(home));
             }
         }},
        // Turned right but 21 pixels off: not placed.
        {3,
         [] {
             ASSERT_EQ(Game()->GetHeldPiece(), first);
             const vpV3d home = first->GetHomePosition();
             for (int i = TurnsLeft(*first); i > 0; --i) RightClick(X(home), Y(home));
             MoveTo(X(home) + 21, Y(home));
             Release(X(home) + 21, Y(home));
         }},
        {3,
         [] {
             EXPECT_EQ(first->GetRotation(), 0.0f);
             EXPECT_FALSE(first->IsFound());
             const vpV3d home = first->GetHomePosition();
             EXPECT_EQ(first->GetPosition().x, home.x + 21);
             CaptureNextFrame();
         }},
        // Not placed, it stays dim: 0.7 of its picture's colours.
        {3,
         [] {
             const vpV3d home = first->GetHomePosition();
             const TestImage piece = DemoPicture("find/jigsaw/split/pick-" + Str(first->Name()) + ".png");
             ASSERT_FALSE(piece.pixels.empty());
             const std::array<double, 3> lit = MeanAround(piece, piece.width / 2, piece.height / 2),
                                         seen = MeanAround(CapturedFrame(), X(home) + 21, Y(home));
             for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], lit[c] * 0.7, 3.0) << c;
             Press(X(home) + 21, Y(home));
             MoveTo(X(home) + 20, Y(home) + 20);
             Release(X(home) + 20, Y(home) + 20);
         }},
        // 20 pixels off on both axes: placed, snapped home, no longer picked up.
        {3,
         [] {
             EXPECT_TRUE(first->IsFound());
             const vpV3d at = first->GetPosition();
             const vpV3d home = first->GetHomePosition();
             EXPECT_EQ(at.x, home.x);
             EXPECT_EQ(at.y, home.y);
             Press(X(home), Y(home));
         }},
        {3,
         [] {
             EXPECT_EQ(Game()->GetHeldPiece(), nullptr);
             const vpV3d home = first->GetHomePosition();
             Release(X(home), Y(home));
         }},
        PickUp(),
        TurnAndPlace(),
        PickUp(),
        TurnAndPlace(),
        PickUp(),
        TurnAndPlace(),
    };
    EXPECT_TRUE(Play("find/jigsaw/jigsaw.lua", 7, std::move(moves), "jigsaw"));
}

// A placed piece taken up again (the game lets its found mark go as it is taken) and left off its home looks
// as loose as it is: dim again.
TEST_F(JigsawTest, APlacedPieceLeftOffItsHomeIsDimAgain) {
    static CPickableObject* piece = nullptr;
    static std::string name;
    static std::array<double, 3> seen{};
    constexpr int kX = 600, kY = 660;
    std::vector<TMove> moves = {
        PickUp(),
        {3,
         [] {
             piece = Game()->GetHeldPiece();
             TurnAndPlaceHeldPiece();
         }},
        {3,
         [] {
             ASSERT_TRUE(piece && piece->IsFound());
             Game()->OnObjectClicked(piece, vpPoint(0, 0));
             MoveTo(kX, kY);
             Release(kX, kY);
         }},
        {3,
         [] {
             EXPECT_FALSE(piece->IsFound());
             CaptureNextFrame();
         }},
        {3,
         [] {
             const vpV3d at = piece->GetPosition();
             seen = MeanAround(CapturedFrame(), X(at), Y(at));
             name = Str(piece->Name());
             RunLua("LevelSkip()");
         }},
    };
    EXPECT_TRUE(Play("find/jigsaw/jigsaw.lua", 7, std::move(moves), "jigsaw_taken_again"));
    const TestImage picture = DemoPicture("find/jigsaw/split/pick-" + name + ".png");
    ASSERT_FALSE(picture.pixels.empty());
    const std::array<double, 3> lit = MeanAround(picture, picture.width / 2, picture.height / 2);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], lit[c] * 0.7, 3.0) << c;
}

// "xRange" 0: every piece starts at the origin's x, and the log says why.
TEST_F(JigsawTest, ARangeOfZeroPutsThePiecesAtTheOrigin) {
    const fs::path script = m_root / "assets/find/jigsaw/jigsaw.lua";
    std::string text = Read(script);
    text.replace(text.find("xRange = 220"), 12, "xRange = 0");
    std::ofstream(script, std::ios::trunc) << text;
    std::vector<TMove> moves = {
        {5,
         [] {
             ASSERT_NE(Game(), nullptr);
             for (const auto& object : Game()->GetObjects()) {
                 if (IsPiece(*object)) {
                     EXPECT_EQ(object->GetPosition().x, 660.0f);
                 }
             }
             RunLua("LevelSkip()");
         }},
    };
    EXPECT_TRUE(Play("find/jigsaw/jigsaw.lua", 7, std::move(moves), "jigsaw_zero_range"));
    EXPECT_NE(LogText().find("\"xRange\" is 0; 1 is used"), std::string::npos);
}

}  // namespace
}  // namespace qntest
