// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "game/level_window.h"
#include "game/play/ephemeral_sprite.h"
#include "game/play/game_board.h"

// The flip-tiles level window ("FlipsawWindow"): a picture ("TileTexture") cut into "gridXSize" x
// "gridYSize" tiles around ("xOrigin", "yOrigin") and shuffled. The player picks two tiles one after the
// other (the picked one tinted red) and they change places at once; a tile arriving in its own cell sparkles
// for 2000 ms with the find sound. The level ends on the pick after which every tile is home. Main thread
// only.
class CFlipsaw : public CGameWindow {
public:
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CFlipsaw, CGameWindow, ClassId);

    CFlipsaw();
    ~CFlipsaw() override;

    void OnInit(vpIWindowStyle* style) override;
    bool OnMouseDown(const vpPoint& point) override;
    void OnDraw() override;

    CGameBoard* GetBoard() const { return m_board.get(); }
    CEphemeralSprite* GetSparkle(int i) const { return m_sparkles[i].get(); }
    CPickableObject* GetFirstChosen() const { return m_picks.chosen[0]; }

private:
    void SetUpBoard();
    // Swaps the two chosen tiles; those arriving home sparkle, with one sound for the pair.
    void TrySwap();
    // The sparkle at the tile's position.
    void StartSparkle(CPickableObject* tile, CEphemeralSprite* sparkle);

    std::unique_ptr<CEphemeralSprite> m_sparkles[2];
    vpV3d m_origin;
    vpSpritePtr m_sparkleContainer;
    std::unique_ptr<CGameBoard> m_board;
    CTilePicks m_picks;
};
