// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "game/level_window.h"
#include "game/play/game_board.h"

// The match-three board: gliding tiles, each showing one of four pictures. Exactly four equal resting tiles
// in an unbroken line, across or down, are cleared (the tile objects stay as empty cells); tiles above an
// empty cell fall into it one cell per frame, gliding 5 % of the remaining way each frame. Emptied cells are
// not refilled.
class CMatchThreeBoard : public CGameBoard {
public:
    // Moving tiles named "gameTile %d,%d" for the first `tileCount` cells, column by column.
    CMatchThreeBoard(const vpV3d& origin, int columns, int rows, int tileCount);

    // The lines of four across, then those down.
    virtual void Update();
    void ClearHorizontalRuns();
    void ClearVerticalRuns();
    // One step of every tile, those above an empty cell dropping into it.
    void Fall();
    // The cell's tile loses its sprite.
    void ClearTile(int x, int y);
    // Both present with a sprite, neither moving, showing the same picture.
    static bool SameKind(CPickableObject* a, CPickableObject* b);

private:
    // Clears every run of exactly four along one line of `length` cells; `cell(i)` gives (x, y).
    template <class TCell>
    void ClearRuns(int length, TCell cell);
    CMovingObject* MovingAt(int x, int y);
};

// The match-three level window ("MatchThree"): a board of "gridXSize" x "gridYSize" random pictures from
// ("xOrigin", "yOrigin"). The player picks two tiles (tinted red) and they change places at once, any two,
// never undone; lines of four go and the tiles above fall. The window has no end of its own: the level's
// script ends it with "LevelSkip". Main thread only.
class CMatchThree : public CGameWindow {
public:
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CMatchThree, CGameWindow, ClassId);

    CMatchThree();
    ~CMatchThree() override;

    void OnInit(vpIWindowStyle* style) override;
    bool OnMouseDown(const vpPoint& point) override;
    void OnDraw() override;

    CMatchThreeBoard* GetBoard() const { return m_board.get(); }
    CPickableObject* GetFirstChosen() const { return m_picks.chosen[0]; }

private:
    void TrySwap();

    vpV3d m_origin;
    std::unique_ptr<CMatchThreeBoard> m_board;
    CTilePicks m_picks;
};
