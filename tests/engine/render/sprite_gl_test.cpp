// SPDX-License-Identifier: MIT
// Sprite trees drawn through the renderer on the GL device (llvmpipe): layer order, depth limits, hidden
// subtrees, pixel hit tests, and animated sprites that share one frame animation.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_data.h"
#include "engine/render/vertex_set.h"
#include "tests/engine/render/animation_gl_support.h"
#include "tests/engine/render/animation_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// Draws small sprite trees into a texture target and compares the pixels read back with colours
// worked out beforehand. Solid makes one-coloured textures; Render clears the fixture's target,
// runs the caller's drawing inside a 2D pass and returns the picture, from which At picks a pixel.
// The pixel hit tests run outside a frame, but for one that shows they miss between BeginDraw and
// EndDraw. The last two tests draw from a frame animation, which has one current frame for whoever
// draws with it.
constexpr uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF,
                   kYellow = 0xFFFFFF00;

class SpriteGlTest : public test::AnimationGlTest {
protected:
    // A w x h texture of one colour.
    static TTexturePtr Solid(int32_t width, int32_t height, uint32_t color) {
        TTexturePtr texture = TTexture::Create(width, height, true, TTexture::kPlain);
        const std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, color);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(static_cast<TSurfaceTexture*>(texture.get())
                        ->GetTextureData()
                        ->Upload(width, height, pixels.data()));
        return texture;
    }

    // Draws into the cleared target between frames and reads it back.
    std::vector<uint32_t> Render(const std::function<void()>& draw) {
        EXPECT_TRUE(R().BeginRenderTarget(m_target));
        // A test may render into this target more than once. Without the fill, the second picture
        // in TreesDrawInLayerOrder would keep the first one's blue at (20, 20), where 0 is
        // expected.
        R().FillRect(TRect(0, 0, kSize, kSize), TColor(0, 0, 0, 0), nullptr);
        EXPECT_TRUE(R().Begin2d());
        draw();
        R().End2d();
        R().EndRenderTarget();
        return test::ReadTexturePixels(m_target);
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
        // Rows lie one after another, kSize pixels each. at() throws past the end of the picture,
        // but an x of kSize or more would read from the next row.
        return pixels.at(static_cast<size_t>(y) * kSize + x);
    }
};

TEST_F(SpriteGlTest, TreesDrawInLayerOrder) {
    TSpritePtr root = TSprite::Create(0, Solid(16, 16, kRed));
    root->GetSpec() = TDrawSpec(TVec2(32, 32));
    TSpritePtr behind = TSprite::Create(-1, Solid(32, 32, kBlue));
    TSpritePtr front = TSprite::Create(0, Solid(8, 8, kGreen));
    TSpritePtr top = TSprite::Create(3, Solid(4, 4, kYellow));
    TSpritePtr middle = TSprite::Create(1, Solid(6, 6, kWhite));
    root->AddChild(top);
    root->AddChild(front);
    root->AddChild(middle);
    root->AddChild(behind);

    // All squares are centred on (32, 32), so their left and top edges lie at 16 for blue, 24 for
    // red, 28 for green, 29 for white and 30 for yellow. The probe at (29, 29) is thus inside
    // white but just outside yellow. The children were added out of layer order, so the layers
    // have to decide.
    const std::vector<uint32_t> all = Render([&] { root->Draw(TDrawSpec(), -1); });
    EXPECT_EQ(At(all, 20, 20), kBlue) << "a negative layer is drawn behind its parent";
    EXPECT_EQ(At(all, 25, 25), kRed);
    EXPECT_EQ(At(all, 28, 28), kGreen);
    EXPECT_EQ(At(all, 29, 29), kWhite);
    EXPECT_EQ(At(all, 31, 31), kYellow);
    EXPECT_EQ(At(all, 10, 10), 0u);

    const std::vector<uint32_t> alone = Render([&] { root->Draw(TDrawSpec(), 0); });
    EXPECT_EQ(At(alone, 20, 20), 0u) << "depth 0 draws the sprite alone";
    EXPECT_EQ(At(alone, 31, 31), kRed);

    front->AddChild(top);  // the yellow square now hides with the green one
    front->SetVisible(false);
    // The shift puts white at x 30 to 35, so (29, 29) falls back to red. Yellow would cover x 31
    // to 34 and y 30 to 33, so white at (32, 31) shows that hiding green hides its child too.
    const std::vector<uint32_t> hidden = Render([&] { root->Draw(TDrawSpec(TVec2(1, 0)), -1); });
    EXPECT_EQ(At(hidden, 29, 29), kRed);
    EXPECT_EQ(At(hidden, 30, 30), kWhite) << "moved one pixel right with the parent spec";
    EXPECT_EQ(At(hidden, 32, 31), kWhite) << "no yellow: its new parent is hidden";
}

TEST_F(SpriteGlTest, HitTestsLookAtThePixels) {
    // Opaque on the left half, transparent on the right.
    TTexturePtr half = TTexture::Create(8, 8, true, TTexture::kPlain);
    std::vector<uint32_t> pixels(64);
    for (int32_t i = 0; i < 64; ++i) pixels[i] = i % 8 < 4 ? kGreen : 0x0000FF00;
    ASSERT_TRUE(static_cast<TSurfaceTexture*>(half.get())->GetTextureData()->Upload(8, 8, pixels.data()));
    TSpritePtr sprite = TSprite::Create(0, half);
    sprite->GetSpec() = TDrawSpec(TVec2(20, 20), 1.0f, 1.0f, TDrawSpec::kUseOrigin);

    const TDrawSpec none;
    // With kUseOrigin the position is the top-left corner: the sprite covers 20 to 27 on both axes
    // and (21, 27) is texel (1, 7). A texel hits when its alpha is at least the threshold, so 0
    // accepts even the transparent texel (6, 1), and a negative threshold leaves alpha out of it.
    EXPECT_TRUE(sprite->HitTest(TPoint(21, 27), none, 128, -1)) << "an opaque texel";
    EXPECT_FALSE(sprite->HitTest(TPoint(26, 21), none, 128, -1)) << "a transparent texel";
    EXPECT_TRUE(sprite->HitTest(TPoint(26, 21), none, 0, -1)) << "threshold 0";
    EXPECT_TRUE(sprite->HitTest(TPoint(26, 21), none, -1, -1)) << "the rectangle alone";
    EXPECT_FALSE(sprite->HitTest(TPoint(28, 21), none, 128, -1)) << "the right edge";
    EXPECT_TRUE(sprite->HitTest(TPoint(11, 17), TDrawSpec(TVec2(-10, -3)), 255, -1)) << "under a parent spec";

    // A parent without a texture hits through its child.
    TSpritePtr group = TSprite::Create(0);
    group->AddChild(sprite);
    EXPECT_TRUE(group->HitTest(TPoint(23, 23), none, 255, -1));
    EXPECT_FALSE(group->HitTest(TPoint(23, 23), none, 255, 0)) << "not at depth 0";

    ASSERT_TRUE(R().BeginDraw());
    EXPECT_FALSE(sprite->HitTest(TPoint(21, 21), none, 128, -1)) << "no pixel test inside a frame";
    R().EndDraw();
    EXPECT_TRUE(sprite->HitTest(TPoint(21, 21), none, 128, -1));
}

TEST_F(SpriteGlTest, SpritesSharingAnAnimationShowTheirOwnFrames) {
    const std::vector<uint32_t> sheet = test::Picture(8, 4, 3, true);
    m_assets.WritePicture("pair.png", 8, 4, sheet);
    m_assets.WriteFile("pair.xml", test::FramesXml("pair.png", {{0, 0, 4, 4}, {4, 0, 8, 4}}));
    auto pair = TAnimatedTexture::Get("pair.xml", true);
    auto first = TAnimatedSprite::Create(0);
    auto second = TAnimatedSprite::Create(0);
    first->SetTexture(pair);
    second->SetTexture(pair);
    first->GetSpec() = TDrawSpec(TVec2(0, 0));
    second->GetSpec() = TDrawSpec(TVec2(10, 0));
    // The shared animation has a single current frame, so each sprite keeps its own number and has
    // to select it when it draws. Otherwise both would show the same frame.
    first->SetFrame(1);
    second->SetFrame(0);

    const std::vector<uint32_t> shown = Render([&] {
        first->Draw(TDrawSpec(), -1);
        second->Draw(TDrawSpec(), -1);
    });
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(At(shown, x, y), sheet[y * 8 + 4 + x]) << "first: " << x << "," << y;
            EXPECT_EQ(At(shown, 10 + x, y), sheet[y * 8 + x]) << "second: " << x << "," << y;
        }
    }
    EXPECT_TRUE(first->HitTest(TPoint(1, 1), TDrawSpec(), 255, -1));
    // x = 5 lies within the 8-pixel sheet but past the 4-pixel frame, so the frame's size must set
    // the limit.
    EXPECT_FALSE(first->HitTest(TPoint(5, 1), TDrawSpec(), -1, -1)) << "outside its frame";
}

// Vertices drawn with a frame animation as the effect's texture (as particles are) take their texture
// coordinates inside the current frame; with no frame shown they draw untextured.
TEST_F(SpriteGlTest, AFrameAnimationBindsItsCurrentFrame) {
    const std::vector<uint32_t> sheet = test::Picture(8, 4, 5, true);
    m_assets.WritePicture("bind.png", 8, 4, sheet);
    m_assets.WriteFile("bind.xml", test::FramesXml("bind.png", {{0, 0, 4, 4}, {4, 0, 8, 4}}));
    auto bind = TAnimatedTexture::Get("bind.xml", true);
    ASSERT_TRUE(bind);
    TVec2 corners[4] = {{20, 20}, {24, 20}, {24, 24}, {20, 24}};
    // These coordinates span a whole texture. With frame 1 bound they must cover sheet columns 4
    // to 7; taken over the full sheet, they would squeeze all 8 columns into the 4-pixel quad.
    const TVec2 whole[2] = {{0, 0}, {1, 1}};
    QN50::TColorVertex quad[4];
    TVertexSet::BuildQuadNoTransform(quad, corners, whole, 1.0f, TColor(1, 1, 1, 1));
    TVertexSet set;
    set.Init2dVertices(quad, 4);
    const auto draw = [&] {
        R().Get2dEffect()->SetTexture(bind);
        R().DrawVertices(TRenderer::kTriangleFan, set);
    };

    bind->SetFrame(1);
    std::vector<uint32_t> shown = Render(draw);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(At(shown, 20 + x, 20 + y), sheet[y * 8 + 4 + x]) << x << "," << y;
    }
    bind->SetFrame(-1);
    shown = Render(draw);
    EXPECT_EQ(At(shown, 21, 21), kWhite) << "no frame: the vertex colour alone";
}

}  // namespace
}  // namespace QN50
