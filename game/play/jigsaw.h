// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"
#include "game/play/scene_game.h"

// The jigsaw level ("Jigsaw"). Every layer of its scene is a piece whose home is its place in the picture.
// At set-up each piece is thrown onto the stack area ("stackOriginX", "stackOriginY", "xRange", "yRange")
// at a random place, turned by a random number of quarter turns and dimmed. The left button drags a piece,
// the right button turns the dragged piece a quarter turn. A piece dropped unturned within 20 pixels of its
// home on both axes snaps home, is lit again, plays "placedSFX" and is no longer picked up; the last one
// placed ends the level. A range below 1 is taken as 1 (the pieces then start at the origin on that axis),
// with a log line. Main thread only.
class CJigsaw : public CPickableObjectGame {
public:
    static constexpr int kSnapTolerance = 20;
    // A quarter turn as the float the rotation is kept in: four of them from any multiple come back to
    // the same angle exactly, so a piece turned back home has the angle 0.
    static constexpr float kQuarterTurn = 1.5707964f;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CJigsaw, CPickableObjectGame, ClassId);

    // The platform gives the random numbers (the game's platform when null).
    explicit CJigsaw(vpIPlatform* platform = nullptr);
    ~CJigsaw() override;

    // ---- Scene-game hooks ----
    void RebuildScene() override;
    bool OnRightButtonDown() override;
    void OnObjectDropped(CPickableObject* object, const vpPoint& point) override;
    void OnObjectClicked(CPickableObject* object, const vpPoint& point) override;
    // The topmost piece whose rectangle holds the point goes to the back of the list (the top) and is
    // picked up.
    bool ClickObjects(CPickableObjectList& objects, const vpPoint& point) override;

    // ---- Window hooks ----
    // The held piece follows the pointer.
    bool OnMouseMove(const vpPoint& point) override;
    void OnInit(vpIWindowStyle* style) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;

    void Scatter();
    void ScatterPiece(CPickableObject& piece);
    // No object of the list is left unfound.
    bool IsSolved();

    CPickableObject* GetHeldPiece() const { return m_held; }
    const vpPoint& GetStackOrigin() const { return m_stackOrigin; }
    const vpPoint& GetStackRange() const { return m_stackRange; }

protected:
    void OnObjectsReloaded(const TSuccessors& successors) override;

private:
    QN50::TString m_placedSound;
    vpPoint m_stackOrigin;
    vpPoint m_stackRange;
    CPickableObject* m_held = nullptr;
};
