// SPDX-License-Identifier: MIT
#include "game/play/match_three.h"

#include <vector>

#include "engine/base/format.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

constexpr float kFallSpeed = 0.05f;
// Both the run length that ClearRuns looks for and the number of tiles it then clears.
constexpr int kRunLength = 4;

const vpCColourKV kUntinted(1.0f, 1.0f, 1.0f, 1.0f);

const char* const kPictures[] = {"matchThree/gas.png", "matchThree/propeller.png", "matchThree/motor.png",
                                 "matchThree/map.png"};

}  // namespace

// ---- Board ----

CMatchThreeBoard::CMatchThreeBoard(const vpV3d& origin, int columns, int rows, int tileCount)
    : CGameBoard(origin, columns, rows) {
    // Cells are numbered down each column in turn, and those from the count on stay null. With 3
    // columns, 4 rows and a count of 5, column 0 is full and column 1 has a tile only in row 0.
    const int count = static_cast<uint16_t>(tileCount);
    m_grid.resize(m_columns);
    for (int x = 0; x < m_columns; ++x) {
        for (int y = 0; y < m_rows; ++y) {
            m_grid[x].push_back(x * m_rows + y < count
                                    ? new CMovingObject(FormatString("gameTile %d,%d", x, y), nullptr)
                                    : nullptr);
        }
    }
}

// The unchecked cast relies on the constructor, which puts only CMovingObject tiles or null into
// the grid. A null cell comes back as null.
CMovingObject* CMatchThreeBoard::MovingAt(int x, int y) {
    return static_cast<CMovingObject*>(m_grid[x][y]);
}

bool CMatchThreeBoard::SameKind(CPickableObject* a, CPickableObject* b) {
    if (!a || !b || !a->GetSprite() || !b->GetSprite()) return false;
    // A gliding tile matches nothing, so a line counts only once its tiles have come to rest.
    if (static_cast<CMovingObject*>(a)->IsMoving() || static_cast<CMovingObject*>(b)->IsMoving()) return false;
    vpTexturePtr first = a->GetTexture();
    vpTexturePtr second = b->GetTexture();
    if (!first->GetTextureRef() || !second->GetTextureRef()) return false;
    // Names are compared, not pointers, so separate texture objects with the same name still
    // match.
    return first->GetName() == second->GetName();
}

void CMatchThreeBoard::ClearTile(int x, int y) {
    CPickableObject* tile = m_grid[x][y];
    if (!tile || !tile->GetSprite()) return;
    // The sprite leaves the board's sprite first, because the tile no longer knows it after
    // SetSprite(nullptr). The tile object stays in the grid, and Fall takes a tile without a
    // sprite as an empty cell.
    if (m_boardSprite) m_boardSprite->RemoveChild(tile->GetSprite());
    tile->SetSprite(nullptr);
}

// Measures the run from `start`, then jumps past it. In A A A A B the first run has n = 4 and is
// cleared, and start becomes 4, which ends the loop, as a last single cell cannot begin a run. An
// empty first cell matches nothing, so n stays 1 and the scan still moves on.
template <class TCell>
void CMatchThreeBoard::ClearRuns(int length, TCell cell) {
    int start = 0;
    while (start < length - 1) {
        const auto [fx, fy] = cell(start);
        CPickableObject* first = m_grid[fx][fy];
        int n = 1;
        while (start + n < length) {
            const auto [x, y] = cell(start + n);
            if (!SameKind(m_grid[x][y], first)) break;
            ++n;
        }
        // Exactly four: three stay, and five or more are passed over whole.
        if (n == kRunLength) {
            for (int i = 0; i < kRunLength; ++i) {
                const auto [x, y] = cell(start + i);
                ClearTile(x, y);
            }
        }
        start += n;
    }
}

void CMatchThreeBoard::ClearHorizontalRuns() {
    for (int y = 0; y < GetRowCount(); ++y) {
        ClearRuns(GetColumnCount(), [y](int i) { return std::pair<int, int>(i, y); });
    }
}

void CMatchThreeBoard::ClearVerticalRuns() {
    for (int x = 0; x < GetColumnCount(); ++x) {
        ClearRuns(GetRowCount(), [x](int i) { return std::pair<int, int>(x, i); });
    }
}

// Rows go first, so a tile shared by a row and a column of four is gone when the columns are
// scanned. The column then has three left, and they stay.
void CMatchThreeBoard::Update() {
    ClearHorizontalRuns();
    ClearVerticalRuns();
}

void CMatchThreeBoard::Fall() {
    const int rows = GetRowCount();
    auto step = [](CMovingObject* tile) {
        if (tile && tile->GetSprite()) tile->MoveStep(kFallSpeed);
    };
    for (int x = 0; x < GetColumnCount(); ++x) {
        step(MovingAt(x, rows - 1));
        // Going upwards, a falling tile lands in a row already handled and drops one cell per
        // call. The empty cell moves up with the swap, so the next tile above can follow in the
        // same pass.
        for (int y = rows - 2; y >= 0; --y) {
            CMovingObject* tile = MovingAt(x, y);
            CMovingObject* below = MovingAt(x, y + 1);
            if (tile && tile->GetSprite() && below && !below->GetSprite()) {
                std::swap(m_grid[x][y], m_grid[x][y + 1]);
                // A tile still gliding extends its old target, which keeps targets on whole cells.
                // With a tile height of 60, a tile at y = 100 gets target 160 and, if it drops
                // again on the next frame, 220, though it has hardly moved.
                vpV3d target = tile->IsMoving() ? tile->GetTarget() : tile->GetPosition();
                target.y += static_cast<float>(m_tileHeight);
                tile->SetTarget(target);
            }
            step(tile);
        }
    }
}

// ---- Window ----

TWindow* CMatchThree::ClassId() {
    return new CMatchThree();
}

CMatchThree::CMatchThree() = default;
CMatchThree::~CMatchThree() = default;

void CMatchThree::OnInit(vpIWindowStyle* style) {
    // The level's keys are read as for every other level, so that the level has its title, sounds and next
    // level script.
    CGameWindow::OnInit(style);
    const SBoardLayout layout(style);
    m_origin = layout.origin;
    m_board = std::make_unique<CMatchThreeBoard>(m_origin, layout.columns, layout.rows, layout.columns * layout.rows);
    std::vector<vpTexturePtr> pictures;
    for (const char* name : kPictures) pictures.push_back(vpGetEngineFactory()->LoadTexture(name));
    m_board->BuildFromTextures(pictures);
    m_board->Shuffle();
    m_board->PlaceTiles();
}

bool CMatchThree::OnMouseDown(const vpPoint& point) {
    CPickableObject* tile = m_board ? m_board->TileAt(point) : nullptr;
    if (!tile) return false;
    // TrySwap uses both chosen tiles unchecked, so it runs only when Pick returns true.
    if (m_picks.Pick(tile)) TrySwap();
    return true;
}

void CMatchThree::TrySwap() {
    m_board->SwapTiles(m_picks.chosen[0], m_picks.chosen[1]);
    for (CPickableObject* tile : m_picks.chosen) {
        // The tile picked first may have been cleared by an Update before the second pick; its
        // object is still there, but has no sprite to colour.
        if (tile->GetSprite()) tile->SetColour(kUntinted);
    }
    m_picks.Clear();
    m_board->Update();
}

void CMatchThree::OnDraw() {
    // Finished lines are cleared before drawing, while Fall runs after it, so its movement shows
    // on the next frame.
    if (m_board) m_board->Update();
    CGameWindow::OnDraw();
    if (!m_board) return;
    m_board->Draw();
    m_board->Fall();
}
