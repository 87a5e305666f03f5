// SPDX-License-Identifier: MIT
// Shapes: the pie rasteriser, boxes and pies drawn in their layer, clipping of children, and the hit test on
// the whole rectangle.
#include "player/elements/image.h"
#include "player/elements/pie.h"
#include "player/elements/screen.h"
#include "player/elements/shape.h"

#include "tests/player/elements/element_fixture.h"

namespace zp::test {
namespace {

using shim::canvas::RectQuad;
using shim::canvas::TCanvasCall;

// Whether the pie covers the pixel at (x, y).
bool Covers(const std::vector<uint32_t>& pie, int width, int x, int y) {
    return pie[static_cast<size_t>(y * width + x)] == 0xFFFFFFFFu;
}

TEST(Pie, SectorsRunCounterClockwiseFromTheStartRadial) {
    struct Case {
        double start, end;
        bool topRight, bottomRight, bottomLeft, topLeft;
    } cases[] = {
        {0, 90, false, true, true, true},     // three quarters: from the top round by the left to the right
        {90, 0, true, false, false, false},   // the quarter between the top and the right
        {0, 0, true, true, true, true},       // equal points: the whole ellipse
        {180, 0, true, true, false, false},   // from the bottom by the right up to the top
        {270, 90, false, true, true, false},  // the lower half
    };
    for (const Case& c : cases) {
        const auto pie = PaintPie(40, 20, c.start, c.end);
        ASSERT_EQ(pie.size(), 800u);
        EXPECT_EQ(Covers(pie, 40, 30, 5), c.topRight) << c.start << "/" << c.end;
        EXPECT_EQ(Covers(pie, 40, 30, 15), c.bottomRight) << c.start << "/" << c.end;
        EXPECT_EQ(Covers(pie, 40, 10, 15), c.bottomLeft) << c.start << "/" << c.end;
        EXPECT_EQ(Covers(pie, 40, 10, 5), c.topLeft) << c.start << "/" << c.end;
        // Outside the ellipse nothing: the corners stay transparent black.
        EXPECT_EQ(pie[0], 0u);
        EXPECT_EQ(pie[799], 0u);
    }
    EXPECT_TRUE(PaintPie(0, 10, 0, 90).empty());
}

class ShapeTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        screen = Make<TZPScreen>(doc, "Main", 1);
        shape = Make<TZPShape>(screen, "Shape", 2);
        shape->SetX(50);
        shape->SetY(60);
    }
    TZPScreen* screen = nullptr;
    TZPShape* shape = nullptr;
};

TEST_F(ShapeTest, TheWholeRectangleIsHitEdgesIncludedAndCropCutsChildren) {
    EXPECT_EQ(shape->HitTest(0, 150, 160, 0, 0), shape);
    EXPECT_EQ(shape->HitTest(0, 50, 60, 0, 0), shape);
    EXPECT_EQ(shape->HitTest(0, 151, 60, 0, 0), nullptr);
    EXPECT_EQ(shape->HitTest(1, 100, 100, 0, 0), nullptr);
    Set(shape, "ShapeType", TValue::Integer(1));  // a pie is hit on its whole rectangle too
    EXPECT_EQ(shape->HitTest(0, 51, 61, 0, 0), shape);

    Picture("wide.bmp", 200, 10, 0xFFFFFFFF);
    auto* child = Make<TZPImage>(shape, "Child");
    child->SetImImage("wide.bmp");
    child->SetX(10);
    EXPECT_EQ(shape->HitTest(0, 50 + 150, 65, 0, 0), child);  // sticking out of the shape
    Set(shape, "Crop", TValue::Boolean(true));
    EXPECT_EQ(shape->HitTest(0, 50 + 150, 65, 0, 0), nullptr);
    EXPECT_EQ(shape->HitTest(0, 50 + 50, 65, 0, 0), child);

    shape->SetVis(false);
    EXPECT_EQ(shape->HitTest(0, 100, 100, 0, 0), nullptr);
}

TEST_F(ShapeTest, BoxesAndPiesAreDrawnInTheirLayerAboveAnAlphaOfFive) {
    Set(shape, "hxColor", TValue::Integer(0x336699));
    shape->Render(0, 0xFFFFFFFF, 10.4, 20.6);
    auto fills = canvas.CallsOf(TCanvasCall::EKind::FillQuad);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].quad, RectQuad(60, 81, 100, 100));
    EXPECT_EQ(fills[0].colors, shim::canvas::Color4(0xFF336699));
    EXPECT_EQ(fills[0].drawFx, 1284u);

    canvas.ClearCalls();
    Set(shape, "hxTrans", TValue::Integer(5));
    shape->Render(0, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(canvas.Calls().empty());
    Set(shape, "hxTrans", TValue::Integer(6));
    shape->Render(1, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(canvas.Calls().empty());

    // A pie: its picture scaled by Par3 from the top-left corner, alpha-blended whatever hxDrawFx says.
    Set(shape, "ShapeType", TValue::Integer(1));
    Set(shape, "Par2", TValue::Float(90));
    Set(shape, "Par3", TValue::Float(2));
    Set(shape, "hxDrawFx", TValue::Integer(260));
    shape->Render(0, 0xFFFFFFFF, 0, 0);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad, RectQuad(50, 60, 200, 200));
    EXPECT_EQ(drawn[0].drawFx, 1284u);
    EXPECT_EQ(drawn[0].colors, shim::canvas::Color4(0x06336699));
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(canvas.ReadPattern(*drawn[0].image, 0, pixels));
    EXPECT_EQ(pixels, PaintPie(100, 100, 0, 90));
    // Par3 0: nothing to see.
    canvas.ClearCalls();
    Set(shape, "Par3", TValue::Float(0));
    shape->Render(0, 0xFFFFFFFF, 0, 0);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad, RectQuad(50, 60, 0, 0));
}

TEST_F(ShapeTest, CropClipsTheChildrenToTheRectangleAndRestoresTheClip) {
    Picture("dot.bmp", 4, 4, 0xFFFFFFFF);
    auto* child = Make<TZPImage>(shape, "Child");
    child->SetImImage("dot.bmp");
    Set(shape, "Crop", TValue::Boolean(true));
    const shim::canvas::TRect before = canvas.ClipRect();
    shape->Render(0, 0xFFFFFFFF, 0, 0);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].clip, (shim::canvas::TRect{50, 60, 150, 160}));
    EXPECT_EQ(canvas.ClipRect(), before);
}

}  // namespace
}  // namespace zp::test
