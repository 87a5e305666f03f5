// SPDX-License-Identifier: MIT
#include "game/play/tile_rotate.h"

#include "engine/render/renderer.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Runs the tile puzzle on a CGameBoard that holds the tiles and judges whether they are solved.
// OnInit makes the board from the window's style and SetUpBoard fills and shuffles it. After that
// each click goes from OnMouseDown to RotateTileAt, and the level ends once the board reports
// itself solved. Angles are in radians, so four of these turns make a full circle.
constexpr float kQuarterTurn = 1.5707964f;

}  // namespace

TWindow* CTileRotate::ClassId() {
    return new CTileRotate();
}

CTileRotate::CTileRotate() = default;
CTileRotate::~CTileRotate() = default;

void CTileRotate::OnInit(vpIWindowStyle* style) {
    CGameWindow::OnInit(style);
    const SBoardLayout layout(style);
    m_origin = layout.origin;
    m_board = std::make_unique<CGameBoard>(m_origin, layout.columns, layout.rows, layout.columns * layout.rows,
                                           style->GetString("tileTexture"));
    // Must follow the creation of the board, which SetUpBoard uses without a test.
    SetUpBoard();
}

void CTileRotate::SetUpBoard() {
    m_overlay = vpGetEngineFactory()->CreateSprite();
    m_board->BuildFromTexture();
    // Tiles must exist before they are turned, and PlaceTiles comes last, as it also does after
    // each turn in RotateTileAt.
    m_board->RotateTilesRandomly();
    m_board->PlaceTiles();
}

bool CTileRotate::RotateTileAt(const vpPoint& point) {
    CPickableObject* tile = m_board ? m_board->TileAt(point) : nullptr;
    if (!tile) return false;
    tile->Rotate(kQuarterTurn);
    m_board->PlaceTiles();
    vpGetWindowManager()->Invalidate();
    vpCAudioManagerKV::Instance()->Play("audio/sfx/rotate.ogg", false, false);
    return true;
}

bool CTileRotate::OnMouseDown(const vpPoint& point) {
    if (!RotateTileAt(point)) return false;
    // A true result from RotateTileAt means the board exists, so it needs no test here.
    if (m_board->IsSolved()) LevelSkip();
    return true;
}

// Back to front: the window, the tiles, then the overlay. Before OnInit there is no board, and
// only the window is drawn.
void CTileRotate::OnDraw() {
    CGameWindow::OnDraw();
    if (!m_board) return;
    m_board->Draw();
    if (m_overlay) {
        TRender2dScope scope;
        m_overlay->Draw();
    }
}
