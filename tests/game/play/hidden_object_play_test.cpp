// SPDX-License-Identifier: MIT
// The demo's hidden-object levels played by mouse events only, each to its reward screen and on through the
// fade towards the next level script:
// - the gangway, the first level of a game: its two tutorial lines come up when the player finds nothing
//   for a while (the second 20 s after the first was read) and go with a click anywhere, which finds
//   nothing, not even on a thing to find; every listed object is clicked at its centre, the coin is
//   carried from the strip to the chest (after a miss that says it cannot be used there; its glint has
//   gone with it) and the key item's dialog is closed by a click;
// - the hold, a later level: a random few of its objects are listed, the crowbar opens the crate whose
//   opening plays before the spyglass inside can be found, the hint button sparkles on an object, and no
//   tutorial line ever comes;
// - the cabin, read from its split cache with the night's layers: the door leads to the store room and back,
//   the objects of the room not shown cannot be clicked, the keyring found in the cabin (by a click on its
//   middle) opens the store room's sea chest, and the candle's flame and the light on the net glint until
//   they are found.
// And the gangway's tutorial lines for players coming back to it or finding something at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/app/platform_data.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/widgets/text.h"
#include "game/level_timer.h"
#include "game/play/hidden_object_game.h"
#include "game/play/hidden_object_gui.h"
#include "tests/game/play/level_players.h"

namespace qntest {
namespace {

using namespace QN50;

class HiddenObjectPlayTest : public MinigameHarness {
protected:
    // The player finds nothing for the 20 s after which the level's tutorial lines may come.
    static void IdleTwentySeconds() { SetNow(Now() + 20000); }
};

int GreyEntries() {
    int grey = 0;
    if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) {
        for (const auto& entry : hud->GetEntries())
            if (static_cast<TText*>(entry->GetWindow())->GetColor().r == 0.5f) ++grey;
    }
    return grey;
}

// The mean brightness of the hint button (scripts/styles.lua's 200 x 48 button at 20, 700) in the frame.
double ButtonBrightness(const TestImage& frame) {
    return Brightness(frame, TRect(20, 700, 220, 748));
}

// A rectangle of the screen (left, top, right, bottom).
struct TArea {
    int left, top, right, bottom;
};

// Pixels inside the area that differ between the frames by more than a few levels in some channel.
int ChangedPixels(const TestImage& a, const TestImage& b, const TArea& area) {
    if (a.pixels.empty() || b.pixels.empty()) return -1;
    int changed = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (ColoursDiffer(a.At(x, y), b.At(x, y), 4)) ++changed;
        }
    }
    return changed;
}

// Whether anything moves in the area: two frames read back a third of a second apart, their differing
// pixels counted into `changed` (a glint's sparks rise and fade all the time; the scene stands still).
std::vector<TMove> WatchArea(const TArea& area, int& changed) {
    auto first = std::make_shared<TestImage>();
    return {{1, [] { CaptureNextFrame(); }},
            {3, [first] { *first = CapturedFrame(); }},
            {20, [] { CaptureNextFrame(); }},
            {3, [first, area, &changed] { changed = ChangedPixels(*first, CapturedFrame(), area); }}};
}

// The line the tutorial dialogue shows, or "" when no dialogue is open.
std::string DialogueLine() {
    auto* line = static_cast<TText*>(Find("convTxt"));
    return Find("Dialogue") && line ? Str(line->GetLabel()) : "";
}

// The dialogue panel's click area (scripts/dialogue.lua), away from the gangway's objects (the strip is
// still empty while the tutorial lines come).
constexpr TSpot kDialoguePanel{512, 700};

// The gangway's tutorial lines, spoken by the ship's cat.
const std::string kStuckLine = "<font color='f0c870'>Whiskers, the ship's cat</font><br>The names on the list are "
                               "hidden all over the scene. Click a thing when you see it.";
const std::string kHelpLine = "<font color='f0c870'>Whiskers, the ship's cat</font><br>Stuck? Press the hint button "
                              "at the bottom left and a sparkle shows where to look.";

// Gangway centres (demo/quillmere/scenes/gangway.txt).
constexpr TSpot kFinds[] = {{560, 474}, {936, 641}, {242, 358}, {824, 332}, {745, 590}, {631, 411}, {506, 284}, {963, 346}};
constexpr TSpot kLantern{824, 332}, kCoin = kGangwayCoin, kChest = kGangwayChest, kKey = kGangwayKey,
    kNothing{1000, 40};
// Where the glints of gangway.lua and cabin.lua send their sparks up: above the coin, the candle, and on
// the store room's net.
constexpr TArea kCoinGlint{395, 600, 440, 668}, kCandleGlint{770, 420, 816, 500}, kNetGlint{678, 180, 722, 262};

TEST_F(HiddenObjectPlayTest, TheGangwayIsPlayedToTheFadeIntoTheNextLevel) {
    static std::string bubble, stuckLine, helpLine, nextLevel;
    static size_t listed = 0;
    static bool ownFont = false, lineClosedByObjectClick = false, lanternFoundByClosingClick = true,
                lanternFoundAfter = false, helpLineAtOnce = true;
    static int coinGlint = -1;
    std::vector<TMove> moves = {
        {5, [] {
             ASSERT_NE(HiddenObjectLevel(), nullptr);
             ASSERT_NE(FindHiddenObjectGui(), nullptr);
             nextLevel = Str(HiddenObjectLevel()->GetNextLevelScript());
             listed = FindHiddenObjectGui()->GetEntries().size();
             EXPECT_EQ(GreyEntries(), 0);
             // The list's font is the demo's own light face, not the default it would fall back to.
             auto* entry = static_cast<TText*>(FindHiddenObjectGui()->GetEntries()[0]->GetWindow());
             const std::unique_ptr<TFont> light = TFontCache::Load(entry->GetTextLayout()->GetFontName());
             const std::unique_ptr<TFont> fallback = TFontCache::LoadBuiltIn();
             ASSERT_TRUE(light && fallback);
             const int32_t l = light->FindGlyph('l'), fallbackL = fallback->FindGlyph('l');
             ownFont = light->GetRight(l) - light->GetLeft(l) <
                       fallback->GetRight(fallbackL) - fallback->GetLeft(fallbackL);
             CaptureNextFrame();
         }},
        // The level at its start: the list panel on the left of the deck.
        {3, [] {
             EXPECT_TRUE(SaveCapturedFrame("gangway_start"));
             // Most of the panel shows; its list and the hint compass lie over the rest.
             EXPECT_GT(PictureShownAt("gui/hudpanel.png", 0, 120), 0.8);
             IdleTwentySeconds();
         }},
        // Nothing found yet: the completely-stuck line. It stays up while the player takes 25 s to read it.
        {10, [] {
             stuckLine = DialogueLine();
             EXPECT_TRUE(HiddenObjectLevel()->IsStuckHintDone());
             EXPECT_FALSE(HiddenObjectLevel()->IsHintHelpDone());
             SetNow(Now() + 25000);
         }},
        // A click anywhere goes on, as the line says, even on a thing to find: the click that closes the
        // line finds nothing.
        {3, [] { ClickSpot(kLantern); }},
        {5, [] {
             lineClosedByObjectClick = Find("Dialogue") == nullptr;
             lanternFoundByClosingClick = SceneObject("lantern")->IsFound();
             ClickSpot(kLantern);
         }},
        // The next click on a thing finds it; the next line waits its 20 s from the close of the last.
        {5, [] {
             lanternFoundAfter = SceneObject("lantern")->IsFound();
             helpLineAtOnce = Find("Dialogue") != nullptr;
             IdleTwentySeconds();
         }},
        // 20 s after that line: the hint-help line, the last one, closed by a click on the deck.
        {10, [] {
             helpLine = DialogueLine();
             EXPECT_TRUE(HiddenObjectLevel()->IsHintHelpDone());
             ClickSpot(kNothing);
         }},
        {5, [] {
             EXPECT_EQ(Find("Dialogue"), nullptr);
             IdleTwentySeconds();
         }},
        {10, [] { EXPECT_EQ(Find("Dialogue"), nullptr); }},
    };
    for (TSpot spot : kFinds) {
        if (spot.x != kLantern.x || spot.y != kLantern.y) moves.push_back({3, [spot] { ClickSpot(spot); }});
    }
    moves.push_back({60, [] { EXPECT_EQ(GreyEntries(), 7); ClickSpot(kCoin); }});
    moves.push_back({3, [] { ClickSpot(kStrip); }});
    moves.push_back({3, [] {
        EXPECT_TRUE(FindHiddenObjectGui()->HasHeldItem());
        // The held coin follows the mouse away from its slot.
        MoveTo(kNothing.x, kNothing.y);
        ClickSpot(kNothing);
    }});
    moves.push_back({5, [] {
        TWindow* description = Find("description");
        bubble = description ? Str(static_cast<TText*>(description)->GetLabel()) : "(no bubble)";
        EXPECT_FALSE(FindHiddenObjectGui()->HasHeldItem());
        ClickSpot(kNothing);
    }});
    moves.push_back({5, [] { ClickSpot(kStrip); }});
    moves.push_back({3, [] { ClickSpot(kChest); }});
    // The coin's glint went with the coin: nothing moves where it was (the chest, opened, sparkles no more).
    moves.push_back({60, [] {}});
    Append(moves, WatchArea(kCoinGlint, coinGlint));
    moves.push_back({5, [] { ClickSpot(kKey); }});
    moves.push_back(CloseKeyItemDialog());
    FollowFade();
    EXPECT_TRUE(Play("find/gangway/gangway.lua", 7, std::move(moves), "gangway_end"));
    EXPECT_EQ(listed, 8u);
    EXPECT_TRUE(ownFont);
    EXPECT_EQ(stuckLine, kStuckLine);
    EXPECT_TRUE(lineClosedByObjectClick);
    EXPECT_FALSE(lanternFoundByClosingClick);
    EXPECT_TRUE(lanternFoundAfter);
    EXPECT_FALSE(helpLineAtOnce);
    EXPECT_EQ(helpLine, kHelpLine);
    const std::set<std::string> lines = {"That doesn't fit here.", "Not here.", "That does nothing.",
                                         "Try somewhere else."};
    EXPECT_TRUE(lines.count(bubble)) << bubble;
    EXPECT_EQ(coinGlint, 0);
    EXPECT_FALSE(nextLevel.empty());
    EXPECT_EQ(FadeTarget(), nextLevel);
}

TEST_F(HiddenObjectPlayTest, TheHoldIsPlayedToTheFadeIntoSpotTheDifference) {
    static const std::map<std::string, std::vector<TSpot>> centres = SceneCentres("hold");
    static std::vector<std::string> listed;
    static bool hinted = false, buttonOff = false, crateOpening = false, crateOpen = false, tutorial = false;
    static std::vector<double> buttonLooks;
    buttonLooks.clear();
    static int grey = 0;
    static const TSpot crowbar = centres.at("crowbar")[0], crate = centres.at("crate")[0];
    // A later level of the chain: the level before it is the player's continue point.
    BeforeLevel([] { CGameGlobals::Get()->SetCompletedLevelName("find/rotate/rotate.lua"); });
    std::vector<TMove> moves = {
        {5, [] {
             ASSERT_NE(HiddenObjectLevel(), nullptr);
             listed = ListedNames();
             CaptureNextFrame();
         }},
        {3, [] {
             EXPECT_TRUE(SaveCapturedFrame("hold_start"));
             buttonLooks.push_back(ButtonBrightness(CapturedFrame()));
             // The hint button (scripts/styles.lua's button, at 20, 700).
             ClickSpot({120, 724});
         }},
        {3, [] {
             hinted = HiddenObjectLevel()->GetHintEffect()->IsRunning();
             TWindow* button = Find("hintButton");
             buttonOff = button && !button->HasFlags(TWindow::kEnabled);
             CaptureNextFrame();
         }},
        // While it recharges the button looks out of use.
        {3, [] {
             buttonLooks.push_back(ButtonBrightness(CapturedFrame()));
             IdleTwentySeconds();
         }},
        {10, [] {
             // Recharged: it looks as it did.
             CaptureNextFrame();
             IdleTwentySeconds();
             tutorial = !DialogueLine().empty();
         }},
        {10, [] {
             buttonLooks.push_back(ButtonBrightness(CapturedFrame()));
             tutorial = tutorial || Find("Dialogue") != nullptr;
             ClickSpot(crowbar);
         }},
        {3, [] { ClickSpot(kStrip); }},
        {3, [] {
             MoveTo(crate.x, crate.y);
             ClickSpot(crate);
         }},
        // The lid comes off before the crate counts as opened.
        {3, [] {
             crateOpening = FindHiddenObjectGui()->GetItems().empty() && !SceneObject("crate")->IsFound();
         }},
        {40, [] { crateOpen = SceneObject("crate")->IsFound(); }},
    };
    // What the list will ask for is known once the level has drawn; every object of every name on it is
    // clicked then, the key item (the ship's log) last.
    moves.push_back({1, [] {
        for (const std::string& name : listed) {
            if (name == "ship log") continue;
            for (TSpot spot : centres.at(name)) ClickSpot(spot);
        }
    }});
    moves.push_back({60, [] {
        grey = GreyEntries();
        ClickSpot(centres.at("ship log")[0]);
    }});
    moves.push_back(CloseKeyItemDialog());
    FollowFade();
    EXPECT_TRUE(Play("find/hold/hold.lua", 7, std::move(moves), "hold_end"));
    // Five of the eight plain names, the key item and the hatch; never the crowbar or the crate.
    EXPECT_EQ(listed.size(), 7u);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
    for (const char* name : {"ship log", "hatch"}) EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1);
    for (const char* name : {"crowbar", "crate"}) EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 0);
    EXPECT_TRUE(hinted);
    EXPECT_TRUE(buttonOff);
    ASSERT_EQ(buttonLooks.size(), 3u);
    EXPECT_LT(buttonLooks[1], buttonLooks[0] * 0.8) << "dimmed while it recharges";
    EXPECT_EQ(buttonLooks[2], buttonLooks[0]);
    EXPECT_FALSE(tutorial);
    EXPECT_TRUE(crateOpening);
    EXPECT_TRUE(crateOpen);
    EXPECT_EQ(grey, 6);
    EXPECT_EQ(FadeTarget(), "find/spot/spot.lua");
}

TEST_F(HiddenObjectPlayTest, TheCabinIsPlayedThroughBothRoomsToTheFadeIntoTheOutro) {
    static const std::map<std::string, std::vector<TSpot>> centres = SceneCentres("cabin");
    static std::vector<std::string> listed;
    static std::vector<int> areas;
    static bool barrelHiddenInCabin = false, chestOpen = false, keyringTaken = false;
    static int grey = 0;
    // Whether the candle's and the net's glints moved before and after their objects were found.
    static int candleBefore = -1, candleAfter = -1, netBefore = -1, netAfter = -1;
    areas.clear();
    BeforeLevel([] { CGameGlobals::Get()->SetCompletedLevelName("find/spot/spot.lua"); });
    // Clicks every listed object of the area shown (the key item apart).
    static auto findAllIn = [](int area) {
        for (const std::string& name : listed) {
            if (name == "medal") continue;
            for (TSpot spot : centres.at(name))
                if (spot.area == area) ClickSpot(spot);
        }
    };
    std::vector<TMove> moves = {
        {5, [] {
             ASSERT_NE(HiddenObjectLevel(), nullptr);
             listed = ListedNames();
             areas.push_back(HiddenObjectLevel()->GetSubArea());
             CaptureNextFrame();
         }},
        {3, [] {
             EXPECT_TRUE(SaveCapturedFrame("cabin_start"));
             // The store room's barrel is not in the cabin.
             ClickSpot(centres.at("barrel")[0]);
         }},
    };
    Append(moves, WatchArea(kCandleGlint, candleBefore));
    moves.push_back({3, [] {
                         barrelHiddenInCabin = !SceneObject("barrel")->IsFound();
                         findAllIn(0);
                         // The keyring taken by a click on its middle (cabin.txt: 36 x 36 at 900, 600).
                         ClickSpot({918, 618});
                     }});
    moves.push_back({90, [] { keyringTaken = SceneObject("keyring")->IsFound(); }});
    Append(moves, WatchArea(kCandleGlint, candleAfter));
    moves.push_back({3, [] { ClickSpot(centres.at("door")[0]); }});
    moves.push_back({10, [] { areas.push_back(HiddenObjectLevel()->GetSubArea()); }});
    Append(moves, WatchArea(kNetGlint, netBefore));
    moves.push_back({3, [] { ClickSpot(kStrip); }});
    moves.push_back({3, [] {
                         const TSpot chest = centres.at("sea chest")[0];
                         MoveTo(chest.x, chest.y);
                         ClickSpot(chest);
                     }});
    moves.push_back({5, [] {
                         chestOpen = SceneObject("sea chest")->IsFound();
                         findAllIn(1);
                     }});
    moves.push_back({90, [] {}});
    Append(moves, WatchArea(kNetGlint, netAfter));
    moves.push_back({3, [] { ClickSpot(centres.at("back")[0]); }});
    moves.push_back({30, [] {
                         areas.push_back(HiddenObjectLevel()->GetSubArea());
                         grey = GreyEntries();
                         ClickSpot(centres.at("medal")[0]);
                     }});
    moves.push_back(CloseKeyItemDialog());
    FollowFade();
    EXPECT_TRUE(Play("find/cabin/cabin.lua", 7, std::move(moves), "cabin_end"));
    // Every plain object of the night takes part; the day's hat is not in the scene at all.
    EXPECT_EQ(listed, (std::vector<std::string>{"map", "quill", "bottle", "candle", "medal", "barrel",
                                                "net", "crate"}));
    EXPECT_TRUE(barrelHiddenInCabin);
    EXPECT_TRUE(keyringTaken);
    EXPECT_TRUE(chestOpen);
    EXPECT_EQ(areas, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(grey, 7);
    // The candle's flame and the lantern's light on the net glinted until their objects were found.
    EXPECT_GT(candleBefore, 0);
    EXPECT_EQ(candleAfter, 0);
    EXPECT_GT(netBefore, 0);
    EXPECT_EQ(netAfter, 0);
    EXPECT_EQ(FadeTarget(), "scripts/outro.lua");
}

// The hint sparkle runs on the level's own clock: it stands still while a dialog covers the level and runs
// on once the dialog has gone.
TEST_F(HiddenObjectPlayTest, TheHintSparkleStandsStillWhileADialogCoversTheLevel) {
    static int stage = 0, since = 0;
    static std::vector<float> seen;
    static bool ranBefore = false, stoodStill = false, ranAfter = false;
    static TModalWindow* dialog = nullptr;
    stage = 0;
    auto init = [] {
        TPlatform::Instance()->GetData()->GetRandom().Seed(7);
        CGameGlobals::Get()->SetCompletedLevelName("find/rotate/rotate.lua");
        qntest::RunLevelScript("find/hold/hold.lua");
    };
    auto frames = [](int frame) {
        if (stage == 0) {
            if (ReadConversation(frame)) return;
            auto* timer = FindAs<CTimer>("Timer");
            if (!timer || timer->IsPaused() || Find("fadeLogic")) return;
            // The hint button (scripts/styles.lua's button, at 20, 700).
            ClickSpot({120, 724});
        } else if (frame - since < 5) {
            return;
        } else {
            ASSERT_TRUE(HiddenObjectLevel()->GetHintEffect()->IsRunning());
            const std::vector<float> state =
                ParticleState(*HiddenObjectLevel()->GetHintEffect()->GetEffect());
            if (stage == 2) {
                ranBefore = !state.empty() && state != seen;
                dialog = new TModalWindow();
                Manager()->PushModal(dialog);
            } else if (stage == 3) {
                stoodStill = state == seen;
                Manager()->DoPopModal(dialog->GetIdString());
            } else if (stage == 4) {
                ranAfter = state != seen;
                TPlatform::Instance()->PostQuit(0);
            }
            seen = state;
        }
        since = frame;
        ++stage;
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    EXPECT_TRUE(ranBefore);
    EXPECT_TRUE(stoodStill);
    EXPECT_TRUE(ranAfter);
}

// The level stands darkened under its pause dialog (scripts/pause.lua, from the level's menu button), and
// stays so when the display mode changes underneath (Alt+Enter, twice) until "Continue".
TEST_F(HiddenObjectPlayTest, ThePausedLevelStaysDarkenedThroughAFullScreenToggle) {
    // The deck's sky above the pause dialog.
    static double before = -1, paused = -1, toggled = -1, toggledLater = -1, resumed = -1;
    static bool stillPaused = false;
    auto sky = [] { return Brightness(CapturedFrame(), TRect(200, 0, 1024, 200)); };
    BeforeLevel([] { CGameGlobals::Get()->SetCompletedLevelName("find/spot/spot.lua"); });
    std::vector<TMove> moves = {
        {5, [] { CaptureNextFrame(); }},
        {3, [sky] {
             before = sky();
             // The level's menu button (scripts/levelparts.lua).
             ClickSpot({904, 724});
         }},
        {10, [] { CaptureNextFrame(); }},
        {3, [sky] {
             paused = sky();
             ToggleFullScreen();
         }},
        {10, [] { CaptureNextFrame(); }},
        {3, [sky] {
             toggled = sky();
             ToggleFullScreen();
         }},
        {30, [] { CaptureNextFrame(); }},
        {3, [sky] {
             toggledLater = sky();
             stillPaused = Find("pausePanel") != nullptr;
             // "Continue" (scripts/pause.lua).
             ClickSpot({512, 368});
         }},
        {10, [] { CaptureNextFrame(); }},
        {3, [sky] { resumed = sky(); }},
    };
    Append(moves, LevelPlayer("find/gangway/gangway.lua"));
    EXPECT_TRUE(Play("find/gangway/gangway.lua", 7, std::move(moves), "gangway_paused_end"));
    EXPECT_GT(before, 100.0);
    EXPECT_LT(paused, before * 0.4);
    EXPECT_TRUE(stillPaused);
    EXPECT_NEAR(toggled, paused, 2.0);
    EXPECT_NEAR(toggledLater, paused, 2.0);
    EXPECT_NEAR(resumed, before, 2.0);
}

// The lines the gangway shows after 20 s without a find and after 20 s more, for a player whose continue
// point is the given one, who finds the lantern at once or not.
struct TTutorialCase {
    const char* name;
    const char* continuePoint;
    bool findAtOnce;
    std::vector<std::string> lines;
};

void PrintTo(const TTutorialCase& c, std::ostream* out) {
    *out << c.name;
}

class TutorialLinesTest : public HiddenObjectPlayTest, public ::testing::WithParamInterface<TTutorialCase> {};

// How much of the conversation strip's picture the captured frame shows (scripts/dialogue.lua: the 800 x 168
// "images/talkpanel" centred at y 584; its portrait and line cover part of it), 0 to 1.
double StripShown() {
    return PictureShownAt("images/talkpanel.png", (1024 - 800) / 2, 584);
}

TEST_P(TutorialLinesTest, TheFirstLevelShowsEachLineOnce) {
    static const TTutorialCase* c = nullptr;
    static std::vector<std::string> lines;
    // Whether the strip was drawn while each line was up (or while none was).
    static std::vector<bool> panels;
    static int stage = 0, since = 0;
    c = &GetParam();
    lines.clear();
    panels.clear();
    stage = 0;
    auto init = [] {
        TPlatform::Instance()->GetData()->GetRandom().Seed(7);
        CGameGlobals::Get()->SetCompletedLevelName(c->continuePoint);
        qntest::RunLevelScript("find/gangway/gangway.lua");
    };
    auto frames = [](int frame) {
        if (stage == 0) {
            if (ReadConversation(frame)) return;
            auto* timer = FindAs<CTimer>("Timer");
            if (!timer || timer->IsPaused() || Find("fadeLogic")) return;
            if (c->findAtOnce) ClickSpot(kLantern);
        } else if (frame - since < 10) {
            return;
        } else if (stage % 2) {
            // The frame the line was seen in, read back.
            if (stage > 1) panels.push_back(StripShown() > 0.5);
            if (lines.size() == 2) {
                TPlatform::Instance()->PostQuit(0);
                return;
            }
            IdleTwentySeconds();
        } else {
            lines.push_back(DialogueLine());
            CaptureNextFrame();
            if (Find("Dialogue")) ClickSpot(kDialoguePanel);
        }
        since = frame;
        ++stage;
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    EXPECT_EQ(lines, c->lines);
    // A line the level waits on is on the screen; without one, no strip is.
    std::vector<bool> shown;
    for (const std::string& line : c->lines) shown.push_back(!line.empty());
    EXPECT_EQ(panels, shown);
}

INSTANTIATE_TEST_SUITE_P(
    Gangway, TutorialLinesTest,
    ::testing::Values(
        // Back at the first level from the main menu's continue: still the game's first level.
        TTutorialCase{"ContinuedAtTheFirstLevel", "find/gangway/gangway.lua", false, {kStuckLine, kHelpLine}},
        // A find before the 20 s are up: only the hint-help line comes, 20 s after the find.
        TTutorialCase{"FindBeforeTheStuckLine", "", true, {kHelpLine, ""}},
        // A player further on: the gangway played again shows neither.
        TTutorialCase{"FurtherOn", "find/spot/spot.lua", false, {"", ""}}),
    [](const ::testing::TestParamInfo<TTutorialCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qntest
