// SPDX-License-Identifier: MIT
// The hidden-object game and its HUD on the running engine: the generated room played as a hidden-object
// level with a random find set, the HUD's list (labels, counts, colours, places), a find's flight and pulse
// on a driven clock, hints, and the inventory strip's layout and drop tolerance.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/render/codecs/image_codecs.h"
#include "engine/render/renderer.h"
#include "engine/ui/screen.h"
#include "engine/ui/widgets/text.h"
#include "game/play/hidden_object_game.h"
#include "game/play/hidden_object_gui.h"
#include "game/vp/engine_factory.h"
#include "tests/game/play/play_harness.h"

namespace qntest {
namespace {

using namespace QN50;


// Registered below as the maker of "HiddenObjectGame" windows. It hands the game the driven
// platform, so the clock and the random draws the level sees are the ones a test sets.
TWindow* CreateGame() {
    return new CHiddenObjectGame(&DrivenPlatform());
}

// Looks the level up in the current screen on each call instead of keeping a pointer between
// frames. The hooks test the result for null and do nothing with a level that is not there.
CHiddenObjectGame* Level() {
    return WindowCast<CHiddenObjectGame>(Manager()->GetScreen()->FindChild("hiddenObjectGame", -1));
}

// A copy of one HUD row as plain values, so it can be compared after the run has ended. Label,
// place and greyness must all agree for two rows to be equal.
struct TEntry {
    std::string label;
    int x, y;
    bool grey;
    bool operator==(const TEntry&) const = default;
};

// Reads the HUD's rows in list order. Without a HUD the result is empty, which then fails the
// comparison with the expected rows.
std::vector<TEntry> Entries() {
    std::vector<TEntry> entries;
    CHiddenObjectGameGUI* hud = FindHiddenObjectGui();
    if (!hud) return entries;
    for (const auto& entry : hud->GetEntries()) {
        auto* text = static_cast<TText*>(entry->GetWindow());
        const vpPoint at = entry->GetPosition();
        const TColor colour = text->GetColor();
        // The comparison is exact: 0.5 on all three channels is a found name, 1.0, 0.9, 0.0 one
        // still sought. A colour that is neither fails the check below instead of passing as "not
        // grey".
        const bool grey = colour.r == 0.5f && colour.g == 0.5f && colour.b == 0.5f;
        const bool gold = colour.r == 1.0f && colour.g == 0.9f && colour.b == 0.0f;
        EXPECT_TRUE(grey || gold) << Str(text->GetLabel());
        entries.push_back({Str(text->GetLabel()), at.x, at.y, grey});
    }
    return entries;
}

class HiddenObjectTest : public PlayHarness {
protected:
    // The room as a hidden-object level whose random draw keeps the first group of plain objects (the cups).
    void BuildLevel() {
        // The background's width of 180 is what the first test expects back from GetPanelWidth().
        Write("assets/scripts/hiddenGUI.lua",
              "MakeDialog{ HiddenGUI{ name='HiddenGUI', x=0, y=0, w=1024, h=768,"
              "  Bitmap{ name='guiBg', x=0, y=0, w=180, h=768 } } }\n");
        // Opaque 40 x 40 pictures for the strip's tile and icons.
        const std::vector<uint32_t> pixels(40 * 40, 0xFF806040u);
        std::vector<uint8_t> png;
        // The third argument is the length of a row in bytes: 40 pixels of 4 bytes, 160.
        EXPECT_TRUE(EncodePngImage(40, 40, 40 * 4, reinterpret_cast<const uint8_t*>(pixels.data()), &png));
        for (const char* name : {"gui/inventory.png", "find/room/old_coin.png", "find/room/chest.png",
                                 "find/room/door.png"}) {
            Write(std::string("assets/") + name, std::string(png.begin(), png.end()));
        }
        // The hook runs inside Run(), so BuildLevel() must come before it. A test can still change
        // the written files in between, as the reset test does with the coin's picture.
        Game().onInit = [] {
        // Clock and draws are set before the dialog is run, so each test builds its level from the
        // same time and the same draw, whatever an earlier test left behind.
        DrivenPlatform().now = 5000;
        DrivenPlatform().randoms = {0};
        DrivenPlatform().nextRandom = 0;
        // Both types must be known before the dialog string and the HUD script name them.
        Manager()->RegisterWindowType("HiddenObjectGame", &CreateGame);
        Manager()->RegisterWindowType("HiddenGUI", &CHiddenObjectGameGUI::ClassId);
        EXPECT_TRUE(Manager()->RunWindowString(
            Manager()->GetScreen(),
            "MakeDialog{ Bitmap{ name='sceneImage', x=0, y=0, w=320, h=240,"
            "  HiddenObjectGame{ name='hiddenObjectGame', x=0, y=0, w=320, h=240, levelName='room',"
            "    scene='night', nextLevelScript='x.lua', randomObjectCount=1 } } }"));
        // The dialog string names the level alone and the HUD is described in hiddenGUI.lua, so
        // the two are looked for separately.
        return Level() != nullptr && FindHiddenObjectGui() != nullptr;
        };
    }
};

TEST_F(HiddenObjectTest, FindsFlyToTheListPulseForEightHundredMillisecondsAndGreyTheName) {
    CopyScene("room", "room", true, false);
    BuildLevel();
    // What the frames saw, checked after the run. It is static below because the hooks are lambdas
    // without captures, and it is reset first because a static outlives one execution of the test.
    struct TRun {
        std::vector<TEntry> atStart, afterOne, afterTwo, afterPulses;
        bool trailRunning = false;
        vpV3d trailTarget;
        size_t popsAfterTwo = 0, popsAt800 = 0, popsAt801 = 0, popsLater = 0;
        bool cupShownWhilePulsing = false, cupHiddenAfter = true;
        int panel = 0;
        bool hint = false, hintAfterAll = true;
    };
    static TRun run;
    run = TRun();
    static uint32_t firstFind = 0;
    Game().onFrame = [](int frame) {
        CHiddenObjectGame* level = Level();
        if (!level) return;
        if (frame == 2) {
            run.panel = FindHiddenObjectGui()->GetPanelWidth();
            // The list is brought up to date before it is read, so the starting rows do not depend
            // on how far the first frames got.
            level->RefreshHudList();
            run.atStart = Entries();
            firstFind = DrivenPlatform().now;
            // One of the two cups: its row goes from "cup (2)" to "cup" and stays gold, as one cup
            // is still to be found. The flight's target is that row's own place, (25, 155).
            EXPECT_TRUE(level->OnMouseDown(vpPoint(120, 65)));
            run.afterOne = Entries();
            run.trailRunning = level->GetTrailEffect()->IsRunning();
            run.trailTarget = level->GetTrailEffect()->GetTarget();
            // The second cup is found in the same callback, with the clock unmoved, so both pulses
            // start at firstFind and must end together. With none left, the row turns grey but
            // keeps its label and place.
            EXPECT_TRUE(level->OnMouseDown(vpPoint(220, 165)));
            run.afterTwo = Entries();
            run.popsAfterTwo = level->GetPopEffectCount();
            // A found object must stay visible until its pulse is over; the same object is checked
            // for being hidden on frame 9.
            run.cupShownWhilePulsing = level->GetObjects()[1]->IsVisible();
        }
        // The draw passes of the frames in between sample the pulses at these times.
        if (frame == 3) DrivenPlatform().now = firstFind + 800;
        // The count is read two frames after the clock was set, so that a draw pass has updated
        // the pulses at that time. It must also be read before the next line moves the clock: 800
        // ms still counts as pulsing, 801 does not.
        if (frame == 5) run.popsAt800 = level->GetPopEffectCount();
        if (frame == 5) DrivenPlatform().now = firstFind + 801;
        if (frame == 7) {
            run.popsAt801 = level->GetPopEffectCount();
            DrivenPlatform().now = firstFind + 2000;
        }
        if (frame == 9) {
            run.popsLater = level->GetPopEffectCount();
            run.cupHiddenAfter = !level->GetObjects()[1]->IsVisible();
            run.afterPulses = Entries();
            // The brass key is left to hint at; with every object found nothing is.
            run.hint = level->ShowHint();
            // Marks the objects directly, without clicks, so that ShowHint() has nothing left to
            // point at and must return false.
            for (const auto& object : level->GetObjects()) object->SetFound(true);
            run.hintAfterAll = level->ShowHint();
            TPlatform::Instance()->PostQuit(0);
        }
    };
    // Updates the pulses alone and leaves out the level's OnDraw(), so the test for the level's
    // end does not run in this test.
    Game().onDraw = [] {
        CHiddenObjectGame* level = Level();
        if (!level || !vpGetRenderer()->BeginDraw()) return;
        {
            // The scope has a block of its own so that it is closed before EndDraw() is called.
            TRender2dScope scope;
            level->UpdatePopEffects();
        }
        vpGetRenderer()->EndDraw();
    };
    EXPECT_EQ(Run(""), 0);

    EXPECT_EQ(run.panel, 180);
    // Both cups, the key object and the lock take part; the coin, the chest, the doors and the scenery
    // are never listed, and the other plain objects were left out by the draw.
    const std::vector<TEntry> start = {
        {"cup (2)", 25, 155, false}, {"brass key", 25, 175, false}, {"lock", 25, 195, false}};
    // Rows are 20 pixels apart, at 155, 175 and 195, and the count is shown for the cups, of which
    // there are two.
    EXPECT_EQ(run.atStart, start);
    EXPECT_EQ(run.afterOne[0], (TEntry{"cup", 25, 155, false}));
    EXPECT_TRUE(run.trailRunning);
    EXPECT_EQ(run.trailTarget.x, 25.0f);
    EXPECT_EQ(run.trailTarget.y, 155.0f);
    EXPECT_EQ(run.afterTwo[0], (TEntry{"cup", 25, 155, true}));
    EXPECT_EQ(run.popsAfterTwo, 2u);
    EXPECT_TRUE(run.cupShownWhilePulsing);
    EXPECT_EQ(run.popsAt800, 2u);
    EXPECT_EQ(run.popsAt801, 0u);
    EXPECT_EQ(run.popsLater, 0u);
    EXPECT_TRUE(run.cupHiddenAfter);
    EXPECT_EQ(run.afterPulses, (std::vector<TEntry>{{"cup", 25, 155, true},
                                                    {"brass key", 25, 175, false},
                                                    {"lock", 25, 195, false}}));
    EXPECT_TRUE(run.hint);
    EXPECT_FALSE(run.hintAfterAll);
}

TEST_F(HiddenObjectTest, KeyObjectsPulseWithoutAFlightAndTheLevelWaitsForThePulses) {
    CopyScene("room", "room", true, false);
    BuildLevel();
    // Each field starts at the opposite of what is expected, so a run that never reaches the
    // frames below fails instead of passing by default.
    struct TRun {
        bool trailAfterKey = true;
        size_t popsAfterKey = 0, popsAfterPrerequisite = 0;
        bool endedWhilePulsing = true, endedAfter = false;
    };
    static TRun run;
    run = TRun();
    Game().onFrame = [](int frame) {
        CHiddenObjectGame* level = Level();
        if (!level) return;
        if (frame == 2) {
            CPickableObject* key = level->GetObjects()[3].get();
            // The object is marked found before OnObjectClicked() is called directly, so the test
            // covers what follows a find and not the hit test of a mouse click.
            key->SetFound(true);
            level->OnObjectClicked(key, vpPoint(260, 30));
            run.trailAfterKey = level->GetTrailEffect()->IsRunning();
            run.popsAfterKey = level->GetPopEffectCount();
            CPickableObject* chest = level->GetObjects()[5].get();
            chest->SetFound(true);
            level->OnObjectClicked(chest, vpPoint(170, 200));
            // The count stays at 1: the chest, a prerequisite, adds no pulse to the key's.
            run.popsAfterPrerequisite = level->GetPopEffectCount();
            // Nothing is left to find, but the key's pulse is pending.
            for (const auto& object : level->GetObjects()) object->SetFound(true);
        }
        if (frame == 5) {
            // Every object has been found since frame 2, so the key's pulse is what holds the end
            // back. Moving the clock on by 801 ms takes it just past its 800, and the draw passes
            // before frame 9 can then end the level.
            run.endedWhilePulsing = level->IsLevelEnded();
            DrivenPlatform().now += 801;
        }
        if (frame == 9 || frame > 60) {
            run.endedAfter = level->IsLevelEnded();
            TPlatform::Instance()->PostQuit(0);
        }
    };
    // The level's own draw pass, where it tests for its end.
    Game().onDraw = [] {
        CHiddenObjectGame* level = Level();
        if (!level || !vpGetRenderer()->BeginDraw()) return;
        level->OnDraw();
        vpGetRenderer()->EndDraw();
    };
    EXPECT_EQ(Run(""), 0);
    EXPECT_FALSE(run.trailAfterKey);
    EXPECT_EQ(run.popsAfterKey, 1u);
    EXPECT_EQ(run.popsAfterPrerequisite, 1u);
    EXPECT_FALSE(run.endedWhilePulsing);
    EXPECT_TRUE(run.endedAfter);
}

TEST_F(HiddenObjectTest, HintsPassOverObjectsInsideAnUnfoundPrerequisite) {
    CopyScene("room", "room", true, false);
    BuildLevel();
    // The values start so that a run without a level fails: the hint flags are false, and
    // freeBefore is true where false is expected.
    struct TRun {
        bool hinted = false, hintRunning = false, freeBefore = true, freeHandled = false, freeRunning = false;
        vpV3d hintAt, secondCup;
    };
    static TRun run;
    run = TRun();
    Game().onFrame = [](int frame) {
        CHiddenObjectGame* level = Level();
        if (frame == 2 && level) {
            CPickableObjectList& objects = level->GetObjects();
            // The first cup lies wholly inside the chest, which still waits for its item.
            const vpV3d chest = objects[5]->GetPosition();
            // Five pixels in from the chest's corner puts the cup within it. The chest is not yet
            // found, so the hint has to go to the second cup, whose position is noted next.
            objects[1]->SetPosition(vpV3d(chest.x + 5.0f, chest.y + 5.0f, chest.z));
            run.secondCup = objects[2]->GetPosition();
            run.freeBefore = level->GetFreeHintEffect()->IsRunning();
            run.hinted = level->ShowHint();
            run.hintRunning = level->GetHintEffect()->IsRunning();
            run.hintAt = level->GetHintEffect()->GetEffect()->GetPosition();
            // Despite the field's name, true here means that OnMessage() returned false for a null
            // message, that is, did not take it.
            run.freeHandled = level->OnMessage(nullptr) == false;
            level->ShowFreeHint();
            run.freeRunning = level->GetFreeHintEffect()->IsRunning();
        }
        // Quits from frame 2 on even when there is no level, so a failed setup cannot keep the run
        // going.
        if (frame >= 2) TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    EXPECT_TRUE(run.hinted);
    EXPECT_TRUE(run.hintRunning);
    // The hint sits on whole pixels, so the cup's position is cut to an integer before comparing:
    // 10.7 would be expected as 10.
    EXPECT_EQ(run.hintAt.x, static_cast<float>(static_cast<int>(run.secondCup.x)));
    EXPECT_EQ(run.hintAt.y, static_cast<float>(static_cast<int>(run.secondCup.y)));
    EXPECT_FALSE(run.freeBefore);
    EXPECT_TRUE(run.freeHandled);
    EXPECT_TRUE(run.freeRunning);
}

TEST_F(HiddenObjectTest, TheStripIsCentredAndADropCountsWithinHalfASlot) {
    CopyScene("room", "room", true, false);
    BuildLevel();
    // One list of item positions for each item added, and one pair of distance and result for each
    // drop tried.
    static std::vector<std::vector<float>> layouts;
    static std::vector<std::tuple<int, bool>> drops;
    static std::string iconPath;
    static bool pickedThird = false, firstPutBack = false;
    layouts.clear();
    drops.clear();
    Game().onFrame = [](int frame) {
        if (frame < 2) return;
        CHiddenObjectGame* level = Level();
        CHiddenObjectGameGUI* hud = FindHiddenObjectGui();
        if (level && hud) {
            CPickableObject* coin = level->GetObjects()[4].get();
            iconPath = Str(CInventoryItem::MakeIconPath(coin));
            for (int n = 0; n < 3; ++n) {
                // Each item added lays the whole row out again, which is why the positions are
                // recorded inside the loop. Objects 4 to 6 are the coin, the chest and the one
                // after them.
                hud->AddItem(level->GetObjects()[static_cast<size_t>(4 + n)].get());
                std::vector<float> xs;
                for (const auto& item : hud->GetItems()) {
                    xs.push_back(item->GetPosition().x);
                    EXPECT_EQ(item->GetPosition().y, 723.0f);
                    EXPECT_EQ(item->GetBackground()->GetPosition().x, item->GetPosition().x);
                }
                layouts.push_back(xs);
            }
            // Held items released at a distance from their slot on both axes.
            for (int distance : {0, 44, 45, -44, -45}) {
                // The middle of three items, whose slot is at (512, 723). The offsets are applied
                // to both axes at once.
                CInventoryItem* item = hud->GetItems()[1].get();
                item->SetHeld(true);
                EXPECT_TRUE(hud->OnMouseMove(vpPoint(512 + distance, 723 + distance)));
                // While an item is held its tile stays in the slot, and the drop is measured from
                // there.
                EXPECT_EQ(item->GetBackground()->GetPosition().x, 512.0f);
                // Slots are 90 pixels apart, so half a slot is 45, and the limit itself is
                // outside: 44 counts as a drop on the slot, 45 does not, in either direction.
                drops.emplace_back(distance, hud->LayoutInventoryAndTestDrop());
                // The release puts the item back at 512 and lets go of it, so every distance
                // starts from the same layout.
                hud->ReleaseHeldItem(vpPoint(0, 0), true);
                EXPECT_EQ(item->GetPosition().x, 512.0f);
                EXPECT_FALSE(item->IsHeld());
            }
            // With nothing held, a mouse move is not taken.
            EXPECT_FALSE(hud->OnMouseMove(vpPoint(1, 1)));
            hud->GetItems()[0]->SetHeld(true);
            hud->OnMouseMove(vpPoint(300, 300));
            // A click on another item holds it and puts the first back without a word.
            pickedThird = hud->OnMouseDown(vpPoint(612, 733)) && hud->GetItems()[2]->IsHeld();
            // The click at (612, 733) is 10 pixels off the third slot's centre on both axes.
            // Taking that item must also return the first from (300, 300) to its slot at 422.
            firstPutBack = !hud->GetItems()[0]->IsHeld() && hud->GetItems()[0]->GetPosition().x == 422.0f;
            EXPECT_FALSE(hud->OnMouseDown(vpPoint(5, 5)));
            hud->ReleaseHeldItem(vpPoint(612, 733), true);
            // Items are used by their object's name. The chest leaves the strip and the remaining
            // two are centred again, the first at 467; an unknown name returns false and removes
            // nothing.
            EXPECT_TRUE(hud->UseItem(level->GetObjects()[5]->Name()));
            EXPECT_FALSE(hud->UseItem("nothing of that name"));
            EXPECT_EQ(hud->GetItems().size(), 2u);
            EXPECT_EQ(hud->GetItems()[0]->GetPosition().x, 467.0f);
        }
        TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    // For n items, slot i is at 512 + (i - (n - 1) / 2) * 90. Two items give 467 and 557; three
    // give 422, 512 and 602.
    EXPECT_EQ(layouts, (std::vector<std::vector<float>>{{512.0f}, {467.0f, 557.0f}, {422.0f, 512.0f, 602.0f}}));
    EXPECT_EQ(drops, (std::vector<std::tuple<int, bool>>{{0, true}, {44, true}, {45, false}, {-44, true}, {-45, false}}));
    EXPECT_EQ(iconPath, "find/room/old_coin");
    EXPECT_TRUE(pickedThird);
    EXPECT_TRUE(firstPutBack);
}

// The coin taken into the strip, then two device resets: the item stands for the coin made again (not for
// the old one, and whatever its name or its picture's name hold), and still opens the chest. Without its
// picture the item shows its tile, can be taken by it, and a reset keeps it all the same.
class InventoryResetTest : public HiddenObjectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InventoryResetTest, ItemsFollowTheirObjectsThroughResets) {
    static bool withIcon = true;
    static struct {
        size_t items = 0;
        bool boundToNew = false, notToOld = true, held = false, used = false, chestFound = false;
        std::string name;
    } run;
    withIcon = GetParam();
    run = {};
    CopyScene("room", "room", true, false);
    BuildLevel();
    // Must come after BuildLevel(), which writes the picture, and before Run(), which loads the
    // level.
    if (!withIcon) fs::remove(m_root / "assets/find/room/old_coin.png");
    Game().onFrame = [](int frame) {
        if (frame < 2) return;
        CHiddenObjectGame* level = Level();
        CHiddenObjectGameGUI* hud = FindHiddenObjectGui();
        if (level && hud) {
            EXPECT_TRUE(level->OnMouseDown(vpPoint(32, 208)));
            ASSERT_EQ(hud->GetItems().size(), 1u);
            // The id is kept rather than the pointer, since the reset makes the coin again and the
            // old object can no longer be looked at.
            const uint64_t oldCoin = level->GetObjects()[4]->GetId();
            // The second reset starts from an item that has already been bound anew once, so a
            // binding that holds for one reset alone is caught.
            TPlatform::Instance()->RunResetTasks();
            TPlatform::Instance()->RunResetTasks();
            run.items = hud->GetItems().size();
            if (run.items == 1) {
                CInventoryItem& item = *hud->GetItems()[0];
                CPickableObject* coin = level->GetObjects()[4].get();
                // The changed id shows that the coin really was made again. Without that condition
                // the test would also pass if the reset had left the old object in place.
                run.boundToNew = item.GetObject() == coin && item.IsFor(coin) && coin->GetId() != oldCoin;
                run.notToOld = item.GetObjectId() != oldCoin;
                run.name = Str(item.GetName());
                // Taken from the strip (by its icon, or by its tile without one), then used on the chest.
                run.held = hud->OnMouseDown(vpPoint(512, 723)) && hud->HasHeldItem();
                // The chest opens for a click in the scene while the coin is held, so this shows
                // that the item bound after the resets is still accepted.
                run.used = level->OnMouseDown(vpPoint(170, 200));
                run.chestFound = level->GetObjects()[5]->IsFound();
            }
        }
        TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(run.items, 1u);
    EXPECT_TRUE(run.boundToNew);
    EXPECT_TRUE(run.notToOld);
    EXPECT_EQ(run.name, "old coin");
    EXPECT_TRUE(run.held);
    EXPECT_TRUE(run.used);
    EXPECT_TRUE(run.chestFound);
    // Holds in both directions: the message must be in the log when the picture was removed, and
    // must not be there when it exists.
    EXPECT_EQ(LogText().find("no icon picture 'find/room/old_coin'") != std::string::npos, !withIcon) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Icons, InventoryResetTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two instances by what they test, in letters alone, as the
                             // framework does not accept spaces or punctuation in these names.
                             return std::string(info.param ? "WithItsIcon" : "WithoutItsIcon");
                         });

}  // namespace
}  // namespace qntest
