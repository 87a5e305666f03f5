// SPDX-License-Identifier: MIT
// Animations: the frame table worked out from the keys (straight moves, splines, fades, morphs, direction
// frames), playing with its events tick by tick, the script names, and embedded animations.
#include "player/elements/anim.h"
#include "player/elements/image.h"
#include "player/elements/screen.h"

#include "tests/player/elements/element_fixture.h"

#include <cmath>

namespace zp::test {
namespace {

class AnimTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        Picture("ball.bmp", 10, 10, 0xFFFF0000);
        Picture("star.bmp", 20, 20, 0xFF00FF00);
        screen = Make<TZPScreen>(doc, "Main", 1);
        anim = Make<TZPAnim>(screen, "Anim", 2);
    }
    TZPAnKey* Key(uint16_t count, bool morph = false) {
        auto* key = Make<TZPAnKey>(anim);
        key->SetCount(count);
        if (morph) Set(key, "Morph", TValue::Boolean(true));
        return key;
    }
    TZPImage* Pose(TZPAnKey* key, const std::string& id, int32_t x, int32_t y,
                   const char* picture = "ball.bmp") {
        auto* image = Make<TZPImage>(key, id);
        image->SetImImage(picture);
        image->SetX(x);
        image->SetY(y);
        return image;
    }
    const TZPFrameEntry& At(int frame, size_t entry = 0) {
        const auto& frames = anim->Frames();
        EXPECT_LT(static_cast<size_t>(frame), frames.size());
        EXPECT_LT(entry, frames[static_cast<size_t>(frame)].size()) << "frame " << frame;
        return frames[static_cast<size_t>(frame)][entry];
    }
    TZPScreen* screen = nullptr;
    TZPAnim* anim = nullptr;
};

TEST_F(AnimTest, KeysGiveCountPlusOneFramesEachAndMoveTheirPicturesInStraightLines) {
    anim->SetX(100);
    anim->SetY(50);
    Pose(Key(4), "Ball", 0, 0);
    Pose(Key(0), "Ball", 50, 10);
    Pose(Key(9), "Ball", 50, 110);
    anim->BuildFrames();
    ASSERT_EQ(anim->FrameCount(), 16);
    // The keys sit at frames 0, 5 and 6; x and y are the picture's centre from the animation's origin.
    EXPECT_DOUBLE_EQ(At(0).X, 5);
    EXPECT_DOUBLE_EQ(At(5).X, 55);
    EXPECT_DOUBLE_EQ(At(5).Y, 15);
    EXPECT_DOUBLE_EQ(At(6).Y, 115);
    EXPECT_DOUBLE_EQ(At(2).X, 5 + 50.0 / 5 * 2);
    EXPECT_DOUBLE_EQ(At(2).Y, 5 + 10.0 / 5 * 2);
    // Without Rep the last key stands still.
    EXPECT_DOUBLE_EQ(At(15).Y, 115);
    EXPECT_EQ(At(15).Colour, 0xFFFFFFFFu);
    EXPECT_EQ(At(15).DrawFx, 1284u);
    // With it, the last key moves toward the first.
    Set(anim, "Rep", TValue::Boolean(true));
    anim->BuildFrames();
    EXPECT_DOUBLE_EQ(At(11).Y, 115 + (5 - 115) / 10.0 * 5);
    // Script names of the current frame.
    anim->SetPos(5);
    EXPECT_EQ(Var(anim, "COUNT").AsText(), "16");
    EXPECT_EQ(Var(anim, "KEYX").AsText(), "155");
    EXPECT_EQ(Var(anim, "KEYY[1]").AsText(), "65");
    EXPECT_EQ(Var(anim, "KEYY[2]").AsText(), "0");
    EXPECT_EQ(Var(anim, "KEYSCALE").AsText(), "1");
    EXPECT_EQ(Var(anim, "KEYX[a]").AsText(), "");
    anim->SetPos(40);
    EXPECT_EQ(Var(anim, "KEYX").AsText(), "0");
}

TEST_F(AnimTest, AnElementMissingFromTheNextKeyDisappearsAndOneWithoutAnIdStandsStill) {
    TZPAnKey* first = Key(2);
    Pose(first, "Gone", 0, 0);
    Pose(first, "", 30, 30, "star.bmp");
    Pose(first, "Stays", 60, 0);
    TZPAnKey* second = Key(0);
    Pose(second, "stays", 90, 0);  // matched without regard to case
    // A key's alpha and colour fade with the move.
    TZPImage* faded = second->Child(0) ? static_cast<TZPImage*>(second->Child(0)) : nullptr;
    ASSERT_NE(faded, nullptr);
    Set(faded, "hxTrans", TValue::Integer(0));
    anim->BuildFrames();
    ASSERT_EQ(anim->FrameCount(), 4);
    ASSERT_EQ(anim->Frames()[1].size(), 2u);
    EXPECT_DOUBLE_EQ(At(1, 0).X, 40);  // the picture without an Id, unmoved
    EXPECT_DOUBLE_EQ(At(1, 1).X, 65 + 30.0 / 3);
    EXPECT_EQ(At(1, 1).Colour >> 24, 170u);  // 255 - 255 / 3, rounded
    EXPECT_EQ(At(2, 1).Colour >> 24, 85u);
}

TEST_F(AnimTest, AMorphKeyCrossFadesToTheNextPicture) {
    Pose(Key(9, true), "Shape", 0, 0);
    Pose(Key(0), "Shape", 100, 0, "star.bmp");
    anim->BuildFrames();
    ASSERT_EQ(anim->FrameCount(), 11);
    // At q = 0: the old picture whole, the new one not yet.
    ASSERT_EQ(anim->Frames()[0].size(), 2u);
    EXPECT_EQ(At(0, 0).Colour >> 24, 255u);
    EXPECT_EQ(At(0, 1).Colour >> 24, 0u);
    // q = 5 lies in the second half (9 div 2 < 5): 223 - 0.5 x 223 / 4.5 and 0.5 x 32 / 4.5 + 223.
    const auto oldAlpha = static_cast<uint32_t>(std::lround(223 - 0.5 * 223 / 4.5));
    const auto newAlpha = static_cast<uint32_t>(std::lround(0.5 * 32 / 4.5 + 223));
    EXPECT_EQ(At(5, 0).Colour >> 24, oldAlpha);
    EXPECT_EQ(At(5, 1).Colour >> 24, newAlpha);
    // q = 4, first half: 255 - 32 x 4 / 4.5 and 223 x 4 / 4.5.
    EXPECT_EQ(At(4, 0).Colour >> 24, static_cast<uint32_t>(std::lround(255 - 32 * 4 / 4.5)));
    EXPECT_EQ(At(4, 1).Colour >> 24, static_cast<uint32_t>(std::lround(223 * 4 / 4.5)));
    // Each picture stays where its own key poses it.
    EXPECT_DOUBLE_EQ(At(5, 0).X, 5);
    EXPECT_DOUBLE_EQ(At(5, 1).X, 110);
    // Without Morph the old picture stays whole and alone until the next key.
    Set(anim->Child(0), "Morph", TValue::Boolean(false));
    anim->BuildFrames();
    ASSERT_EQ(anim->Frames()[5].size(), 1u);
    EXPECT_EQ(At(5).Colour, 0xFFFFFFFFu);
}

TEST_F(AnimTest, ADirectionFramePicturePicksItsPatternFromTheAngle) {
    Picture("dirs.bmp", 160, 10, 0xFFFFFFFF);
    std::ofstream(folder + "/dirs.an") << "16\n1\n";
    TZPImage* image = Pose(Key(0), "Arrow", 0, 0, "dirs.bmp");
    Set(image, "Anim", TValue::Integer(-1));
    struct Case {
        double angle;
        int pattern;
        double drawn;
    } cases[] = {{100, 4, 10}, {0, 0, 0}, {-30, 14, 15}, {725, 0, 5}, {359.9, 15, 22.4}, {200000, 0, 0}};
    for (const Case& c : cases) {
        Set(image, "Angle", TValue::Float(c.angle));
        anim->BuildFrames();
        EXPECT_EQ(At(0).Pattern, c.pattern) << c.angle;
        EXPECT_NEAR(At(0).Angle, c.drawn, 1e-9) << c.angle;
    }
}

TEST_F(AnimTest, SplinesPassThroughEveryKeyAndMatchIdsExactly) {
    Set(anim, "Interpol", TValue::Boolean(true));
    Pose(Key(4), "Ball", 0, 0);
    Pose(Key(4), "Ball", 50, 100);
    Pose(Key(4), "Ball", 100, 0);
    anim->BuildFrames();
    ASSERT_EQ(anim->FrameCount(), 15);
    EXPECT_NEAR(At(0).Y, 5, 1e-9);
    EXPECT_NEAR(At(5).Y, 105, 1e-9);
    EXPECT_NEAR(At(10).Y, 5, 1e-9);
    // Between the keys the curve bends: past the straight line toward the middle key.
    EXPECT_GT(At(4).Y, 5 + 100.0 / 5 * 4);

    // "Ball" and "BALL" are one element from key to key, but "Ball" is a track of one point: it moves in a
    // straight line.
    static_cast<TZPImage*>(anim->Child(1)->Child(0))->SetId("BALL");
    static_cast<TZPImage*>(anim->Child(2)->Child(0))->SetId("BALL");
    anim->BuildFrames();
    EXPECT_NEAR(At(4).Y, 5 + 100.0 / 5 * 4, 1e-9);
    static_cast<TZPImage*>(anim->Child(2)->Child(0))->SetId("Ball");
    // One Id twice in a key makes two points at one time: no spline, and no failure.
    static_cast<TZPImage*>(anim->Child(1)->Child(0))->SetId("Ball");
    Pose(static_cast<TZPAnKey*>(anim->Child(1)), "Ball", 70, 70);
    anim->BuildFrames();
    EXPECT_NEAR(At(4).Y, 5 + 100.0 / 5 * 4, 1e-9);
    EXPECT_TRUE(Logged("stands twice in one key"));
}

TEST_F(AnimTest, PlayingFiresAnAnimEachFrameAndAnStopAtTheEnd) {
    for (uint16_t count : {4, 0, 9}) Pose(Key(count), "Ball", 0, 0);
    doc->SetEventSource(evInit, "ANIMS := 0; STOPS := 0; STARTED := 0");
    doc->Init();
    EXPECT_EQ(anim->FrameCount(), 0);  // not while the document initialises
    anim->BuildFrames();
    Set(anim, "exAnim", TValue::String("ZPDB.ANIMS := ZPDB.ANIMS + 1"));
    Set(anim, "exStop", TValue::String("ZPDB.STOPS := ZPDB.STOPS + 1"));
    Set(anim, "exStart", TValue::String("ZPDB.STARTED := 1"));
    ASSERT_TRUE(Run(doc, "AnimStart(ZPDB.MAIN.ANIM)"));
    EXPECT_TRUE(anim->Active());
    EXPECT_EQ(Var(doc, "STARTED").AsText(), "1");
    ASSERT_EQ(anim->FrameCount(), 16);
    for (int tick = 0; tick < 20; ++tick) anim->Process();
    EXPECT_EQ(Var(doc, "ANIMS").AsText(), "15");
    EXPECT_EQ(Var(doc, "STOPS").AsText(), "1");
    EXPECT_EQ(anim->Pos(), 15);
    EXPECT_FALSE(anim->Active());
    // AnimPlay from the end starts again at frame 0; a looping animation wraps.
    ASSERT_TRUE(Run(doc, "AnimPlay(ZPDB.MAIN.ANIM)"));
    EXPECT_EQ(anim->Pos(), 0);
    Set(anim, "Rep", TValue::Boolean(true));
    for (int tick = 0; tick < 17; ++tick) anim->Process();
    EXPECT_EQ(anim->Pos(), 1);
    EXPECT_EQ(Var(doc, "STOPS").AsText(), "1");
    // An invisible animation does not play.
    anim->SetVis(false);
    anim->Process();
    EXPECT_EQ(anim->Pos(), 1);
}

TEST_F(AnimTest, TheCurrentFrameOrTheKeysAreDrawnAndAnEmbeddedAnimationShowsItsOwnFrame) {
    Pose(Key(1), "Ball", 0, 0);
    Pose(Key(0), "Ball", 20, 0);
    anim->SetX(100);
    Set(anim, "SizeX", TValue::Integer(40));
    Set(anim, "ShowAn", TValue::Boolean(true));
    anim->SetPos(1);
    anim->Render(0, 0xFFFFFFFF, 0, 0);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad, shim::canvas::RectQuad(110, 0, 10, 10));
    EXPECT_TRUE(drawn[0].antialias);
    // Without ShowAn the keys' own pictures are drawn, the last key first.
    canvas.ClearCalls();
    Set(anim, "ShowAn", TValue::Boolean(false));
    anim->Render(0, 0xFFFFFFFF, 0, 0);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].quad, shim::canvas::RectQuad(120, 0, 10, 10));
    EXPECT_EQ(anim->HitTest(0, 105, 5, 0, 0), nullptr);

    auto* shown = Make<TZPExAnim>(screen, "Shown");
    Set(shown, "obAnim", TValue::Integer(2));
    Set(shown, "PosHor", TValue::Integer(1));
    shown->SetX(500);
    Set(shown, "Pos", TValue::Integer(7));  // past the end: the last frame
    EXPECT_EQ(shown->Pos(), 2);
    EXPECT_EQ(shown->GetAbsX(), 480);
    canvas.ClearCalls();
    shown->Render(0, 0xFFFFFFFF, 0, 0);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad, shim::canvas::RectQuad(480 + 20, 0, 10, 10));
    Set(shown, "Rep", TValue::Boolean(true));
    Set(shown, "Active", TValue::Boolean(true));
    shown->Process();
    EXPECT_EQ(shown->Pos(), 0);
    // The key of a screen binds nothing.
    Set(shown, "obAnim", TValue::Integer(1));
    EXPECT_EQ(shown->Bound(), nullptr);
    EXPECT_EQ(shown->GetSizeX(), 0);
}

}  // namespace
}  // namespace zp::test
