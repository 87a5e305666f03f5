// SPDX-License-Identifier: MIT
#include "game/reward_window.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "game/level_window.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

// Shows the effects of a completed level and then hands over to the closing conversation. Setup
// stores the level's data and starts the clock, OnPostChildrenInit builds the effects, and OnDraw
// and OnMouseDown both end in Finish, which acts once. Setup has to come before the first draw:
// with the start time still 0, the screen would end as soon as the platform's clock had reached
// 4000.
TWindow* CRewardWindow::ClassId() {
    return new CRewardWindow();
}

CRewardWindow::CRewardWindow() = default;

CRewardWindow::~CRewardWindow() = default;

void CRewardWindow::Setup(CConversationWindow::FncContinue* continuation, TString conversation,
                          TString nextLevelScript, CGameWindow* owner) {
    m_continuation.reset(continuation);
    m_conversation = conversation;
    m_nextLevelScript = nextLevelScript;
    // Kept as an id, with 0 for no owner, and looked up again in Finish, so no pointer to the
    // owner is held while the screen shows.
    m_owner = owner ? owner->GetBindingId() : 0;
    m_startTime = vpGetPlatform()->GetTime();
}

void CRewardWindow::OnPostChildrenInit(vpIWindowStyle*) {
    m_rewardSprite = vpGetEngineFactory()->CreateSprite();
    // The centre of the screen.
    m_rewardSprite->SetPosition(vpV3d(512.0f, 384.0f, 0.0f));
    for (const char* script : {"fx/bigstars_p1.lua", "fx/congrats.lua", "fx/redsparkles.lua"}) AddEffect(script);
    vpCAudioManagerKV::Instance()->Play("audio/sfx/welldone.ogg", false, false);
}

void CRewardWindow::AddEffect(const TString& script) {
    std::shared_ptr<vpIFxSprite> effect = vpGetEngineFactory()->CreateFxSprite(script, 0);
    effect->SetPosition(vpV3d(0.0f, 0.0f, 1.0f));
    // The effect hangs on the sprite at the screen's centre, so its own position of 0, 0 puts it
    // there and drawing that one sprite draws it too.
    if (auto* held = dynamic_cast<vpCFxSpriteKV*>(effect.get())) m_rewardSprite->AddChild(held->GetSprite());
}

void CRewardWindow::OnDraw() {
    {
        // The inner block closes the 2D scope before Finish can run scripts or start a
        // conversation.
        TRender2dScope scope;
        if (scope.HasBegun() && m_rewardSprite) m_rewardSprite->Draw();
    }
    // Unsigned subtraction stays right when the clock wraps: a start of 4294967000 and a time of
    // 3704 give 4000.
    if (vpGetPlatform()->GetTime() - m_startTime >= kShowMs) Finish();
}

bool CRewardWindow::OnMouseDown(const vpPoint&) {
    Finish();
    return true;
}

void CRewardWindow::Finish() {
    // Once the time is up, each further draw calls this again, and a click may have come first;
    // the flag keeps the conversation from starting twice.
    if (m_finished) return;
    m_finished = true;
    SetFlags(GetFlags() & ~kVisible);
    CGameWindow* owner = CGameWindow::FindById(m_owner);
    std::shared_ptr<vpIScreen> screen = vpGetWindowManager()->GetScreen();
    auto* dialogue = vpWindowCast<CConversationWindow>(screen->FindChild("Dialogue"));
    if (!dialogue && owner) {
        vpWindowPtr grandparent = owner->GetParent()->GetParent();
        if (grandparent->GetWindow()) {
            vpGetWindowManager()->RunWindowString(grandparent, "ReadFile('scripts/dialogue.lua')");
        }
        // Looked up again because the script just run may have created the window.
        dialogue = vpWindowCast<CConversationWindow>(screen->FindChild("Dialogue"));
    }
    // The closing conversation has the level's conversation name without what follows its first "-".
    TString closing = m_conversation;
    // "level3-intro" gives "level3", a name without a dash is used whole, and one that starts with
    // a dash becomes empty and takes the path without a conversation.
    if (const int32_t dash = closing.FindChar('-'); dash >= 0) closing = closing.Substr(0, dash);
    if (closing.NotEmpty() && dialogue) {
        dialogue->StartConversation(closing, new CGameWindow::CFncLevelComplete(owner));
        return;
    }
    // Nothing else would ever move the game on from the hidden reward screen.
    Log(FormatString("Reward screen: no closing conversation ('%s'%s); the game moves on at once", closing,
                     dialogue ? "" : ", no 'Dialogue' window"));
    CGameWindow::CFncLevelComplete(owner).Run();
}
