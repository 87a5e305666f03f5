// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/base/string.h"
#include "game/play/scene_game.h"

// The key-and-lock level ("MemoryGame"). Its scene holds keys, invisible locks ("req-" layers named like
// their keys with "lock" for "key") and the highlight "hilight". The player drags a key; the lock under it
// is marked by the highlight. A key dropped on its own lock snaps there, disappears and its unlock
// animation ("unlockAnim" + the key's number + ".xml") plays; a key dropped anywhere else sends every key
// home and takes every unlock animation away, so the player has to remember the right locks. The level
// ends on the drop after which every lock holds its key.
//
// Scene sprites are placed by their centres, so a lock's centre is its sprite position; a key is over a
// lock when both axes differ by less than 40 pixels. Main thread only.
class CMemoryGame : public CPickableObjectGame {
public:
    static constexpr int kSnapTolerance = 40;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CMemoryGame, CPickableObjectGame, ClassId);

    explicit CMemoryGame(vpIPlatform* platform = nullptr);
    ~CMemoryGame() override;

    // ---- Scene-game hooks ----
    void RebuildScene() override;
    void OnObjectDropped(CPickableObject* object, const vpPoint& point) override;
    void OnObjectClicked(CPickableObject* object, const vpPoint& point) override;
    // The topmost object whose rectangle holds the point goes to the front of the list and is picked up.
    bool ClickObjects(CPickableObjectList& objects, const vpPoint& point) override;

    // ---- Window hooks ----
    // The held key follows the pointer; the highlight marks the first lock under it.
    bool OnMouseMove(const vpPoint& point) override;
    void OnInit(vpIWindowStyle* style) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;
    // The highlight's own drawing, the unlock animations, then the scene.
    void OnDraw() override;

    bool IsOverLock(CPickableObject& key, CPickableObject& lock);
    void HandleDrop();
    void PlayUnlock(const vpPoint& point);
    // Every lock that has a key holds it (within the snap tolerance).
    bool IsSolved();
    // The number in a key's name: from its first digit on, one leading zero dropped ("key07" -> 7,
    // "key007" -> 7, "key1x2" -> 1); 0 without a digit.
    static int KeyNumber(const QN50::TString& name);

    CPickableObject* GetHeldKey() const { return m_held; }
    CPickableObject* GetHighlight() const { return m_highlight; }
    const vpSpritePtr& GetUnlockContainer() const { return m_unlocks; }

protected:
    void OnObjectsReloaded(const TSuccessors& successors) override;

private:
    // Finds and hides the highlight, and hides every lock.
    void PrepareScene();
    // Every key home and visible, every unlock animation gone.
    void ResetBoard();

    QN50::TString m_unlockPrefix;
    CPickableObject* m_held = nullptr;
    CPickableObject* m_highlight = nullptr;
    vpSpritePtr m_unlocks;
};
