// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/text/font.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/engine/ui/text/text_test_support.h"

namespace QN50 {
namespace {

using qntest::BoxGlyph;
using qntest::BuildFont;
using qntest::Image;
using qntest::TestImage;

constexpr uint32_t kBlack = 0xFF000000u;

class Drawer : public ::testing::Test {
protected:
    void SetUp() override {
        m_drawer = TKvMiniVecDraw::Get();
        m_drawer->SetColour(1, TColor(1, 1, 1, 1), 1.0f);
    }
    void TearDown() override { TKvMiniVecDraw::Destroy(); }

    // Draws outlines into a fresh image at the pen positions given (quarter pixels from (0, 0)).
    TestImage Draw(TGlyphOutline outline, std::initializer_list<std::pair<int32_t, int32_t>> pens,
                   int32_t width = 64, int32_t height = 64) {
        TestImage image(width, height, kBlack);
        TPixelTarget target{image.pixels.data(), width, height, width};
        m_drawer->BeginPixels(0, 0, &target);
        for (auto [x, y] : pens) m_drawer->DrawGlyph(outline, x, y);
        m_drawer->End();
        return image;
    }

    static int32_t Lit(const TestImage& image) {
        int32_t lit = 0;
        for (uint32_t p : image.pixels) lit += p != kBlack;
        return lit;
    }

    TKvMiniVecDraw* m_drawer = nullptr;
};

// A comb of `teeth` teeth 2048 units tall: one fill path of 2 x teeth + 2 edges, each crossing rows.
std::string Comb(int32_t teeth) {
    mvectool::OutlineBuilder outline;
    outline.BeginTextFill();
    outline.Move(0, 0);
    for (int32_t i = 0; i < teeth; ++i) {
        outline.Line(8 * i + 4, -2048);
        outline.Line(8 * i + 8, 0);
    }
    outline.Line(8 * teeth, 256);
    outline.Line(0, 0);
    outline.End();
    return outline.Bytes();
}

TEST_F(Drawer, SamePhaseReplaysTheCachedRunsAtTheNewPixel) {
    TFont font;
    ASSERT_TRUE(font.Parse(Image(qntest::DefaultFontBytes())));
    const TGlyphOutline g = font.GetOutline(font.FindGlyph('g'));
    m_drawer->SetScale(0.2f, 0.2f);

    // x 10, 14 and 18 quarter pixels share phase 2: one scan conversion, two replays.
    const TestImage first = Draw(g, {{10, 160}});
    const TestImage shifted = Draw(g, {{14, 160}});
    Draw(g, {{18, 160}});
    EXPECT_EQ(m_drawer->GetStats().scans, 1u);
    EXPECT_EQ(m_drawer->GetStats().replays, 2u);
    ASSERT_GT(Lit(first), 20);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x + 1 < 64; ++x) ASSERT_EQ(shifted.At(x + 1, y), first.At(x, y)) << x << "," << y;
    }

    // Another phase, another style or another scale is converted anew.
    Draw(g, {{11, 160}});
    m_drawer->SetItalic(true);
    Draw(g, {{10, 160}});
    m_drawer->SetItalic(false);
    m_drawer->SetScale(0.2f, 0.19f);
    Draw(g, {{10, 160}});
    EXPECT_EQ(m_drawer->GetStats().scans, 4u);
    EXPECT_EQ(m_drawer->GetCacheKeyCount(), 4u);
}

TEST_F(Drawer, AGrowingEdgeArrayWalksTheOutlineAgainOnce) {
    const std::string file = BuildFont({qntest::RawGlyph('a', Comb(299)), qntest::RawGlyph('b', Comb(500))});
    TFont font;
    ASSERT_TRUE(font.Parse(Image(file)));
    m_drawer->SetScale(0.05f, 0.05f);
    EXPECT_EQ(m_drawer->GetEdgeCapacity(), 512);

    // 600 edges: the array grows from 512 to 1024 and the outline is walked twice.
    const TestImage a = Draw(font.GetOutline(font.FindGlyph('a')), {{0, 4 * 40}}, 64, 48);
    EXPECT_EQ(m_drawer->GetStats().parses, 2u);
    EXPECT_EQ(m_drawer->GetEdgeCapacity(), 1024);
    // The walk that was cut short leaves nothing behind: converting again into the grown array gives the
    // same pixels.
    ASSERT_GT(Lit(a), 100);
    TKvMiniVecDraw::ForgetOutlines();
    const TestImage again = Draw(font.GetOutline(font.FindGlyph('a')), {{0, 4 * 40}}, 64, 48);
    EXPECT_EQ(m_drawer->GetStats().parses, 3u);
    EXPECT_EQ(again.pixels, a.pixels);

    // 1002 edges fit the grown array: one walk.
    Draw(font.GetOutline(font.FindGlyph('b')), {{0, 4 * 40}}, 64, 48);
    EXPECT_EQ(m_drawer->GetStats().parses, 4u);
}

// Glyphs far taller than the first bucket array, turned or not, are drawn whole.
TEST_F(Drawer, LargeAndRotatedGlyphsAreDrawnWhole) {
    const std::string file = BuildFont({BoxGlyph('I', 0, -2048, 256, 0, 512)});
    TFont font;
    ASSERT_TRUE(font.Parse(Image(file)));
    const TGlyphOutline bar = font.GetOutline(0);

    // 2048 units x 0.5 = 1024 quarter pixels = 256 pixels tall, 32 wide.
    m_drawer->SetScale(0.5f, 0.5f);
    const TestImage upright = Draw(bar, {{40, 4 * 280}}, 80, 300);
    EXPECT_NE(upright.At(20, 30), kBlack);
    EXPECT_NE(upright.At(20, 270), kBlack);
    EXPECT_EQ(upright.At(20, 20), kBlack);
    EXPECT_NEAR(Lit(upright), 256 * 32, 300);

    // A quarter turn lays it along the x axis, to the right of the pen.
    m_drawer->SetRotation(0.0f, 1.0f);
    const TestImage turned = Draw(bar, {{4 * 10, 4 * 20}}, 300, 80);
    EXPECT_NEAR(Lit(turned), 256 * 32, 300);
    EXPECT_NE(turned.At(30, 30), kBlack);
    EXPECT_NE(turned.At(260, 30), kBlack);
}

TEST_F(Drawer, RunCacheStaysWithinItsCap) {
    const std::string file = BuildFont({BoxGlyph('o', 0, -64, 64, 0, 128)});
    TFont font;
    ASSERT_TRUE(font.Parse(Image(file)));
    TestImage image(8, 8, kBlack);
    TPixelTarget target{image.pixels.data(), 8, 8, 8};
    m_drawer->BeginPixels(0, 0, &target);
    // Animated scale: every frame a new key.
    for (size_t i = 0; i < TKvMiniVecDraw::kMaxCacheKeys + 100; ++i) {
        m_drawer->SetScale(0.01f + 1e-6f * static_cast<float>(i), 0.01f);
        m_drawer->DrawGlyph(font.GetOutline(0), 4, 20);
        ASSERT_LE(m_drawer->GetCacheKeyCount(), TKvMiniVecDraw::kMaxCacheKeys);
    }
    m_drawer->End();
    EXPECT_LT(m_drawer->GetCacheKeyCount(), 200u);
}

// Colours come from the ramp of the colour's layer by coverage; a fully covered pixel has the colour's
// alpha. The three ways of putting runs into an image.
TEST_F(Drawer, RunsBlendIntoTheImage) {
    const std::string file = BuildFont({BoxGlyph('o', 0, -1024, 1024, 0, 1024)});
    TFont font;
    ASSERT_TRUE(font.Parse(Image(file)));
    m_drawer->SetScale(1.0f / 32.0f, 1.0f / 32.0f);  // 8 x 8 pixels
    TColor red;
    red.SetBytes(255, 0, 0, 200);
    m_drawer->SetColour(1, red, 1.0f);

    struct Case {
        bool copy, accumulate;
        uint32_t background, inside;
    };
    const Case cases[] = {
        {false, false, 0xFF0000FFu, 0xFFC80037u},
        {true, false, 0xFF0000FFu, 0xC8FF0000u},
        {false, true, 0x00000000u, 0xC8FF0000u},
        {false, true, 0x800000FFu, 0xFF9B0063u},
    };
    for (const Case& c : cases) {
        m_drawer->SetBlendFlags(c.copy, c.accumulate);
        TestImage image(16, 16, c.background);
        TPixelTarget target{image.pixels.data(), 16, 16, 16};
        m_drawer->BeginPixels(0, 0, &target);
        m_drawer->DrawGlyph(font.GetOutline(0), 8, 48);
        m_drawer->End();
        EXPECT_EQ(image.At(5, 8), c.inside) << c.copy << c.accumulate;
        EXPECT_EQ(image.At(12, 8), c.background) << c.copy << c.accumulate;
    }
}

}  // namespace
}  // namespace QN50
