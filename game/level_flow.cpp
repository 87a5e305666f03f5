// SPDX-License-Identifier: MIT
// The course of a level on its level window: the first frames, the opening conversation, the timer, the
// end of the level with the reward screen and the fade into the next level script.
#include <lua.hpp>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/ui/window_manager.h"
#include "game/fade.h"
#include "game/game_globals.h"
#include "game/level_timer.h"
#include "game/level_window.h"
#include "game/lua_state.h"
#include "game/reward_window.h"
#include "game/screen_image.h"
#include "game/vp/audio_manager.h"

using namespace QN50;

namespace {

constexpr int kTimerTickMs = 100;
constexpr int kTitleTop = 30;
// The title is centred over the span that ends this far short of the right edge.
constexpr int kTitleRightMargin = 50;

// Makes the command that shows a cut scene, the movie's name being the chunk's argument.
constexpr const char* kCutSceneChunk =
    "local movie = ...\n"
    "return function()\n"
    "    NoAbortStyle={ parent=DefaultStyle, disableAbort=true, translate=true, allowInput=false }\n"
    "    SetDefaultStyle(NoAbortStyle)\n"
    "    DisplaySplash(movie, '', 1000 )\n"
    "end\n";

TString ContinuePoint() {
    CGameGlobals* globals = CGameGlobals::Get();
    return globals ? globals->GetCompletedLevelName() : TString();
}

void SetContinuePoint(const TString& level) {
    if (CGameGlobals* globals = CGameGlobals::Get()) globals->SetCompletedLevelName(level);
}

}  // namespace

// ---- Continuations ----

CGameWindow::CFncLevelBegin::CFncLevelBegin(CGameWindow* level) : m_level(level ? level->GetBindingId() : 0) {}

void CGameWindow::CFncLevelBegin::Run() {
    std::shared_ptr<vpIScreen> screen = vpGetWindowManager()->GetScreen();
    vpWindowPtr title = screen->FindChild("title");
    if (title->GetWindow()) title->SetFlags(title->GetFlags() & ~TWindow::kVisible);
    if (auto* timer = vpWindowCast<CTimer>(screen->FindChild("Timer"))) timer->ClearPaused();
    if (CGameWindow* level = FindById(m_level)) level->RefreshHudList();
}

CGameWindow::CFncLevelComplete::CFncLevelComplete(CGameWindow* level)
    : m_level(level ? level->GetBindingId() : 0) {}

void CGameWindow::CFncLevelComplete::Run() {
    // The level window may be gone when a conversation outlives it; then there is nothing to move on from.
    if (CGameWindow* level = FindById(m_level)) level->RunFade(false, true);
}

// ---- Timer ----

void CGameWindow::OnPostChildrenInit(vpIWindowStyle*) {
    CreateTimer();
}

void CGameWindow::CreateTimer() {
    vpWindowPtr grandparent = GetGrandparent();
    if (!grandparent->GetWindow()) {
        Log(FormatString("Level '%s': no window to build the timer in; the level runs without one", m_levelName));
        return;
    }
    vpGetWindowManager()->RunWindowString(grandparent, "ReadFile('scripts/timer.lua')");
    vpWindowPtr found = grandparent->FindChild("Timer");
    auto* timer = vpWindowCast<CTimer>(found);
    if (!timer) {
        Log(FormatString("Level '%s': 'scripts/timer.lua' made no 'Timer' window; the level runs without one",
                         m_levelName));
        return;
    }
    timer->SetTime(m_time);
    timer->StartTimer(kTimerTickMs, 1);
    timer->Start();
}

void CGameWindow::PauseTimer() {
    OnPause();
    if (CTimer* timer = GetTimer()) timer->Pause();
}

// ---- First frames ----

void CGameWindow::PlayCutScene(const TString& movie) {
    // The splash waits for its movie and its time, which only the script's coroutine can do: it runs there
    // as a command, with the movie's name handed over as a value.
    lua_State* L = GetGameLuaState();
    TWindowManager* manager = TWindowManager::Get();
    if (!L || !manager) return;
    const int top = lua_gettop(L);
    const TString chunk = kCutSceneChunk;
    bool made = luaL_loadbuffer(L, chunk.CStr(), static_cast<size_t>(chunk.ByteLength()), "cut scene") == 0;
    if (made) {
        PushString(L, movie);
        made = lua_pcall(L, 1, 1, 0) == 0 && lua_isfunction(L, -1);
    }
    if (!made) {
        Log(FormatString("Cut scene '%s' not shown: %s", movie, ToTString(L, -1)));
        lua_settop(L, top);
        return;
    }
    manager->OnScriptMessage(nullptr, std::make_unique<TLuaFunction>(L));
    lua_settop(L, top);
}

void CGameWindow::OnDraw() {
    if (m_beginPending) {
        ShowSplash();
    } else if (m_cutScene2.NotEmpty()) {
        const bool firstLevel = m_levelName == GetFirstLevelName();
        if (!firstLevel || ContinuePoint().IsEmpty()) {
            PlayCutScene(m_cutScene2);
            // Once seen, the first level's cut scenes stay away: its script becomes the continue point. A
            // later level keeps the continue point its start stored, or the player would be sent back to
            // the first level.
            if (firstLevel) SetContinuePoint(GetDefaultNextLevel());
        }
        m_cutScene2 = TString();
    } else if (m_soundsPending) {
        vpCAudioManagerKV* audio = vpCAudioManagerKV::Instance();
        if (m_music.NotEmpty()) {
            audio->Play(m_music, true, true);
            m_music = TString();
        }
        if (m_ambient.NotEmpty()) {
            audio->Play(m_ambient, true, false);
            m_ambient = TString();
        }
        m_soundsPending = false;
        RemoveOverlayImage();
    }

    // An effect that marks an object goes as soon as the object has been found.
    if (m_effectSceneApplied) ApplyToLayeredEffects(m_effectScene);
    vpIRenderer* renderer = vpGetRenderer();
    if (renderer->Begin2d()) {
        if (m_effectsRoot) m_effectsRoot->Draw();
        renderer->End2d();
    }
}

void CGameWindow::ShowSplash() {
    ShowTitle();
    if (CConversationWindow* dialogue = GetDialogue()) {
        dialogue->StartConversation(FormatString("%s-pre", m_conversation), new CFncLevelBegin(this));
    } else {
        Log(FormatString("Level '%s': no 'Dialogue' window; the level begins without its conversation",
                         m_levelName));
        CFncLevelBegin(this).Run();
    }
    ShowSplashBackdrop();
    if (m_cutScene.NotEmpty() && (m_levelName != GetFirstLevelName() || ContinuePoint().IsEmpty())) {
        vpCAudioManagerKV::Instance()->SetMasterVolume(1.0f);
        PlayCutScene(m_cutScene);
    } else {
        RemoveOverlayImage();
        RunFade(true, false);
    }
    m_cutScene = TString();
    m_beginPending = false;
}

void CGameWindow::ShowTitle() {
    vpWindowPtr title = vpGetWindowManager()->GetScreen()->FindChild("title");
    if (!title->GetWindow()) return;
    // The hidden-object HUD's left panel ("guiBg" in "HiddenGUI") narrows the span; other levels have none.
    int panel = 0;
    if (vpWindowPtr hud = vpGetWindowManager()->GetScreen()->FindChild("HiddenGUI"); hud->GetWindow()) {
        if (vpWindowPtr background = hud->FindChild("guiBg"); background->GetWindow()) {
            panel = background->GetWidth();
        }
    }
    int width = 0;
    vpGetPlatform()->GetDisplayMode(&width, nullptr, nullptr);
    title->SetPosition((width + panel - kTitleRightMargin - title->GetWidth()) / 2, kTitleTop);
}

void CGameWindow::ShowSplashBackdrop() {
    if (!GetParent()->GetWindow()) return;
    RemoveOverlayImage();
    m_overlayImage = CreateScreenImage(vpGetEngineFactory()->LoadTexture("backgrounds/credits"), 1.0f);
    vpWindowPtr grandparent = GetGrandparent();
    if (grandparent->GetWindow()) {
        grandparent->AddChild(vpViewOf(m_overlayImage->GetWindow()));
    } else {
        DestroyScreenImage(m_overlayImage);
    }
}

void CGameWindow::RemoveOverlayImage() {
    DestroyScreenImage(m_overlayImage);
}

// ---- End ----

void CGameWindow::LevelSkip() {
    if (m_levelEnded) return;
    // Set first: nothing the end of the level sets off may end it a second time.
    m_levelEnded = true;
    if (CGameGlobals* globals = CGameGlobals::Get()) globals->SaveProgress();
    if (CTimer* timer = GetTimer()) {
        // Out of the tree at once; deleted at the next update, as the level may end during a draw pass
        // that is walking the timer's siblings.
        vpWindowPtr view = vpViewOf(timer);
        if (TWindow* parent = static_cast<TWindow*>(timer)->GetParent()) parent->RemoveChild(timer);
        vpGetWindowManager()->SafeDestroyWindow(view);
    }
    CompleteLevel();
}

void CGameWindow::CompleteLevel() {
    std::shared_ptr<vpIScreen> screen = vpGetWindowManager()->GetScreen();
    auto* reward = vpWindowCast<CRewardWindow>(screen->FindChild("rewardScreen"));
    if (!reward) {
        TWindow* top = TWindowManager::Get()->GetTopModal();
        vpGetWindowManager()->RunWindowString(vpViewOf(top), "ReadFile('scripts/congrats.lua')");
        reward = vpWindowCast<CRewardWindow>(screen->FindChild("rewardScreen"));
    }
    if (!reward) {
        Log(FormatString("Level '%s': no 'rewardScreen' window; the game moves on at once", m_levelName));
        CFncLevelComplete(this).Run();
        return;
    }
    reward->Setup(new CFncLevelComplete(this), m_conversation, m_nextLevelScript, this);
}

void CGameWindow::RunFade(bool fadeIn, bool toNext) {
    std::shared_ptr<vpIModalWindow> modal = vpGetEngineFactory()->CreateModalWindow();
    vpWindowPtr view = vpViewOf(modal->GetWindow());
    vpIWindowManager* manager = vpGetWindowManager();
    manager->RunWindowFile(view, "scripts/fade.lua");
    manager->PushModal(view);
    auto* fade = vpWindowCast<CFade>(view->FindChild("fadeLogic"));
    if (!fade) {
        // An empty modal would take every click for good.
        Log("'scripts/fade.lua' made no 'fadeLogic' window; no fade");
        TWindowManager::Get()->DoPopModal(modal->GetWindow()->GetIdString());
        return;
    }
    if (fadeIn) {
        fade->StartFadeIn();
    } else {
        fade->Start(toNext ? m_nextLevelScript : TString());
    }
}
