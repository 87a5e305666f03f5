// SPDX-License-Identifier: MIT
// Screens and embedded screens: the background and exRender, the margin and the modal rule of the hit
// test, and an embedded screen's binding, anchoring, forwarding and show scripts.
#include "player/elements/image.h"
#include "player/elements/screen.h"

#include "tests/player/elements/element_fixture.h"

namespace zp::test {
namespace {

using shim::canvas::RectQuad;

class ScreenTest : public ElementTest {
protected:
    TZPImage* Image(TZPElement* parent, const std::string& picture, int32_t x, int32_t y,
                    bool centred = false) {
        auto* image = Make<TZPImage>(parent);
        image->SetImImage(picture);
        image->SetX(x);
        image->SetY(y);
        if (centred) {
            TVar v;
            v.Value = TValue::Integer(1);
            image->SetVar("PosHor", v);
            image->SetVar("PosVert", v);
        }
        return image;
    }
};

TEST_F(ScreenTest, AScreenDrawsItsBackgroundAtTheOriginRunsExRenderAndThenItsChildren) {
    Picture("back.bmp", 64, 48, 0xFF204060);
    Picture("dot.bmp", 2, 2, 0xFFFFFFFF);
    auto* screen = Make<TZPScreen>(doc, "Main");
    Set(screen, "ImBack", TValue::String("back.bmp"));
    EXPECT_EQ(screen->GetSizeX(), 64);
    EXPECT_EQ(screen->GetSizeY(), 48);
    screen->SetX(100);
    Image(screen, "dot.bmp", 5, 6);
    doc->SetEventSource(evInit, "RENDERS := 0");
    doc->Init();
    screen->SetEventSource(evRender, "ZPDB.RENDERS := ZPDB.RENDERS + 1");
    screen->Render(0, 0x80FFFFFF, 10, 20);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].quad, RectQuad(10, 20, 64, 48));
    EXPECT_EQ(drawn[0].colors, shim::canvas::Color4(0x80FFFFFF));
    EXPECT_EQ(drawn[0].drawFx, 1u);
    EXPECT_EQ(drawn[1].quad, RectQuad(115, 26, 2, 2));  // the child moved by the screen's X
    EXPECT_EQ(Var(doc, "RENDERS").AsText(), "1");
    // Another layer: neither the background nor the script.
    canvas.ClearCalls();
    screen->Render(3, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Var(doc, "RENDERS").AsText(), "1");
}

TEST_F(ScreenTest, AgroWidensTheHitsOfTheImagesAndAModalScreenCatchesWhatIsLeft) {
    Picture("box.bmp", 20, 20, 0xFFFFFFFF);
    auto* screen = Make<TZPScreen>(doc, "Main");
    TZPImage* image = Image(screen, "box.bmp", 100, 100, true);  // spans 90..109
    EXPECT_EQ(screen->HitTest(0, 86, 100, 0, 0), nullptr);
    Set(screen, "Agro", TValue::Integer(5));
    // The margin the caller passes is replaced by Agro: the centred picture is hit 4 pixels left of it.
    EXPECT_EQ(screen->HitTest(0, 86, 100, 0, 0), image);
    EXPECT_EQ(screen->HitTest(0, 50, 50, 0, 0), nullptr);
    Set(screen, "Modal", TValue::Boolean(true));
    EXPECT_EQ(screen->HitTest(0, 50, 50, 0, 0), screen);
    EXPECT_EQ(screen->HitTest(0, 86, 100, 0, 0), image);
    // Only in the screen's own layer.
    image->SetOrder(1);
    EXPECT_EQ(screen->HitTest(1, 50, 50, 0, 0), nullptr);
    EXPECT_EQ(screen->HitTest(1, 100, 100, 0, 0), image);
    // An invisible screen is still tested.
    screen->SetVis(false);
    EXPECT_EQ(screen->HitTest(0, 50, 50, 0, 0), screen);
}

TEST_F(ScreenTest, AnEmbeddedScreenBindsByKeyAndShowsTheScreenAnchored) {
    Picture("panel.bmp", 400, 100, 0xFF0000FF);
    Picture("dot.bmp", 10, 10, 0xFFFFFFFF);
    auto* main = Make<TZPScreen>(doc, "Main", 1);
    auto* panel = Make<TZPScreen>(doc, "Panel", 2);
    Set(panel, "ImBack", TValue::String("panel.bmp"));
    TZPImage* inPanel = Image(panel, "dot.bmp", 20, 30);
    inPanel->SetOrder(4);
    TZPImage* picture = Image(main, "dot.bmp", 0, 0);
    picture->SetKey(3);
    auto* embedded = Make<TZPExScreen>(main, "Embedded");
    embedded->SetX(512);
    embedded->SetY(600);
    Set(embedded, "PosHor", TValue::Integer(1));

    // The key of an image binds nothing.
    Set(embedded, "obScreen", TValue::Integer(3));
    EXPECT_EQ(embedded->Bound(), nullptr);
    EXPECT_EQ(embedded->GetSizeX(), 0);
    EXPECT_EQ(embedded->GetAbsX(), 512);

    Set(embedded, "obScreen", TValue::Integer(2));
    EXPECT_EQ(embedded->Bound(), panel);
    EXPECT_EQ(embedded->GetSizeX(), 400);
    EXPECT_EQ(embedded->GetAbsX(), 312);
    // Binding widened the layers of the element and of its screen up to the panel's layer 4.
    EXPECT_EQ(embedded->LayerHigh(), 4);
    EXPECT_EQ(main->LayerHigh(), 4);
    EXPECT_EQ(embedded->Order(), 0);

    main->Render(0, 0xFFFFFFFF, 0, 0);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].quad, RectQuad(312, 600, 400, 100));
    canvas.ClearCalls();
    main->Render(4, 0xFFFFFFFF, 0, 0);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad, RectQuad(332, 630, 10, 10));

    // Hit tests go into the panel at the anchored position; the embedding element is hit only as modal.
    EXPECT_EQ(main->HitTest(4, 335, 635, 0, 0), inPanel);
    EXPECT_EQ(main->HitTest(4, 305, 635, 0, 0), nullptr);
    EXPECT_EQ(main->HitTest(0, 320, 620, 0, 0), nullptr);
    Set(embedded, "Modal", TValue::Boolean(true));
    EXPECT_EQ(main->HitTest(0, 320, 620, 0, 0), embedded);
    embedded->SetVis(false);
    EXPECT_EQ(main->HitTest(4, 335, 635, 0, 0), nullptr);
}

TEST_F(ScreenTest, ShowingAHiddenEmbeddedScreenRunsTheScreensShowScriptsTwice) {
    auto* main = Make<TZPScreen>(doc, "Main", 1);
    auto* panel = Make<TZPScreen>(doc, "Panel", 2);
    auto* embedded = Make<TZPExScreen>(main, "Embedded");
    Set(embedded, "obScreen", TValue::Integer(2));
    doc->SetEventSource(evInit, "PANEL := 0; OWN := 0");
    doc->Init();
    panel->SetEventSource(evShow, "ZPDB.PANEL := ZPDB.PANEL + 1");
    embedded->SetEventSource(evShow, "ZPDB.OWN := ZPDB.OWN + 1");
    embedded->SetVis(true);  // already visible: nothing
    EXPECT_EQ(Var(doc, "PANEL").AsText(), "0");
    embedded->SetVis(false);
    embedded->SetVis(true);
    EXPECT_EQ(Var(doc, "PANEL").AsText(), "2");
    EXPECT_EQ(Var(doc, "OWN").AsText(), "1");
    // Processing forwards too, unless Processing is off.
    panel->SetEventSource(evProcess, "ZPDB.PANEL := ZPDB.PANEL + 10");
    embedded->Process();
    EXPECT_EQ(Var(doc, "PANEL").AsText(), "12");
    Set(embedded, "Processing", TValue::Boolean(false));
    embedded->Process();
    EXPECT_EQ(Var(doc, "PANEL").AsText(), "12");
}

TEST_F(ScreenTest, AScreenShownInsideItselfIsDrawnOnce) {
    Picture("dot.bmp", 10, 10, 0xFFFFFFFF);
    auto* a = Make<TZPScreen>(doc, "A", 1);
    auto* b = Make<TZPScreen>(doc, "B", 2);
    Image(a, "dot.bmp", 0, 0);
    Image(b, "dot.bmp", 0, 0);
    auto* inA = Make<TZPExScreen>(a);
    auto* inB = Make<TZPExScreen>(b);
    Set(inA, "obScreen", TValue::Integer(2));
    Set(inB, "obScreen", TValue::Integer(1));
    a->Render(0, 0xFFFFFFFF, 0, 0);
    // A's picture, B's through A, and A's again through B, where the circle is cut.
    EXPECT_EQ(Drawn().size(), 3u);
    EXPECT_EQ(a->HitTest(0, 50, 50, 0, 0), nullptr);
    a->Process();
    a->LoadResources();
}

}  // namespace
}  // namespace zp::test
