// SPDX-License-Identifier: MIT
// Texts and fonts: the font archive, the layout of lines (breaks, wrapping, overflow) and where the lines are
// drawn in the box.
#include "player/elements/screen.h"
#include "player/elements/text.h"
#include "player/scene/db.h"
#include "player/scene/font.h"

#include "tests/player/elements/element_fixture.h"

namespace zp::test {
namespace {

using shim::canvas::RectQuad;
using shim::canvas::TCanvasCall;

// Every letter and the blank 10 pixels wide, lines 20 high; a letter's glyph is 8 x 10, one pixel right of
// the pen and 5 below the line's top.
TFontData FakeFont(const std::string& name) {
    TFontData f;
    f.Name = name;
    f.LineHeight = 20;
    f.Ascent = 15;
    f.AtlasWidth = 8;
    f.AtlasHeight = 10;
    f.Atlas.assign(80, 0xFF);
    for (int c = 32; c < 256; ++c) f.Glyphs[size_t(c)].Advance = 10;
    for (int c = 'a'; c <= 'z'; ++c) f.Glyphs[size_t(c)] = TFontGlyph{0, 0, 8, 10, 1, 5, 10};
    return f;
}

// Prepared text with its 0 bytes shown as "|".
std::string Shown(const std::string& prepared) {
    std::string s = prepared;
    for (char& c : s)
        if (c == '\0') c = '|';
    return s;
}

TEST(FontArchive, FontsRoundTripAndDamageIsRefused) {
    TFontData a = FakeFont("Plain"), b = FakeFont("Other");
    b.Glyphs['x'].Advance = 33;
    const std::string bytes = EncodeFontArchive({a, b});
    std::vector<TFontData> fonts;
    std::string error;
    ASSERT_TRUE(DecodeFontArchive(bytes, fonts, error)) << error;
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].Name, "Plain");
    EXPECT_EQ(fonts[1].Glyphs['x'].Advance, 33);
    EXPECT_EQ(fonts[0].Atlas, a.Atlas);
    EXPECT_EQ(fonts[0].Glyphs['q'].Top, 5);

    // Cut anywhere, a wrong magic, a glyph outside its atlas: nothing is read.
    for (size_t cut : {size_t(0), size_t(3), size_t(9), bytes.size() / 2, bytes.size() - 1}) {
        EXPECT_FALSE(DecodeFontArchive(bytes.substr(0, cut), fonts, error)) << cut;
        EXPECT_TRUE(fonts.empty());
    }
    std::string wrong = bytes;
    wrong[0] = 'X';
    EXPECT_FALSE(DecodeFontArchive(wrong, fonts, error));
    TFontData outside = FakeFont("Outside");
    outside.Glyphs['a'].X = 5;
    EXPECT_FALSE(DecodeFontArchive(EncodeFontArchive({outside}), fonts, error));
    EXPECT_NE(error.find("outside"), std::string::npos);

    TZPFontList list;
    ASSERT_TRUE(list.Load(bytes, "test"));
    EXPECT_EQ(list.Find("plain")->Name(), "Plain");
    EXPECT_EQ(list.Find("missing"), nullptr);
    EXPECT_FALSE(list.Load(wrong, "test"));
    EXPECT_EQ(list.Count(), 0u);
}

class TextTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        doc->Fonts().Add(std::make_shared<TZPFont>(FakeFont("Fake")));
        screen = Make<TZPScreen>(doc, "Main", 1);
        text = Make<TZPText>(screen, "Text", 2);
        text->SetX(100);
        text->SetY(200);
        Set(text, "hxTrans2", TValue::Integer(255));
    }
    void Layout(const std::string& value, bool enEnter, bool autoEnter, int32_t sizeX) {
        text->SetEnEnter(false);
        text->SetAutoEnter(autoEnter);
        text->SetSizeX(sizeX);
        text->SetFont("Fake");
        text->SetEnEnter(enEnter);
        text->SetText(value);
    }
    std::vector<TCanvasCall> Glyphs() const { return Drawn(); }
    TZPScreen* screen = nullptr;
    TZPText* text = nullptr;
};

TEST_F(TextTest, LinesBreakAtBackslashNAndWrapToTheBox) {
    struct Case {
        const char* text;
        bool enEnter, autoEnter;
        int32_t sizeX;
        const char* prepared;
        int32_t lineCount;
    } cases[] = {
        {"a\\nb", true, false, 100, "a|b|", 3},
        {"a\r\nb", true, false, 100, "a\r\nb|", 2},     // a CR LF with no "\n" after it stays in the line
        {"a\r\nb\\nc", true, false, 100, "a|b|c|", 4},  // one before a "\n" ends the line
        {"a\\nb", false, false, 100, "a\\nb", 1},        // no line processing
        {"aaaa bbbb cccc", true, true, 100, "aaaa bbbb|cccc", 2},
        {"aaaa bbbb cccc", true, true, 140, "aaaa bbbb cccc", 1},
        {"aaaaaaaaaaaa bb", true, true, 100, "aaaaaaaaaaaa|bb", 2},  // a long first word overflows whole
        {"aa aaaaaaaaaaaa", true, true, 100, "aa|aaaaaaaaaaaa", 2},  // later it starts a line of its own
        {"aa\\nbb", true, true, 100, "aa bb", 1},                    // breaks act as blanks when wrapping
        {"aa\\nbb", true, true, 40, "aa|bb", 2},
    };
    for (const Case& c : cases) {
        Layout(c.text, c.enEnter, c.autoEnter, c.sizeX);
        EXPECT_EQ(Shown(text->Prepared()), c.prepared) << c.text << " in " << c.sizeX;
        EXPECT_EQ(text->LineCount(), c.lineCount) << c.text << " in " << c.sizeX;
        TVar v;
        ASSERT_TRUE(text->GetVar("LINECOUNT", v));
        EXPECT_EQ(v.Value.AsText(), std::to_string(c.lineCount));
    }
    // Without a known font nothing is laid out.
    text->SetFont("Nope");
    text->SetText("a\\nb");
    EXPECT_EQ(text->Prepared(), "a\\nb");
    EXPECT_EQ(text->LineCount(), 1);
    // The width changes the layout; the height does not.
    Layout("aaaa bbbb cccc", true, true, 140);
    Set(text, "SizeX", TValue::Integer(100));
    EXPECT_EQ(text->LineCount(), 2);
}

TEST_F(TextTest, LinesAreAlignedInTheBox) {
    struct Case {
        TZPPosHor hor;
        TZPPosVert vert;
        float left, top;  // of the first glyph
    } cases[] = {
        {TZPPosHor::phLeft, TZPPosVert::pvTop, 100 + 1, 200 + 5},
        {TZPPosHor::phCenter, TZPPosVert::pvCenter, 100 + 40 + 1, 200 + 40 + 5},
        {TZPPosHor::phRight, TZPPosVert::pvBottom, 100 + 80 + 1, 200 + 80 + 5},
    };
    Layout("aa", true, false, 100);
    for (const Case& c : cases) {
        Set(text, "PosHor", TValue::Integer(int(c.hor)));
        Set(text, "PosVert", TValue::Integer(int(c.vert)));
        canvas.ClearCalls();
        text->Render(0, 0xFFFFFFFF, 0, 0);
        const auto glyphs = Glyphs();
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].quad, RectQuad(c.left, c.top, 8, 10));
        EXPECT_EQ(glyphs[1].quad, RectQuad(c.left + 10, c.top, 8, 10));
        EXPECT_EQ(glyphs[0].drawFx, 1284u);
        EXPECT_FALSE(glyphs[0].antialias);
    }
    // Two lines with a gap of 10 at the bottom: the last line's bottom at SizeY.
    Layout("a\\nbb", true, false, 100);
    Set(text, "Interval", TValue::Float(10));
    canvas.ClearCalls();
    text->Render(0, 0xFFFFFFFF, 0, 0);
    auto glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].quad, RectQuad(100 + 90 + 1, 200 + 50 + 5, 8, 10));
    EXPECT_EQ(glyphs[1].quad, RectQuad(100 + 80 + 1, 200 + 80 + 5, 8, 10));
    // Scaled, and at a fractional place, the glyphs are smoothed.
    Set(text, "Scale", TValue::Float(2));
    canvas.ClearCalls();
    text->Render(0, 0xFFFFFFFF, 0, 0);
    glyphs = Glyphs();
    ASSERT_FALSE(glyphs.empty());
    EXPECT_TRUE(glyphs[0].antialias);
    EXPECT_EQ(glyphs[0].quad.p[2].x - glyphs[0].quad.p[0].x, 16);
}

TEST_F(TextTest, BothColoursMustBeAboveAnAlphaOfFiveAndTheGradientRunsDownTheLine) {
    Layout("a", true, false, 100);
    Set(text, "hxColor1", TValue::Integer(0xFFFFFF));
    Set(text, "hxColor2", TValue::Integer(0x000000));
    Set(text, "hxTrans2", TValue::Integer(5));
    text->Render(0, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(Glyphs().empty());
    Set(text, "hxTrans2", TValue::Integer(255));
    text->Render(1, 0xFFFFFFFF, 0, 0);  // not its layer
    EXPECT_TRUE(Glyphs().empty());
    text->Render(0, 0xFFFFFFFF, 0, 0);
    auto glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    // The glyph spans 5..15 of a 20-pixel line: a quarter and three quarters of the way down.
    EXPECT_EQ(glyphs[0].colors, shim::canvas::Color4(0xFFBFBFBF, 0xFF404040));
    // A shadow adds a copy two pixels right and down under the text.
    Set(text, "Shadow", TValue::Boolean(true));
    Set(text, "hxShadColor", TValue::Integer(0x102030));
    canvas.ClearCalls();
    text->Render(0, 0xFFFFFFFF, 0, 0);
    glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].quad, RectQuad(100 + 1 + 2, 200 + 5 + 2, 8, 10));
    EXPECT_EQ(glyphs[0].colors, shim::canvas::Color4(0xFF102030));
}

TEST_F(TextTest, ATextIdReplacesWhateverIsWrittenToTheText) {
    std::ofstream(folder + "/eng.lng") << "[Default]\nTitle=aa bb\n";
    doc->SetLang("eng.lng");
    Layout("x", true, false, 100);
    Set(text, "TextId", TValue::String("Title"));
    EXPECT_EQ(text->Text(), "aa bb");
    Set(text, "Text", TValue::String("zz"));
    EXPECT_EQ(text->Text(), "aa bb");
    EXPECT_EQ(Shown(text->Prepared()), "aa bb|");
    TVar v;
    ASSERT_TRUE(text->GetVar("TEXTSZ", v));
    double width = 0;
    ASSERT_TRUE(v.Value.ToNumber(width));
    EXPECT_EQ(width, 50);
}

TEST_F(TextTest, TheTextIsHitInsideItsBoxOnly) {
    Set(text, "SizeX", TValue::Integer(50));
    Set(text, "SizeY", TValue::Integer(20));
    EXPECT_EQ(text->HitTest(0, 150, 220, 0, 0), text);
    EXPECT_EQ(text->HitTest(0, 151, 220, 0, 0), nullptr);
    EXPECT_EQ(text->HitTest(1, 120, 210, 0, 0), nullptr);
}

}  // namespace
}  // namespace zp::test
