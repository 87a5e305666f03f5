// SPDX-License-Identifier: MIT
#include "game/play/flipsaw.h"

#include "engine/render/renderer.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

// Runs a level in which the player restores a shuffled picture by swapping tiles. OnInit makes the
// board from the description, and SetUpBoard fills it and prepares two sparkles below one
// container sprite. A press on a tile goes into m_picks; the second pick leads to TrySwap, and the
// board is then tested for being solved. OnDraw draws the sparkles over the board and also updates
// them, so they end only while the window is drawn.
TWindow* CFlipsaw::ClassId() {
    return new CFlipsaw();
}

CFlipsaw::CFlipsaw() = default;
CFlipsaw::~CFlipsaw() = default;

void CFlipsaw::OnInit(vpIWindowStyle* style) {
    CGameWindow::OnInit(style);
    const SBoardLayout layout(style);
    m_origin = layout.origin;
    m_board = std::make_unique<CGameBoard>(m_origin, layout.columns, layout.rows, layout.columns * layout.rows,
                                           style->GetString("TileTexture"));
    SetUpBoard();
}

void CFlipsaw::SetUpBoard() {
    vpIEngineFactory* factory = vpGetEngineFactory();
    m_sparkleContainer = factory->CreateSprite();
    // The build comes first because it fixes each tile's home from its cell at that moment; the
    // shuffle then changes only cells, and PlaceTiles moves the sprites after them.
    m_board->BuildFromTexture();
    m_board->Shuffle();
    m_board->PlaceTiles();
    for (auto& sparkle : m_sparkles) {
        std::shared_ptr<vpIFxSprite> effect = factory->CreateFxSprite("fx/hint.lua", 1);
        RunEffectOnLevelClock(*effect);
        sparkle = std::make_unique<CEphemeralSprite>(std::dynamic_pointer_cast<vpCFxSpriteKV>(effect),
                                                     m_sparkleContainer);
    }
}

bool CFlipsaw::OnMouseDown(const vpPoint& point) {
    CPickableObject* tile = m_board ? m_board->TileAt(point) : nullptr;
    if (!tile) return false;
    if (m_picks.Pick(tile)) TrySwap();
    if (m_board->IsSolved()) LevelSkip();
    return true;
}

void CFlipsaw::TrySwap() {
    CPickableObject** chosen = m_picks.chosen;
    m_board->SwapTiles(chosen[0], chosen[1]);
    bool sparkled = false;
    for (int i = 0; i < 2; ++i) {
        if (!chosen[i]->IsAtHome()) continue;
        // Each pick has its own sparkle, so two tiles that come home in one swap can both show
        // one.
        StartSparkle(chosen[i], m_sparkles[i].get());
        sparkled = true;
    }
    if (sparkled) vpCAudioManagerKV::Instance()->Play("audio/sfx/find.ogg", false, false);
    // Pick keeps returning true while both slots are filled, so they are emptied before the next
    // press.
    m_picks.Clear();
    m_board->PlaceTiles();
}

void CFlipsaw::StartSparkle(CPickableObject* tile, CEphemeralSprite* sparkle) {
    const vpV3d position = tile->GetPosition();
    sparkle->Start(vpPoint(static_cast<uint16_t>(static_cast<int>(position.x)),
                           static_cast<uint16_t>(static_cast<int>(position.y))));
}

void CFlipsaw::OnDraw() {
    CGameWindow::OnDraw();
    if (!m_board) return;
    m_board->Draw();
    TRender2dScope scope;
    if (m_sparkleContainer) m_sparkleContainer->Draw();
    for (auto& sparkle : m_sparkles) {
        if (sparkle) sparkle->Update();
    }
}
