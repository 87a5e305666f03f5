// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "game/play/pair_effects.h"
#include "game/play/scene_game.h"

// The spot-the-difference level ("SpotTheDiff"). Its scene shows two versions of a picture; each difference
// is a pair of objects whose names differ only in a last "a" and "b". A click on either member (its
// rectangle is enough) marks both found and circles both; a click on nothing, or on a found difference,
// shows a cross there. The level ends when every pair is found. A hint sparkles on both members of the
// first unfound pair for 2000 ms and lengthens the hint button's recharge.
//
// An object whose name has no partner in the scene (a twin missing from the picture, a name ending in
// another letter) is taken out of play at set-up and logged, so that it can neither be clicked nor keep
// the level from ending. Main thread only.
class CSpotTheDifference : public CPickableObjectGame {
public:
    static constexpr uint32_t kHintShowMs = 2000;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CSpotTheDifference, CPickableObjectGame, ClassId);

    // The platform gives the time (the game's platform when null).
    explicit CSpotTheDifference(vpIPlatform* platform = nullptr);
    ~CSpotTheDifference() override;

    // ---- Scene-game hooks ----
    void RebuildScene() override;
    void OnObjectClicked(CPickableObject* object, const vpPoint& point) override;
    void OnClickNothing(const vpPoint& point) override;
    // The topmost object whose rectangle holds the point goes to the front of the list and is clicked.
    bool ClickObjects(CPickableObjectList& objects, const vpPoint& point) override;

    // ---- Window hooks ----
    // "ShowHint": sparkles on the first unfound pair; false (and the default answer) when none is left.
    bool OnMessage(std::shared_ptr<vpIMessage> message) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;
    void OnDraw() override;

    static QN50::TString PartnerName(const QN50::TString& name) { return PairPartnerName(name); }
    void ShowMiss(const vpPoint& point);
    void ShowFoundCircles(CPickableObject* first, CPickableObject* second);
    // Every pair found (or, failing the count, no object left visible).
    bool IsSolved();
    // "remainingDiffs" below the parent: "<differences> <found> <of> <pairs>".
    void UpdateRemaining();

    int GetFoundPairCount() const { return m_foundPairs; }
    bool IsHintShowing() const { return m_hintShowing; }
    size_t GetCircleCount() const { return m_circleCount; }
    const std::shared_ptr<vpIAnimatedSprite>& GetMissCross() const { return m_missCross; }

private:
    // Takes every playable object without a partner out of play.
    void RetireUnpairedObjects();

    CPairEffects m_hint;
    bool m_hintShowing = false;
    uint32_t m_hintStart = 0;
    int m_foundPairs = 0;
    size_t m_circleCount = 0;
    vpSpritePtr m_circles;
    std::shared_ptr<vpIAnimatedSprite> m_missCross;
    std::shared_ptr<vpIClock> m_clock;
};
