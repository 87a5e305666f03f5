// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/ui/text/font.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "engine/ui/text/text_layout.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/engine/ui/text/text_test_support.h"

namespace QN50 {
namespace {

using qntest::BoxGlyph;

// A font of equal boxes: every printable ASCII character (and the soft hyphen) is 8 size units tall and
// advances 8; "g" reaches 2 below the baseline. At size 25 the glyph scale is 8 quarter pixels per unit:
// each character takes 16 pixels (its ink 15), so n characters end at 64 n quarter pixels, and a line of
// width w holds them while 4 w >= 64 n + 4: four in 80 pixels, five in 81.
std::string BoxFont() {
    std::vector<mvectool::GlyphRecord> glyphs;
    for (uint32_t c = 0x21; c <= 0x7E; ++c)
        glyphs.push_back(BoxGlyph(c, 64, -1024, 960, c == 'g' ? 256 : 0, 1024));
    glyphs.push_back(BoxGlyph(0xAD, 64, -512, 960, -384, 1024));
    glyphs.push_back(BoxGlyph(' ', 0, 0, 0, 0, 1024));
    return qntest::BuildFont(glyphs);
}

class TextLayout : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        Write("assets/fonts/box.mvec", BoxFont());
        BuildFileIndex();
    }
    void TearDown() override {
        TKvMiniVecDraw::Destroy();
        TFontCache::Instance().Clear();
        TempTree::TearDown();
    }

    static TTextLayout Box(const char* text, int32_t width = 400, int32_t flags = 0, int32_t height = 200) {
        return TTextLayout(text, width, height, flags, "fonts/box.mvec", 25, TColor(1, 1, 1, 1));
    }

    // The characters each line draws (UTF-8).
    static std::vector<std::string> Lines(const TTextLayout& layout) {
        std::vector<std::string> lines;
        for (const auto& line : layout.GetLines()) {
            std::string text;
            for (const TTextRun& run : line->runs) {
                for (const TTextGlyph& g : run.glyphs) text += TString(g.code).CStr();
            }
            lines.push_back(text);
        }
        return lines;
    }
};

using Strings = std::vector<std::string>;

TEST_F(TextLayout, BreaksLinesAsTheMarkupAndTheWidthSay) {
    struct Case {
        const char* text;
        int32_t width, flags;
        Strings lines;
    };
    const Case cases[] = {
        {"a<br>b", 400, 0, {"a", "b"}},
        {"a</p>b", 400, 0, {"a", "b"}},
        {"a<p>b", 400, 0, {"ab"}},
        {"a<b>b", 400, 0, {"ab"}},
        {"a\nb", 400, 0, {"a", "b"}},
        {"a<BR >b", 400, 0, {"a", "b"}},
        // Five characters fit 81 pixels; a word longer than the width breaks before the character that
        // crosses it; a character alone on its line stays.
        {"aaaaaaaa", 81, 0, {"aaaaa", "aaa"}},
        {"aaaaaaaa", 80, 0, {"aaaa", "aaaa"}},
        {"a", 10, 0, {"a"}},
        {"aaaaaaaa", 80, kNoWrap, {"aaaaaaaa"}},
        // At the last blank, which goes.
        {"aa aa aa", 81, 0, {"aa aa", "aa"}},
        {"aa aa  aaa", 81, 0, {"aa aa", " aaa"}},
        // A soft hyphen after the last blank is kept as the line's last character.
        {"aaa\xC2\xAD"
         "bbb",
         81,
         0,
         {"aaa\xC2\xAD", "bbb"}},
        {"a aaa\xC2\xAD"
         "bbb",
         81,
         0,
         {"a aaa\xC2\xAD", "bbb"}},
        {"aaa\xC2\xAD"
         "b bbb",
         81,
         0,
         {"aaa\xC2\xAD"
          "b",
          "bbb"}},
        // Alignment tags end the line they interrupt.
        {"ab<center>cd</center>ef", 400, 0, {"ab", "cd", "ef"}},
        {"<center>cd</center>", 400, 0, {"cd"}},
        // Escapes, stray brackets.
        {"\\<b>x", 400, 0, {"<b>x"}},
        {"a<b", 400, 0, {"a<b"}},
        {"a\\", 400, 0, {"a\\"}},
        {"a<unknown tag='1'>b", 400, 0, {"ab"}},
        {"", 400, 0, {""}},
    };
    for (const Case& c : cases) {
        TTextLayout layout = Box(c.text, c.width, c.flags);
        EXPECT_EQ(Lines(layout), c.lines) << c.text;
    }

    // "br" is tested before "b": the first is a break, the second starts bold text.
    TTextLayout bold = Box("a<b>b</b>c");
    const auto& runs = bold.GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_FALSE(runs[2].bold);

    // Text escaped as markup lays out as itself: tags, backslashes and all.
    for (const char* text : {"\\x", "a<b>b</b>", "<br>", "a\\<b>", "\\", "plain"}) {
        EXPECT_EQ(Lines(Box(EscapeMarkup(text).CStr())), Strings{text}) << text;
    }

    // A soft hyphen inside a line is measured but takes no room.
    TTextLayout shy =
        Box("a\xC2\xAD"
            "b");
    EXPECT_EQ(shy.GetLines()[0]->runs[0].endX, 32);
}

TEST_F(TextLayout, PositionsAlignmentAndLineMetrics) {
    // n characters end at 64 n quarter pixels; the line is 25 high with its baseline 79 quarter pixels
    // down ((8 + 0.15 x 12.5) x 8).
    TTextLayout left = Box("aaaa");
    const TTextLine& line = *left.GetLines()[0];
    EXPECT_EQ(line.height, 25);
    EXPECT_EQ(line.ascent, 79);
    EXPECT_EQ(line.xOffset, 0);
    EXPECT_FLOAT_EQ(line.xFraction, 0.5f);
    EXPECT_EQ(line.runs[0].startX, 0);
    EXPECT_EQ(line.runs[0].endX, 64);

    TTextLayout centred = Box("aa", 100, kHAlignCenter);
    EXPECT_EQ(centred.GetLines()[0]->xOffset, 50);
    EXPECT_FLOAT_EQ(centred.GetLines()[0]->xFraction, -128.0f / 8 + 0.5f);
    TTextLayout right = Box("aa", 100, kHAlignRight);
    EXPECT_EQ(right.GetLines()[0]->xOffset, 99);
    EXPECT_FLOAT_EQ(right.GetLines()[0]->xFraction, -128.0f / 4 + 0.5f);

    // Tags: the alignment holds from the tag to its closing tag, then the layout's own comes back; a
    // push beyond the stack is counted but not stored.
    TTextLayout tags = Box("a<right>b</right>c<center>d", 100, 0);
    ASSERT_EQ(tags.GetLineCount(), 4);
    EXPECT_EQ(tags.GetLines()[0]->xOffset, 0);
    EXPECT_EQ(tags.GetLines()[1]->xOffset, 99);
    EXPECT_EQ(tags.GetLines()[2]->xOffset, 0);
    EXPECT_EQ(tags.GetLines()[3]->xOffset, 50);
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<right>";
    deep += "x";
    for (int i = 0; i < 45; ++i) deep += "</right>";
    deep += "y";
    TTextLayout overflow = Box(deep.c_str(), 100, kHAlignCenter);
    ASSERT_EQ(overflow.GetLineCount(), 2);
    EXPECT_EQ(overflow.GetLines()[0]->xOffset, 99);
    EXPECT_EQ(overflow.GetLines()[1]->xOffset, 50);

    // Line heights: a "br" pad adds to its line, a wide outline twice its width.
    TTextLayout pad = Box("a<br pad='7'>b<outline track='wide' size='3'>c</outline>");
    EXPECT_EQ(pad.GetLines()[0]->height, 32);
    EXPECT_EQ(pad.GetLines()[1]->height, 31);
    EXPECT_EQ(pad.GetTotalHeight(), 63);
    // A narrow outline does not: it is drawn over the neighbours.
    EXPECT_EQ(Box("<outline color='ff0000'>c</outline>").GetLines()[0]->height, 25);

    // A tab starts the next text at its position; italic text starts further right by a third of the
    // descent (and back by a third of the ascent).
    TTextLayout tab = Box("a<tab pos='100'>b");
    EXPECT_FLOAT_EQ(tab.GetLines()[0]->runs[1].penStart, 400.0f);
    TTextLayout italic = Box("a<i>b</i>c");
    const auto& runs = italic.GetLines()[0]->runs;
    EXPECT_FLOAT_EQ(runs[1].penStart, 64.0f + 8.0f / 3 * 2);
    EXPECT_FLOAT_EQ(runs[2].penStart, runs[1].penStart + 64.0f + 8.0f / 3 * 8);
}

TEST_F(TextLayout, FontsColoursAndTheirStacks) {
    TTextLayout colours =
        Box("<font color='ff000080'>a</font><font color='#00ff00' size='50'>b</font>"
            "<a id='x' color='#0000ff'>c</a>d");
    const auto& runs = colours.GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_FLOAT_EQ(runs[1].colour.r, 1.0f);
    EXPECT_NEAR(runs[1].colour.a, 128 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(runs[3].colour.g, 1.0f);
    EXPECT_FLOAT_EQ(runs[3].colour.a, 1.0f);
    EXPECT_EQ(runs[3].size, 50);
    EXPECT_EQ(colours.GetLines()[0]->height, 50);
    // A link's hover colour is opaque; after the link it is the text colour again.
    EXPECT_EQ(runs[5].linkId, TString("x"));
    EXPECT_FLOAT_EQ(runs[5].hoverColour.b, 1.0f);
    EXPECT_FLOAT_EQ(runs[5].hoverColour.a, 1.0f);
    EXPECT_TRUE(runs[6].linkId.IsEmpty());
    EXPECT_FLOAT_EQ(runs[6].hoverColour.r, 1.0f);

    // Font stack: pushes beyond 32 entries do not happen, pops stop at the layout's font.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<font size='30'>";
    deep += "a";
    for (int i = 0; i < 45; ++i) deep += "</font>";
    deep += "b";
    TTextLayout stack = Box(deep.c_str());
    int32_t deepest = 0;
    for (const TTextRun& run : stack.GetLines()[0]->runs) deepest = std::max(deepest, run.depth);
    EXPECT_EQ(deepest, 31);
    EXPECT_EQ(stack.GetLines()[0]->runs.back().size, 25);

    // A character the face lacks is drawn with the default font, and the face takes over again.
    TTextLayout mixed =
        Box("a\xC3\xA9"
            "a");
    const auto& fallback = mixed.GetLines()[0]->runs;
    ASSERT_EQ(fallback.size(), 3u);
    EXPECT_EQ(fallback[0].font, fallback[2].font);
    EXPECT_NE(fallback[1].font, fallback[0].font);
    EXPECT_EQ(fallback[1].otherFont, fallback[0].font);
    EXPECT_EQ(fallback[1].glyphs.size(), 1u);

    // A face that does not open falls back to "fonts/default.mvec", here missing, so to the built-in font.
    TTextLayout missing("a<font face='fonts/none.mvec'>b", 400, 100, 0, "", 25, TColor(1, 1, 1, 1));
    EXPECT_EQ(missing.GetFontName(), TString("__DEFAULT"));
    EXPECT_NE(missing.GetLines()[0]->runs[1].font, nullptr);
    EXPECT_NEAR(missing.GetLines()[0]->runs[1].font->GetAscent(), 11.66f, 0.01f);
}

TEST_F(TextLayout, BoundsLinksAndScrolling) {
    TTextLayout text = Box("aa<br><a id='go'>aaaa</a>bb");
    TRect bounds = text.GetBounds(1.0f);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 96);  // six characters end at 96 pixels; half a pixel is dropped
    EXPECT_EQ(bounds.bottom, 50);
    EXPECT_EQ(text.GetBounds(2.0f).bottom, 100);

    TTextLayout centred = Box("aa<br>aa", 400, kVAlignCenter, 100);
    EXPECT_EQ(centred.GetBounds(1.0f).top, 25);
    EXPECT_EQ(centred.GetBounds(1.0f).bottom, 75);
    TTextLayout bottom = Box("aa<br>aa", 400, kVAlignBottom, 100);
    EXPECT_EQ(bottom.GetBounds(1.0f).top, 50);

    // The link covers its run on the second line only.
    EXPECT_EQ(text.GetLinkAt(TPoint(10, 30)), TString("go"));
    EXPECT_EQ(text.GetLinkAt(TPoint(60, 30)), TString("go"));
    EXPECT_TRUE(text.GetLinkAt(TPoint(80, 30)).IsEmpty());
    EXPECT_TRUE(text.GetLinkAt(TPoint(10, 10)).IsEmpty());
    EXPECT_TRUE(text.GetLinkAt(TPoint(10, 60)).IsEmpty());
    const TPoint over(10, 30), off(80, 30);
    EXPECT_TRUE(text.SetHoverLink(&over));
    EXPECT_FALSE(text.SetHoverLink(&over));
    EXPECT_EQ(text.GetHoverLink(), TString("go"));
    EXPECT_TRUE(text.SetHoverLink(&off));
    EXPECT_FALSE(text.SetHoverLink(nullptr));

    // Five lines of 25 in a box 60 high: the last two and a part show, so three must scroll away.
    TTextLayout many = Box("a<br>a<br>a<br>a<br>a", 400, 0, 60);
    EXPECT_EQ(many.GetScrollLimit(1.0f), 3);
    EXPECT_EQ(Box("a<br>a", 400, 0, 60).GetScrollLimit(1.0f), 0);
    EXPECT_EQ(Box("a", 400, 0, 10).GetScrollLimit(1.0f), 0);
    many.SetFirstLine(2.0f);
    EXPECT_EQ(many.GetLinkAt(TPoint(5, 5)), TString());
}

TEST_F(TextLayout, ChangesLayOutAgainOnlyWhenTheyChangeSomething) {
    TTextLayout text = Box("aa");
    // Held, so that a new line can never be given the old one's address.
    const std::shared_ptr<TTextLine> before = text.GetLines()[0];
    text.SetText("aa");
    text.SetFontSize(25);
    text.SetFont("fonts/box.mvec");
    text.SetColor(TColor(1, 1, 1, 1));
    text.SetRotation(0.00001f, 0, nullptr);
    EXPECT_EQ(text.GetLines()[0], before);
    text.SetFontSize(50);
    EXPECT_NE(text.GetLines()[0], before);
    EXPECT_EQ(text.GetLines()[0]->height, 50);
    text.SetFont("");
    EXPECT_EQ(text.GetFontName(), TString("__DEFAULT"));
}

}  // namespace
}  // namespace QN50
