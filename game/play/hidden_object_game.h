// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/play/ephemeral_sprite.h"
#include "game/play/game_cursor.h"
#include "game/play/scene_game.h"

class CHiddenObjectGameGUI;

// The level window of a hidden-object level (Lua type "HiddenObjectGame"): the player finds the objects the
// HUD ("HiddenGUI") lists in a layered scene. On top of the scene game it plays a random subset of the
// scene's plain objects, lets a found object fly to its list entry and pulse for 800 ms, hands out hints,
// shows two one-line tutorial hints in the game's first level (each after 20 s without a find, the wait
// counted from the last line read), and ends the level once nothing is left to
// find, no pulse is pending and no "keyitems" window is open.
//
// Its partners ("HiddenGUI", "Hints", "Timer", "Dialogue") are looked up by name at every use; it does
// without any of them. Main thread only.
class CHiddenObjectGame : public CPickableObjectGame {
public:
    // One pulse on a found object: alpha and scale sampled from two 100 ms tracks on the platform clock.
    struct SPopEffect {
        CPickableObject* object;
        uint32_t startTime;
        std::vector<SCursorKey> alphaTrack{{0, 0.0f}, {100, 1.0f}};
        std::vector<SCursorKey> scaleTrack{{0, 1.0f}, {100, 1.15f}};
    };
    // How long a pulse lives.
    static constexpr uint32_t kPopTime = 800;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CHiddenObjectGame, CPickableObjectGame, ClassId);

    // The platform gives the time and random numbers (the game's platform when null).
    explicit CHiddenObjectGame(vpIPlatform* platform = nullptr);
    ~CHiddenObjectGame() override;

    // ---- Scene-game hooks ----
    void OnSceneLoaded() override;
    void RebuildScene() override;
    void OnObjectClicked(CPickableObject* object, const vpPoint& point) override;
    void OnClickNothing(const vpPoint&) override {}

    // ---- Level hooks ----
    void RefreshHudList() override;

    // ---- Window hooks ----
    // "ShowHint" and "ShowFreeHint".
    bool OnMessage(std::shared_ptr<vpIMessage> message) override;
    bool OnKeyUp(int key) override { return CPickableObjectGame::OnKeyUp(key); }
    void OnInit(vpIWindowStyle* style) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;
    void OnDraw() override;

    // ---- Find ----
    CPickableObjectList& GetFoundList() { return GetObjects(); }
    void FlyToList(const vpPoint& from, const vpPoint& to);
    // A pulse on the object (none for prerequisites); its sprite shows again while it pulses.
    void StartPopEffect(CPickableObject* object);
    void UpdatePopEffects();
    size_t GetPopEffectCount() const { return m_popEffects.size(); }

    // ---- Hints ----
    // A hint at the first unfound, unblocked object that may be hinted; false when there is none.
    bool ShowHint();
    void ShowHintAt(const vpPoint& point);
    // The free hint at every visible object in turn.
    void ShowFreeHint();
    void ShowFreeHintAt(const vpPoint& point);
    // The object lies wholly inside the area of an unfound prerequisite in the scene.
    bool IsBlocked(CPickableObject* object);
    // Some object in the scene is left to find that a hint could point at (prerequisites and blocked ones
    // included).
    bool AnyHintable();
    // "Hints" is disabled while nothing is hintable.
    void UpdateHintsWindow();

    // ---- Tutorial lines ----
    void StampFind();
    // The timer's find stamp; -1 (all bits) without a timer.
    uint32_t GetFindStamp();
    bool CanShowStuckHint();
    void CheckCompletelyStuck();
    void CheckHintHelp();
    bool IsStuckHintDone() const { return m_stuckHintDone; }
    bool IsHintHelpDone() const { return m_hintHelpDone; }

    const CEphemeralSprite* GetHintEffect() const { return m_hintEffect.get(); }
    const CEphemeralSprite* GetFreeHintEffect() const { return m_freeHintEffect.get(); }
    const CEphemeralMovingSprite* GetTrailEffect() const { return m_trailEffect.get(); }

protected:
    bool ChoosesRandomObjects() const override { return true; }
    void OnObjectsReloaded(const TSuccessors& successors) override;

private:
    bool m_stuckHintDone = true;
    bool m_hintHelpDone = true;
    vpSpritePtr m_effectLayer;
    std::unique_ptr<CEphemeralSprite> m_freeHintEffect;
    std::unique_ptr<CEphemeralSprite> m_hintEffect;
    std::unique_ptr<CEphemeralMovingSprite> m_trailEffect;
    std::vector<std::unique_ptr<SPopEffect>> m_popEffects;
};

// The window "HiddenGUI" anywhere under the root screen when it is the hidden-object HUD; else null.
CHiddenObjectGameGUI* FindHiddenObjectGui();
