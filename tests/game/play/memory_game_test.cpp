// SPDX-License-Identifier: MIT
// The key-and-lock game played on the demo's three doors by drags only: the highlight marks the lock under a
// dragged key, a key 39 pixels off its lock snaps there, vanishes and plays its unlock animation, a key on
// another key's lock or 40 pixels off its own sends every key home and takes the animations away, and the
// last key on its lock ends the level with the reward screen.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/play/memory_game.h"
#include "game/vp/sprite.h"
#include "tests/game/play/level_players.h"

namespace qntest {
namespace {

using namespace QN50;

using MemoryGameTest = MinigameHarness;

CMemoryGame* Game() {
    return FindAs<CMemoryGame>("memoryGame");
}

CPickableObject* Object(const char* name) {
    for (const auto& object : Game()->GetObjects())
        if (Str(object->Name()) == name) return object.get();
    return nullptr;
}

size_t Unlocks() {
    return Game()->GetUnlockContainer()->GetSpriteRef()->GetChildren().GetCount();
}

void ExpectAtHome(const char* key) {
    CPickableObject* object = Object(key);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetPosition().x, object->GetHomePosition().x) << key;
    EXPECT_EQ(object->GetPosition().y, object->GetHomePosition().y) << key;
    EXPECT_TRUE(object->IsVisible()) << key;
}

TEST(MemoryGameNames, TheKeyNumberDropsOneLeadingZero) {
    const std::pair<const char*, int> cases[] = {
        {"key07", 7}, {"key10", 10}, {"key007", 7}, {"key1x2", 1}, {"key", 0}};
    for (const auto& [name, number] : cases) EXPECT_EQ(CMemoryGame::KeyNumber(name), number) << name;
}

TEST_F(MemoryGameTest, TheKeysAreDraggedToTheirLocksToTheRewardScreen) {
    std::vector<TMove> moves = {
        {5,
         [] {
             ASSERT_NE(Game(), nullptr);
             ASSERT_NE(Game()->GetHighlight(), nullptr);
             EXPECT_FALSE(Game()->GetHighlight()->IsVisible());
             EXPECT_FALSE(Object("lock01")->IsVisible());
             Press(kKeyX, kKey1Y);
             MoveTo(kLockX + 39, kLock1Y + 10);
         }},
        // Over its lock: the highlight marks it.
        {3,
         [] {
             ASSERT_EQ(Game()->GetHeldKey(), Object("key01"));
             EXPECT_TRUE(Game()->GetHighlight()->IsVisible());
             EXPECT_EQ(Game()->GetHighlight()->GetPosition().x, static_cast<float>(kLockX));
             EXPECT_EQ(Game()->GetHighlight()->GetPosition().y, static_cast<float>(kLock1Y));
             Release(kLockX + 39, kLock1Y + 10);
         }},
        // 39 pixels off: it snaps, vanishes and unlocks.
        {3,
         [] {
             CPickableObject* key = Object("key01");
             EXPECT_EQ(key->GetPosition().x, static_cast<float>(kLockX));
             EXPECT_EQ(key->GetPosition().y, static_cast<float>(kLock1Y));
             EXPECT_FALSE(key->IsVisible());
             EXPECT_FALSE(Game()->GetHighlight()->IsVisible());
             EXPECT_EQ(Unlocks(), 1u);
             EXPECT_FALSE(Game()->IsLevelEnded());
             // The second key onto the third key's lock.
             Drag(kKeyX, kKey2Y, kLockX, kLock3Y);
         }},
        {3,
         [] {
             ExpectAtHome("key01");
             ExpectAtHome("key02");
             EXPECT_EQ(Unlocks(), 0u);
             // 40 pixels off its own lock: not over it, every key home.
             Drag(kKeyX, kKey2Y, kLockX + 40, kLock2Y);
         }},
        {3,
         [] {
             ExpectAtHome("key02");
             EXPECT_EQ(Game()->GetHeldKey(), nullptr);
             Drag(kKeyX, kKey1Y, kLockX, kLock1Y);
         }},
        {3, [] { Drag(kKeyX, kKey2Y, kLockX - 20, kLock2Y + 20); }},
        {3,
         [] {
             EXPECT_EQ(Unlocks(), 2u);
             EXPECT_FALSE(Game()->IsLevelEnded());
             Drag(kKeyX, kKey3Y, kLockX, kLock3Y);
         }},
        {3, [] { EXPECT_TRUE(Game() == nullptr || Game()->IsLevelEnded()); }},
    };
    EXPECT_TRUE(Play("find/memory/memory.lua", 42, std::move(moves), "memory_game"));
}

// A key dragged over a door is drawn above it: the point of the key under the pointer shows where the door
// showed before, and the door beside the key still shows.
TEST_F(MemoryGameTest, TheDraggedKeyIsDrawnAboveTheDoors) {
    static uint32_t keyAtHome = 0, doorBefore = 0, besideBefore = 0, underKey = 0, besideKey = 0;
    constexpr int kDoorX = 90;
    std::vector<TMove> moves = {
        // A key on the wrong lock first: every key goes home.
        {5, [] { Drag(kKeyX, kKey2Y, kLockX, kLock3Y); }},
        {3, [] { CaptureNextFrame(); }},
        {3,
         [] {
             keyAtHome = CapturedPixel(kKeyX, kKey3Y);
             doorBefore = CapturedPixel(kDoorX, kLock1Y);
             besideBefore = CapturedPixel(kDoorX, kLock1Y - 60);
             Press(kKeyX, kKey3Y);
             MoveTo(kDoorX, kLock1Y);
         }},
        {3, [] { CaptureNextFrame(); }},
        {3,
         [] {
             underKey = CapturedPixel(kDoorX, kLock1Y);
             besideKey = CapturedPixel(kDoorX, kLock1Y - 60);
             Release(kDoorX, kLock1Y);
             RunLua("LevelSkip()");
         }},
    };
    EXPECT_TRUE(Play("find/memory/memory.lua", 42, std::move(moves), "memory_game_drag"));
    EXPECT_NE(keyAtHome, doorBefore);
    EXPECT_EQ(underKey, keyAtHome) << std::hex << underKey << " door " << doorBefore;
    EXPECT_EQ(besideKey, besideBefore);
}

// Two locks within reach of one key: the highlight marks the first in the list, the drop goes to the key's
// own lock.
TEST_F(MemoryGameTest, OverTwoLocksTheHighlightMarksTheFirst) {
    const fs::path coords = m_root / "assets/find/memory/split/coords.txt";
    std::string text = Read(coords);
    const std::string from = "req-lock02.png, 200, 400";
    text.replace(text.find(from), from.size(), "req-lock02.png, 200, 230");
    std::ofstream(coords, std::ios::trunc) << text;
    std::vector<TMove> moves = {
        {5,
         [] {
             Press(kKeyX, kKey2Y);
             MoveTo(kLockX, 215);
         }},
        {3,
         [] {
             EXPECT_TRUE(Game()->GetHighlight()->IsVisible());
             EXPECT_EQ(Game()->GetHighlight()->GetPosition().y, static_cast<float>(kLock1Y));
             Release(kLockX, 215);
         }},
        {3,
         [] {
             EXPECT_EQ(Object("key02")->GetPosition().y, 230.0f);
             EXPECT_EQ(Unlocks(), 1u);
             RunLua("LevelSkip()");
         }},
    };
    EXPECT_TRUE(Play("find/memory/memory.lua", 42, std::move(moves), "memory_game_overlap"));
}

}  // namespace
}  // namespace qntest
