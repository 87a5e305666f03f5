// SPDX-License-Identifier: MIT
// Image windows ("Bitmap"): sizes, texture options, covering and autoscale; sliders: orientation, thumb
// placement, dragging, paging and their messages; drawing on the recording device.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/slider.h"
#include "engine/ui/widgets/widget_support.h"
#include "tests/engine/ui/recording_renderer.h"
#include "tests/engine/ui/widgets/widget_test_support.h"

using namespace QN50;

namespace {

// Builds image windows and sliders from Lua description tables and checks their sizes, textures,
// messages and recorded draw calls. Describe attaches a widget to its parent and applies the
// table, so a picture must be written before the table that names it. The image tests hang their
// windows on the dialog. The slider tests hang theirs on a probe panel, send mouse events in
// slider coordinates through the window manager, and read back what the panel traced.
class Images : public qntest::WidgetTest {
protected:
    TImage* Image(const std::string& table) { return Describe(new TImage(true), table); }
};

TEST_F(Images, SizeComesFromTheTextureAndScale) {
    WriteFilled("wide.png", 200, 100, 0xFF808080);
    struct Case {
        const char* table;
        int32_t width, height;
    };
    // The texture's size times the scale wins over w and h: 200 x 100 at 0.5 gives 100 x 50
    // although the table asks for 300 x 300. Rotation swaps the scaled sides. 0/0 is NaN in Lua
    // and must end as size 0, not as an undefined integer conversion.
    const Case cases[] = {
        {"{image='wide', scale=0.5, w=300, h=300}", 100, 50},
        {"{image='wide', scale=0.5, rotate=true}", 50, 100},
        {"{image='wide', scale=0.333}", 67, 33},    // rounded to nearest
        {"{image='missing', w=30, h=40}", 30, 40},  // no texture: the description's size
        {"{image='wide', scale=1e30}", kMaxWidgetSize, kMaxWidgetSize},  // a huge scale: the largest size
        {"{image='wide', scale=0/0}", 0, 0},
    };
    for (const Case& c : cases) {
        TImage* image = Image(c.table);
        EXPECT_EQ(image->GetWidth(), c.width) << c.table;
        EXPECT_EQ(image->GetHeight(), c.height) << c.table;
    }
    TImage* turned = Image("{image='wide'}");
    // Rotating after the description was applied must measure the window again: 200 x 100 becomes
    // 100 x 200.
    turned->SetRotated(true);
    EXPECT_EQ(turned->GetWidth(), 100);
    EXPECT_EQ(turned->GetHeight(), 200);
}

TEST_F(Images, OptionsCoveringAndAutoscale) {
    // Options are part of the texture's asset name. Each one ends in a comma, and the question
    // mark appears only when there is at least one option.
    EXPECT_EQ(TImage::TextureName("a", true, false), TString("a?alpha,"));
    EXPECT_EQ(TImage::TextureName("a", false, true), TString("a?mipmap,"));
    EXPECT_EQ(TImage::TextureName("a", true, true), TString("a?alpha,mipmap,"));
    EXPECT_EQ(TImage::TextureName("a", false, false), TString("a"));

    WriteFilled("bg.jpg", 512, 384, 0xFF204060);
    TImage* opaque = Image("{image='bg'}");
    EXPECT_TRUE(opaque->HasFlags(TWindow::kCovering));
    ASSERT_TRUE(opaque->GetTexture());
    EXPECT_EQ(opaque->GetTexture()->GetName(), TString("bg"));
    // The covering flag has to follow the opacity in both directions, since a half transparent
    // window no longer hides what lies behind it.
    opaque->SetAlpha(0.5f);
    EXPECT_FALSE(opaque->HasFlags(TWindow::kCovering));
    opaque->SetAlpha(1.0f);
    EXPECT_TRUE(opaque->HasFlags(TWindow::kCovering));
    TImage* withAlpha = Image("{image='bg', alpha=true}");
    // Asking for alpha is enough to lose the covering flag, even though this picture's pixels are
    // all opaque.
    EXPECT_FALSE(withAlpha->HasFlags(TWindow::kCovering));
    EXPECT_EQ(withAlpha->GetTexture()->GetName(), TString("bg?alpha,"));

    // 512 x 384 on the 1024 x 768 display; a scale given in the description turns autoscale off.
    EXPECT_EQ(Image("{image='bg', autoscale=true}")->GetScale(), 2.0f);
    EXPECT_EQ(Image("{image='bg', autoscale=true, scale=0.5}")->GetScale(), 0.5f);
    // The width ratio here is 1024 / 2048 = 0.5 and the height ratio 768 / 384 = 2, and the result
    // is 2. With 2048 x 1536 both ratios are 0.5. A texture without size gives 1 instead of a
    // division by zero.
    EXPECT_EQ(TImage::AutoScale(1024, 768, 2048, 384), 2.0f);
    EXPECT_EQ(TImage::AutoScale(1024, 768, 2048, 1536), 0.5f);
    EXPECT_EQ(TImage::AutoScale(1024, 768, 0, 0), 1.0f);
}

class Sliders : public qntest::WidgetTest {
protected:
    void SetUp() override {
        // The base class creates the dialog, the asset folder and the recording device, which the
        // pictures and the panel below depend on.
        WidgetTest::SetUp();
        WriteFilled("thumb.png", 20, 20, 0xFF0000FF);
        WriteFilled("thumbhot.png", 20, 20, 0xFF00FF00);
        WriteFilled("rail.png", 8, 10, 0xFF808080);
        // The panel sits at (100, 100), so slider coordinates differ from display coordinates and
        // a mix-up of the two would show.
        m_panel = new qntest::TProbeWindow("panel", TRect(100, 100, 700, 500));
        m_panel->takeMessages = true;
        m_dialog->AddChild(m_panel, true);
    }
    TSlider* Slider(const std::string& table) { return Describe(new TSlider(), table, m_panel); }
    // Take clears the whole trace, not just the panel's lines, so each call returns only what was
    // sent since the previous one.
    std::vector<std::string> Messages() { return Take("panel:message"); }
    // Takes a point relative to the slider, which may lie outside it, and sends the event in
    // display coordinates through the manager instead of calling the slider directly.
    void At(int32_t type, TSlider* slider, int32_t x, int32_t y) {
        const TPoint p = slider->LocalToGlobal(TPoint(x, y));
        Send(type, p.x, p.y);
    }

    qntest::TProbeWindow* m_panel = nullptr;
};

TEST_F(Sliders, DescriptionSetsAxisSizeAndThumb) {
    TSlider* h = Slider("{name='h', x=0, y=0, w=200, h=20, sliderimage='thumb', value=0.5}");
    EXPECT_TRUE(h->IsHorizontal());
    EXPECT_EQ(h->GetWidth(), 200);
    EXPECT_EQ(h->GetHeight(), 20);
    const TRect thumb = h->GetThumb()->GetRect();
    // The thumb travels 200 - 20 = 180 pixels, so the value 0.5 puts its left edge at 90.
    EXPECT_EQ((std::vector<int32_t>{thumb.left, thumb.top, thumb.right, thumb.bottom}),
              (std::vector<int32_t>{90, 0, 110, 20}));
    TSlider* v = Slider(
        "{name='v', x=300, y=0, w=10, h=120, sliderimage='thumb', railtop='rail', railmid='rail', "
        "railbot='rail', scale=2, yoffset=-3}");
    EXPECT_FALSE(v->IsHorizontal());
    // Thickness: the rail's scaled width (16) or the offset thumb (3 + 40), whichever is larger.
    EXPECT_EQ(v->GetWidth(), 43);
    EXPECT_EQ(v->GetHeight(), 120);
    // This shape is taller than wide and would make a vertical slider; hslider overrides that
    // choice.
    TSlider* forced = Slider("{name='f', x=0, y=200, w=20, h=200, hslider=1}");
    EXPECT_TRUE(forced->IsHorizontal());
    // "value" in a description sends nothing.
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(Sliders, DragPageAndRelease) {
    TSlider* s =
        Slider("{name='vol', x=0, y=0, w=200, h=20, sliderimage='thumb', sliderrollimage='thumbhot'}");
    // Kept to tell the two images apart by pointer, because both are 20 x 20 and the thumb's
    // rectangle does not change with them.
    const TTexturePtr normal = s->GetThumb()->GetTexture();
    Take();
    // Hovering the thumb shows the rollover image.
    At(kEventMouseMove, s, 5, 5);
    EXPECT_NE(s->GetThumb()->GetTexture(), normal);
    At(kEventMouseMove, s, 150, 5);
    EXPECT_EQ(s->GetThumb()->GetTexture(), normal);

    // A click on the rail pages without moving.
    At(kEventLeftDown, s, 150, 5);
    At(kEventLeftUp, s, 150, 5);
    EXPECT_EQ(s->GetValue(), 0.0f);
    // 0.75 * 180 puts the thumb's left edge at 135, so the next press at 10 falls before it, where
    // the press at 150 fell after it.
    s->SetValue(0.75f, true);
    At(kEventLeftDown, s, 10, 5);
    At(kEventLeftUp, s, 10, 5);
    EXPECT_EQ(s->GetValue(), 0.75f);
    // 12 is the page towards the end and 11 the one towards the start. The SetValue call between
    // them leaves no message.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"panel:message 12 vol", "panel:message 11 vol"}));

    // Dragging the thumb past the end clamps to 1 and keeps reporting; the slider keeps the mouse while
    // dragging outside it.
    s->SetValue(0.0f, true);
    At(kEventMouseMove, s, 5, 5);
    At(kEventLeftDown, s, 5, 5);
    EXPECT_TRUE(s->IsDragging());
    At(kEventMouseMove, s, 100, 5);
    // The thumb centres on the pointer wherever it was grabbed: (100 - 10) / 180 = 0.5. Keeping
    // the grab offset of 5 would put the left edge at 95.
    EXPECT_EQ(s->GetValue(), 0.5f);
    EXPECT_EQ(s->GetThumb()->GetRect().left, 90);
    At(kEventMouseMove, s, 400, 300);
    EXPECT_EQ(s->GetValue(), 1.0f);
    At(kEventMouseMove, s, 500, 300);
    EXPECT_EQ(s->GetValue(), 1.0f);
    At(kEventLeftUp, s, 500, 300);
    EXPECT_FALSE(s->IsDragging());
    EXPECT_EQ(s->GetThumb()->GetTexture(), normal);
    // Each of the three moves sends a 9, even the last one, which leaves the value at 1. The
    // release adds a single 10.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"panel:message 9 vol", "panel:message 9 vol",
                                                    "panel:message 9 vol", "panel:message 10 vol"}));
    // After the release the slider is out of the mouse-over list: moves elsewhere do not reach it.
    At(kEventMouseMove, s, 300, 300);
    EXPECT_EQ(s->GetValue(), 1.0f);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(Sliders, AValueThatIsNoNumberPutsTheThumbAtTheMinimum) {
    struct Case {
        const char* value;
        int32_t at;  // the thumb's left edge (horizontal) or top edge (vertical)
    };
    // NaN and both infinities fall back to the minimum, while 1e300 is a finite double and clamps
    // to 1, at 180. It is too large for a float, so it has to be clamped before it is narrowed, or
    // it would pass for infinity.
    const Case cases[] = {{"0/0", 0}, {"1/0", 0}, {"-1/0", 0}, {"-(0/0)", 0}, {"1e300", 180}, {"-1e300", 0}};
    for (const Case& c : cases) {
        for (const bool horizontal : {true, false}) {
            const std::string table = std::string("{name='s', x=0, y=0, ") +
                                      (horizontal ? "w=200, h=20" : "w=20, h=200") +
                                      ", sliderimage='thumb', value=" + c.value + "}";
            TSlider* s = Slider(table);
            const TRect thumb = s->GetThumb()->GetRect();
            EXPECT_EQ(horizontal ? thumb.left : thumb.top, c.at) << table;
            EXPECT_EQ(horizontal ? thumb.top : thumb.left, 0) << table;
            EXPECT_EQ(s->GetValue(), c.at ? 1.0f : 0.0f) << table;
        }
    }
    // The same from code: the thumb leaves the middle for the start.
    TSlider* s = Slider("{name='s', x=0, y=0, w=200, h=20, sliderimage='thumb', value=0.5}");
    for (const float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()}) {
        // Back to the middle each round, so that the 0 checked below comes from this value and not
        // from the round before.
        s->SetValue(0.5f, true);
        ASSERT_EQ(s->GetThumb()->GetRect().left, 90);
        s->SetValue(value, true);
        EXPECT_EQ(s->GetValue(), 0.0f);
        EXPECT_EQ(s->GetThumb()->GetRect().left, 0);
    }
    // A huge scale or offset from a description gives the largest size.
    for (const char* table : {"{name='w', x=0, y=0, w=20, h=200, sliderimage='thumb', railmid='rail', scale=1e30}",
                              "{name='w', x=0, y=0, w=20, h=200, sliderimage='thumb', yoffset=-3e9}"}) {
        TSlider* wide = Slider(table);
        // Only the thickness grows to the limit; the length stays as described. The offset of 3e9
        // is beyond the int32_t range, so the limit has to apply before the conversion.
        EXPECT_EQ(wide->GetWidth(), kMaxWidgetSize) << table;
        EXPECT_EQ(wide->GetHeight(), 200) << table;
    }
}

TEST_F(Sliders, ZeroLengthSliderKeepsItsValue) {
    TSlider* s = Slider("{name='flat', x=0, y=0, w=0, h=0, hslider=0, sliderimage='thumb', value=0.25}");
    EXPECT_EQ(s->GetHeight(), 0);
    s->SetSize(20, 0);  // vertical and without length, the thumb still clickable
    ASSERT_TRUE(s->GetThumb()->GetRect().Contains(TPoint(5, 5)));
    EXPECT_TRUE(s->OnLButtonDown(TPoint(5, 5)));
    // The thumb is longer than the slider, so there is no travel to divide by. The drag is still
    // handled but must leave the value alone.
    EXPECT_TRUE(s->OnMouseMove(TPoint(5, 50)));
    EXPECT_EQ(s->GetValue(), 0.25f);
}

TEST_F(Sliders, RailAndImagesDrawThroughTheRenderer) {
    qntest::StartRecordingRenderer(m_pair);
    Slider(
        "{name='v', x=10, y=10, w=10, h=120, sliderimage='thumb', railtop='rail', railmid='rail', "
        "railbot='rail'}");
    // Drops the calls made while the widgets and textures were set up, leaving only the frame
    // drawn next.
    m_pair.system->Log().Clear();
    m_manager->Draw();
    // The rail's three parts as one list of six triangles, then the thumb's quad over it (two indexed
    // triangles: quads are batched).
    std::vector<shim::gfx::TGfxCall> draws;
    for (const shim::gfx::TGfxCall& call : m_pair.system->Log().Calls()) {
        if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP") draws.push_back(call);
    }
    ASSERT_GE(draws.size(), 2u);
    // Other windows may draw earlier in the frame, so the slider's two draws are taken from the
    // end. Their order matters: the thumb has to come after the rail to lie on top.
    const auto& rail = draws[draws.size() - 2];
    const auto& thumb = draws.back();
    EXPECT_EQ(rail.name, "DrawPrimitiveUP");
    // The arguments are the primitive type and the primitive count: three rail parts of two
    // triangles each make 6.
    EXPECT_EQ((std::vector<int64_t>{rail.args.at(0), rail.args.at(1)}),
              (std::vector<int64_t>{TRenderer::kTriangleList, 6}));
    EXPECT_EQ(thumb.name, "DrawIndexedPrimitiveUP");
    // Arguments 2 and 3 are the vertex count and the primitive count: 4 corners, 2 triangles.
    EXPECT_EQ((std::vector<int64_t>{thumb.args.at(0), thumb.args.at(2), thumb.args.at(3)}),
              (std::vector<int64_t>{TRenderer::kTriangleList, 4, 2}));
    // The renderer is shared state, so it is taken down here to keep it out of later tests.
    TRenderer::Destroy();
}

}  // namespace
