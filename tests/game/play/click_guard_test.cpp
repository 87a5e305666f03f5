// SPDX-License-Identifier: MIT
// The click guard on a clock the test drives, its shaking cursor, and the short-lived effects that hang
// under a parent sprite for their lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/play/ephemeral_sprite.h"
#include "game/play/game_cursor.h"
#include "tests/game/play/play_harness.h"
#include "tests/tree_paths.h"

namespace qntest {
namespace {

using namespace QN50;

using ClickGuardTest = PlayHarness;

TEST(CursorTrack, SamplesFollowTheKeysAndRepeat) {
    const std::vector<SCursorKey> x = {{0, 0.0f}, {75, 4.0f}, {150, 0.0f}, {225, -4.0f}, {300, 0.0f}};
    const std::pair<uint32_t, float> samples[] = {
        {0, 0.0f},
        {75, 4.0f},
        {100, 4.0f - 25.0f * 4.0f / 75.0f},
        {150, 0.0f},
        {200, -4.0f * 50.0f / 75.0f},
        {299, -4.0f / 75.0f},
        {300, 0.0f},
        {375, 4.0f},
        {300u * 1000u + 75u, 4.0f},
    };
    for (const auto& [t, value] : samples) EXPECT_NEAR(SampleKeyTrack(x, t), value, 1e-5f) << t;
    EXPECT_EQ(SampleKeyTrack({}, 5), 0.0f);
}

// One step of a click-guard timeline: move the clock, then click, update or pause.
struct TStep {
    uint32_t advanceMs;
    char action;  // 'c' click, 'u' update, 'p' pause
    uint32_t count;
    bool blocked;
    bool cursorShown;
};

void RunTimeline(CGameCursor& cursor, TDrivenPlatform& platform, const std::vector<TStep>& steps,
                 const char* what) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const TStep& step = steps[i];
        platform.now += step.advanceMs;
        if (step.action == 'c') cursor.RegisterClick();
        if (step.action == 'u') cursor.Update();
        if (step.action == 'p') cursor.OnPause();
        EXPECT_EQ(cursor.GetCount(), step.count) << what << " step " << i;
        EXPECT_EQ(cursor.IsBlocked(), step.blocked) << what << " step " << i;
        EXPECT_EQ(platform.cursorShown, step.cursorShown) << what << " step " << i;
    }
}

TEST_F(ClickGuardTest, MissesBlockPickingUntilTheyDrain) {
    Game().openWindow = false;
    Game().onInit = [] {
        struct TCase {
            const char* what;
            std::vector<TStep> steps;
        };
        const TCase cases[] = {
            {"three misses block, a fourth prolongs",
             {{0, 'c', 1, false, true},
              {300, 'c', 2, false, true},
              {300, 'c', 3, false, true},
              {100, 'u', 3, true, false},  // blocked at the next update
              {500, 'c', 4, true, false},  // a click while blocked counts and restarts the stamp
              {900, 'u', 4, true, false},  // 1.4 s after the third miss, 0.9 s after the fourth
              {101, 'u', 3, true, false},  // one per second from the last count
              {1000, 'u', 3, true, false},
              {1, 'u', 2, false, true},  // back at 2: free
              {1001, 'u', 1, false, true},
              {1001, 'u', 0, false, true},
              {5000, 'u', 0, false, true}}},
            {"seven at most, then five seconds",
             {{0, 'c', 1, false, true},
              {0, 'c', 2, false, true},
              {0, 'c', 3, false, true},
              {0, 'c', 4, false, true},
              {0, 'c', 5, false, true},
              {0, 'c', 6, false, true},
              {0, 'c', 7, false, true},
              {0, 'c', 7, false, true},
              {0, 'u', 7, true, false},
              {1001, 'u', 6, true, false},
              {1001, 'u', 5, true, false},
              {1001, 'u', 4, true, false},
              {1001, 'u', 3, true, false},
              {1001, 'u', 2, false, true}}},
            {"updates stopped for more than two seconds",
             {{0, 'c', 1, false, true},
              {0, 'c', 2, false, true},
              {0, 'c', 3, false, true},
              {0, 'c', 4, false, true},
              {10, 'u', 4, true, false},
              {2001, 'u', 0, false, true}}},
            {"a pause shows the system cursor until the next update",
             {{0, 'c', 1, false, true},
              {0, 'c', 2, false, true},
              {0, 'c', 3, false, true},
              {10, 'u', 3, true, false},
              {10, 'p', 3, true, true},
              {10, 'u', 3, true, false},
              {10, 'p', 3, true, true},
              {1001, 'u', 2, false, true}}},
        };
        for (const TCase& c : cases) {
            TDrivenPlatform platform;
            CGameCursor cursor(nullptr, &platform);
            RunTimeline(cursor, platform, c.steps, c.what);
        }
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(ClickGuardTest, TheBlockedCursorShakesAtTheMousePoint) {
    Copy(fs::path(qntest::BuildPath(QN_SCENE_FIXTURES)) / "room/split/pick-edge.png", "assets/cursor/cursor.png");
    Game().onInit = [] {
        TDrivenPlatform platform;
        platform.now = 2400;
        CGameCursor cursor(nullptr, &platform);
        for (int i = 0; i < 4; ++i) cursor.RegisterClick();
        platform.now = 2500;  // 100 ms into both cycles (of 300 and 800 ms)
        cursor.Update();
        EXPECT_TRUE(cursor.IsBlocked());
        // The 20 x 20 image's top-left corner at the mouse point (the origin without a game), shaken by
        // 3 x (4 + 25 x (0 - 4) / 75) = 8 sideways and 3 x 5 = 15 down.
        const vpV3d position = cursor.GetSprite()->GetPosition();
        EXPECT_NEAR(position.x, 10.0f + 8.0f, 1e-4f);
        EXPECT_NEAR(position.y, 10.0f + 15.0f, 1e-4f);
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

size_t ChildCount(const vpSpritePtr& parent) {
    return parent->GetSpriteRef()->GetChildren().GetCount();
}

std::shared_ptr<vpCFxSpriteKV> NewEffect() {
    return std::dynamic_pointer_cast<vpCFxSpriteKV>(vpGetEngineFactory()->CreateFxSprite("fx/spark.lua", 0));
}

TEST_F(ClickGuardTest, EphemeralEffectsHangUnderTheirParentForTheirLifetime) {
    Write("assets/fx/spark.lua", "SetNumParticles(1)\nfunction Update(seconds) end\n");
    Game().openWindow = false;
    Game().onInit = [] {
        // Checks that stop early end the run all the same.
        [] {
            TDrivenPlatform platform;
            vpSpritePtr parent = vpGetEngineFactory()->CreateSprite();

            CEphemeralSprite sparkle(NewEffect(), parent, &platform);
            ASSERT_TRUE(sparkle.GetEffect());
            sparkle.Update();  // before any start: nothing
            EXPECT_EQ(ChildCount(parent), 0u);
            platform.now = 5000;
            sparkle.Start(vpPoint(30, 40));
            EXPECT_EQ(ChildCount(parent), 1u);
            EXPECT_EQ(sparkle.GetEffect()->GetPosition().x, 30.0f);
            EXPECT_EQ(sparkle.GetEffect()->GetPosition().z, 1.0f);
            platform.now = 5000 + 1999;
            sparkle.Update();
            EXPECT_EQ(ChildCount(parent), 1u);
            platform.now = 5000 + 2000;
            sparkle.Update();
            EXPECT_EQ(ChildCount(parent), 0u);
            EXPECT_FALSE(sparkle.IsRunning());
            // Started again, it runs again.
            sparkle.Start(vpPoint(1, 2));
            EXPECT_EQ(ChildCount(parent), 1u);
            // A start at the clock's first millisecond still runs out.
            platform.now = 0;
            CEphemeralSprite early(NewEffect(), parent, &platform);
            early.Start(vpPoint(0, 0));
            platform.now = 2001;
            early.Update();
            EXPECT_FALSE(early.IsRunning());

            // The trail covers 6 % of the remaining way per frame and goes after 1400 ms wherever it is.
            vpSpritePtr trailParent = vpGetEngineFactory()->CreateSprite();
            CEphemeralMovingSprite trail(NewEffect(), trailParent, &platform);
            platform.now = 10000;
            trail.Start(vpPoint(0, 100), vpPoint(400, 100));
            EXPECT_EQ(trail.GetTarget().x, 400.0f);
            for (int frame = 1; frame <= 10; ++frame) {
                platform.now += 16;
                trail.Update();
                EXPECT_NEAR(trail.GetEffect()->GetPosition().x, 400.0f * (1.0f - std::pow(0.94f, frame)),
                            1e-2f);
            }
            EXPECT_EQ(ChildCount(trailParent), 1u);
            platform.now = 10000 + 1400;
            trail.Update();
            EXPECT_EQ(ChildCount(trailParent), 0u);
            EXPECT_LT(trail.GetEffect()->GetPosition().x, 400.0f);
        }();
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

}  // namespace
}  // namespace qntest
