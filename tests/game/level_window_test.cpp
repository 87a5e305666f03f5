// SPDX-License-Identifier: MIT
// The level window base on the running engine (offscreen video, dummy audio): a test level type built
// from a level description reads its keys and layered effects, shows the effects of one sub-scene, keeps
// a released Escape, and "LevelSkip" follows the level windows' lives.
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

void DeleteLevel(TTestLevel* level) {
    static_cast<TWindow*>(level)->GetParent()->RemoveChild(level);
    delete level;
}

using LevelWindowTest = LevelHarness;

TEST_F(LevelWindowTest, TheDescriptionGivesTheLevelItsKeysAndEffects) {
    EXPECT_EQ(RunGame([] {
                  TTestLevel* level = BuildLevel(
                      "levelName='pub', time=90, animTex0='anims/none.xml', animTex0X=5, animTex0Y=6, "
                      "animTex0Scn='sub0', animTex2='anims/skipped.xml', particle0='fx/none.lua', "
                      "particle0Scn='sub1', particle1='fx/other.lua'");
                  ASSERT_NE(level, nullptr);
                  EXPECT_EQ(std::string(level->GetLevelName().CStr()), "pub");
                  // No conversation of its own: the level's name; no next level script: none at all.
                  EXPECT_EQ(std::string(level->GetConversation().CStr()), "pub");
                  EXPECT_EQ(std::string(level->GetNextLevelScript().CStr()), "");
                  EXPECT_EQ(level->GetLevelTime(), 90);
                  // The animated textures end at the first gap; missing assets still make effects.
                  EXPECT_EQ(level->GetLayeredEffectCount(), 3u);

                  // Nothing hangs under the effects root until a sub-scene is shown.
                  TSprite* root = level->GetEffectsRoot()->GetSpriteRef().get();
                  EXPECT_EQ(root->GetChildren().GetCount(), 0u);
                  struct TCase {
                      const char* scene;
                      size_t attached;
                  };
                  for (const TCase& c : {TCase{"sub0", 1}, TCase{"sub1", 1}, TCase{"", 1}, TCase{"sub2", 0},
                                         TCase{"Sub0", 0}}) {
                      level->ApplyToLayeredEffects(c.scene);
                      EXPECT_EQ(root->GetChildren().GetCount(), c.attached) << c.scene;
                  }

                  // A released Escape stops at the level window; other keys go on.
                  EXPECT_TRUE(level->OnKeyUp(27));
                  EXPECT_TRUE(level->OnKeyUp(27 + 256));
                  EXPECT_FALSE(level->OnKeyUp('a'));

                  TTestLevel* described = BuildLevel(
                      "levelName='harbour', conversation='harbour-2', nextLevelScript='find/spot/spot.lua'");
                  EXPECT_EQ(std::string(described->GetConversation().CStr()), "harbour-2");
                  EXPECT_EQ(std::string(described->GetNextLevelScript().CStr()), "find/spot/spot.lua");
              }),
              0);
}

TEST_F(LevelWindowTest, LevelSkipEndsTheNewestLevelWindowOnlyWhileItLives) {
    EXPECT_EQ(RunGame([] {
                  EXPECT_EQ(GlobalType("LevelSkip"), "nil");
                  // The next level's window comes before the previous one goes, as the deferred deletion
                  // has it.
                  TTestLevel* old = BuildLevel("levelName='one'");
                  TTestLevel* next = BuildLevel("levelName='two'");
                  DeleteLevel(old);
                  RunLua("LevelSkip()");
                  EXPECT_TRUE(next->IsLevelEnded());

                  // With an older window still there, deleting the newest clears the function rather than
                  // leave it reaching a deleted window.
                  TTestLevel* older = BuildLevel("levelName='three'");
                  TTestLevel* newest = BuildLevel("levelName='four'");
                  DeleteLevel(newest);
                  EXPECT_EQ(GlobalType("LevelSkip"), "nil");
                  EXPECT_FALSE(older->IsLevelEnded());
                  DeleteLevel(older);
                  DeleteLevel(next);
                  EXPECT_EQ(GlobalType("LevelSkip"), "nil");

                  TTestLevel* last = BuildLevel("levelName='five'");
                  EXPECT_EQ(GlobalType("LevelSkip"), "function");
                  DeleteLevel(last);
                  EXPECT_EQ(GlobalType("LevelSkip"), "nil");
              }),
              0);
}

}  // namespace
}  // namespace qntest
