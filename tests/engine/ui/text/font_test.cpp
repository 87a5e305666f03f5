// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/ui/text/font.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/engine/ui/text/text_test_support.h"

namespace QN50 {
namespace {

using qntest::BoxFontGlyphs;
using qntest::BoxGlyph;
using qntest::BuildFont;
using qntest::Image;
using qntest::RawGlyph;

TEST(Font, ConvertedDejaVuHasTheLineMetrics) {
    TFont font;
    ASSERT_TRUE(font.Parse(Image(qntest::DefaultFontBytes())));
    EXPECT_TRUE(font.IsUsable());
    // Latin-1 and Latin Extended-A, less the codes DejaVu lacks, and the typographic marks.
    EXPECT_GE(font.GetGlyphCount(), 319);
    // One em is 16 size units: DejaVu's "W" rises 1493 of 2048 units, the lowest ASCII glyph (beyond
    // "_") reaches 483 below the baseline.
    EXPECT_NEAR(font.GetAscent(), 11.66f, 0.01f);
    EXPECT_NEAR(font.GetDescent(), 3.77f, 0.01f);
    const float line = (font.GetAscent() + font.GetDescent()) / 0.8f;
    EXPECT_NEAR(font.GetLineMargin(true), 0.15f * line, 1e-4f);
    EXPECT_NEAR(font.GetLineMargin(false), 0.05f * line, 1e-4f);

    const int32_t a = font.FindGlyph('A');
    ASSERT_GE(a, 0);
    EXPECT_TRUE(font.GetOutline(a));
    EXPECT_FLOAT_EQ(font.GetFitScale(a), 1.0f);
    EXPECT_NEAR(font.GetAdvance(a), 1401 / 128.0f, 1e-4f);
    // Capitals with marks above reach into the top margin and are squashed to fit.
    for (uint32_t code : {0xC5u, 0xC9u, 0x10Cu}) {
        const int32_t i = font.FindGlyph(code);
        ASSERT_GE(i, 0) << code;
        const float p = -font.GetTop(i) / (font.GetAscent() + font.GetLineMargin(true));
        EXPECT_LT(font.GetFitScale(i), 1.0f) << code;
        EXPECT_NEAR(font.GetFitScale(i), 1.0f / p, 1e-5f) << code;
    }
    EXPECT_EQ(font.FindGlyph(0x4E00), -1);
    EXPECT_EQ(font.FindGlyph(0xAD) >= 0, true);
}

TEST(Font, MetricsComeFromWAndTheAsciiDescenders) {
    auto glyphs = BoxFontGlyphs();
    // "_" is left out of the descent, and codes beyond ASCII too.
    glyphs.push_back(BoxGlyph('_', 0, 100, 512, 900, 512));
    glyphs.push_back(BoxGlyph(0x100, 0, -512, 512, 2000, 512));
    // Taller than the line with its margins: p = 16 / (8 + 1.875) > 1.
    glyphs.push_back(BoxGlyph(0xC5, 64, -2048, 960, 0, 1024));
    TFont font;
    ASSERT_TRUE(font.Parse(Image(BuildFont(glyphs))));
    EXPECT_FLOAT_EQ(font.GetAscent(), 8.0f);
    EXPECT_FLOAT_EQ(font.GetDescent(), 2.0f);
    EXPECT_FLOAT_EQ(font.GetLineMargin(true), 0.15f * 12.5f);
    EXPECT_NEAR(font.GetFitScale(font.FindGlyph(0xC5)), (8.0f + 1.875f) / 16.0f, 1e-6f);
    EXPECT_FLOAT_EQ(font.GetFitScale(font.FindGlyph('W')), 1.0f);
    EXPECT_FLOAT_EQ(font.GetFitScale(font.FindGlyph(0x100)), 2.625f / (2000 / 128.0f));
    // Outside the table.
    EXPECT_FLOAT_EQ(font.GetFitScale(-1), 1.0f);
    EXPECT_FLOAT_EQ(font.GetAdvance(99), 0.0f);
    EXPECT_FALSE(font.GetOutline(99));
}

TEST(Font, WithoutWTheTallestAsciiGlyphGivesTheAscent) {
    TFont font;
    ASSERT_TRUE(font.Parse(
        Image(BuildFont({BoxGlyph('o', 0, -640, 512, 0, 512), BoxGlyph('p', 0, -512, 512, 256, 512)}))));
    EXPECT_FLOAT_EQ(font.GetAscent(), 5.0f);
    EXPECT_TRUE(font.IsUsable());

    // Nothing above or below the baseline: no line height, unusable for layout.
    TFont flat;
    ASSERT_TRUE(flat.Parse(Image(BuildFont({BoxGlyph('-', 0, 0, 512, 0, 512)}))));
    EXPECT_FALSE(flat.IsUsable());
}

TEST(Font, DamagedTablesLeaveAnEmptyFont) {
    const auto glyphs = BoxFontGlyphs();
    const std::string good = BuildFont(glyphs);
    struct Case {
        const char* name;
        std::string bytes;
    };
    mvectool::FontFaults magic, count, order, offset;
    magic.magic = "MVC3";
    count.declaredCount = 200;
    order.reverseOrder = true;
    offset.outlineOffset = static_cast<int64_t>(good.size());
    const Case cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 11)},
        {"wrong magic", BuildFont(glyphs, magic)},
        {"count beyond the file", BuildFont(glyphs, count)},
        {"records cut short", good.substr(0, 12 + 18 * 3)},
        {"codes out of order", BuildFont(glyphs, order)},
        {"stream outside the file", BuildFont(glyphs, offset)},
    };
    for (const Case& c : cases) {
        TFont font;
        EXPECT_FALSE(font.Parse(Image(c.bytes))) << c.name;
        EXPECT_EQ(font.GetGlyphCount(), 0) << c.name;
        EXPECT_EQ(font.FindGlyph('W'), -1) << c.name;
        EXPECT_FALSE(font.IsUsable()) << c.name;
    }
}

// Outlines are checked as they are drawn: a damaged one is drawn empty, never read past its stream, and
// an unknown byte ends it instead of being read again for ever.
TEST(Font, DamagedOutlinesDrawNothing) {
    mvectool::OutlineBuilder twoPaths;
    twoPaths.BeginTextFill();
    twoPaths.Rect(0, -512, 256, 0);
    twoPaths.BeginTextFill();
    twoPaths.Rect(0, -512, 256, 0);
    twoPaths.End();
    mvectool::OutlineBuilder unknown;
    unknown.BeginTextFill();
    unknown.Rect(0, -512, 256, 0);
    unknown.Op(9);
    unknown.End();
    mvectool::OutlineBuilder endless;
    endless.BeginTextFill();
    endless.Rect(0, -512, 256, 0);  // no end: the stream runs into the end of the file
    mvectool::OutlineBuilder cut;
    cut.BeginTextFill();
    cut.Op(mvectool::kOpLine);
    cut.Byte(3);

    auto glyphs = BoxFontGlyphs();
    glyphs.push_back(RawGlyph('1', twoPaths.Bytes()));
    glyphs.push_back(RawGlyph('2', unknown.Bytes()));
    glyphs.push_back(RawGlyph('3', cut.Bytes()));
    glyphs.push_back(RawGlyph('4', endless.Bytes()));  // last in the file
    TFont font;
    ASSERT_TRUE(font.Parse(Image(BuildFont(glyphs))));

    TKvMiniVecDraw& drawer = *TKvMiniVecDraw::Get();
    std::vector<uint32_t> pixels(64 * 64, 0xFF000000u);
    TPixelTarget target{pixels.data(), 64, 64, 64};
    drawer.SetColour(1, TColor(1, 1, 1, 1), 1.0f);
    drawer.SetScale(0.125f, 0.125f);
    drawer.BeginPixels(8, 40, &target);
    for (uint32_t code : {'1', '2', '3', '4'}) drawer.DrawGlyph(font.GetOutline(font.FindGlyph(code)), 0, 0);
    drawer.End();
    EXPECT_EQ(drawer.GetStats().rejected, 4u);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF000000u);

    drawer.BeginPixels(8, 40, &target);
    drawer.DrawGlyph(font.GetOutline(font.FindGlyph('o')), 0, 0);
    drawer.End();
    EXPECT_EQ(pixels[(40 - 8) * 64 + 16], 0xFFFFFFFFu);
    TKvMiniVecDraw::Destroy();
}

class FontCache : public qntest::TempTree {};

TEST_F(FontCache, FallsBackToTheDefaultFileThenToTheBuiltInFont) {
    TFontCache cache;
    // No files at all: everything is the built-in font, each name cached once.
    TFont* builtIn = cache.Get("__DEFAULT");
    ASSERT_NE(builtIn, nullptr);
    EXPECT_NEAR(builtIn->GetAscent(), 11.66f, 0.01f);
    TFont* missing = cache.Get("fonts/missing.mvec");
    ASSERT_NE(missing, nullptr);
    EXPECT_NE(missing, builtIn);
    EXPECT_EQ(cache.Get("fonts/missing.mvec"), missing);

    // With "fonts/default.mvec" present, names that do not open, or hold no usable font, get it.
    auto tall = BoxFontGlyphs();
    Write("assets/fonts/default.mvec", BuildFont(tall));
    Write("assets/fonts/flat.mvec", BuildFont({BoxGlyph('-', 0, 0, 512, 0, 512)}));
    Write("assets/fonts/junk.mvec", "MVC4 but nothing else");
    BuildFileIndex();
    for (const char* name :
         {"fonts/other.mvec", "fonts/flat.mvec", "fonts/junk.mvec", "fonts/default.mvec"}) {
        TFont* font = cache.Get(name);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_FLOAT_EQ(font->GetAscent(), 8.0f) << name;
    }
    EXPECT_NEAR(cache.Get("__DEFAULT")->GetAscent(), 11.66f, 0.01f);
    cache.Clear();
}

TEST_F(FontCache, DamagedFilesSayWhichFontIsUsedInstead) {
    TFontCache cache;
    Write("assets/fonts/default.mvec", BuildFont(BoxFontGlyphs()));
    Write("assets/fonts/empty.mvec", "");
    Write("assets/fonts/picture.mvec", "\x89PNG\r\n\x1a\n not a font");
    Write("assets/fonts/cut.mvec", BuildFont(BoxFontGlyphs()).substr(0, 40));
    Write("assets/fonts/flat.mvec", BuildFont({BoxGlyph('-', 0, 0, 512, 0, 512)}));
    BuildFileIndex();
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"fonts/empty.mvec", "it is empty"},
        {"fonts/picture.mvec", "it is no vector font"},
        {"fonts/cut.mvec", "its glyph table is damaged"},
        {"fonts/flat.mvec", "its glyphs have no height"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(cache.Get(c.name), nullptr) << c.name;
        EXPECT_FLOAT_EQ(cache.Get(c.name)->GetAscent(), 8.0f) << c.name;
        const std::string line = std::string("Font file ") + c.name + " cannot be used: " + c.reason +
                                 ". fonts/default.mvec is used instead.";
        EXPECT_NE(LogText().find(line), std::string::npos) << LogText();
    }
    // A file that is simply not there falls back without a word, as before.
    cache.Get("fonts/missing.mvec");
    EXPECT_EQ(LogText().find("missing.mvec"), std::string::npos) << LogText();

    // A damaged default: said once, and the built-in font stands in.
    cache.Clear();
    Write("assets/fonts/default.mvec", "MVC4");
    for (const char* name : {"fonts/other.mvec", "fonts/empty.mvec", "fonts/default.mvec"}) {
        ASSERT_NE(cache.Get(name), nullptr) << name;
        EXPECT_NEAR(cache.Get(name)->GetAscent(), 11.66f, 0.01f) << name;
    }
    const std::string log = LogText();
    const std::string line =
        "Font file fonts/default.mvec cannot be used: its glyph table is damaged. The built-in font is used "
        "instead.";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_NE(
        log.find(
            "Font file fonts/empty.mvec cannot be used: it is empty. The built-in font is used instead."),
        std::string::npos)
        << log;
    cache.Clear();
}

}  // namespace
}  // namespace QN50
