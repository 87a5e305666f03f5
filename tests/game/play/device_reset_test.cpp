// SPDX-License-Identifier: MIT
// Every minigame and a hidden-object level with its real HUD, each played by mouse events as its own test
// plays it, with Alt+Enter pressed twice in the middle: the game goes full screen and back, and each time the
// device is reset and the scene games rebuild their scenes. What the player sees and holds comes through
// both resets (every object's flags, place, turn and tint, what is drawn where the objects are, the
// inventory strip and what is in the hand), and the level is then played on to its reward screen.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/app/platform_event.h"
#include "engine/render/draw_spec.h"
#include "game/play/flipsaw.h"
#include "game/play/hidden_object_gui.h"
#include "game/play/jigsaw.h"
#include "game/play/match_three.h"
#include "game/play/memory_game.h"
#include "game/play/pairs_game.h"
#include "game/play/play_window_types.h"
#include "game/play/tile_rotate.h"
#include "tests/game/play/level_players.h"

namespace qntest {
namespace {

using namespace QN50;

// What a player could tell of one object or tile.
struct TLook {
    std::string name;
    bool found = false, active = false, inScene = false;
    bool shown = false;  // its sprite is in the scene and visible
    float x = 0, y = 0, rotation = 0;
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const TLook&) const = default;
};

void PrintTo(const TLook& look, std::ostream* out) {
    *out << look.name << (look.found ? " found" : "") << (look.active ? " active" : "")
         << (look.inScene ? " in-scene" : "") << (look.shown ? " shown" : "") << " at " << look.x << ","
         << look.y << " turned " << look.rotation << " tint " << look.r << "," << look.g << "," << look.b << ","
         << look.a;
}

TLook LookOf(CPickableObject& object) {
    TLook look{Str(object.Name()), object.IsFound(), object.IsActive(), object.IsInScene()};
    if (!object.GetSprite()) return look;
    look.shown = object.IsVisible() && object.GetSprite()->GetSpriteRef()->GetParent() != nullptr;
    const vpV3d at = object.GetPosition();
    look.x = at.x;
    look.y = at.y;
    look.rotation = object.GetRotation();
    const TDrawSpec* spec = object.GetSprite()->GetDrawSpec()->GetSpec();
    // A tint of an object not drawn is no look of it.
    if (!look.shown) return look;
    look.r = spec->tint.r;
    look.g = spec->tint.g;
    look.b = spec->tint.b;
    look.a = spec->alpha;
    return look;
}

// The level's objects or tiles as a player sees them, with their identities and the screen rectangles
// they cover; the inventory strip's items and what is in the hand.
struct TLevelState {
    std::vector<TLook> looks;
    std::vector<uint64_t> ids;
    std::vector<SDL_Rect> areas;
    std::vector<std::string> items;
    std::string held;
    bool itemsBound = true;  // every item stands for an object of the scene
};

// (The scene game base has no class identity of its own to cast by.)
CPickableObjectGame* SceneGame(const char* level) {
    return dynamic_cast<CPickableObjectGame*>(Find(level));
}

CGameBoard* Board(const char* level) {
    if (auto* flip = FindAs<CFlipsaw>(level)) return flip->GetBoard();
    if (auto* rotate = FindAs<CTileRotate>(level)) return rotate->GetBoard();
    if (auto* match = FindAs<CMatchThree>(level)) return match->GetBoard();
    return nullptr;
}

void Add(TLevelState& state, CPickableObject& object) {
    state.looks.push_back(LookOf(object));
    state.ids.push_back(object.GetId());
    // Where something moves on its own the frames differ anyway: dressing (the whole background, under
    // the hints compass), and the objects that sparkle until they are used.
    if (!state.looks.back().shown || !object.IsInScene() || dynamic_cast<CSceneObject*>(&object) ||
        dynamic_cast<CPrerequisteObject*>(&object) || dynamic_cast<CActionObject*>(&object))
        return;
    const vpV3d at = object.GetPosition();
    // The sprite is drawn centred on its place; a quarter turn swaps its sides.
    const bool across = std::lround(object.GetRotation() / CJigsaw::kQuarterTurn) % 2 != 0;
    const int w = across ? object.GetHeight() : object.GetWidth();
    const int h = across ? object.GetWidth() : object.GetHeight();
    state.areas.push_back({static_cast<int>(at.x) - w / 2, static_cast<int>(at.y) - h / 2, w, h});
}

TLevelState LevelState(const char* level) {
    TLevelState state;
    if (CPickableObjectGame* game = SceneGame(level)) {
        for (const auto& object : game->GetObjects()) Add(state, *object);
        if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) {
            for (const auto& item : hud->GetItems()) {
                state.items.push_back(Str(item->GetName()));
                const vpV3d at = item->GetPosition();
                state.areas.push_back({static_cast<int>(at.x) - 20, static_cast<int>(at.y) - 20, 40, 40});
                if (item->IsHeld()) state.held = Str(item->GetName());
                bool bound = false;
                for (const auto& object : game->GetObjects())
                    bound = bound || (item->IsFor(object.get()) && item->GetObject() == object.get());
                state.itemsBound = state.itemsBound && bound;
            }
        }
        if (auto* jigsaw = dynamic_cast<CJigsaw*>(game); jigsaw && jigsaw->GetHeldPiece())
            state.held = Str(jigsaw->GetHeldPiece()->Name());
        if (auto* memory = dynamic_cast<CMemoryGame*>(game); memory && memory->GetHeldKey())
            state.held = Str(memory->GetHeldKey()->Name());
        if (auto* pairs = dynamic_cast<CPairsGame*>(game); pairs && pairs->GetFirstCard())
            state.held = Str(pairs->GetFirstCard()->Name());
    } else if (CGameBoard* board = Board(level)) {
        for (auto& column : board->GetGrid()) {
            for (CPickableObject* tile : column)
                if (tile) Add(state, *tile);
        }
    }
    return state;
}

// Pixels inside the areas, outside `moving`, that differ between the frames by more than a few levels in
// some channel; -1 when a frame is missing.
int ChangedPixels(const TestImage& before, const TestImage& after, const std::vector<SDL_Rect>& areas,
                  const SDL_Rect& moving) {
    if (before.width != after.width || before.height != after.height || before.pixels.empty()) return -1;
    int changed = 0;
    std::vector<bool> seen(before.pixels.size(), false);
    for (const SDL_Rect& area : areas) {
        for (int y = std::max(area.y, 0); y < std::min(area.y + area.h, before.height); ++y) {
            for (int x = std::max(area.x, 0); x < std::min(area.x + area.w, before.width); ++x) {
                const size_t at = static_cast<size_t>(y) * before.width + x;
                if (seen[at]) continue;
                seen[at] = true;
                const SDL_Point point{x, y};
                if (SDL_PointInRect(&point, &moving)) continue;
                if (ColoursDiffer(before.pixels[at], after.pixels[at], 4)) ++changed;
            }
        }
    }
    return changed;
}

struct TResetCase {
    const char* name;
    const char* script;
    const char* level;  // the level window's name
    const char* type;   // the type it is made as (PlayWindowTypes)
    bool sceneGame;     // its objects come from a scene, which a reset makes again
    // The moves of the case's own made first, then the player's, with the reset after `resetAfter` of the
    // player's moves, `wait` frames after the move before it.
    std::vector<TMove> (*before)();
    size_t resetAfter;
    int wait = 3;
    // Where the level's own particles drift, different from one frame to the next: left out of the
    // comparison.
    SDL_Rect moving = {0, 0, 0, 0};
};

void PrintTo(const TResetCase& c, std::ostream* out) {
    *out << c.name;
}

// What the moves around the reset saw.
struct TResetRun {
    TLevelState before, after;
    TestImage frameBefore, frameAfter;
    bool ofType = false;  // the level window is of the case's type
};

// Whether the window is of the play window type by that name.
bool IsOfType(TWindow* window, const char* type) {
    for (const TGameWindowType& entry : PlayWindowTypes())
        if (std::string(entry.name) == type) return window && window->IsKindOf(ClassToken(entry.creator));
    return false;
}

TResetRun& Seen() {
    static TResetRun run;
    return run;
}

// Looks at the level, reads the frame back, presses Alt+Enter twice, waits and looks again.
std::vector<TMove> ResetMoves(const char* level, const char* type, int wait) {
    return {
        {wait,
         [level, type] {
             Seen().ofType = IsOfType(Find(level), type);
             Seen().before = LevelState(level);
             CaptureNextFrame();
         }},
        {3,
         [] {
             Seen().frameBefore = CapturedFrame();
             ToggleFullScreen();
             ToggleFullScreen();
         }},
        {6, [] { CaptureNextFrame(); }},
        {3,
         [level] {
             Seen().frameAfter = CapturedFrame();
             Seen().after = LevelState(level);
         }},
    };
}

std::vector<TMove> NoMoves() {
    return {};
}

// A piece in the hand, turned once more: it is held through the reset.
std::vector<TMove> HoldATurnedPiece() {
    return {{5, PickUpLoosePiece},
            {3,
             [] {
                 auto* game = FindAs<CJigsaw>("jigsawGame");
                 ASSERT_TRUE(game && game->GetHeldPiece());
                 const vpV3d at = game->GetHeldPiece()->GetPosition();
                 RightClick(static_cast<int>(at.x), static_cast<int>(at.y));
             }}};
}

// One swap of a grid game made before the reset.
std::vector<TMove> SwapOnce(const char* level, TSwap (*plan)(CGameBoard&)) {
    auto swap = std::make_shared<TSwap>();
    return {{5,
             [level, plan, swap] {
                 CGameBoard* board = Board(level);
                 ASSERT_NE(board, nullptr);
                 *swap = plan(*board);
                 ASSERT_TRUE(swap->first && swap->second);
                 const vpV3d at = swap->first->GetPosition();
                 Click(static_cast<int>(at.x), static_cast<int>(at.y));
             }},
            {3, [swap] {
                 const vpV3d at = swap->second->GetPosition();
                 Click(static_cast<int>(at.x), static_cast<int>(at.y));
             }}};
}

std::vector<TMove> SwapFlipTiles() {
    return SwapOnce("flipGame", NextFlipSwap);
}

std::vector<TMove> SwapMatchTiles() {
    return SwapOnce("matchGame", [](CGameBoard& board) { return NextMatchSwap(static_cast<CMatchThreeBoard&>(board)); });
}

// One tile turned upright before the reset.
std::vector<TMove> TurnOneTile() {
    return {{5, [] {
                 CGameBoard* board = Board("rotateGame");
                 ASSERT_NE(board, nullptr);
                 CPickableObject* tile = FirstTurnedTile(*board);
                 ASSERT_NE(tile, nullptr);
                 const vpV3d at = tile->GetPosition();
                 Click(static_cast<int>(at.x), static_cast<int>(at.y));
             }}};
}

class DeviceResetTest : public MinigameHarness, public ::testing::WithParamInterface<TResetCase> {};

TEST_P(DeviceResetTest, ALevelResetMidwayLooksAsBeforeAndIsPlayedToItsRewardScreen) {
    const TResetCase& c = GetParam();
    Seen() = TResetRun();
    std::vector<TMove> moves = c.before();
    std::vector<TMove> player = LevelPlayer(c.script);
    ASSERT_LE(c.resetAfter, player.size());
    for (size_t i = 0; i < player.size(); ++i) {
        if (i == c.resetAfter) {
            for (TMove& move : ResetMoves(c.level, c.type, c.wait)) moves.push_back(std::move(move));
        }
        moves.push_back(std::move(player[i]));
    }
    const size_t switchedBefore = EventsOf(kEventFullscreen).size();
    EXPECT_TRUE(Play(c.script, 7, std::move(moves), std::string("reset_") + c.name));

    // Both key presses reached the game: the other display mode, then the first one again.
    const std::vector<TPlatformEvent> switches = EventsOf(kEventFullscreen);
    ASSERT_EQ(switches.size(), switchedBefore + 2);
    EXPECT_NE(switches[switchedBefore].param, switches[switchedBefore + 1].param);

    const TResetRun& seen = Seen();
    EXPECT_TRUE(seen.ofType) << c.level << " is not a " << c.type;
    ASSERT_FALSE(seen.before.looks.empty());
    EXPECT_EQ(seen.after.looks, seen.before.looks);
    EXPECT_EQ(seen.after.items, seen.before.items);
    EXPECT_EQ(seen.after.held, seen.before.held);
    EXPECT_TRUE(seen.after.itemsBound);
    if (c.sceneGame) {
        // The scene was made again.
        ASSERT_EQ(seen.after.ids.size(), seen.before.ids.size());
        for (size_t i = 0; i < seen.after.ids.size(); ++i)
            EXPECT_NE(seen.after.ids[i], seen.before.ids[i]) << seen.before.looks[i].name;
    }
    // Where the objects are, the frames after the resets show what they showed before.
    const int changed = ChangedPixels(seen.frameBefore, seen.frameAfter, seen.before.areas, c.moving);
    EXPECT_EQ(changed, 0);
    if (changed != 0) {
        const std::string folder = std::string(std::getenv("QN_BINARY_DIR") ? std::getenv("QN_BINARY_DIR") : ".");
        WritePng(folder + "/reset_" + c.name + "_before.png", seen.frameBefore);
        WritePng(folder + "/reset_" + c.name + "_after.png", seen.frameAfter);
    }
}

// One case for each type of level window (the first test below holds them to PlayWindowTypes).
const TResetCase kResetCases[] = {
    // The coin taken and in the hand over the scene when the resets come (once the finds have stopped
    // pulsing); it opens the chest after. The chest sparkles until then, over the key under its lid.
    {"Gangway", "find/gangway/gangway.lua", "hiddenObjectGame", "HiddenObjectGame", true, NoMoves, 3, 60,
     {337, 551, 160, 140}},
    // One pair found (once its sparkles are over) and a card of the next one turned.
    {"Pairs", "find/pairs/pairs.lua", "pairsGame", "PairsWindow", true, NoMoves, 3, 100},
    // One key in its lock, its door opening.
    {"KeyAndLock", "find/memory/memory.lua", "memoryGame", "MemoryGame", true, NoMoves, 1},
    // A turned piece in the hand, the others on the stack as they were scattered.
    {"Jigsaw", "find/jigsaw/jigsaw.lua", "jigsawGame", "Jigsaw", true, HoldATurnedPiece, 0},
    // One difference found, its circles drawn.
    {"SpotTheDifference", "find/spot/spot.lua", "spotGame", "SpotTheDiff", true, NoMoves, 1, 60},
    {"MatchThree", "find/match/match.lua", "matchGame", "MatchThree", false, SwapMatchTiles, 0},
    {"FlipTiles", "find/flip/flip.lua", "flipGame", "FlipsawWindow", false, SwapFlipTiles, 0},
    {"RotateTiles", "find/rotate/rotate.lua", "rotateGame", "GridRotate", false, TurnOneTile, 0},
};

// Every type of level window a level script can make has its case above (the hidden-object list is a part
// of its game's window, not a level).
TEST(DeviceResetCases, EveryLevelWindowTypeHasACase) {
    for (const TGameWindowType& type : PlayWindowTypes()) {
        if (std::string(type.name) == "HiddenGUI") continue;
        EXPECT_TRUE(std::any_of(std::begin(kResetCases), std::end(kResetCases),
                                [&](const TResetCase& c) { return std::string(c.type) == type.name; }))
            << type.name << " has no case in kResetCases";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DeviceResetTest, ::testing::ValuesIn(kResetCases),
                         [](const ::testing::TestParamInfo<TResetCase>& info) {
                             return std::string(info.param.name);
                         });

// The gangway's coin, its icon picture missing or not a picture at all: the strip shows its tile alone.
// Taken from the deck and reset twice (Alt+Enter, twice), the item is still taken from its slot by a click
// anywhere on the slot, carried to the chest and used there, and the level is played to its end.
struct TIconCase {
    const char* name;
    const char* content;  // what stands in the icon's file; null: no file
};

void PrintTo(const TIconCase& c, std::ostream* out) {
    *out << c.name;
}

class PicturelessItemTest : public MinigameHarness, public ::testing::WithParamInterface<TIconCase> {};

TEST_P(PicturelessItemTest, IsTakenFromItsSlotAndUsedAfterAReset) {
    const TIconCase& c = GetParam();
    const std::string icon = "assets/find/gangway/old_coin.png";
    if (c.content) {
        Write(icon, c.content);
    } else {
        ASSERT_TRUE(fs::remove(m_root / icon));
    }
    static bool heldAfterClick = false, chestOpened = false;
    static int resets = 0;
    heldAfterClick = chestOpened = false;
    // The player's moves: the listed finds, the coin, the strip, the chest, the key, the key item's dialog.
    std::vector<TMove> player = LevelPlayer("find/gangway/gangway.lua");
    ASSERT_EQ(player.size(), 6u);
    resets = static_cast<int>(EventsOf(kEventFullscreen).size());
    std::vector<TMove> moves = {std::move(player[0]), std::move(player[1])};
    moves.push_back({60, [] {
                         ToggleFullScreen();
                         ToggleFullScreen();
                     }});
    // Away from the slot's middle, where an icon the size of the coin would not reach.
    moves.push_back({10, [] { Click(512 - 30, 723 + 30); }});
    moves.push_back({3, [] {
                         heldAfterClick = FindHiddenObjectGui()->HasHeldItem();
                         MoveTo(kGangwayChest.x, kGangwayChest.y);
                         Click(kGangwayChest.x, kGangwayChest.y);
                     }});
    moves.push_back({5, [] {
                         chestOpened = SceneObject("chest")->IsFound() && FindHiddenObjectGui()->GetItems().empty();
                     }});
    moves.push_back(std::move(player[4]));
    moves.push_back(std::move(player[5]));
    EXPECT_TRUE(Play("find/gangway/gangway.lua", 7, std::move(moves), std::string("reset_icon_") + c.name));
    EXPECT_EQ(static_cast<int>(EventsOf(kEventFullscreen).size()), resets + 2);
    EXPECT_TRUE(heldAfterClick);
    EXPECT_TRUE(chestOpened);
}

INSTANTIATE_TEST_SUITE_P(Gangway, PicturelessItemTest,
                         ::testing::Values(TIconCase{"Missing", nullptr}, TIconCase{"NotAPicture", "not a picture"}),
                         [](const ::testing::TestParamInfo<TIconCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qntest
