// SPDX-License-Identifier: MIT
#include "tests/game/play/level_players.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "engine/ui/widgets/text.h"
#include "game/play/flipsaw.h"
#include "game/play/hidden_object_gui.h"
#include "game/play/tile_rotate.h"
#include "tests/tree_paths.h"
#include "tools/scene_table.h"

namespace qntest {

using namespace QN50;

namespace {

// Positions are floats but the input functions take whole pixels, so the fraction is cut off
// towards zero: 232.9 becomes 232.
int X(const vpV3d& v) {
    return static_cast<int>(v.x);
}
int Y(const vpV3d& v) {
    return static_cast<int>(v.y);
}

void ClickAt(const vpV3d& v) {
    Click(X(v), Y(v));
}

// Looked up afresh on each call, so it can be asked before the game's window exists and after it
// has gone; the result is null then.
CJigsaw* Jigsaw() {
    return FindAs<CJigsaw>("jigsawGame");
}

// A piece is told by what it is not: an object of the jigsaw that is no CSceneObject.
// FirstLoosePiece relies on this to pass over the scenery.
bool IsPiece(const CPickableObject& object) {
    return !dynamic_cast<const CSceneObject*>(&object);
}

using TCentres = std::map<std::string, std::vector<TSpot>>;

// Clicks every listed object but the key item at the centres of its layers in the sub-area shown.
TMove FindListed(int afterFrames, const TCentres& centres, const std::string& keyItem) {
    // The table and the key item are captured by value, because the move runs many frames after
    // the function that built it has returned.
    return {afterFrames, [centres, keyItem] {
                // The sub-area and the list are read when the move runs, not when it is built.
                // That lets PlayCabin queue the same move twice and have each one search the room
                // shown at that moment.
                const int area = HiddenObjectLevel()->GetSubArea();
                for (const std::string& name : ListedNames()) {
                    // The key item is left for FindKeyItem, which has to click it last and then
                    // close its dialog.
                    if (name == keyItem) continue;
                    const auto found = centres.find(name);
                    if (found == centres.end()) {
                        // This failure does not stop the move: the remaining names are still
                        // clicked, so one run reports every name the table lacks.
                        ADD_FAILURE() << "'" << name << "' is listed but not in the scene's table";
                        continue;
                    }
                    // One name can stand for several layers, and each has its own spot. Spots of
                    // another sub-area are passed over, since the same point on the screen shows
                    // something else here.
                    for (TSpot spot : found->second)
                        if (spot.area == area) ClickSpot(spot);
                }
            }};
}

// An inventory item carried from the strip's first slot to its target.
std::vector<TMove> UseFromStrip(int afterFrames, TSpot item, TSpot target) {
    // Three moves with frames between them: pick the item up from the scene, take it from the
    // strip, use it on the target. The slot is fixed, so the strip must hold the item in its first
    // place. The motion goes ahead of the last click, so the pointer is over the target when the
    // button goes down.
    return {
        {afterFrames, [item] { ClickSpot(item); }},
        {3, [] { ClickSpot(kStrip); }},
        {3,
         [target] {
             MoveTo(target.x, target.y);
             ClickSpot(target);
         }},
    };
}

// The key item clicked last, and its dialog closed.
void FindKeyItem(std::vector<TMove>& moves, int afterFrames, TSpot key) {
    // Appends to the caller's list, so it has to be called after the other moves have been added.
    moves.push_back({afterFrames, [key] { ClickSpot(key); }});
    moves.push_back(CloseKeyItemDialog());
}

// The listed objects, then the coin carried to the chest.
std::vector<TMove> PlayGangway() {
    std::vector<TMove> moves = {FindListed(5, SceneCentres("gangway"), "brass key")};
    Append(moves, UseFromStrip(60, kGangwayCoin, kGangwayChest));
    FindKeyItem(moves, 60, kGangwayKey);
    return moves;
}

// The crowbar carried to the crate first: the spyglass inside can be found once the lid is off.
std::vector<TMove> PlayHold() {
    const TCentres centres = SceneCentres("hold");
    // The at() calls throw when the scene's table has no layer of that name, and front() takes the
    // lowest layer where several share it.
    std::vector<TMove> moves = UseFromStrip(5, centres.at("crowbar").front(), centres.at("crate").front());
    moves.push_back(FindListed(40, centres, "ship log"));
    FindKeyItem(moves, 60, centres.at("ship log").front());
    return moves;
}

// The cabin's listed objects, the door to the store room with the keyring carried to its sea chest, the
// store room's listed objects, and back.
std::vector<TMove> PlayCabin() {
    const TCentres centres = SceneCentres("cabin");
    const TSpot keyring = centres.at("keyring").front(), door = centres.at("door").front(),
                chest = centres.at("sea chest").front(), back = centres.at("back").front();
    // The first FindListed searches the room the level opens in, the second the room behind the
    // door. The keyring is clicked on its own before the door, so that it lies in the strip when
    // the chest is reached.
    std::vector<TMove> moves = {
        FindListed(5, centres, "medal"),
        {3, [keyring] { ClickSpot(keyring); }},
        {30, [door] { ClickSpot(door); }},
        {5, [] { ClickSpot(kStrip); }},
        {3,
         [chest] {
             MoveTo(chest.x, chest.y);
             ClickSpot(chest);
         }},
        FindListed(5, centres, "medal"),
        {30, [back] { ClickSpot(back); }},
    };
    FindKeyItem(moves, 30, centres.at("medal").front());
    return moves;
}

// The cards are taken pair by pair, A then B of each kind. Only the first click waits five frames
// for the level to settle; the later ones follow three frames apart.
std::vector<TMove> PlayPairs() {
    std::vector<TMove> moves;
    int after = 5;
    for (TSpot card : {kStarA, kStarB, kMoonA, kMoonB, kSunA, kSunB}) {
        moves.push_back({after, [card] { ClickSpot(card); }});
        after = 3;
    }
    return moves;
}

// The keys do not hang level with their locks: key 1 goes from height 400 to 200, key 2 from 600
// to 400 and key 3 from 200 to 600.
std::vector<TMove> PlayMemory() {
    return {
        {5, [] { Drag(kKeyX, kKey1Y, kLockX, kLock1Y); }},
        {3, [] { Drag(kKeyX, kKey2Y, kLockX, kLock2Y); }},
        {3, [] { Drag(kKeyX, kKey3Y, kLockX, kLock3Y); }},
    };
}

// A single repeating move that alternates by itself: with a piece in hand it places it, otherwise
// it picks one up. It ends when nothing is held and no loose piece is left.
std::vector<TMove> PlayJigsaw() {
    return {{3,
             [] {
                 // TLevelRun::Frame asks the repeat condition just before this action, so the
                 // jigsaw is known to be there.
                 if (Jigsaw()->GetHeldPiece())
                     TurnAndPlaceHeldPiece();
                 else
                     PickUpLoosePiece();
             },
             [] { return Jigsaw() && (Jigsaw()->GetHeldPiece() || FirstLoosePiece(*Jigsaw())); }}};
}

// A swap is picked in two moves: the first tile, then the second.
TMove PickSwaps(std::function<TSwap()> plan, std::function<bool()> more) {
    // Shared between the two lambdas, which are copied into the move: the repeat condition has to
    // see the swap that the action has half done.
    auto pending = std::make_shared<TSwap>();
    return {2,
            [pending, plan] {
                // No first tile means no swap is under way, so a new one is planned from the board
                // as it now stands. An empty plan clicks nothing.
                if (!pending->first) {
                    *pending = plan();
                    if (pending->first) ClickAt(pending->first->GetPosition());
                    return;
                }
                // Clearing the swap makes the next go plan again. The repeat condition holds while
                // a first tile is pending, so a swap once begun gets its second click even if
                // more() has turned false.
                ClickAt(pending->second->GetPosition());
                *pending = TSwap();
            },
            [pending, more] { return pending->first != nullptr || more(); }};
}

CMatchThreeBoard* MatchBoard() {
    auto* game = FindAs<CMatchThree>("matchGame");
    return game ? game->GetBoard() : nullptr;
}

// Swaps until one run of four has gone (its cells above stay empty), then "Done".
std::vector<TMove> PlayMatch() {
    // A missing board counts as cleared. This ends the repeat, and it also keeps the condition
    // below from dereferencing a null board.
    auto cleared = [] {
        CMatchThreeBoard* board = MatchBoard();
        if (!board) return true;
        for (auto& column : board->GetGrid()) {
            for (CPickableObject* tile : column)
                if (TileKind(tile).empty()) return true;
        }
        return false;
    };
    // The swapping also stops when NextMatchSwap has nothing left to offer. The 60 frames before
    // "Done" count from the frame in which the condition failed.
    return {
        PickSwaps([] { return NextMatchSwap(*MatchBoard()); },
                  [cleared] { return !cleared() && NextMatchSwap(*MatchBoard()).first != nullptr; }),
        {60, [] { ClickSpot(kMatchDone); }},
    };
}

CGameBoard* FlipBoard() {
    auto* game = FindAs<CFlipsaw>("flipGame");
    return game ? game->GetBoard() : nullptr;
}

// Repeats until the board reports itself solved or has gone with its window.
std::vector<TMove> PlayFlip() {
    return {PickSwaps([] { return NextFlipSwap(*FlipBoard()); },
                      [] { return FlipBoard() && !FlipBoard()->IsSolved(); })};
}

CGameBoard* RotateBoard() {
    auto* game = FindAs<CTileRotate>("rotateGame");
    return game ? game->GetBoard() : nullptr;
}

// One click a go: a tile that needs several turns stays the first turned one until its angle is 0,
// then the next tile comes up.
std::vector<TMove> PlayRotate() {
    return {{2, [] { ClickAt(FirstTurnedTile(*RotateBoard())->GetPosition()); },
             [] { return RotateBoard() && FirstTurnedTile(*RotateBoard()); }}};
}

// Fixed spots, with nothing read from the windows, so they have to agree with the level's scene
// table.
std::vector<TMove> PlaySpot() {
    return {
        {5, [] { ClickSpot(kLampB); }},
        {3, [] { ClickSpot(kCatA); }},
        {3, [] { ClickSpot(kFlowerB); }},
    };
}

}  // namespace

// Null while no such level is open. FindListed and SceneObject use the result unchecked, so they
// may run only while the level is up.
CHiddenObjectGame* HiddenObjectLevel() {
    return FindAs<CHiddenObjectGame>("hiddenObjectGame");
}

namespace {

// A layer's coverage on the canvas: whether its picture is (mostly) opaque at a canvas point. Painted layers
// (JPEGs) cover their whole rectangle.
struct TLayerCover {
    // Borrowed from the scene table, which has to outlive the cover and keep its layers in place.
    const tools::TSceneLayer* layer = nullptr;
    int area = 0;
    // Left empty for a painted layer, which Covers takes as opaque all over.
    TestImage picture;

    bool Covers(int x, int y) const {
        // Canvas coordinates become picture coordinates: with left 100 and width 50, x 149 is
        // column 49 and inside, x 150 is column 50 and outside.
        const int px = x - layer->left, py = y - layer->top;
        if (px < 0 || py < 0 || px >= layer->width || py >= layer->height) return false;
        if (picture.pixels.empty()) return true;
        // A picture may be smaller than the rectangle its layer names; the rest of the rectangle
        // covers nothing.
        if (px >= picture.width || py >= picture.height) return false;
        // The top byte is the alpha: 128 and above counts as covering, 127 does not.
        return (picture.At(px, py) >> 24) >= 128;
    }
};

// Layers of two different scenes ("day-scn-...", "night-scn-...") are never shown together.
bool OtherScenes(const tools::TSceneLayer& a, const tools::TSceneLayer& b) {
    // The part before the mark is compared: "day" against "night" differs. A layer without the
    // mark belongs to no single scene and can hide layers of any.
    const size_t sa = a.name.find("-scn-"), sb = b.name.find("-scn-");
    return sa != std::string::npos && sb != std::string::npos && a.name.compare(0, sa, b.name, 0, sb) != 0;
}

}  // namespace

// Works in two passes. The first gives every layer its sub-area and picture; the second looks for
// the click points and needs all of them, since the layers that hide one come later in the table.
std::map<std::string, std::vector<TSpot>> SceneCentres(const std::string& level) {
    tools::TSceneTable table;
    std::string error;
    EXPECT_TRUE(tools::ReadSceneTable(qntest::SourcePath(QN_DEMO_ROOT) + "/scenes/" + level + ".txt", table, &error))
        << error;
    const std::string split = qntest::SourcePath(QN_DEMO_ROOT) + "/assets/find/" + level + "/split/";
    std::vector<TLayerCover> covers;
    // Starts below zero so that the first "Background" layer opens sub-area 0.
    int area = -1;
    for (const tools::TSceneLayer& layer : table.layers) {
        // Every "Background" layer starts the next sub-area.
        if (layer.name == "Background") ++area;
        TLayerCover cover{&layer, area, {}};
        const std::string& file = layer.splitFile;
        const bool painted = file.size() >= 4 && file.compare(file.size() - 4, 4, ".jpg") == 0;
        if (!painted) {
            EXPECT_TRUE(ReadPng(split + file, cover.picture)) << split + file;
        }
        covers.push_back(std::move(cover));
    }
    std::map<std::string, std::vector<TSpot>> centres;
    for (size_t i = 0; i < covers.size(); ++i) {
        const tools::TSceneLayer& layer = *covers[i].layer;
        // Where a player clicks: the point of the layer's picture nearest its centre that no layer above
        // hides; the centre itself when every point is hidden (under a lid that comes off first).
        const int cx = layer.left + layer.width / 2, cy = layer.top + layer.height / 2;
        // The centre is the fallback, kept when the search below finds no visible point.
        TSpot spot{cx, cy, covers[i].area};
        long best = -1;
        // Clipped to the canvas, because a layer may hang over its edge where nobody can click.
        for (int y = std::max(layer.top, 0); y < std::min(layer.top + layer.height, table.height); ++y) {
            for (int x = std::max(layer.left, 0); x < std::min(layer.left + layer.width, table.width); ++x) {
                // The squared distance orders the points just as the distance would: a point 3
                // across and 4 down gives 25.
                const long distance = static_cast<long>(x - cx) * (x - cx) + static_cast<long>(y - cy) * (y - cy);
                // The cheap distance test comes first, so the pictures are consulted only for
                // points that would improve on the best. On a tie the earlier point stays, the
                // upper one and then the left one.
                if ((best >= 0 && distance >= best) || !covers[i].Covers(x, y)) continue;
                bool hidden = false;
                // Later layers in the table lie above earlier ones. Only those of the same
                // sub-area that can appear together with this one may hide it.
                for (size_t above = i + 1; above < covers.size() && !hidden; ++above)
                    hidden = covers[above].area == covers[i].area && !OtherScenes(*covers[above].layer, layer) &&
                             covers[above].Covers(x, y);
                if (hidden) continue;
                best = distance;
                spot.x = x;
                spot.y = y;
            }
        }
        const size_t scene = layer.name.find("-scn-");
        // The mark is five characters long: in "night-scn-pick-candle" it starts at 5, so the
        // label is taken from 10 on and is "pick-candle".
        const std::string label = scene == std::string::npos ? layer.name : layer.name.substr(scene + 5);
        // Layers that come to the same display name share an entry, with their spots in table
        // order.
        centres[Str(CPickableObject::MakeDisplayName(label.c_str()))].push_back(spot);
    }
    return centres;
}

std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) {
        for (const auto& entry : hud->GetEntries()) {
            const std::string label = Str(static_cast<TText*>(entry->GetWindow())->GetLabel());
            // "candle (3)" is cut at 6 and gives "candle"; a label without a count is kept whole.
            names.push_back(label.substr(0, label.find(" (")));
        }
    }
    return names;
}

// The first object of that name wins. The level keeps ownership, so the pointer must not be held
// beyond it.
CPickableObject* SceneObject(const std::string& name) {
    for (const auto& object : HiddenObjectLevel()->GetObjects())
        if (Str(object->Name()) == name) return object.get();
    return nullptr;
}

TMove CloseKeyItemDialog() {
    return {10, [] {
                // Checked before the click, since the click is what closes the dialog.
                EXPECT_NE(Find("keyitems"), nullptr);
                ClickSpot(kScreenMiddle);
            }};
}

CPickableObject* FirstTurnedTile(CGameBoard& board) {
    for (auto& column : board.GetGrid()) {
        for (CPickableObject* tile : column) {
            // Compared exactly with 0, and each cell must hold a tile.
            if (tile->GetRotation() != 0.0f) return tile;
        }
    }
    return nullptr;
}

namespace {

// The tile standing in cell (x, y) and the tile whose home that cell is.
std::pair<CPickableObject*, CPickableObject*> TilesOfCell(CGameBoard& board, int x, int y) {
    const vpV3d centre = board.CellCentre(x, y);
    CPickableObject* belonging = nullptr;
    for (auto& column : board.GetGrid()) {
        for (CPickableObject* tile : column) {
            // Exact comparison of floats: it relies on home positions equal to the cell centres to
            // the last bit. If no tile's home matches, the second result is null.
            if (tile->GetHomePosition().x == centre.x && tile->GetHomePosition().y == centre.y) belonging = tile;
        }
    }
    return {board.GetGrid()[x][y], belonging};
}

}  // namespace

TSwap NextFlipSwap(CGameBoard& board) {
    TSwap swap;
    for (int x = 0; x < board.GetColumnCount(); ++x) {
        for (int y = 0; y < board.GetRowCount(); ++y) {
            auto [standing, belonging] = TilesOfCell(board, x, y);
            if (standing == belonging) continue;
            // The first wrong cell is kept as the fallback while the search goes on for a mutual
            // pair. Swapping the fallback pair still brings one tile home; a mutual pair brings
            // home two.
            if (!swap.first) swap = {belonging, standing, false};
            // Does the one standing here belong where the belonging one stands?
            if (standing->GetHomePosition().x == belonging->GetPosition().x &&
                standing->GetHomePosition().y == belonging->GetPosition().y) {
                return {belonging, standing, true};
            }
        }
    }
    return swap;
}

// A null tile and a tile without a sprite both give the empty string, so callers can compare kinds
// without checking for emptied cells.
std::string TileKind(CPickableObject* tile) {
    return tile && tile->GetSprite() ? Str(tile->GetTexture()->GetName()) : "";
}

TSwap NextMatchSwap(CMatchThreeBoard& board) {
    CGameBoard::Grid& grid = board.GetGrid();
    const int bottom = board.GetRowCount() - 1;
    const std::string kind = TileKind(grid[0][bottom]);
    for (int x = 1; x <= 4; ++x) {
        const bool wanted = x < 4;
        // Cells 1 to 3 must match the corner tile and cell 4 must not. With a bottom row of A A B
        // A A, cell 2 is put right first, and cell 4 on a later call. The board needs at least
        // five columns.
        if ((TileKind(grid[x][bottom]) == kind) == wanted) continue;
        TSwap swap;
        swap.first = grid[x][bottom];
        for (int sx = 0; sx < board.GetColumnCount() && !swap.second; ++sx) {
            // The partner never comes from the bottom two rows: with eight rows bottom is 7 and sy
            // runs from 0 to 5.
            for (int sy = 0; sy < bottom - 1 && !swap.second; ++sy) {
                if ((TileKind(grid[sx][sy]) == kind) == wanted) swap.second = grid[sx][sy];
            }
        }
        return swap;
    }
    return TSwap();
}

CPickableObject* FirstLoosePiece(CJigsaw& game) {
    for (const auto& object : game.GetObjects())
        if (IsPiece(*object) && !object->IsFound()) return object.get();
    return nullptr;
}

int TurnsLeft(const CPickableObject& piece) {
    // Rounded to whole quarters first, so a slightly inexact angle does not lose one. One quarter
    // given leaves 3, and the last % 4 turns the 4 of an upright piece into 0.
    return (4 - static_cast<int>(std::lround(piece.GetRotation() / CJigsaw::kQuarterTurn))) % 4;
}

void PickUpLoosePiece() {
    CPickableObject* piece = Jigsaw() ? FirstLoosePiece(*Jigsaw()) : nullptr;
    // A failed ASSERT returns from this function, so the null piece is not dereferenced below.
    ASSERT_NE(piece, nullptr);
    const vpV3d at = piece->GetPosition();
    // The button stays down on return; TurnAndPlaceHeldPiece releases it over the piece's home.
    Press(X(at), Y(at));
    MoveTo(X(at) + 1, Y(at));
}

void TurnAndPlaceHeldPiece() {
    CPickableObject* held = Jigsaw() ? Jigsaw()->GetHeldPiece() : nullptr;
    ASSERT_NE(held, nullptr);
    const vpV3d home = held->GetHomePosition();
    // The number of turns is taken once, before the first click. The left button stays held
    // meanwhile, so the piece is still in hand.
    for (int i = TurnsLeft(*held); i > 0; --i) RightClick(X(home), Y(home));
    MoveTo(X(home), Y(home));
    Release(X(home), Y(home));
}

std::vector<std::string> DemoChain() {
    const std::string assets = qntest::SourcePath(QN_DEMO_ROOT) + "/assets/";
    // The quoted text after the first `key` of the script and the `(` or `=` after it; empty when there is none.
    const auto named = [&](const std::string& script, const std::string& key) {
        // A script that cannot be opened reads as empty text, so the key is not found and the
        // chain ends there.
        std::ifstream in(assets + script);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        size_t at = text.find(key);
        if (at == std::string::npos) return std::string();
        // For nextLevelScript = "find/a.lua" this skips the blanks and the equals sign and lands
        // on the quote. If something else follows, such as a variable, there is no name to take.
        at = text.find_first_not_of(" \t(=", at + key.size());
        if (at == std::string::npos || text[at] != '"') return std::string();
        const size_t end = text.find('"', at + 1);
        return end == std::string::npos ? std::string() : text.substr(at + 1, end - at - 1);
    };
    std::vector<std::string> chain;
    // The scripts are searched as text, not run. Each is added before it is searched, so the last
    // one, which names no successor, is in the chain too.
    for (std::string script = named("scripts/mainmenu.lua", "StartGame"); !script.empty();
         script = named(script, "nextLevelScript")) {
        chain.push_back(script);
        // A chain longer than any demo's is a loop.
        if (chain.size() > 100) break;
    }
    return chain;
}

std::vector<TMove> LevelPlayer(const std::string& script) {
    // The table holds functions, not finished moves, so only the level asked for builds its list
    // and reads its scene table.
    static const std::map<std::string, std::function<std::vector<TMove>()>> players = {
        {"find/gangway/gangway.lua", PlayGangway}, {"find/pairs/pairs.lua", PlayPairs},
        {"find/memory/memory.lua", PlayMemory},    {"find/jigsaw/jigsaw.lua", PlayJigsaw},
        {"find/match/match.lua", PlayMatch},       {"find/flip/flip.lua", PlayFlip},
        {"find/rotate/rotate.lua", PlayRotate},    {"find/hold/hold.lua", PlayHold},
        {"find/spot/spot.lua", PlaySpot},          {"find/cabin/cabin.lua", PlayCabin},
    };
    const auto player = players.find(script);
    return player == players.end() ? std::vector<TMove>() : player->second();
}

}  // namespace qntest
