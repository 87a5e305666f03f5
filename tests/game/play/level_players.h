// SPDX-License-Identifier: MIT
#pragma once

// The demo's levels played by mouse events alone, shared by each level's own test and by the playthrough of
// the whole demo. A player reads the window tree only to learn where things are on the screen; every move
// it makes is a mouse event. Each level's player takes the level from its start to its reward screen
// whatever the random draw laid out.

#include <map>
#include <string>
#include <vector>

#include "game/play/game_board.h"
#include "game/play/hidden_object_game.h"
#include "game/play/jigsaw.h"
#include "game/play/match_three.h"
#include "tests/game/play/minigame_harness.h"

namespace qntest {

// A point on the screen.
struct TSpot {
    int x, y;
    int area = 0;  // for a layer of a scene, the sub-area the layer belongs to
};

inline void ClickSpot(TSpot spot) {
    Click(spot.x, spot.y);
}

// ---- Hidden-object levels ----

CHiddenObjectGame* HiddenObjectLevel();
// Where a player clicks each layer of a demo scene (demo/quillmere/scenes/<level>.txt, its pictures in the
// split cache), by the name the list gives it, with its sub-area: the point of the layer's picture nearest
// its centre that no layer above hides, or its centre when it lies wholly under others. A layer of one of
// the scenes ("night-scn-pick-candle") is the object after the scene's name.
std::map<std::string, std::vector<TSpot>> SceneCentres(const std::string& level);
// The names on the list, without their counts.
std::vector<std::string> ListedNames();
// The object of the hidden-object level by its name, or null.
CPickableObject* SceneObject(const std::string& name);

// Ten frames after a key item was clicked: its dialog is open, and a click closes it.
TMove CloseKeyItemDialog();

// The inventory strip's first slot; the middle of the screen, where a click closes the key item's dialog.
constexpr TSpot kStrip{517, 728}, kScreenMiddle{512, 384};

// The gangway (demo/quillmere/scenes/gangway.txt): the coin to carry to the chest, and the key item.
constexpr TSpot kGangwayCoin{417, 673}, kGangwayChest{375, 590}, kGangwayKey{374, 601};

// ---- Grid games ----

// The first tile (column by column) not yet upright, or null.
CPickableObject* FirstTurnedTile(CGameBoard& board);

// Two tiles to pick one after the other.
struct TSwap {
    CPickableObject* first = nullptr;
    CPickableObject* second = nullptr;
    bool mutual = false;  // each belongs in the other's cell
};
// Flip tiles: two tiles that belong in each other's cells when there are any, else the tile that belongs in
// the first wrong cell and the tile standing there; no tiles when the picture is whole.
TSwap NextFlipSwap(CGameBoard& board);
// Match three: the next swap towards four of the kind of the bottom-left tile in the bottom row's first
// four cells (with a fifth cell of another kind); no tiles when that run stands ready.
TSwap NextMatchSwap(CMatchThreeBoard& board);
// The picture a tile shows; empty for an emptied cell.
std::string TileKind(CPickableObject* tile);
// Where the match-three level's "Done" button is.
constexpr TSpot kMatchDone{512, 644};

// ---- Jigsaw ----

// The first piece not yet placed, or null.
CPickableObject* FirstLoosePiece(CJigsaw& game);
// Quarter turns still to give for the angle to come round to 0.
int TurnsLeft(const CPickableObject& piece);
// Picks up whatever piece lies at the first loose piece's place.
void PickUpLoosePiece();
// Turns the held piece right with the right button and drops it on its home.
void TurnAndPlaceHeldPiece();

// ---- Key and lock, pairs, spot the difference (their scenes' tables) ----

constexpr int kLockX = 200, kLock1Y = 200, kLock2Y = 400, kLock3Y = 600;
constexpr int kKeyX = 700, kKey3Y = 200, kKey1Y = 400, kKey2Y = 600;

constexpr TSpot kStarA{232, 230}, kMoonA{512, 230}, kSunB{792, 230}, kMoonB{232, 500}, kSunA{512, 500},
    kStarB{792, 500};

constexpr TSpot kLampA{355, 230}, kLampB{859, 230}, kCatA{130, 560}, kFlowerB{904, 500};

// ---- Whole levels ----

// The scripts "New game" leads through: the level the main menu starts, each next level its game window
// names (nextLevelScript), and the closing screen the last one names.
std::vector<std::string> DemoChain();

// The moves that play the demo level of this script from its start to its reward screen; none for a
// script the demo has no player for.
std::vector<TMove> LevelPlayer(const std::string& script);

}  // namespace qntest
