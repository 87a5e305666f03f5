// SPDX-License-Identifier: MIT
// Marked-up text drawn with the built-in font into images and compared with small golden PNGs.
#include <gtest/gtest.h>

#include "engine/ui/font_cache.h"
#include "engine/ui/mini_vec_draw.h"
#include "engine/ui/text_layout.h"
#include "tests/engine/ui/golden_image.h"

namespace QN50 {
namespace {

using qntest::MatchesGolden;
using qntest::TestImage;

constexpr uint32_t kBackground = 0xFF202830u;
// Drawing is exact on one machine; the tolerance covers floating-point differences between compilers.
constexpr int kChannelTolerance = 8;
constexpr int kPixelTolerance = 12;

class TextGolden : public ::testing::Test {
protected:
    void TearDown() override {
        TKvMiniVecDraw::Destroy();
        TFontCache::Instance().Clear();
    }

    static void DrawText(TTextLayout& layout, TestImage& image, float x, float y, float scale = 1.0f) {
        const TPixelTarget target{image.pixels.data(), image.width, image.height, image.width};
        layout.DrawInto(target, TVec2(x, y), static_cast<uint32_t>(image.height), scale, 1.0f);
    }
};

TEST_F(TextGolden, StylesColoursOutlinesAndLinks) {
    TTextLayout layout(
        "Plain <b>bold</b> <i>italic</i> <u>under</u><cursor><br>"
        "<font color='#ffd040' size='22'>Gold</font> <outline color='#c02020' size='2'>outlined</outline> "
        "<a id='go' color='#40ff40'>link</a> <font color='8080ff80'>half</font>",
        236, 60, 0, "", 16, TColor(1, 1, 1, 1));
    ASSERT_EQ(layout.GetLineCount(), 2);
    // Hovering shows the link in its own colour.
    const TTextLine& second = *layout.GetLines()[1];
    TPoint link;
    for (const TTextRun& run : second.runs) {
        if (run.linkId == TString("go")) link = TPoint(second.xOffset + run.startX + 2, second.height + 2);
    }
    ASSERT_TRUE(layout.SetHoverLink(&link));
    ASSERT_EQ(layout.GetHoverLink(), TString("go"));
    TestImage image(240, 48, kBackground);
    DrawText(layout, image, 2, 2);
    EXPECT_TRUE(MatchesGolden(image, "text_styles", kChannelTolerance, kPixelTolerance));
}

TEST_F(TextGolden, WrappedCentredParagraphWithSoftHyphens) {
    TTextLayout layout(
        "A centred para\xC2\xAD"
        "graph breaks at blanks and at soft hy\xC2\xAD"
        "phens, which show only "
        "where a line ends.",
        96, 110, kHAlignCenter | kVAlignCenter, "", 14, TColor(0.9f, 0.95f, 1, 1));
    ASSERT_GE(layout.GetLineCount(), 5);
    TestImage image(100, 110, kBackground);
    DrawText(layout, image, 2, 0);
    EXPECT_TRUE(MatchesGolden(image, "text_wrapped", kChannelTolerance, kPixelTolerance));
}

// Large glyphs (a squashed capital with a ring above, a descender) and turned text are drawn whole.
TEST_F(TextGolden, LargeAndTurnedText) {
    TestImage image(160, 160, kBackground);
    TTextLayout big("\xC3\x85g", 160, 160, 0, "", 110, TColor(1, 0.8f, 0.3f, 1));
    DrawText(big, image, 0, 0);
    TTextLayout turned("<b>Turned</b> 30", 200, 40, kNoWrap, "", 18, TColor(0.5f, 1, 1, 1));
    turned.SetRotation(30.0f, 0, nullptr);
    DrawText(turned, image, 14, 108);
    EXPECT_TRUE(MatchesGolden(image, "text_large_turned", kChannelTolerance, kPixelTolerance));
}

}  // namespace
}  // namespace QN50
