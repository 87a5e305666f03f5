// SPDX-License-Identifier: MIT
// Image elements: their size and anchors, the pixel hit test on the rotated, scaled picture, and what they
// draw on the recording canvas.
#include "player/elements/image.h"
#include "player/elements/screen.h"

#include "tests/player/elements/element_fixture.h"

#include <cmath>

namespace zp::test {
namespace {

using shim::canvas::RectQuad;
using shim::canvas::RotatedQuad;
using shim::canvas::TRectF;

class ImageTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        screen = Make<TZPScreen>(doc, "Screen");
    }
    TZPImage* Image(const std::string& picture, int32_t x, int32_t y, TZPPosHor hor = TZPPosHor::phLeft,
                    TZPPosVert vert = TZPPosVert::pvTop, TZPElement* parent = nullptr) {
        auto* image = Make<TZPImage>(parent ? parent : screen);
        image->SetImImage(picture);
        image->SetX(x);
        image->SetY(y);
        Set(image, "PosHor", TValue::Integer(static_cast<int>(hor)));
        Set(image, "PosVert", TValue::Integer(static_cast<int>(vert)));
        return image;
    }
    TZPScreen* screen = nullptr;
};

TEST_F(ImageTest, SizeAndAnchoredPositionFollowThePictureScaleAndAnchor) {
    Picture("wide.bmp", 101, 40, 0xFF112233);
    TZPImage* image = Image("wide.bmp", 200, 100, TZPPosHor::phCenter, TZPPosVert::pvBottom);
    EXPECT_EQ(image->ImImage(), "WIDE.BMP");
    EXPECT_EQ(image->GetSizeX(), 101);
    EXPECT_EQ(image->GetAbsX(), 200 - 50);
    EXPECT_EQ(image->GetAbsY(), 100 - 40);
    Set(image, "Scale", TValue::Float(2));
    Set(image, "ScaleY", TValue::Float(0.5));
    EXPECT_EQ(image->GetSizeX(), 202);
    EXPECT_EQ(image->GetSizeY(), 40);
    screen->SetX(7);
    EXPECT_EQ(image->GetAbsX(), 7 + 200 - 101);
    // A picture that is not there: no size, and the image stands at its own position.
    TZPImage* missing = Image("absent.bmp", 30, 40, TZPPosHor::phRight);
    EXPECT_EQ(missing->ImImage(), "ABSENT.BMP");
    EXPECT_EQ(missing->GetSizeX(), 0);
    EXPECT_EQ(missing->GetAbsX(), 7 + 30);
    // Read back as a script sees it.
    EXPECT_EQ(Var(missing, "SZX").AsText(), "0");
}

TEST_F(ImageTest, HitTestTable) {
    // A 20 x 20 picture: opaque, except a transparent column at x 0..1 and half-transparent rows 18..19.
    std::vector<uint32_t> pixels(400, 0xFF808080);
    for (int y = 0; y < 20; ++y)
        pixels[static_cast<size_t>(y * 20)] = pixels[static_cast<size_t>(y * 20 + 1)] = 0;
    for (int x = 2; x < 20; ++x)
        pixels[static_cast<size_t>(18 * 20 + x)] = pixels[static_cast<size_t>(19 * 20 + x)] = 0x80808080;
    Picture("sq.bmp", 20, 20, pixels);
    Picture("full.bmp", 20, 20, 0xFF00FF00);

    struct Case {
        const char* what;
        const char* picture;
        TZPPosHor hor;
        TZPPosVert vert;
        double scale, angle;
        int32_t x, y, margin;
        uint8_t threshold;
        bool hit;
    };
    const auto L = TZPPosHor::phLeft, C = TZPPosHor::phCenter;
    const auto T = TZPPosVert::pvTop, M = TZPPosVert::pvCenter;
    const Case cases[] = {
        // A left/top image at (10, 10): the pixel under the point decides.
        {"inside", "sq.bmp", L, T, 1, 0, 15, 15, 0, 0, true},
        {"transparent column", "sq.bmp", L, T, 1, 0, 11, 15, 0, 0, false},
        {"right of the picture", "sq.bmp", L, T, 1, 0, 30, 15, 0, 0, false},
        {"half alpha over threshold 127", "sq.bmp", L, T, 1, 0, 15, 28, 0, 127, true},
        {"half alpha at threshold 128", "sq.bmp", L, T, 1, 0, 15, 28, 0, 128, false},
        // A margin widens the box, but a left/top image samples the pixel under the point all the same.
        {"margin, left/top, past the right edge", "full.bmp", L, T, 1, 0, 31, 15, 5, 0, false},
        {"margin, left/top, last column", "full.bmp", L, T, 1, 0, 29, 15, 5, 0, true},
        {"margin, left/top, left of the picture", "full.bmp", L, T, 1, 0, 8, 15, 5, 0, false},
        // Centred at (10, 10), the picture spans 0..19: the box grows 5 on each side, the sample moves 5
        // pixels right of and below the point.
        {"no margin, centred, left of the picture", "full.bmp", C, M, 1, 0, -4, 10, 0, 0, false},
        {"margin, centred, left of the picture", "full.bmp", C, M, 1, 0, -4, 10, 5, 0, true},
        {"margin, centred, right part", "full.bmp", C, M, 1, 0, 16, 10, 5, 0, false},
        {"no margin, centred, right part", "full.bmp", C, M, 1, 0, 16, 10, 0, 0, true},
        // Turned 45 degrees about its centre (10, 10): the corners of the bounding square are empty.
        {"45 degrees, centre", "full.bmp", C, M, 1, 45, 10, 10, 0, 0, true},
        {"45 degrees, along an axis", "full.bmp", C, M, 1, 45, 19, 10, 0, 0, true},
        {"45 degrees, corner of the square", "full.bmp", C, M, 1, 45, 18, 18, 0, 0, false},
        {"45 degrees, other corner", "full.bmp", C, M, 1, 45, 2, 2, 0, 0, false},
        // Scale 2: a 40 x 40 box from (10, 10), sampling every second pixel.
        {"scaled, far part", "sq.bmp", L, T, 2, 0, 45, 20, 0, 0, true},
        {"scaled, transparent column", "sq.bmp", L, T, 2, 0, 12, 20, 0, 0, false},
        {"scaled, beyond", "sq.bmp", L, T, 2, 0, 51, 20, 0, 0, false},
        {"scale 0", "full.bmp", L, T, 0, 0, 10, 10, 0, 0, false},
    };
    for (const Case& c : cases) {
        TZPImage* image = Image(c.picture, 10, 10, c.hor, c.vert);
        Set(image, "Scale", TValue::Float(c.scale));
        Set(image, "Angle", TValue::Float(c.angle));
        EXPECT_EQ(image->HitTest(0, c.x, c.y, c.margin, c.threshold) == image, c.hit) << c.what;
        delete image;
    }
}

TEST_F(ImageTest, HitTestTakesChildrenFirstAndOnlyEligibleImagesInTheirLayer) {
    std::vector<uint32_t> pixels(400, 0xFF808080);
    pixels[5 * 20 + 5] = 0;  // a hole at (5, 5)
    Picture("holed.bmp", 20, 20, pixels);
    Picture("dot.bmp", 2, 2, 0xFFFFFFFF);
    TZPImage* image = Image("holed.bmp", 100, 100, TZPPosHor::phCenter, TZPPosVert::pvCenter);
    // The child stands at (4, 4) from the picture's top-left corner (90, 90).
    TZPImage* child = Image("dot.bmp", 4, 4, TZPPosHor::phLeft, TZPPosVert::pvTop, image);
    EXPECT_EQ(image->HitTest(0, 95, 95, 0, 0), child);
    delete child;
    EXPECT_EQ(image->HitTest(0, 95, 95, 0, 0), nullptr);  // the hole
    EXPECT_EQ(image->HitTest(0, 96, 95, 0, 0), image);

    image->SetOrder(2);
    EXPECT_EQ(image->HitTest(0, 96, 95, 0, 0), nullptr);
    EXPECT_EQ(image->HitTest(2, 96, 95, 0, 0), image);
    image->SetVis(false);
    EXPECT_EQ(image->HitTest(2, 96, 95, 0, 0), nullptr);
    image->SetMousedNotVis(true);
    EXPECT_EQ(image->HitTest(2, 96, 95, 0, 0), image);
    image->SetVis(true);
    image->SetMousedVis(false);
    EXPECT_EQ(image->HitTest(2, 96, 95, 0, 0), nullptr);
}

TEST_F(ImageTest, APlainImageDrawsItsOpaqueRectangleAndAScaledOneTheWholePicture) {
    // 20 x 10 with opaque pixels only in columns 4..15 of rows 2..7.
    std::vector<uint32_t> pixels(200, 0);
    for (int y = 2; y <= 7; ++y)
        for (int x = 4; x <= 15; ++x) pixels[static_cast<size_t>(y * 20 + x)] = 0xFF3060C0;
    Picture("framed.bmp", 20, 10, pixels);
    TZPImage* image = Image("framed.bmp", 100, 50);
    image->Render(0, 0xFFFFFFFF, 3, 4);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad, RectQuad(107, 56, 12, 6));
    EXPECT_EQ(drawn[0].source, (TRectF{4, 2, 16, 8}));
    EXPECT_EQ(drawn[0].colors, shim::canvas::Color4(0xFFFFFFFF));
    EXPECT_EQ(drawn[0].drawFx, 1284u);
    EXPECT_TRUE(drawn[0].antialias);

    // Scale 1.001: the whole picture, its opaque pixels where the plain draw put them (to 0.1 %).
    canvas.ClearCalls();
    Set(image, "Scale", TValue::Float(1.001));
    image->Render(0, 0xFFFFFFFF, 3, 4);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].source, (TRectF{0, 0, 20, 10}));
    const auto& q = drawn[0].quad;
    EXPECT_NEAR(q.p[0].x + 4 * 1.001, 107, 0.01);
    EXPECT_NEAR(q.p[0].y + 2 * 1.001, 56, 0.01);
    EXPECT_NEAR(q.p[2].x - q.p[0].x, 20.02, 1e-3);

    // Turned: a quad rotated about the centre, tinted by hxColor with the alpha kept.
    canvas.ClearCalls();
    Set(image, "Scale", TValue::Float(1));
    Set(image, "Angle", TValue::Float(30));
    Set(image, "hxColor", TValue::Integer(0x12345678));
    image->Render(0, 0xFFFFFFFF, 0, 0);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const auto expected = RotatedQuad(110, 55, 20, 10, static_cast<float>(30 * 0.017453292519943295769));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(drawn[0].quad.p[i].x, expected.p[i].x, 1e-3);
        EXPECT_NEAR(drawn[0].quad.p[i].y, expected.p[i].y, 1e-3);
    }
    EXPECT_EQ(drawn[0].colors, shim::canvas::Color4(0xFF345678));
}

TEST_F(ImageTest, AlmostTransparentImagesAndOtherLayersDrawOnlyTheirChildren) {
    Picture("a.bmp", 10, 10, 0xFFFFFFFF);
    Picture("b.bmp", 4, 4, 0xFFFFFFFF);
    TZPImage* image = Image("a.bmp", 0, 0, TZPPosHor::phCenter, TZPPosVert::pvCenter);
    TZPImage* child = Image("b.bmp", 1, 2, TZPPosHor::phLeft, TZPPosVert::pvTop, image);
    Set(image, "hxTrans", TValue::Integer(5));
    image->Render(0, 0xFFFFFFFF, 50, 50);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad, RectQuad(46, 47, 4, 4));  // from the picture's corner (45, 45)
    canvas.ClearCalls();
    child->SetOrder(1);
    image->Render(1, 0xFFFFFFFF, 50, 50);
    EXPECT_EQ(Drawn().size(), 1u);
    canvas.ClearCalls();
    Set(image, "hxTrans", TValue::Integer(6));
    image->Render(0, 0xFFFFFFFF, 50, 50);
    EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(ImageTest, PicturesFarOutsideTheWindowAreCutToItsRegion) {
    Picture("long.bmp", 400, 2, 0xFFFFFFFF);
    TZPImage* image = Image("long.bmp", -1200, 0);
    Set(image, "Scale", TValue::Float(2));
    image->Render(0, 0xFFFFFFFF, 0, 0);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // The left edge at -1200 is 176 pixels beyond -1024: 87 source columns go (one fewer than 88).
    EXPECT_EQ(drawn[0].source, (TRectF{87, 0, 400, 2}));
    EXPECT_NEAR(drawn[0].quad.p[0].x, -1200 + 87 * 2, 1e-3);
    EXPECT_NEAR(drawn[0].quad.p[1].x, -1200 + 800, 1e-3);
    // Past 2048 at the right: the columns beyond it and one more.
    canvas.ClearCalls();
    image->SetX(1700);
    image->Render(0, 0xFFFFFFFF, 0, 0);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].source, (TRectF{0, 0, 400 - 227, 2}));
    EXPECT_NEAR(drawn[0].quad.p[0].x, 1700, 1e-3);
    // Wholly outside: nothing.
    canvas.ClearCalls();
    image->SetX(-5000);
    image->Render(0, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(ImageTest, ADeferredPictureLoadsAtItsFirstDraw) {
    Picture("late.bmp", 8, 8, 0xFFFFFFFF);
    player->SetLoadNow(false);
    TZPImage* image = Image("late.bmp", 0, 0);
    EXPECT_EQ(image->Picture().Loaded(), nullptr);
    EXPECT_EQ(image->GetSizeX(), 0);
    image->Render(0, 0xFFFFFFFF, 0, 0);
    EXPECT_NE(image->Picture().Loaded(), nullptr);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_FALSE(player->LoadNow());  // the switch is back as it was
}

}  // namespace
}  // namespace zp::test
