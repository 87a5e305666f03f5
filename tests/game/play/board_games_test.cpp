// SPDX-License-Identifier: MIT
// The grid minigames on the running game: the game board's geometry, swaps, turns and its refusal of boards
// without cells, and each demo minigame level played headless from its script by clicks alone, on a fixed
// random seed, to the reward screen and on into the fade towards the next level, with a screenshot.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/widgets/image.h"
#include "game/play/game_board.h"
#include "game/play/play_window_types.h"
#include "game/play/tile_rotate.h"
#include "game/reward_window.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

constexpr float kQuarterTurn = 1.5707964f;

template <class T>
T* FindAs(const char* name) {
    return WindowCast<T>(Find(name));
}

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

// The level script run in a new pushed modal, as the fade starts a level.
void StartLevel(const char* script) {
    auto* modal = new TModalWindow();
    modal->SetName("GameModalWindow");
    EXPECT_TRUE(Manager()->RunWindowFile(modal, script)) << script;
    Manager()->PushModal(modal);
}

// The level has begun and takes clicks: its first frame has been drawn (which starts the opening
// conversation and the fade from black), and no modal (the fade) lies above its own.
bool LevelTakesClicks(TWindow* level, int frame) {
    return frame > 2 && Manager()->GetTopModal() == level->GetParentModal() && Find("Dialogue") == nullptr;
}

vpPoint PointOf(const vpV3d& position) {
    return vpPoint(static_cast<int32_t>(position.x), static_cast<int32_t>(position.y));
}

class BoardGamesTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        // The program's entry does this before the game starts; init registers them.
        AddPlayWindowTypes();
        Shots() = m_startFolder / "screenshots";
        fs::create_directories(Shots());
    }

    // A left click at the point, through the platform's input route.
    static void Click(const vpPoint& point) {
        PushButton(SDL_BUTTON_LEFT, true, point.x, point.y);
        PushButton(SDL_BUTTON_LEFT, false, point.x, point.y);
    }

    static fs::path& Shots() {
        static fs::path shots;
        return shots;
    }
};

// Takes a screenshot over a few frames: asks for the capture, then saves it and hands the frame over.
class TScreenshot {
public:
    // True once the picture is saved (the frame is then in `image`).
    bool Step(const std::string& name) {
        if (!m_capture) {
            m_capture = TTexture::Create(1024, 768, true, TTexture::kPlain);
            TRenderer::GetInstance()->SetCaptureTexture(m_capture);
            m_wait = 2;
            return false;
        }
        if (--m_wait > 0) return false;
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (!m_capture->Lock(&pixels, &pitch, TTexture::kLockRead)) {
            ADD_FAILURE() << "the frame cannot be read back";
            return true;
        }
        image = TestImage(1024, 768, 0);
        for (int y = 0; y < 768; ++y) {
            for (int x = 0; x < 1024; ++x) image.pixels[y * 1024 + x] = pixels[static_cast<size_t>(y) * pitch + x];
        }
        m_capture->Unlock();
        m_capture.reset();
        EXPECT_TRUE(WritePng(name, image)) << name;
        return true;
    }

    TestImage image;

private:
    TTexturePtr m_capture;
    int m_wait = 0;
};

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

struct TRotateRun {
    // Per tile: its quarter turns at the start and the clicks it took to stand upright.
    std::map<std::string, std::pair<int, int>> tiles;
    int clicks = 0;
    CPickableObject* lastTile = nullptr;
    float lastRotation = 0.0f;
    bool endedEarly = false;
    bool rewardShown = false;
    bool missHandled = true;
    std::string fadeTarget;
    TScreenshot shot;
    uint32_t markPixel = 0;
};

TRotateRun& Rotate() {
    static TRotateRun run;
    return run;
}

int QuarterTurns(const CPickableObject* tile) {
    return static_cast<int>(std::lround(tile->GetRotation() / kQuarterTurn)) % 4;
}

// The first tile (column by column) not yet upright, or null.
CPickableObject* FirstTurnedTile(CGameBoard& board) {
    for (auto& column : board.GetGrid()) {
        for (CPickableObject* tile : column) {
            if (tile->GetRotation() != 0.0f) return tile;
        }
    }
    return nullptr;
}

TEST_F(BoardGamesTest, RotateTilesIsPlayedUprightByClicksToTheRewardScreen) {
    CopyDemoAssets();
    EXPECT_EQ(RunGame(
                  [] {
                      TPlatform::Instance()->GetData()->GetRandom().Seed(40);
                      StartLevel("find/rotate/rotate.lua");
                      CTileRotate* game = FindAs<CTileRotate>("rotateGame");
                      ASSERT_NE(game, nullptr);
                      ASSERT_EQ(game->GetBoard()->GetColumnCount(), 3);
                      for (auto& column : game->GetBoard()->GetGrid()) {
                          for (CPickableObject* tile : column) Rotate().tiles[Str(tile->Name())] = {QuarterTurns(tile), 0};
                      }
                  },
                  [](int frame) {
                      TRotateRun& run = Rotate();
                      if (CFade* fade = FadeToNext()) {
                          run.fadeTarget = Str(fade->GetTarget());
                          TPlatform::Instance()->PostQuit(0);
                          return;
                      }
                      auto* game = FindAs<CTileRotate>("rotateGame");
                      if (!game || !LevelTakesClicks(game, frame)) return;
                      if (!game->IsLevelEnded()) {
                          if (Find("rewardScreen")) run.endedEarly = true;
                          // The last click has not arrived yet.
                          if (run.lastTile && run.lastTile->GetRotation() == run.lastRotation) return;
                          // A click beside the board turns nothing.
                          if (run.clicks == 0) run.missHandled = game->OnMouseDown(vpPoint(5, 700));
                          CPickableObject* tile = FirstTurnedTile(*game->GetBoard());
                          if (!tile) tile = game->GetBoard()->GetGrid()[0][0];
                          ++run.tiles[Str(tile->Name())].second;
                          ++run.clicks;
                          run.lastTile = tile;
                          run.lastRotation = tile->GetRotation();
                          Click(PointOf(tile->GetPosition()));
                          return;
                      }
                      if (!FindAs<CRewardWindow>("rewardScreen") || run.markPixel != 0) return;
                      run.rewardShown = true;
                      if (!run.shot.Step((Shots() / "rotate.png").string())) return;
                      // The compass's dark square, upright in the top-left tile.
                      run.markPixel = run.shot.image.At(512 - 150 + 35, 400 - 150 + 35) | 0xFF000000u;
                      Click(vpPoint(512, 700));
                  }),
              0);
    TRotateRun& run = Rotate();
    EXPECT_FALSE(run.missHandled);
    EXPECT_FALSE(run.endedEarly);
    EXPECT_TRUE(run.rewardShown);
    ASSERT_EQ(run.tiles.size(), 9u);
    // Each tile took the quarter turns it lacked: one click from three quarters, three from one; a board that
    // started all upright would take four on its first tile.
    int turned = 0;
    for (const auto& [tile, turnsAndClicks] : run.tiles) {
        const auto [turns, clicks] = turnsAndClicks;
        EXPECT_EQ(clicks, (4 - turns) % 4) << tile;
        if (turns != 0) ++turned;
    }
    EXPECT_GT(turned, 0);
    // The upright picture under the reward screen: the compass's dark green corner square.
    const uint32_t pixel = run.markPixel;
    EXPECT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), 0x20, 24) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), 0x40, 24) << std::hex << pixel;
    EXPECT_EQ(run.fadeTarget, "find/hold/hold.lua");
}

}  // namespace
}  // namespace qntest
