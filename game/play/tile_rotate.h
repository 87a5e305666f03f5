// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "game/level_window.h"
#include "game/play/game_board.h"

// The rotate-tiles level window ("GridRotate"): a picture ("tileTexture") cut into "gridXSize" x "gridYSize"
// tiles around ("xOrigin", "yOrigin"), each turned 0 to 3 quarter turns at random and left in its cell.
// Every click on a tile turns it a further quarter turn with a sound; the level ends on the click after
// which every tile stands upright. Main thread only.
class CTileRotate : public CGameWindow {
public:
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CTileRotate, CGameWindow, ClassId);

    CTileRotate();
    ~CTileRotate() override;

    void OnInit(vpIWindowStyle* style) override;
    bool OnMouseDown(const vpPoint& point) override;
    void OnDraw() override;

    // Turns the tile under the point a quarter turn; false when there is none.
    bool RotateTileAt(const vpPoint& point);

    CGameBoard* GetBoard() const { return m_board.get(); }

private:
    void SetUpBoard();

    vpSpritePtr m_overlay;
    vpV3d m_origin;
    std::unique_ptr<CGameBoard> m_board;
};
