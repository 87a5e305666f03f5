// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/string.h"
#include "game/play/pickable_object.h"
#include "game/vp/sprite.h"
#include "game/vp/values.h"
#include "game/vp/window.h"

// The tile grid of the grid minigames: one picture cut into equal cells, or a random picture per cell, laid
// out on a rectangle centred on an origin; shuffled or turned at random, hit-tested, swapped and tested for
// every tile standing home and unturned. The board owns its tiles; their sprites hang below one board
// sprite that the owning window draws. Main thread only.
//
// A board of 0 columns or rows (a description without its size) has no cells at all: it is logged, hits
// nothing, places nothing and counts as solved, so no size ever divides by zero.
class CGameBoard {
public:
    using Grid = std::vector<std::vector<CPickableObject*>>;

    // Sides beyond this many cells are refused like sides of 0.
    static constexpr int kMaxSide = 100;

    // An empty grid for a subclass that makes its own tiles.
    CGameBoard(const vpV3d& origin, int columns, int rows);
    // Plain tiles named "gameTile %d,%d" (column, row) for the first `tileCount` cells, column by column.
    CGameBoard(const vpV3d& origin, int columns, int rows, int tileCount, const QN50::TString& textureName);
    virtual ~CGameBoard();
    CGameBoard(const CGameBoard&) = delete;
    CGameBoard& operator=(const CGameBoard&) = delete;

    // The first tile with a sprite whose rectangle holds the point, column by column; null for none.
    virtual CPickableObject* TileAt(const vpPoint& point);
    // Every tile's sprite to the centre of the cell it stands in, untinted; then a redraw.
    virtual void PlaceTiles();

    // Cuts the named picture into the cells; each tile's home is its first cell's centre.
    void BuildFromTexture();
    // A random one of the pictures per cell; the cells take the size of the last picture.
    void BuildFromTextures(const std::vector<vpTexturePtr>& textures);
    // Exchanges every cell with a randomly drawn one; homes stay.
    void Shuffle();
    // Each tile 0 to 3 quarter turns.
    void RotateTilesRandomly();
    // The two tiles change cells and sprite positions; the same tile twice changes nothing.
    void SwapTiles(CPickableObject* a, CPickableObject* b);
    // Every tile with a sprite stands at its home and is unturned.
    bool IsSolved();
    // The board sprite and the tiles below it, in a 2-D pass.
    void Draw();

    // The centre of cell (x, y).
    vpV3d CellCentre(int x, int y) const;

    int GetColumnCount() const { return static_cast<int>(m_grid.size()); }
    int GetRowCount() const { return m_grid.empty() ? 0 : static_cast<int>(m_grid[0].size()); }
    int GetTileWidth() const { return m_tileWidth; }
    int GetTileHeight() const { return m_tileHeight; }
    const vpSpritePtr& GetBoardSprite() const { return m_boardSprite; }
    Grid& GetGrid() { return m_grid; }

protected:
    // Whether the counts make a board; logs the refusal.
    static bool IsUsableSize(int columns, int rows);

    Grid m_grid;
    QN50::TString m_textureName;
    vpV3d m_origin;
    uint16_t m_columns = 0;
    uint16_t m_rows = 0;
    vpSpritePtr m_boardSprite;
    uint16_t m_tileWidth = 0;
    uint16_t m_tileHeight = 0;
    uint16_t m_textureWidth = 0;
    uint16_t m_textureHeight = 0;

private:
    // The tile's home at its cell's centre and its sprite below the board sprite.
    void AdoptSprite(CPickableObject* tile, int x, int y, vpSpritePtr sprite);
};

// A grid minigame's size and place from its description: "gridXSize" columns, "gridYSize" rows and the
// origin ("xOrigin", "yOrigin", 0); each 0 when missing.
struct SBoardLayout {
    explicit SBoardLayout(vpIWindowStyle* style);

    int columns;
    int rows;
    vpV3d origin;
};

// Two tiles picked one after the other on a board, each tinted red and half transparent when picked.
class CTilePicks {
public:
    // Takes the tile as the first pick, else as the second; true once both are chosen.
    bool Pick(CPickableObject* tile);
    void Clear() { chosen[0] = chosen[1] = nullptr; }

    CPickableObject* chosen[2] = {nullptr, nullptr};
};
