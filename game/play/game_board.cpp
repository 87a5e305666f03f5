// SPDX-License-Identifier: MIT
#include "game/play/game_board.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "game/vp/engine_factory.h"
#include "game/vp/window.h"

using namespace QN50;

namespace {

// Keeps tiles in m_grid[column][row]: a tile's place in the grid is its current cell, while its
// home position is fixed when its sprite is made. After construction one of the two build methods
// must run, then the shuffle or the random turns, then PlaceTiles, which brings the sprites to
// their cells. SwapTiles changes grid and sprite positions together. IsSolved asks the tiles for
// home and rotation and does not look at their cells.
constexpr float kQuarterTurn = 1.5707964f;

const vpCColourKV kUntinted(1.0f, 1.0f, 1.0f, 1.0f);
const vpCColourKV kPicked(1.0f, 0.0f, 0.0f, 0.5f);

// The grid cell holding the tile; false when it is on none.
bool CellOf(const CGameBoard::Grid& grid, const CPickableObject* tile, size_t* column, size_t* row) {
    for (size_t x = 0; x < grid.size(); ++x) {
        for (size_t y = 0; y < grid[x].size(); ++y) {
            if (grid[x][y] != tile) continue;
            *column = x;
            *row = y;
            return true;
        }
    }
    return false;
}

// A picture that loaded and has pixels.
bool IsLoaded(const vpTexturePtr& texture) {
    return texture && texture->GetTextureRef() && texture->GetWidth() > 0 && texture->GetHeight() > 0;
}

}  // namespace

CGameBoard::CGameBoard(const vpV3d& origin, int columns, int rows) : m_origin(origin) {
    // A refused size leaves m_columns and m_rows at 0 and the grid empty, and the methods that
    // divide by them test the grid first.
    if (!IsUsableSize(columns, rows)) return;
    m_columns = static_cast<uint16_t>(columns);
    m_rows = static_cast<uint16_t>(rows);
}

CGameBoard::CGameBoard(const vpV3d& origin, int columns, int rows, int tileCount, const TString& textureName)
    : CGameBoard(origin, columns, rows) {
    m_textureName = textureName;
    // The count is cut to 16 bits; the largest full board, 100 x 100 = 10000 tiles, fits.
    const int count = static_cast<uint16_t>(tileCount);
    m_grid.resize(m_columns);
    for (int x = 0; x < m_columns; ++x) {
        for (int y = 0; y < m_rows; ++y) {
            // Cells are numbered down each column: with 4 rows, cell (2, 1) is number 2 * 4 + 1 =
            // 9 and stays null when tileCount is 9. The loops over the grid therefore have to
            // expect null cells.
            m_grid[x].push_back(x * m_rows + y < count
                                    ? new CPickableObject(FormatString("gameTile %d,%d", x, y), nullptr)
                                    : nullptr);
        }
    }
}

CGameBoard::~CGameBoard() {
    for (auto& column : m_grid) {
        // Shuffle and SwapTiles only exchange entries, so a tile stays in the grid exactly once
        // and is deleted once.
        for (CPickableObject* tile : column) delete tile;
    }
}

bool CGameBoard::IsUsableSize(int columns, int rows) {
    if (columns > 0 && rows > 0 && columns <= kMaxSide && rows <= kMaxSide) return true;
    Log(FormatString("ERROR: a game board of %d x %d cells cannot be laid out; the board stays empty", columns,
                     rows));
    return false;
}

vpV3d CGameBoard::CellCentre(int x, int y) const {
    // The offset from the picture's left edge, less half the picture's width, centres the board on
    // the origin. With origin x 400, a picture 600 wide and tiles 100 wide, column 0 lies at 400 +
    // 0 + 50 - 300 = 150 and column 5 at 650.
    return vpV3d(m_origin.x + static_cast<float>(x * m_tileWidth) + static_cast<float>(m_tileWidth) * 0.5f -
                     static_cast<float>(m_textureWidth) * 0.5f,
                 m_origin.y + static_cast<float>(y * m_tileHeight) + static_cast<float>(m_tileHeight) * 0.5f -
                     static_cast<float>(m_textureHeight) * 0.5f,
                 1.0f);
}

// Needs m_boardSprite and the tile sizes to be set already. The tile and the board sprite share
// the sprite, so it is moved only in the last step.
void CGameBoard::AdoptSprite(CPickableObject* tile, int x, int y, vpSpritePtr sprite) {
    tile->SetSprite(sprite);
    tile->SetHomePosition(CellCentre(x, y));
    m_boardSprite->AddChild(std::move(sprite));
}

void CGameBoard::BuildFromTexture() {
    vpIEngineFactory* factory = vpGetEngineFactory();
    m_boardSprite = factory->CreateSprite();
    vpTexturePtr texture = factory->LoadTexture(m_textureName);
    // On failure the board sprite exists but the tiles get no sprites from this call; PlaceTiles
    // and IsSolved pass over tiles without one.
    if (!IsLoaded(texture)) {
        Log(FormatString("ERROR: the game board's picture '%s' is missing", m_textureName));
        return;
    }
    m_textureWidth = static_cast<uint16_t>(texture->GetWidth());
    m_textureHeight = static_cast<uint16_t>(texture->GetHeight());
    if (m_grid.empty()) return;
    // Whole-number division drops the rest: a picture 1024 wide in 10 columns gives tiles of 102,
    // and its last 4 pixel columns belong to no tile.
    m_tileWidth = static_cast<uint16_t>(m_textureWidth / m_columns);
    m_tileHeight = static_cast<uint16_t>(m_textureHeight / m_rows);
    for (int x = 0; x < GetColumnCount(); ++x) {
        for (int y = 0; y < static_cast<int>(m_grid[x].size()); ++y) {
            CPickableObject* tile = m_grid[x][y];
            if (!tile) continue;
            vpSpritePtr sprite = factory->CreateSpriteFromTexture(texture, 0);
            std::shared_ptr<vpIDrawSpec> spec = sprite->GetDrawSpec();
            // With tiles of 100 x 80, cell (2, 1) shows the part of the picture that starts at
            // (200, 80).
            spec->SetSourceRect(x * m_tileWidth, y * m_tileHeight, m_tileWidth, m_tileHeight);
            // The cell turns about its own centre, not about the whole picture's, so that a turned tile
            // stays in its cell.
            TDrawSpec* drawSpec = spec->GetSpec();
            drawSpec->origin = TVec2(m_tileWidth * 0.5f, m_tileHeight * 0.5f);
            drawSpec->flags |= TDrawSpec::kUseOrigin;
            AdoptSprite(tile, x, y, std::move(sprite));
        }
    }
}

void CGameBoard::BuildFromTextures(const std::vector<vpTexturePtr>& textures) {
    vpIEngineFactory* factory = vpGetEngineFactory();
    m_boardSprite = factory->CreateSprite();
    // The last picture gives the cell size for the whole board, so nothing is built when it did
    // not load.
    if (textures.empty() || !IsLoaded(textures.back())) {
        Log("ERROR: the game board has no pictures for its tiles");
        return;
    }
    m_textureWidth = static_cast<uint16_t>(textures.back()->GetWidth());
    m_textureHeight = static_cast<uint16_t>(textures.back()->GetHeight());
    m_tileWidth = m_textureWidth;
    m_tileHeight = m_textureHeight;
    for (int x = 0; x < GetColumnCount(); ++x) {
        for (int y = 0; y < static_cast<int>(m_grid[x].size()); ++y) {
            CPickableObject* tile = m_grid[x][y];
            if (!tile) continue;
            // Each cell draws on its own, so a picture can appear several times or not at all.
            const vpTexturePtr& texture = textures[vpGetPlatform()->Random() % textures.size()];
            AdoptSprite(tile, x, y, factory->CreateSpriteFromTexture(texture, 0));
        }
    }
}

void CGameBoard::Shuffle() {
    if (m_grid.empty()) return;
    for (int x = 0; x < GetColumnCount(); ++x) {
        for (int y = 0; y < GetRowCount(); ++y) {
            const uint32_t column = vpGetPlatform()->Random() % m_columns;
            const uint32_t row = vpGetPlatform()->Random() % m_rows;
            // Only the grid changes here; the sprites stay where they are until PlaceTiles. The
            // drawn cell may be the same one, which leaves the tile in place.
            std::swap(m_grid[x][y], m_grid[column][row]);
        }
    }
}

void CGameBoard::RotateTilesRandomly() {
    for (auto& column : m_grid) {
        for (CPickableObject* tile : column) {
            // A draw of 0 gives exactly 0.0f, which the exact comparison in IsSolved relies on.
            if (tile) tile->SetRotation(static_cast<float>(vpGetPlatform()->Random() % 4) * kQuarterTurn);
        }
    }
}

void CGameBoard::PlaceTiles() {
    if (m_boardSprite) {
        for (int x = 0; x < GetColumnCount(); ++x) {
            for (int y = 0; y < static_cast<int>(m_grid[x].size()); ++y) {
                CPickableObject* tile = m_grid[x][y];
                if (!tile || !tile->GetSprite()) continue;
                tile->SetPosition(CellCentre(x, y));
                // This also takes away the red tint that CTilePicks::Pick gave the tile.
                tile->SetColour(kUntinted);
            }
        }
    }
    vpGetWindowManager()->Invalidate();
}

CPickableObject* CGameBoard::TileAt(const vpPoint& point) {
    for (auto& column : m_grid) {
        for (CPickableObject* tile : column) {
            if (tile && tile->HitTestBounds(point)) return tile;
        }
    }
    return nullptr;
}

void CGameBoard::SwapTiles(CPickableObject* a, CPickableObject* b) {
    // A tile of no cell would overwrite another cell's tile: such a swap is refused.
    size_t ax = 0, ay = 0, bx = 0, by = 0;
    // The coordinates are used only when both searches succeed, since a failed one leaves them at
    // 0, which is a real cell.
    if (a == b || !CellOf(m_grid, a, &ax, &ay) || !CellOf(m_grid, b, &bx, &by)) return;
    m_grid[ax][ay] = b;
    m_grid[bx][by] = a;
    // The cells have changed by now even if a sprite is missing; only the exchange of positions
    // needs both.
    if (!a->GetSprite() || !b->GetSprite()) return;
    const vpV3d aPosition = a->GetPosition();
    // Moving the sprites at once lets the caller test IsAtHome right after the swap, before
    // PlaceTiles.
    a->SetPosition(b->GetPosition());
    b->SetPosition(aPosition);
}

bool CGameBoard::IsSolved() {
    for (auto& column : m_grid) {
        for (CPickableObject* tile : column) {
            if (!tile || !tile->GetSprite()) continue;
            if (!tile->IsAtHome() || tile->GetRotation() != 0.0f) return false;
        }
    }
    return true;
}

void CGameBoard::Draw() {
    if (!m_boardSprite) return;
    TRender2dScope scope;
    m_boardSprite->Draw();
}

// The origin's z of 0 has no effect on the tiles, because CellCentre always gives z 1.
SBoardLayout::SBoardLayout(vpIWindowStyle* style)
    : columns(style->GetInt("gridXSize")),
      rows(style->GetInt("gridYSize")),
      origin(static_cast<float>(style->GetInt("xOrigin")), static_cast<float>(style->GetInt("yOrigin")), 0.0f) {}

bool CTilePicks::Pick(CPickableObject* tile) {
    if (!chosen[0]) {
        chosen[0] = tile;
    } else if (!chosen[1]) {
        chosen[1] = tile;
    }
    // A tile picked while both slots are full is tinted but not stored, and the result stays true
    // until Clear.
    tile->SetColour(kPicked);
    return chosen[0] && chosen[1];
}
