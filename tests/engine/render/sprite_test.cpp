// SPDX-License-Identifier: MIT
// Sprite trees without a device: children and their order, layers, bounds, depth limits, the live count,
// and what animated sprites make of frames, timelines and children.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/settings.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/sprite.h"
#include "tests/engine/render/animation_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

// Checks sprite trees without a graphics device, using fake textures made from just a width and a
// height, so bounds and hit tests here rest on rectangles. Children copies a sprite's child list,
// in list order, into raw pointers for comparison; these keep nothing alive, so the sprites must
// be held elsewhere. The last test takes one animated sprite through texture, clock, PlayAnimation
// and then time and Draw in turn, each step building on the state left by the one before.
TTexturePtr Picture(int32_t width, int32_t height) {
    return std::make_shared<test::TFakeTexture>(nullptr, width, height);
}

std::vector<TSprite*> Children(const TSprite& sprite) {
    std::vector<TSprite*> out;
    const auto& list = sprite.GetChildren();
    for (auto it = list.GetIterator(), end = list.GetEndIterator(); !it->Equals(*end); it->Next())
        out.push_back(it->Get()->get());
    return out;
}

TEST(Sprite, KeepsChildrenInLayerOrder) {
    TSpritePtr root = TSprite::Create(0);
    TSpritePtr a = TSprite::Create(2), b = TSprite::Create(-1), c = TSprite::Create(2),
               d = TSprite::Create(0);
    root->AddChild(a);
    root->AddChild(b);
    root->AddChild(c);
    root->AddChild(d, true);
    EXPECT_EQ(Children(*root), (std::vector<TSprite*>{b.get(), a.get(), c.get(), d.get()}))
        << "equal layers keep their order; an unsorted addition waits at the end";
    root->SortChildren();
    EXPECT_EQ(Children(*root), (std::vector<TSprite*>{b.get(), d.get(), a.get(), c.get()}));

    root->AddChild(a);
    EXPECT_EQ(Children(*root).size(), 4u) << "adding a child again changes nothing";
    // The list is b, d, a, c here. This call stores -5 without sorting, and the next finds -5
    // already set and does nothing, so a stays at index 2 until -6 really changes the layer.
    a->SetLayer(-5, true);
    EXPECT_EQ(Children(*root)[0], b.get()) << "no re-sort asked for";
    a->SetLayer(-5);
    EXPECT_EQ(Children(*root)[2], a.get()) << "the same layer again does not re-sort";
    a->SetLayer(-6);
    EXPECT_EQ(Children(*root)[0], a.get());

    TSpritePtr other = TSprite::Create(0);
    other->AddChild(c);
    EXPECT_EQ(c->GetParent(), other.get());
    EXPECT_EQ(Children(*root).size(), 3u) << "moved to the other parent";
    EXPECT_FALSE(root->RemoveChild(c));
    EXPECT_TRUE(other->RemoveChild(c));
    EXPECT_EQ(c->GetParent(), nullptr);
}

TEST(Sprite, CountsLiveSpritesAndLetsChildrenGo) {
    // The count covers the whole process, so this holds only if earlier tests have released their
    // sprites.
    EXPECT_EQ(TSprite::GetLiveCount(), 0);
    std::weak_ptr<TSprite> child;
    TSpritePtr kept = TSprite::Create(0);
    {
        TSpritePtr root = TSprite::Create(0);
        TSpritePtr temporary = TSprite::Create(1);
        child = temporary;
        root->AddChild(temporary);
        root->AddChild(kept);
        // The three are root, temporary and kept. At the closing brace the local temporary goes
        // first, but root's list holds that sprite until root goes too. A child that owned its
        // parent would form a cycle, and neither would be freed.
        EXPECT_STREQ(GetConfig("current_sprite_count").CStr(), "3");
    }
    EXPECT_TRUE(child.expired()) << "the parent's list held it";
    EXPECT_EQ(kept->GetParent(), nullptr) << "a surviving child's parent link is cleared";
    EXPECT_STREQ(GetConfig("current_sprite_count").CStr(), "1");
    kept.reset();
    EXPECT_STREQ(GetConfig("current_sprite_count").CStr(), "0");
}

TEST(Sprite, MeasuresBounds) {
    struct TCase {
        const char* what;
        TDrawSpec spec;
        TTexturePtr texture;
        TRect expected;
    };
    TDrawSpec origin(TVec2(10, 20), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
    // For the 3 x 3 picture the half size stays 1.5: left is 0.5 - 1.5 = -1 and top is -0.5 - 1.5
    // = -2.
    TDrawSpec halfPixel(TVec2(0.5f, -0.5f));
    // The position is the centre unless kUseOrigin makes it the top-left corner, so 8 x 6 at (10,
    // 20) starts at (6, 17) or at (10, 20). At scale 2 the half sizes become 8 and 6. The last
    // rectangle has left above right, so a union by minimum and maximum with it leaves the other
    // rectangle unchanged.
    const TCase cases[] = {
        {"centred", TDrawSpec(TVec2(10, 20)), Picture(8, 6), {6, 17, 14, 23}},
        {"from the origin", origin, Picture(8, 6), {10, 20, 18, 26}},
        {"scaled", TDrawSpec(TVec2(10, 20), 1.0f, 2.0f), Picture(8, 6), {2, 14, 18, 26}},
        {"truncated toward zero", halfPixel, Picture(3, 3), {-1, -2, 2, 1}},
        {"nothing to measure", TDrawSpec(), nullptr, {10000000, 10000000, -10000000, -10000000}},
    };
    for (const TCase& c : cases) {
        TSpritePtr sprite = TSprite::Create(0, c.texture);
        sprite->GetSpec() = c.spec;
        const TRect r = sprite->GetBounds(nullptr, TDrawSpec(), -1);
        EXPECT_TRUE(r.left == c.expected.left && r.top == c.expected.top && r.right == c.expected.right &&
                    r.bottom == c.expected.bottom)
            << c.what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }

    // Children are measured under their parent and count even when hidden, unless the depth stops there.
    TSpritePtr root = TSprite::Create(0, Picture(4, 4));
    root->GetSpec() = TDrawSpec(TVec2(10, 10));
    TSpritePtr child = TSprite::Create(0, Picture(4, 4));
    child->GetSpec() = TDrawSpec(TVec2(100, 0));
    child->SetVisible(false);
    root->AddChild(child);
    TRect all;
    // Positions add up: the root's centre is at 10 + 1 = 11, so it spans 9 to 13, and the child's
    // is at 111, so it spans 109 to 113. At depth 0 the child drops out and the right edge is 13.
    root->GetBounds(&all, TDrawSpec(TVec2(1, 1)), -1);
    EXPECT_EQ(all.left, 9);
    EXPECT_EQ(all.right, 113);
    EXPECT_EQ(root->GetBounds(nullptr, TDrawSpec(TVec2(1, 1)), 0).right, 13);
    // With a negative threshold the point counts even though the child there is hidden. Hiding the
    // root itself, as done below, makes the test miss.
    EXPECT_TRUE(root->HitTest(TPoint(110, 10), TDrawSpec(TVec2(1, 1)), -1, -1)) << "a rectangle test";
    EXPECT_FALSE(root->HitTest(TPoint(113, 10), TDrawSpec(TVec2(1, 1)), -1, -1)) << "the right edge misses";
    EXPECT_FALSE(TSprite::Create(0)->HitTest(TPoint(0, 0), TDrawSpec(), -1, -1));
    root->SetVisible(false);
    EXPECT_FALSE(root->HitTest(TPoint(10, 10), TDrawSpec(TVec2(1, 1)), -1, -1));
}

using AnimatedSpriteTest = test::AnimationAssetTest;

TEST_F(AnimatedSpriteTest, PlaysTimelinesAndSelectsFrames) {
    WriteSheet("hop.png", 12, 4);
    WriteFile("hop.xml", test::FramesXml("hop.png", {{0, 0, 4, 4}, {4, 0, 8, 4}, {8, 0, 12, 4}}));
    auto sprite = TAnimatedSprite::Create(0);
    EXPECT_EQ(sprite->GetFrameCount(), 1);
    sprite->PlayAnimation("main");
    EXPECT_FALSE(sprite->GetInstance()) << "no animated texture";

    auto hop = TAnimatedTexture::Get("hop.xml", true);
    sprite->SetTexture(hop);
    EXPECT_EQ(sprite->GetAnimatedTexture(), hop);
    EXPECT_EQ(sprite->GetFrameCount(), 3);
    // A negative frame becomes 0, while 5, past the last frame 2, is stored as it is and the
    // texture stays at frame 0.
    sprite->SetFrame(-2);
    EXPECT_EQ(sprite->GetFrame(), 0);
    sprite->SetFrame(5);
    EXPECT_EQ(sprite->GetFrame(), 5) << "kept, though not shown";
    EXPECT_EQ(hop->GetCurrentFrame(), 0);

    TClockPtr clock = TClock::Create();
    clock->Start();
    // The clock is set before PlayAnimation, and the new instance runs on it. Below, each Advance
    // is followed by a Draw before the frame is read.
    sprite->SetClock(clock);
    sprite->PlayAnimation("main");
    ASSERT_TRUE(sprite->GetInstance());
    EXPECT_EQ(sprite->GetInstance()->GetClock(), clock);
    sprite->Draw(TDrawSpec(), -1);
    EXPECT_EQ(sprite->GetFrame(), -1) << "no time has passed on the clock yet";
    Advance(60);
    sprite->Draw(TDrawSpec(), -1);
    EXPECT_EQ(sprite->GetFrame(), 1);

    // A parent with an animated child is animating to the depth that reaches it.
    auto parent = TAnimatedSprite::Create(0);
    parent->AddChild(sprite);
    EXPECT_FALSE(parent->IsAnimating(0));
    EXPECT_TRUE(parent->IsAnimating(1));
    EXPECT_TRUE(parent->IsAnimating(-1));
    Advance(200);
    sprite->Draw(TDrawSpec(), -1);
    EXPECT_FALSE(sprite->IsAnimating(0)) << "a finished timeline";
    EXPECT_EQ(sprite->GetFrame(), 2);

    sprite->PlayAnimation("nosuch");
    EXPECT_FALSE(sprite->GetInstance()) << "an unknown name stops the sprite";

    // Bounds use the frame's registration point and transform, leaving the sprite's own flags alone.
    sprite->SetFrame(1);
    // The 4 x 4 frame hangs from its top-left corner, so (20, 30) gives left 20 and bottom 34;
    // centred, it would give 18 and 32.
    const TRect bounds = sprite->GetBounds(nullptr, TDrawSpec(TVec2(20, 30)), -1);
    EXPECT_EQ(bounds.left, 20);
    EXPECT_EQ(bounds.bottom, 34);
    EXPECT_FALSE(sprite->GetSpec().flags & TDrawSpec::kUseOrigin);
}

}  // namespace
}  // namespace QN50
