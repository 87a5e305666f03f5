// SPDX-License-Identifier: MIT
// Atlases built on the loader thread while the main thread asks their animations for frames and draws.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/animated_texture.h"
#include "engine/render/draw_spec.h"
#include "engine/render/texture_atlas.h"
#include "tests/engine/render/animation_test_support.h"

namespace QN50 {
namespace {

using AtlasThreads = test::AnimationAssetTest;

// Each round polls the sheet, progress and pages of all six animations while their files may still
// be loading. The && skips only GetState, so one unfinished atlas does not stop the later ones
// from being asked.
TEST_F(AtlasThreads, PagesAreBuiltWhileTheMainThreadDraws) {
    const int kCount = 6;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = std::string("a").append(std::to_string(i));
        WriteSheet(name + ".png", 24, 100, i);
        // Side by side on the 24 x 100 sheet: the second frame covers columns 12 to 23 and is ten
        // rows shorter than the first.
        WriteFile(name + ".xml", test::FramesXml(name + ".png", {{0, 0, 12, 100}, {12, 0, 24, 90}}));
    }
    std::vector<std::shared_ptr<TAnimatedTexture>> animations;
    for (int i = 0; i < kCount; ++i)
        animations.push_back(TAnimatedTexture::Get((std::string("a").append(std::to_string(i)) + ".xml").c_str()));

    // The wait is bounded: 2000 rounds of at least 1 ms each, left early once every atlas is
    // loaded.
    for (int round = 0; round < 2000; ++round) {
        bool all = true;
        for (const auto& animation : animations) {
            animation->GetSheetTexture();
            animation->GetAtlas()->GetProgress();
            animation->GetAtlas()->GetPages();
            all = all && animation->GetAtlas()->GetState() == TAsset::kLoaded;
        }
        if (all) break;
        m_assets.Manager().PumpLoader();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& animation : animations) {
        animation->SetFrame(1);
        ASSERT_TRUE(animation->GetCurrentFrameTexture()) << animation->GetName().CStr();
        EXPECT_FLOAT_EQ(animation->GetAtlas()->GetProgress(), 1.0f);
        animation->Draw(TDrawSpec());
    }
    // The test's references go first, so the last pump runs with none of them held here.
    animations.clear();
    m_assets.Manager().PumpLoader();
}

}  // namespace
}  // namespace QN50
