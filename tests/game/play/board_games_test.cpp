// SPDX-License-Identifier: MIT
// The grid minigames on the running game: the game board's geometry, swaps, turns and its refusal of boards
// without cells, and each demo minigame level played headless from its script by clicks alone, on a fixed
// random seed, to the reward screen and on into the fade towards the next level, with a screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/play/flipsaw.h"
#include "game/play/game_board.h"
#include "game/play/match_three.h"
#include "game/play/tile_rotate.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/game/play/level_players.h"
#include "tests/tree_paths.h"

namespace qntest {
namespace {

using namespace QN50;

using BoardGamesTest = MinigameHarness;

constexpr float kQuarterTurn = 1.5707964f;

// A picture of that size in the asset folder: every pixel's red and green are its x and y.
void WritePicture(const fs::path& root, const std::string& name, int width, int height) {
    TestImage image(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.pixels[static_cast<size_t>(y) * width + x] =
            0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8;
    }
    fs::create_directories(root / "assets/pictures");
    ASSERT_TRUE(WritePng((root / "assets/pictures" / (name + ".png")).string(), image));
}

vpPoint PointOf(const vpV3d& position) {
    return vpPoint(static_cast<int32_t>(position.x), static_cast<int32_t>(position.y));
}

// ---- The board ----

struct TGeometryCase {
    const char* picture;
    int columns, rows;
    int tileWidth, tileHeight;
    std::vector<std::tuple<int, int, float, float>> centres;  // cell x, y and its centre
};

TEST_F(BoardGamesTest, APictureIsCutIntoCellsCentredOnTheOrigin) {
    WritePicture(m_root, "p300x200", 300, 200);
    WritePicture(m_root, "p320x200", 320, 200);
    EXPECT_EQ(RunGame([] {
                  const TGeometryCase cases[] = {
                      {"pictures/p300x200.png", 3, 2, 100, 100, {{0, 0, 412, 334}, {2, 1, 612, 434}}},
                      // Integer division: the cells do not cover the picture exactly.
                      {"pictures/p320x200.png", 3, 3, 106, 66, {{0, 0, 405, 317}, {2, 2, 617, 449}}},
                  };
                  for (const TGeometryCase& c : cases) {
                      SCOPED_TRACE(c.picture);
                      CGameBoard board(vpV3d(512, 384, 0), c.columns, c.rows, c.columns * c.rows, c.picture);
                      board.BuildFromTexture();
                      EXPECT_EQ(board.GetColumnCount(), c.columns);
                      EXPECT_EQ(board.GetRowCount(), c.rows);
                      EXPECT_EQ(board.GetTileWidth(), c.tileWidth);
                      EXPECT_EQ(board.GetTileHeight(), c.tileHeight);
                      board.PlaceTiles();
                      for (const auto& [x, y, cx, cy] : c.centres) {
                          CPickableObject* tile = board.GetGrid()[x][y];
                          ASSERT_NE(tile, nullptr);
                          EXPECT_EQ(Str(tile->Name()), "gameTile " + std::to_string(x) + "," + std::to_string(y));
                          EXPECT_FLOAT_EQ(tile->GetHomePosition().x, cx);
                          EXPECT_FLOAT_EQ(tile->GetHomePosition().y, cy);
                          // The tile shows its own part of the picture and is hit around its centre.
                          const TRect& source = tile->GetSprite()->GetDrawSpec()->GetSpec()->sourceRect;
                          EXPECT_EQ(std::make_tuple(source.left, source.top, source.right, source.bottom),
                                    std::make_tuple(x * c.tileWidth, y * c.tileHeight, (x + 1) * c.tileWidth,
                                                    (y + 1) * c.tileHeight));
                          EXPECT_EQ(board.TileAt(PointOf(tile->GetHomePosition())), tile);
                          EXPECT_EQ(tile->GetWidth(), c.tileWidth);
                      }
                      EXPECT_TRUE(board.IsSolved());
                  }
              }),
              0);
}

TEST_F(BoardGamesTest, SwapsExchangeCellsAndPlacesAndOnlyAHomeBoardIsSolved) {
    WritePicture(m_root, "p300x200", 300, 200);
    EXPECT_EQ(RunGame([] {
                  CGameBoard board(vpV3d(512, 384, 0), 3, 2, 6, "pictures/p300x200.png");
                  board.BuildFromTexture();
                  board.PlaceTiles();
                  CGameBoard::Grid& grid = board.GetGrid();
                  CPickableObject* a = grid[0][0];
                  CPickableObject* b = grid[2][1];

                  // The same tile twice changes nothing.
                  board.SwapTiles(a, a);
                  EXPECT_EQ(grid[0][0], a);
                  EXPECT_TRUE(board.IsSolved());

                  // Two tiles far apart change cells and positions.
                  board.SwapTiles(a, b);
                  EXPECT_EQ(grid[0][0], b);
                  EXPECT_EQ(grid[2][1], a);
                  EXPECT_FLOAT_EQ(a->GetPosition().x, 612);
                  EXPECT_FLOAT_EQ(b->GetPosition().y, 334);
                  EXPECT_FALSE(board.IsSolved());
                  EXPECT_EQ(board.TileAt(vpPoint(612, 434)), a);
                  // Placing keeps them in their new cells; swapping back makes the board whole.
                  board.PlaceTiles();
                  EXPECT_FALSE(board.IsSolved());
                  board.SwapTiles(b, a);
                  EXPECT_TRUE(board.IsSolved());

                  // A tile four quarter turns on is unturned again, exactly; one quarter short is not.
                  for (int i = 0; i < 3; ++i) a->Rotate(kQuarterTurn);
                  EXPECT_FALSE(board.IsSolved());
                  a->Rotate(kQuarterTurn);
                  EXPECT_EQ(a->GetRotation(), 0.0f);
                  EXPECT_TRUE(board.IsSolved());

                  // A shuffle on a fixed seed moves tiles; placed, the board is solved only with every
                  // tile back in its own cell.
                  TPlatform::Instance()->GetData()->GetRandom().Seed(3);
                  board.Shuffle();
                  board.PlaceTiles();
                  bool allHome = true;
                  for (int x = 0; x < 3; ++x) {
                      for (int y = 0; y < 2; ++y) allHome = allHome && grid[x][y]->IsAtHome();
                  }
                  EXPECT_FALSE(allHome);
                  EXPECT_EQ(board.IsSolved(), allHome);

                  // Random turns are whole quarter turns.
                  board.RotateTilesRandomly();
                  for (int x = 0; x < 3; ++x) {
                      for (int y = 0; y < 2; ++y) {
                          const float quarters = grid[x][y]->GetRotation() / kQuarterTurn;
                          EXPECT_EQ(quarters, std::round(quarters));
                          EXPECT_LT(quarters, 4.0f);
                      }
                  }
              }),
              0);
}

TEST_F(BoardGamesTest, ABoardWithoutCellsOrPictureHitsNothingAndIsSolved) {
    WritePicture(m_root, "p300x200", 300, 200);
    EXPECT_EQ(RunGame([] {
                  // Sizes a description may give: missing (0), negative, beyond any screen.
                  const std::pair<int, int> sizes[] = {{0, 3}, {3, 0}, {0, 0}, {-1, 2}, {101, 1}};
                  for (const auto& [columns, rows] : sizes) {
                      SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
                      CGameBoard board(vpV3d(512, 384, 0), columns, rows, columns * rows, "pictures/p300x200.png");
                      board.BuildFromTexture();
                      board.Shuffle();
                      board.RotateTilesRandomly();
                      board.PlaceTiles();
                      EXPECT_EQ(board.GetColumnCount(), 0);
                      EXPECT_EQ(board.GetRowCount(), 0);
                      EXPECT_EQ(board.TileAt(vpPoint(512, 384)), nullptr);
                      EXPECT_TRUE(board.IsSolved());
                      board.Draw();

                      CGameBoard pictures(vpV3d(0, 0, 0), columns, rows);
                      pictures.BuildFromTextures({vpGetEngineFactory()->LoadTexture("pictures/p300x200.png")});
                      EXPECT_EQ(pictures.GetColumnCount(), 0);
                  }
                  // A picture that does not load leaves the tiles without sprites.
                  CGameBoard board(vpV3d(512, 384, 0), 2, 2, 4, "pictures/none.png");
                  board.BuildFromTexture();
                  board.PlaceTiles();
                  EXPECT_EQ(board.GetGrid()[0][0]->GetSprite(), nullptr);
                  EXPECT_EQ(board.TileAt(vpPoint(512, 384)), nullptr);
                  EXPECT_TRUE(board.IsSolved());
                  board.Draw();
              }),
              0);
    EXPECT_NE(LogText().find("a game board of 0 x 3 cells cannot be laid out"), std::string::npos);
    EXPECT_NE(LogText().find("the game board's picture 'pictures/none.png' is missing"), std::string::npos);
}

// ---- Rotate tiles ----

// Per tile: its quarter turns at the start and the clicks it took to stand upright.
std::map<std::string, std::pair<int, int>>& RotateRecord() {
    static std::map<std::string, std::pair<int, int>> tiles;
    return tiles;
}

CTileRotate* RotateGame() {
    return FindAs<CTileRotate>("rotateGame");
}

int QuarterTurns(const CPickableObject* tile) {
    return static_cast<int>(std::lround(tile->GetRotation() / kQuarterTurn)) % 4;
}

// The first tile still turned, counted as clicked; null when none is.
CPickableObject* NextTileToClick() {
    CTileRotate* game = RotateGame();
    if (!game) return nullptr;
    EXPECT_FALSE(game->IsLevelEnded());
    CPickableObject* tile = FirstTurnedTile(*game->GetBoard());
    if (tile) ++RotateRecord()[Str(tile->Name())].second;
    return tile;
}

TEST_F(BoardGamesTest, RotateTilesIsPlayedUprightByClicksToTheRewardScreen) {
    // On this seed the compass's nine tiles start 2 3 3 / 1 0 0 / 2 1 0 quarter turns round (column by
    // column), which takes 12 clicks.
    constexpr int kClicks = 12;
    std::vector<TMove> moves = {{2, [] {
                                     CTileRotate* game = RotateGame();
                                     ASSERT_NE(game, nullptr);
                                     ASSERT_EQ(game->GetBoard()->GetColumnCount(), 3);
                                     for (auto& column : game->GetBoard()->GetGrid()) {
                                         for (CPickableObject* tile : column)
                                             RotateRecord()[Str(tile->Name())] = {QuarterTurns(tile), 0};
                                     }
                                     // A click beside the board turns nothing.
                                     EXPECT_FALSE(game->OnMouseDown(vpPoint(5, 700)));
                                 }}};
    for (int i = 0; i < kClicks; ++i) {
        moves.push_back({2, [] {
                             CPickableObject* tile = NextTileToClick();
                             ASSERT_NE(tile, nullptr);
                             const vpPoint at = PointOf(tile->GetPosition());
                             Click(at.x, at.y);
                         }});
    }
    EXPECT_TRUE(Play("find/rotate/rotate.lua", 40, moves, "rotate"));

    // Each tile took the quarter turns it lacked: one click from three quarters, three from one.
    ASSERT_EQ(RotateRecord().size(), 9u);
    for (const auto& [tile, turnsAndClicks] : RotateRecord()) {
        const auto [turns, clicks] = turnsAndClicks;
        EXPECT_EQ(clicks, (4 - turns) % 4) << tile;
    }
}

// ---- Flip tiles ----

CFlipsaw* FlipGame() {
    return FindAs<CFlipsaw>("flipGame");
}

// What the flip run saw.
struct TFlipRun {
    CPickableObject* first = nullptr;   // the tile picked first in the current swap
    CPickableObject* second = nullptr;  // and the one it goes to
    bool mutual = false;                // the two belong in each other's cells
    int swaps = 0;
    int mutualSwaps = 0;
    std::string problems;
};

TFlipRun& Flip() {
    static TFlipRun run;
    return run;
}

// Chooses the next swap.
void ChooseSwap(CGameBoard& board) {
    TFlipRun& run = Flip();
    const TSwap swap = NextFlipSwap(board);
    run.first = swap.first;
    run.second = swap.second;
    run.mutual = swap.mutual;
}

float TintGreen(CPickableObject* tile) {
    return tile->GetSprite()->GetDrawSpec()->GetSpec()->tint.g;
}

TEST_F(BoardGamesTest, FlipTilesIsPlayedWholeByPairsOfPicksToTheRewardScreen) {
    // On this seed the shuffle leaves the harbour's twelve tiles in need of this many swaps.
    constexpr int kSwaps = 10;
    std::vector<TMove> moves = {
        // The same tile picked twice: tinted after the first pick, untinted and unmoved after the second.
        {2,
         [] {
             CFlipsaw* game = FlipGame();
             ASSERT_NE(game, nullptr);
             ASSERT_EQ(game->GetBoard()->GetColumnCount(), 4);
             EXPECT_FALSE(game->GetBoard()->IsSolved());
             EXPECT_FALSE(game->OnMouseDown(vpPoint(5, 700)));
             const vpV3d at = game->GetBoard()->CellCentre(0, 0);
             Click(static_cast<int>(at.x), static_cast<int>(at.y));
         }},
        {2,
         [] {
             CPickableObject* tile = FlipGame()->GetBoard()->GetGrid()[0][0];
             EXPECT_EQ(FlipGame()->GetFirstChosen(), tile);
             EXPECT_EQ(TintGreen(tile), 0.0f);
             const vpV3d at = tile->GetPosition();
             Click(static_cast<int>(at.x), static_cast<int>(at.y));
         }},
    };
    for (int i = 0; i < kSwaps; ++i) {
        moves.push_back({2, [] {
                             CFlipsaw* game = FlipGame();
                             ASSERT_NE(game, nullptr);
                             TFlipRun& run = Flip();
                             if (run.swaps == 0) {
                                 // The double pick changed nothing.
                                 EXPECT_EQ(game->GetFirstChosen(), nullptr);
                                 EXPECT_EQ(TintGreen(game->GetBoard()->GetGrid()[0][0]), 1.0f);
                             } else {
                                 // The last swap brought its first tile home (both of a mutual pair), and
                                 // the sparkles run there.
                                 if (!run.first->IsAtHome()) run.problems += "first tile not home; ";
                                 if (!game->GetSparkle(0)->IsRunning()) run.problems += "no sparkle; ";
                                 if (run.mutual && !(run.second->IsAtHome() && game->GetSparkle(1)->IsRunning()))
                                     run.problems += "mutual pair not both home and sparkling; ";
                             }
                             ChooseSwap(*game->GetBoard());
                             ASSERT_NE(run.first, nullptr) << "solved after " << run.swaps << " swaps";
                             const vpV3d at = run.first->GetPosition();
                             Click(static_cast<int>(at.x), static_cast<int>(at.y));
                         }});
        moves.push_back({2, [] {
                             TFlipRun& run = Flip();
                             ASSERT_NE(run.second, nullptr);
                             EXPECT_EQ(TintGreen(run.first), 0.0f);
                             ++run.swaps;
                             if (run.mutual) ++run.mutualSwaps;
                             const vpV3d at = run.second->GetPosition();
                             Click(static_cast<int>(at.x), static_cast<int>(at.y));
                         }});
    }
    moves.push_back({3, [] {
                         CFlipsaw* game = FlipGame();
                         ASSERT_NE(game, nullptr);
                         EXPECT_TRUE(game->GetBoard()->IsSolved());
                         EXPECT_TRUE(game->IsLevelEnded());
                         EXPECT_NE(Find("rewardScreen"), nullptr);
                     }});
    EXPECT_TRUE(Play("find/flip/flip.lua", 40, moves, "flip"));
    EXPECT_EQ(Flip().swaps, kSwaps);
    EXPECT_GT(Flip().mutualSwaps, 0);
    EXPECT_EQ(Flip().problems, "");
}

// ---- Match three ----

const char* const kMatchPictures[] = {"matchThree/gas.png", "matchThree/propeller.png", "matchThree/motor.png",
                                      "matchThree/map.png"};

// A board laid out from rows of letters, A to D for the four pictures.
std::unique_ptr<CMatchThreeBoard> LaidOutBoard(const std::vector<std::string>& rows) {
    const int columns = static_cast<int>(rows[0].size());
    const int height = static_cast<int>(rows.size());
    auto board = std::make_unique<CMatchThreeBoard>(vpV3d(100, 100, 0), columns, height, columns * height);
    std::vector<vpTexturePtr> pictures;
    for (const char* name : kMatchPictures) pictures.push_back(vpGetEngineFactory()->LoadTexture(name));
    board->BuildFromTextures(pictures);
    board->PlaceTiles();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < columns; ++x)
            board->GetGrid()[x][y]->GetSprite()->SetTexture(pictures[rows[y][x] - 'A']);
    }
    return board;
}

// The board as rows of letters, "." for an emptied cell.
std::vector<std::string> Letters(CMatchThreeBoard& board) {
    std::vector<std::string> rows(board.GetRowCount(), std::string(board.GetColumnCount(), '.'));
    for (int x = 0; x < board.GetColumnCount(); ++x) {
        for (int y = 0; y < board.GetRowCount(); ++y) {
            const std::string kind = TileKind(board.GetGrid()[x][y]);
            for (int k = 0; k < 4; ++k) {
                if (kind == kMatchPictures[k]) rows[y][x] = static_cast<char>('A' + k);
            }
        }
    }
    return rows;
}

TEST_F(BoardGamesTest, OnlyRunsOfExactlyFourAreClearedAndTheTilesAboveFall) {
    EXPECT_EQ(RunGame([] {
                  struct TCase {
                      const char* what;
                      std::vector<std::string> before, after;
                  };
                  const TCase cases[] = {
                      {"four across", {"BCDBC", "CDBCD", "AAAAB"}, {"BCDBC", "CDBCD", "....B"}},
                      {"three across", {"BCDBC", "CDBCD", "AAABC"}, {"BCDBC", "CDBCD", "AAABC"}},
                      {"five across", {"BCDBC", "CDBCD", "AAAAA"}, {"BCDBC", "CDBCD", "AAAAA"}},
                      {"four down", {"ABC", "ADB", "ACD", "ABC", "BCD"}, {".BC", ".DB", ".CD", ".BC", "BCD"}},
                      {"five down", {"ABC", "ADB", "ACD", "ABC", "ACD"}, {"ABC", "ADB", "ACD", "ABC", "ACD"}},
                      // Across first: the tile shared by both lines goes with the row, the column keeps three.
                      {"across before down", {"ABCD", "ACDB", "ADBC", "AAAA"}, {"ABCD", "ACDB", "ADBC", "...."}},
                  };
                  for (const TCase& c : cases) {
                      SCOPED_TRACE(c.what);
                      std::unique_ptr<CMatchThreeBoard> board = LaidOutBoard(c.before);
                      ASSERT_EQ(Letters(*board), c.before);
                      board->Update();
                      EXPECT_EQ(Letters(*board), c.after);
                  }

                  // The four across go; the two tiles above each emptied cell drop a cell at once in the
                  // grid and glide down, of no kind while they move, landing on the cell centres.
                  std::unique_ptr<CMatchThreeBoard> board = LaidOutBoard({"BCDBC", "CDBCD", "AAAAB"});
                  CGameBoard::Grid& grid = board->GetGrid();
                  CPickableObject* middle = grid[1][1];
                  board->Update();
                  board->Fall();
                  EXPECT_EQ(Letters(*board), (std::vector<std::string>{"....C", "BCDBD", "CDBCB"}));
                  EXPECT_EQ(grid[1][2], middle);
                  EXPECT_TRUE(static_cast<CMovingObject*>(middle)->IsMoving());
                  EXPECT_FALSE(CMatchThreeBoard::SameKind(middle, middle));
                  EXPECT_FALSE(CMatchThreeBoard::SameKind(grid[0][2], grid[3][2]));
                  EXPECT_GT(middle->GetPosition().y, board->CellCentre(1, 1).y);
                  EXPECT_LT(middle->GetPosition().y, board->CellCentre(1, 2).y);
                  for (int frame = 0; frame < 60; ++frame) board->Fall();
                  EXPECT_EQ(Letters(*board), (std::vector<std::string>{"....C", "BCDBD", "CDBCB"}));
                  EXPECT_FALSE(static_cast<CMovingObject*>(middle)->IsMoving());
                  EXPECT_EQ(middle->GetPosition().y, board->CellCentre(1, 2).y);
                  EXPECT_TRUE(CMatchThreeBoard::SameKind(grid[0][2], grid[3][2]));
              }),
              0);
}

// The planned swap of the match-three run and what the run saw.
struct TMatchRun {
    CPickableObject* first = nullptr;
    CPickableObject* second = nullptr;
    std::vector<CPickableObject*> above;  // the tiles over the run before it went
    int swaps = 0;
};

TMatchRun& Match() {
    static TMatchRun run;
    return run;
}

CMatchThree* MatchGame() {
    return FindAs<CMatchThree>("matchGame");
}

// Plans the next swap towards the run of four; false when the run stands ready.
bool PlanSwap(CMatchThreeBoard& board) {
    const TSwap swap = NextMatchSwap(board);
    Match().first = swap.first;
    Match().second = swap.second;
    return swap.first != nullptr;
}

TEST_F(BoardGamesTest, MatchThreeClearsARunOfFourByPicksAndEndsOnItsButton) {
    // On this seed the bottom row takes this many swaps to hold its run of four.
    constexpr int kSwaps = 4;
    std::vector<TMove> moves;
    for (int i = 0; i < kSwaps; ++i) {
        moves.push_back({2, [] {
                             CMatchThree* game = MatchGame();
                             ASSERT_NE(game, nullptr);
                             CMatchThreeBoard& board = *game->GetBoard();
                             ASSERT_EQ(board.GetColumnCount(), 8);
                             // A click beside the board picks nothing.
                             EXPECT_FALSE(game->OnMouseDown(vpPoint(5, 700)));
                             TMatchRun& run = Match();
                             ASSERT_TRUE(PlanSwap(board)) << "ready after " << run.swaps << " swaps";
                             ASSERT_NE(run.second, nullptr);
                             run.above.clear();
                             for (int x = 0; x < 4; ++x) run.above.push_back(board.GetGrid()[x][board.GetRowCount() - 2]);
                             const vpV3d at = run.first->GetPosition();
                             Click(static_cast<int>(at.x), static_cast<int>(at.y));
                         }});
        moves.push_back({2, [] {
                             TMatchRun& run = Match();
                             EXPECT_EQ(MatchGame()->GetFirstChosen(), run.first);
                             EXPECT_EQ(TintGreen(run.first), 0.0f);
                             ++run.swaps;
                             const vpV3d at = run.second->GetPosition();
                             Click(static_cast<int>(at.x), static_cast<int>(at.y));
                         }});
    }
    // The run went at once and the tiles above it fell a cell; no swap is undone, none is pending.
    moves.push_back({2, [] {
                         CMatchThree* game = MatchGame();
                         EXPECT_EQ(game->GetFirstChosen(), nullptr);
                         const int bottom = game->GetBoard()->GetRowCount() - 1;
                         for (int x = 0; x < 4; ++x) {
                             EXPECT_EQ(game->GetBoard()->GetGrid()[x][bottom], Match().above[x]) << x;
                             EXPECT_TRUE(static_cast<CMovingObject*>(Match().above[x])->IsMoving()) << x;
                         }
                         EXPECT_FALSE(game->IsLevelEnded());
                     }});
    // Landed; then "Done" ends the level.
    moves.push_back({60, [] {
                         CMatchThreeBoard& board = *MatchGame()->GetBoard();
                         const int bottom = board.GetRowCount() - 1;
                         for (int x = 0; x < 4; ++x) {
                             CPickableObject* tile = board.GetGrid()[x][bottom];
                             EXPECT_EQ(tile->GetPosition().y, board.CellCentre(x, bottom).y) << x;
                             EXPECT_EQ(TileKind(board.GetGrid()[x][0]), "") << x;
                         }
                         ClickSpot(kMatchDone);
                     }});
    moves.push_back({5, [] { EXPECT_TRUE(MatchGame()->IsLevelEnded()); }});
    EXPECT_TRUE(Play("find/match/match.lua", 40, moves, "match"));
    EXPECT_EQ(Match().swaps, kSwaps);
}

// ---- The demo's pictures ----

// The board a demo level script describes: its picture and its grid.
struct TLevelBoard {
    std::string picture;
    int columns = 0, rows = 0;
};

// The value after "KEY = " in the text, without its quotes ("" when the key is not there).
std::string ValueOf(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + " = ");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 3;
    const size_t end = text.find_first_of(",\n }", start);
    std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

TLevelBoard LevelBoard(const std::string& script, const std::string& textureKey) {
    std::ifstream in(qntest::SourcePath("demo/quillmere/assets/" + script));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {ValueOf(text, textureKey), std::atoi(ValueOf(text, "gridXSize").c_str()),
            std::atoi(ValueOf(text, "gridYSize").c_str())};
}

// The tile of the picture in the board's cell, turned `turns` quarter turns clockwise (cells are the
// picture's size divided by the counts, as the board cuts them).
TestImage Tile(const TestImage& picture, const TLevelBoard& board, int column, int row, int turns) {
    const int w = picture.width / board.columns, h = picture.height / board.rows;
    TestImage tile(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sx = x, sy = y;
            for (int t = 0; t < turns; ++t) std::tie(sx, sy) = std::make_pair(sy, w - 1 - sx);
            tile.pixels[static_cast<size_t>(y) * w + x] = picture.At(column * w + sx, row * h + sy);
        }
    }
    return tile;
}

// The share of the pixels at which a player tells two tiles apart: a colour channel differs by more than 40.
double Distinct(const TestImage& a, const TestImage& b) {
    int differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (ColoursDiffer(a.pixels[i], b.pixels[i], 40)) ++differing;
    }
    return a.pixels.empty() ? 0.0 : static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

// A tile that looks like another lets the picture look whole with the two swapped, and one that looks the
// same turned lets it look upright while the level waits for its turn: in the flip-tiles and rotate-tiles
// levels, every two tiles differ in at least 3 % of their pixels, and so does each compass tile from itself
// turned.
TEST(DemoBoardPictures, NoTwoTilesLookAlikeAndNoTileLooksTheSameTurned) {
    constexpr double kAtLeast = 0.03;
    struct TCase {
        const char* script;
        const char* textureKey;
        bool turned;  // its tiles are turned rather than moved
    };
    for (const TCase& c : {TCase{"find/flip/flip.lua", "TileTexture", false},
                           TCase{"find/rotate/rotate.lua", "tileTexture", true}}) {
        SCOPED_TRACE(c.script);
        const TLevelBoard board = LevelBoard(c.script, c.textureKey);
        ASSERT_FALSE(board.picture.empty());
        ASSERT_GT(board.columns * board.rows, 1);
        const TestImage picture = DemoPicture(board.picture);
        ASSERT_FALSE(picture.pixels.empty());
        std::vector<std::pair<int, int>> cells;
        for (int x = 0; x < board.columns; ++x) {
            for (int y = 0; y < board.rows; ++y) cells.emplace_back(x, y);
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            const auto [x, y] = cells[i];
            const TestImage tile = Tile(picture, board, x, y, 0);
            for (size_t j = i + 1; j < cells.size(); ++j) {
                const auto [ox, oy] = cells[j];
                EXPECT_GE(Distinct(tile, Tile(picture, board, ox, oy, 0)), kAtLeast)
                    << "tiles " << x << "," << y << " and " << ox << "," << oy;
            }
            if (!c.turned) continue;
            for (int turns = 1; turns < 4; ++turns) {
                EXPECT_GE(Distinct(tile, Tile(picture, board, x, y, turns)), kAtLeast)
                    << "tile " << x << "," << y << " turned " << turns << " quarters";
            }
        }
    }
}

}  // namespace
}  // namespace qntest
