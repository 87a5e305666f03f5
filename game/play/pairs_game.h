// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>

#include "game/play/pair_effects.h"
#include "game/play/scene_game.h"

// The pairs level ("PairsWindow"), a memory game of face-down cards. The cards are the scene's objects;
// every card not turned up is drawn as the scene object "reverse" at the card's own place and turn. Two
// turned cards whose names differ only in a last "a" and "b" are a pair: they sparkle for 1500 ms and then
// stay face up for good (at once when the player clicks on before that). Two cards that are no pair stay up
// until the next click, which turns them back. The level ends when no card is left face down, or when the
// one card left is turned. Main thread only.
class CPairsGame : public CPickableObjectGame {
public:
    static constexpr uint32_t kMatchShowMs = 1500;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CPairsGame, CPickableObjectGame, ClassId);

    // The platform gives the time (the game's platform when null).
    explicit CPairsGame(vpIPlatform* platform = nullptr);
    ~CPairsGame() override;

    // ---- Scene-game hooks ----
    // Rebuilds as the other scene minigames do; its own draw pass tries again while a rebuild waits, as the
    // scene game's does. The turned cards stay turned.
    void RebuildScene() override;
    // Settles two turned cards first, then turns the topmost card under the point (its rectangle is
    // enough); a click on no card turns a lone first card back.
    bool ClickObjects(CPickableObjectList& objects, const vpPoint& point) override;
    void OnObjectClicked(CPickableObject* object, const vpPoint& point) override;

    // ---- Window hooks ----
    void OnInit(vpIWindowStyle* style) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;
    // The level window base, then the cards (face down as the card back), then the match sparkles and the
    // click guard's cursor.
    void OnDraw() override;

    static QN50::TString PartnerName(const QN50::TString& name) { return PairPartnerName(name); }
    // A second card is turned and it is the first card's partner.
    bool IsMatch() const;
    void ShowMatch();
    void MarkPairFound();
    void ResolvePending();
    void ClearSelection();
    // No active card is left face down.
    bool IsSolved() const;

    CPickableObject* GetFirstCard() const { return m_first; }
    CPickableObject* GetSecondCard() const { return m_second; }
    bool IsMatchShowing() const { return m_matchShowing; }
    bool HasCardBack() const { return m_cardBack.has_value(); }

protected:
    void OnObjectsReloaded(const TSuccessors& successors) override;

private:
    void FindCardBack();

    // Index of the card back in the object list, found after set-up and after every rebuild.
    std::optional<size_t> m_cardBack;
    CPickableObject* m_first = nullptr;
    CPickableObject* m_second = nullptr;
    CPairEffects m_match;
    bool m_matchShowing = false;
    uint32_t m_matchTime = 0;
};
