// SPDX-License-Identifier: MIT
#include "game/fade.h"

#include <algorithm>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/window_manager.h"
#include "game/game_globals.h"
#include "game/level_window.h"
#include "game/screen_image.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

constexpr const char* kFadeDialog = "fadeDialog";
constexpr const char* kOutroScript = "scripts/outro.lua";

}  // namespace

TWindow* CFade::ClassId() {
    return new CFade();
}

CFade::CFade() {
    m_image = CreateScreenImage(vpGetEngineFactory()->LoadTexture("backgrounds/credits"), 1.0f);
}

CFade::~CFade() {
    // The picture is in no tree: the fade is its only owner.
    DestroyScreenImage(m_image);
}

void CFade::Init(const TWindowStyle& style) {
    TWindow::Init(style);
    if (TModalWindow* modal = GetParentModal()) modal->SetFocusWindow(this);
    Start(TString());
}

void CFade::Draw() {
    TRender2dScope scope;
    if (scope.HasBegun()) m_image->Draw();
}

void CFade::Start(TString target) {
    StartTimer(kTickMs, 1);
    m_fadingIn = false;
    m_alpha = 0.0f;
    m_image->SetAlpha(0.0f);
    m_target = target;
}

void CFade::StartFadeIn() {
    StartTimer(kTickMs, 1);
    m_fadingIn = true;
    m_alpha = kOpaque;
    m_image->SetAlpha(1.0f);
}

bool CFade::OnTimer() {
    TWindowManager* manager = TWindowManager::Get();
    if (m_fadingIn) {
        m_alpha -= kStep;
        if (m_alpha <= 0.0f) {
            // The last step lands exactly on clear, so that the volume never passes full.
            m_alpha = 0.0f;
            DetachTimerTask();
            manager->DoPopModal(kFadeDialog);
        }
    } else {
        m_alpha += kStep;
        if (m_alpha >= kOpaque) {
            m_alpha = kOpaque;
            DetachTimerTask();
            manager->DoPopModal(kFadeDialog);
            vpCAudioManagerKV::Instance()->StopAll();
            if (m_target.NotEmpty()) StartNextLevel();
        }
    }
    // The fade window is deleted with its dialog at the next update, so it is still here.
    m_image->SetAlpha(m_alpha / kOpaque);
    if (CGameGlobals* globals = CGameGlobals::Get()) {
        vpIPrefsDB& prefs = globals->GetPrefs();
        const int user = prefs.GetInt("curuser", -1, -1);
        if (prefs.GetInt("soundoff", 0, user) == 0) {
            vpCAudioManagerKV::Instance()->SetMasterVolume((kOpaque - m_alpha) / kOpaque);
        }
    }
    manager->Invalidate();
    return true;
}

void CFade::StartNextLevel() {
    TWindowManager* manager = TWindowManager::Get();
    // The finished level's modals go; those right on the screen (the main menu's) stay.
    while (TModalWindow* top = manager->GetTopModal()) {
        TWindow* parent = top->GetParent();
        if (!parent || parent == manager->GetScreen()) break;
        manager->DoPopModal(top->GetIdString());
        if (manager->GetTopModal() == top) break;
    }
    auto* level = new TModalWindow();
    level->SetName("GameModalWindow");
    const bool ran = manager->RunWindowFile(level, m_target);
    if (TModalWindow* top = manager->GetTopModal()) top->AddChild(level, true);
    manager->PushModal(level);
    SaveContinuePoint(ran);
}

void CFade::SaveContinuePoint(bool ran) {
    if (!ran) {
        // A continue point into a script that does not run would fail the same way every time.
        Log(FormatString("Level script '%s' did not run; the continue point stays as it was", m_target));
        return;
    }
    CGameGlobals* globals = CGameGlobals::Get();
    if (!globals || m_target == CGameWindow::GetDefaultNextLevel()) return;
    globals->SetCompletedLevelName(m_target == kOutroScript ? TString() : m_target);
}
