// SPDX-License-Identifier: MIT
// Marked-up text drawn with the built-in font into images and compared with small golden PNGs.
#include <gtest/gtest.h>

#include "engine/render/texture.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "engine/ui/text/text_layout.h"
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

// A texture whose pixels are a test image, counting its locks.
class TImageTexture : public TTexture {
public:
    explicit TImageTexture(TestImage& image) : m_image(image) {}

    bool Lock(uint32_t** pixels, int32_t* pitch, int32_t) override {
        if (m_locked) return false;
        m_locked = true;
        ++locks;
        *pixels = m_image.pixels.data();
        *pitch = m_image.width;
        return true;
    }
    void Unlock() override { m_locked = false; }
    bool IsLocked() const override { return m_locked; }
    int32_t GetWidth() const override { return m_image.width; }
    int32_t GetHeight() const override { return m_image.height; }
    void Draw(const TDrawSpec&) override {}
    void CopyRect(int32_t, int32_t, const TRect*, const TTexturePtr&) override {}
    TString GetName() const override { return TString(); }
    void Clear() override {}
    bool Save(const TString&, float) override { return false; }
    bool GetSourceRect(TTexCoordRect*, bool*) const override { return false; }
    bool IsSystemMemory() const override { return true; }
    bool IsRenderTarget() const override { return false; }
    bool HasAlpha() const override { return true; }
    std::shared_ptr<shim::gfx::IGfxBaseTexture> GetDeviceTexture() const override { return nullptr; }

    int locks = 0;

private:
    TestImage& m_image;
    bool m_locked = false;
};

// Text blended into a texture is the text drawn into its locked pixels; the texture is locked for the
// drawing and the windows are told to redraw once it is unlocked.
TEST_F(TextGolden, DrawingIntoATextureBlendsIntoItsPixels) {
    int redraws = 0;
    TKvMiniVecDraw::SetWindowHooks({[&] { ++redraws; }, nullptr});
    TTextLayout layout("<b>Into</b> a <font color='#ff8080'>texture</font>", 120, 30, 0, "", 16,
                       TColor(1, 1, 1, 1));
    TestImage expected(120, 30, kBackground), actual(120, 30, kBackground);
    DrawText(layout, expected, 3, 4);
    auto texture = std::make_shared<TImageTexture>(actual);
    layout.Draw(TVec2(3, 4), 30, 1.0f, 1.0f, true, texture);
    EXPECT_EQ(texture->locks, 1);
    EXPECT_FALSE(texture->IsLocked());
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(actual.pixels, expected.pixels);
    TKvMiniVecDraw::SetWindowHooks({});
}

}  // namespace
}  // namespace QN50
