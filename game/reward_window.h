// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"
#include "game/conversation_window.h"
#include "game/vp/sprite.h"
#include "game/vp/window.h"

class CGameWindow;

// The window "RewardScreen" shown when a level is complete: three particle effects at the centre of the
// screen and the sound "audio/sfx/welldone.ogg", until the first click or for four seconds; then it hides
// and the level's closing conversation (the conversation name up to its first "-") runs in the "Dialogue"
// window, whose end fades into the next level. "scripts/congrats.lua" builds it (as "rewardScreen") with
// its pictures and texts. Main thread only.
class CRewardWindow : public vpCWindowKV {
public:
    static constexpr uint32_t kShowMs = 4000;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CRewardWindow, vpCWindowKV, ClassId);

    CRewardWindow();
    ~CRewardWindow() override;

    // The completed level's data; the continuation is kept (and deleted with the window) but never run.
    void Setup(CConversationWindow::FncContinue* continuation, QN50::TString conversation,
               QN50::TString nextLevelScript, CGameWindow* owner);

    void OnPostChildrenInit(vpIWindowStyle* style) override;
    // The effects; four seconds after Setup, the closing conversation.
    void OnDraw() override;
    // Any click moves on at once.
    bool OnMouseDown(const vpPoint& point) override;

    bool IsFinished() const { return m_finished; }

private:
    // Hides the window and starts the closing conversation.
    void Finish();
    void AddEffect(const QN50::TString& script);

    uint32_t m_startTime = 0;
    uint64_t m_owner = 0;
    std::unique_ptr<CConversationWindow::FncContinue> m_continuation;
    QN50::TString m_conversation;
    QN50::TString m_nextLevelScript;
    vpSpritePtr m_rewardSprite;
    bool m_finished = false;
};
