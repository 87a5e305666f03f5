// SPDX-License-Identifier: MIT
// Atlas pages and proxy textures on the GL device (llvmpipe): page sizes, frames turned a quarter and drawn
// upright, frames that fit no page, frame rectangles reaching past their sheet, and pages refilled after a
// simulated device reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/render/animated_texture.h"
#include "engine/render/draw_spec.h"
#include "engine/render/effect.h"
#include "engine/render/proxy_texture.h"
#include "engine/render/texture_atlas.h"
#include "tests/engine/render/animation_gl_support.h"
#include "tests/engine/render/animation_test_support.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

class TextureAtlasGlTest : public test::AnimationGlTest {
protected:
    // A sheet of distinct opaque pixels and its frame animation, loaded with its atlas.
    std::shared_ptr<TAnimatedTexture> Animation(const std::string& name, int32_t width, int32_t height,
                                                const std::vector<TRect>& frames,
                                                std::vector<uint32_t>* sheet,
                                                const std::string& options = std::string()) {
        *sheet = test::Picture(width, height, 9, true);
        m_assets.WritePicture(name + ".png", width, height, *sheet);
        m_assets.WriteFile(name + ".xml", test::FramesXml(name + ".png", frames));
        auto texture = TAnimatedTexture::Get(TString((name + ".xml" + options).c_str()), true);
        EXPECT_TRUE(texture && texture->GetAtlas() && texture->GetAtlas()->GetState() == TAsset::kLoaded);
        return texture;
    }

    // Draws the animation's frames into the cleared target, copied texel by texel.
    void DrawFrames(TAnimatedTexture& texture, const std::vector<std::pair<int32_t, TDrawSpec>>& draws) {
        m_target->Clear();
        ASSERT_TRUE(R().BeginRenderTarget(m_target));
        ASSERT_TRUE(R().Begin2d());
        R().Get2dEffect()->SetFilter(0);
        R().Get2dEffect()->SetBlendMode(kBlendCopy);
        for (const auto& [frame, spec] : draws) {
            texture.SetFrame(frame);
            texture.Draw(spec);
        }
        R().End2d();
        R().EndRenderTarget();
    }
    std::vector<uint32_t> ReadTargetTexture() { return test::ReadTexturePixels(m_target); }

    // Whether the target shows the sheet's rectangle with its top-left corner at (x, y).
    static void ExpectShows(const std::vector<uint32_t>& target, int32_t targetSize, int32_t x, int32_t y,
                            const std::vector<uint32_t>& sheet, int32_t sheetWidth, const TRect& part) {
        int wrong = 0;
        for (int32_t r = 0; r < part.Height() && wrong < 5; ++r) {
            for (int32_t c = 0; c < part.Width() && wrong < 5; ++c) {
                const uint32_t shown = target[static_cast<size_t>(y + r) * targetSize + x + c];
                const uint32_t wanted = sheet[static_cast<size_t>(part.top + r) * sheetWidth + part.left + c];
                if (shown != wanted) {
                    ++wrong;
                    ADD_FAILURE() << "at " << x + c << "," << y + r << ": " << std::hex << shown << " not "
                                  << wanted;
                }
            }
        }
    }
};

TDrawSpec At(float x, float y) {
    TDrawSpec spec(TVec2(x, y));
    spec.blendMode = kBlendCopy;
    return spec;
}

TEST_F(TextureAtlasGlTest, PagesStartSmallAndGrow) {
    auto atlas = TTextureAtlas::Create();
    EXPECT_FLOAT_EQ(atlas->GetProgress(), 0.0f) << "not started";

    std::vector<uint32_t> sheet;
    auto small = Animation("small", 40, 20, {{0, 0, 20, 20}, {20, 0, 40, 20}}, &sheet);
    ASSERT_EQ(small->GetAtlas()->GetPages().size(), 1u);
    EXPECT_EQ(small->GetAtlas()->GetPages()[0]->GetWidth(), 128);
    EXPECT_EQ(small->GetAtlas()->GetPages()[0]->GetHeight(), 64);
    EXPECT_FLOAT_EQ(small->GetAtlas()->GetProgress(), 1.0f);
    EXPECT_FALSE(small->GetSheetTexture()) << "the sheet goes once packed";
    EXPECT_TRUE(TTexture::Find("small.xml[1]")) << "proxies are registered by frame";

    auto large = Animation("large", 200, 100, {{0, 0, 200, 100}}, &sheet, "?keepsurface");
    ASSERT_EQ(large->GetAtlas()->GetPages().size(), 1u);
    EXPECT_EQ(large->GetAtlas()->GetPages()[0]->GetWidth(), 256);
    EXPECT_EQ(large->GetAtlas()->GetPages()[0]->GetHeight(), 128);
    EXPECT_TRUE(large->GetSheetTexture()) << "keepsurface";
}

TEST_F(TextureAtlasGlTest, TurnedFramesDrawUpright) {
    std::vector<uint32_t> sheet;
    // Frames of 20 x 100 lie turned in a 128 x 64 page.
    auto tall = Animation("tall", 40, 100, {{0, 0, 20, 100}, {20, 0, 40, 100}}, &sheet);
    ASSERT_EQ(tall->GetAtlas()->GetPages().size(), 1u);
    EXPECT_EQ(tall->GetAtlas()->GetPages()[0]->GetHeight(), 64);
    auto proxy = TextureCast<TProxyTexture>(TTexture::Find("tall.xml[0]"));
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->IsRotated());
    EXPECT_EQ(proxy->GetWidth(), 100) << "the frame's height, as it lies in the page";
    TTexCoordRect coords;
    bool rotated = false;
    ASSERT_TRUE(proxy->GetSourceRect(&coords, &rotated));
    EXPECT_TRUE(rotated);
    EXPECT_FLOAT_EQ(coords.width, 100.0f / 128.0f);

    // The first frame's lower part, the second frame's upper part, and a part of the first frame.
    TDrawSpec part = At(50, 10);
    part.flags |= TDrawSpec::kUseSourceRect;
    part.sourceRect = TRect(5, 10, 15, 30);
    DrawFrames(*tall, {{0, At(0, -36)}, {1, At(25, 0)}, {0, part}});
    const std::vector<uint32_t> target = ReadTargetTexture();
    ASSERT_EQ(target.size(), kSize * kSize);
    ExpectShows(target, kSize, 0, 0, sheet, 40, TRect(0, 36, 20, 100));
    ExpectShows(target, kSize, 25, 0, sheet, 40, TRect(20, 0, 40, 64));
    ExpectShows(target, kSize, 50, 10, sheet, 40, TRect(5, 10, 15, 30));
    EXPECT_EQ(target[static_cast<size_t>(50) * kSize + 22], 0u) << "nothing between the frames";
}

TEST_F(TextureAtlasGlTest, FramesThatFitNoPageAreLeftOut) {
    std::vector<uint32_t> sheet;
    // The sheet is too wide for a device texture, so it is read as a system-memory copy source.
    auto wide =
        Animation("wide", 3000, 10, {{0, 0, 3000, 10}, {0, 0, 10, 10}, {5, 5, 5, 9}}, &sheet, "?slow");
    EXPECT_EQ(m_assets.LogCount("TTextureAtlas: frame wide.xml?slow[0] of 3000x10 pixels cannot be packed"),
              1u);
    EXPECT_EQ(m_assets.LogCount("TTextureAtlas: frame wide.xml?slow[2] of 0x4 pixels cannot be packed"), 1u);
    EXPECT_FALSE(TTexture::Find("wide.xml?slow[0]"));
    ASSERT_TRUE(TTexture::Find("wide.xml?slow[1]"));
    EXPECT_EQ(wide->GetAtlas()->GetPages().size(), 1u);

    DrawFrames(*wide, {{0, At(0, 0)}, {1, At(0, 20)}});
    const std::vector<uint32_t> target = ReadTargetTexture();
    EXPECT_EQ(target[0], 0u) << "the left-out frame draws nothing";
    ExpectShows(target, kSize, 0, 20, sheet, 3000, TRect(0, 0, 10, 10));
}

TEST_F(TextureAtlasGlTest, TurnedCopiesReadOnlyInsideTheSheet) {
    std::vector<uint32_t> sheet;
    // The frame claims 20 x 100 pixels of a 20 x 90 sheet; it is turned when packed.
    auto cut = Animation("cut", 20, 90, {{0, 0, 20, 100}}, &sheet);
    auto proxy = TextureCast<TProxyTexture>(TTexture::Find("cut.xml[0]"));
    ASSERT_TRUE(proxy && proxy->IsRotated());
    const std::vector<uint32_t> page = test::ReadTexturePixels(proxy->GetPage());
    const TRect& at = proxy->GetPixelRect();
    ASSERT_EQ(page.size(), 128u * 64u);
    // Frame column k of row r lies at page (left + r, top + 20 - 1 - k); rows from 90 on are not in the
    // sheet.
    for (int32_t r = 0; r < 100; ++r) {
        for (int32_t k = 0; k < 20; ++k) {
            const uint32_t pixel = page[static_cast<size_t>(at.top + 19 - k) * 128 + at.left + r];
            const uint32_t wanted = r < 90 ? sheet[static_cast<size_t>(r) * 20 + k] : 0u;
            ASSERT_EQ(pixel, wanted) << k << "," << r;
        }
    }
}

TEST_F(TextureAtlasGlTest, PagesAreTheSameAfterADeviceReset) {
    std::vector<uint32_t> sheet;
    auto walk = Animation("walk", 60, 30, {{0, 0, 30, 30}, {30, 0, 60, 30}}, &sheet);
    ASSERT_EQ(walk->GetAtlas()->GetPages().size(), 1u);
    TTexturePtr page = walk->GetAtlas()->GetPages()[0];
    const std::vector<uint32_t> before = test::ReadTexturePixels(page);
    ASSERT_FALSE(before.empty());

    m_device->SimulateDeviceLoss(true);
    ResetLostDevice([&] { EXPECT_FALSE(page->GetDeviceTexture()) << "the page let its device texture go"; });
    ASSERT_TRUE(page->GetDeviceTexture());
    EXPECT_EQ(test::ReadTexturePixels(page), before);

    DrawFrames(*walk, {{1, At(0, 0)}});
    ExpectShows(ReadTargetTexture(), kSize, 0, 0, sheet, 60, TRect(30, 0, 60, 30));
}

}  // namespace
}  // namespace QN50
