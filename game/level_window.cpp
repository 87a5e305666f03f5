// SPDX-License-Identifier: MIT
#include "game/level_window.h"

#include <lua.hpp>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "game/level_timer.h"
#include "game/lua_state.h"

using namespace QN50;

namespace {

// Creates a level window's layered effects from its style, keeps the "LevelSkip" global tied to a
// living window and finds the partner windows by name. The constructor and destructor share a
// window count that decides when the global is cleared. OnInit builds the effects detached and
// arms the first-frame flags; ApplyToLayeredEffects later hangs the matching ones under the
// effects root. The particle effects share one animation task, so its clock is borrowed in
// RunEffectOnLevelClock and handed back in the destructor.
constexpr int8_t kEscapeKey = 27;

// Level windows alive; "LevelSkip" is nil while there is none.
int g_levelWindowCount = 0;

}  // namespace

// Every call makes a new view object, so two views of one window are different pointers; compare
// what GetWindow returns instead.
vpWindowPtr vpViewOf(TWindow* window) {
    return std::make_shared<vpCWindowKV>(window);
}

// ---- Layered effects ----

void CGameWindow::SLayeredAnimSprite::AttachTo(const vpSpritePtr& parent) {
    // The engine sprite is reachable only through the concrete class; a sprite of another
    // implementation is left unattached.
    if (auto* animated = dynamic_cast<vpCAnimatedSpriteKV*>(sprite.get())) parent->AddChild(animated->GetSprite());
}

void CGameWindow::SLayeredAnimSprite::DetachFrom(const vpSpritePtr& parent) {
    if (auto* animated = dynamic_cast<vpCAnimatedSpriteKV*>(sprite.get())) {
        parent->RemoveChild(animated->GetSprite());
    }
}

void CGameWindow::SLayeredParticle::AttachTo(const vpSpritePtr& parent) {
    if (auto* fx = dynamic_cast<vpCFxSpriteKV*>(sprite.get())) parent->AddChild(fx->GetSprite());
}

void CGameWindow::SLayeredParticle::DetachFrom(const vpSpritePtr& parent) {
    if (auto* fx = dynamic_cast<vpCFxSpriteKV*>(sprite.get())) parent->RemoveChild(fx->GetSprite());
}

// ---- Life ----

CGameWindow::CGameWindow() {
    ++g_levelWindowCount;
    if (lua_State* L = GetGameLuaState()) {
        if (g_levelWindowCount > 1) {
            lua_pushnil(L);
            lua_setglobal(L, kLevelSkip);
        }
        BindLuaFunctions(L);
    }
}

CGameWindow::~CGameWindow() {
    m_layeredEffects.clear();
    // The clock is handed back only while the task still runs on this window's clock. Say level A
    // put the task on clock a, then level B on clock b, remembering a: if B goes first, the task
    // returns to a; if A goes first, the task is on b and is left alone.
    if (TClockPtr given = m_effectClock.lock()) {
        TFxSpriteAnimTask* task = TFxSpriteAnimTask::Find();
        if (task && task->GetClock() == given) task->SetClock(m_effectClockBefore.lock());
    }
    // Counted down before the test below, so the last window sees 0.
    --g_levelWindowCount;
    if (lua_State* L = GetGameLuaState()) {
        // An older level window still alive does not get the function back: it is cleared instead, so
        // that it never reaches this one.
        UnbindLuaFunction(L, kLevelSkip, m_binding);
        if (g_levelWindowCount == 0) {
            lua_pushnil(L);
            lua_setglobal(L, kLevelSkip);
        }
    }
}

// The id table holds untyped pointers. The cast is valid because m_binding registers a CGameWindow
// pointer, so pass only ids that came from a level window's GetBindingId.
CGameWindow* CGameWindow::FindById(uint64_t id) {
    return static_cast<CGameWindow*>(TLuaBindingOwner::Find(id));
}

// ---- Hooks ----

bool CGameWindow::OnKeyUp(int key) {
    // The cast keeps the low byte of the key, so 27 matches and so does 283 (256 + 27).
    return static_cast<int8_t>(key) == kEscapeKey;
}

bool CGameWindow::OnTimer() {
    vpGetWindowManager()->Invalidate();
    return true;
}

void CGameWindow::OnInit(vpIWindowStyle* style) {
    m_levelName = style->GetString("levelName");
    m_conversation = style->GetString("conversation");
    // A level without its own conversation key uses its level name as the conversation.
    if (m_conversation.IsEmpty()) m_conversation = m_levelName;
    m_nextLevelScript = style->GetString("nextLevelScript");
    m_cutScene = style->GetString("cutScene");
    m_cutScene2 = style->GetString("cutScene2");
    m_time = style->GetInt("time");
    m_music = style->GetString("music");
    m_ambient = style->GetString("ambient");

    if (TModalWindow* modal = GetParentModal()) modal->SetFocusWindow(this);

    vpIEngineFactory* factory = vpGetEngineFactory();
    // The root is only a parent for the effects; it must exist before ApplyToLayeredEffects can
    // attach anything.
    m_effectsRoot = factory->CreateSpriteFromTexture(factory->CreateTexture(0, 0), 0);

    // The effects run on the clock of the level's own timer task, which stops with the level's modal.
    std::shared_ptr<vpIClock> clock = GetTimerTask()->GetClock();
    m_assets.SetAutoLoad(true);
    // Keys are numbered from 0 and the first empty one ends the list: with animTex0, animTex1 and
    // animTex3 set, the last is not read. The other keys extend the same name, so animTex0 takes
    // its position from animTex0X and animTex0Y and its sub-scene from animTex0Scn.
    for (int i = 0;; ++i) {
        const TString key = FormatString("%s%d", "animTex", i);
        const TString name = style->GetString(key);
        if (name.IsEmpty()) break;
        std::shared_ptr<vpIAnimatedTexture> texture = factory->CreateAnimatedTexture(name);
        std::shared_ptr<vpIAnimatedSprite> sprite = factory->CreateAnimatedSprite(0);
        sprite->SetPosition(vpV3d(static_cast<float>(style->GetNumber(FormatString("%sX", key))),
                                  static_cast<float>(style->GetNumber(FormatString("%sY", key))), 1.0f));
        sprite->SetAnimatedTexture(texture);
        sprite->SetClock(clock);
        sprite->Play();
        // Stored but not attached: the effect is playing already, yet hangs under no parent until
        // its sub-scene is applied.
        m_layeredEffects.push_back(
            std::make_unique<SLayeredAnimSprite>(style->GetString(FormatString("%sScn", key)), sprite));
        m_layeredEffects.back()->objectName = style->GetString(FormatString("%sObj", key));
    }
    for (int i = 0;; ++i) {
        const TString key = FormatString("%s%d", "particle", i);
        const TString name = style->GetString(key);
        if (name.IsEmpty()) break;
        std::shared_ptr<vpIFxSprite> fx = factory->CreateFxSprite(name, 0);
        RunEffectOnLevelClock(*fx);
        fx->SetPosition(vpV3d(static_cast<float>(style->GetNumber(FormatString("%sX", key))),
                              static_cast<float>(style->GetNumber(FormatString("%sY", key))), 1.0f));
        m_layeredEffects.push_back(
            std::make_unique<SLayeredParticle>(style->GetString(FormatString("%sScn", key)), fx));
        m_layeredEffects.back()->objectName = style->GetString(FormatString("%sObj", key));
    }

    StartTimer(0, 1);
    m_beginPending = true;
    m_soundsPending = true;
}

void CGameWindow::RunEffectOnLevelClock(vpIFxSprite& effect) {
    std::shared_ptr<vpIClock> clock = GetTimerTask()->GetClock();
    std::shared_ptr<vpIFxAnimTask> task = effect.GetAnimTask();
    const TClockPtr& mine = clock->GetClockRef();
    TFxSpriteAnimTask* shared = TFxSpriteAnimTask::Find();
    // The earlier clock is saved only when the task changes clocks. With a second particle the
    // task is already on this window's clock; saving again would record that clock as the earlier
    // one, and the destructor would have nothing else to restore.
    if (mine && shared && shared->GetClock() != mine) {
        m_effectClockBefore = shared->GetClock();
        m_effectClock = mine;
    }
    task->SetClock(clock);
}

void CGameWindow::ApplyToLayeredEffects(const TString& sceneName) {
    // Remembered even when there is no root yet, so the requested sub-scene is known although
    // nothing could be attached.
    m_effectScene = sceneName;
    m_effectSceneApplied = true;
    if (!m_effectsRoot) return;
    for (const auto& effect : m_layeredEffects) {
        if (effect->sceneName == sceneName &&
            (effect->objectName.IsEmpty() || IsMarkedObjectThere(effect->objectName))) {
            effect->AttachTo(m_effectsRoot);
        } else {
            // This also reaches effects that were not attached before, so removing a sprite that
            // is not a child has to be harmless.
            effect->DetachFrom(m_effectsRoot);
        }
    }
}

// ---- Partners ----

vpWindowPtr CGameWindow::GetGrandparent() {
    // Needs a parent, since the first result is used without a test.
    return GetParent()->GetParent();
}

CTimer* CGameWindow::GetTimer() {
    return vpWindowCast<CTimer>(vpGetWindowManager()->GetScreen()->FindChild("Timer"));
}

CConversationWindow* CGameWindow::GetDialogue() {
    std::shared_ptr<vpIScreen> screen = vpGetWindowManager()->GetScreen();
    if (auto* dialogue = vpWindowCast<CConversationWindow>(screen->FindChild("Dialogue"))) return dialogue;
    vpWindowPtr grandparent = GetGrandparent();
    // The view can exist without an engine window behind it, so the window inside is tested, not
    // the pointer.
    if (!grandparent->GetWindow()) {
        Log(FormatString("Level '%s': no window to build the dialogue in", m_levelName));
        return nullptr;
    }
    vpGetWindowManager()->RunWindowString(grandparent, "ReadFile('scripts/dialogue.lua')");
    // The script creates the window by name and returns nothing here, hence the second search; the
    // result is null if it made no such window.
    return vpWindowCast<CConversationWindow>(screen->FindChild("Dialogue"));
}
