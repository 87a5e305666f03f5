// SPDX-License-Identifier: MIT
#include "game/play/hidden_object_game.h"

#include "engine/render/renderer.h"
#include "game/conversation_window.h"
#include "game/game_globals.h"
#include "game/hints_window.h"
#include "game/level_timer.h"
#include "game/play/hidden_object_gui.h"
#include "game/play/minigame_support.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Runs a hidden-object level from set-up to its end. A click on an object starts a flight to its
// list entry and a pulse, then renews the "Hints" state and the HUD list. Pulses live in
// m_popEffects and are advanced from OnDraw, which also ends the level, decides when a tutorial
// line may come and draws the effect layer over the scene. The tutorial lines depend on two done
// flags and on the timer's find stamp. When the scene is reloaded, pulses move to the new objects
// before the HUD drops its stale items and rebuilds its list.
vpWindowPtr FindOnScreen(const char* name) {
    return vpGetWindowManager()->GetScreen()->FindChild(name);
}

// An effect of the level on layer 1, stopping with the level's modal.
std::shared_ptr<vpCFxSpriteKV> NewEffect(CGameWindow& level, const char* description) {
    std::shared_ptr<vpIFxSprite> effect = vpGetEngineFactory()->CreateFxSprite(description, 1);
    level.RunEffectOnLevelClock(*effect);
    // Null when the factory's effect is of another class.
    return std::dynamic_pointer_cast<vpCFxSpriteKV>(effect);
}

// The sprite must not be null, so callers test it first. Fractions are cut off: x = 10.9 becomes
// 10.
vpPoint SpritePoint(const vpSpritePtr& sprite) {
    const vpV3d position = sprite->GetPosition();
    return vpPoint(static_cast<int>(position.x), static_cast<int>(position.y));
}

// Objects a hint never points at: dressing and the doors to other areas.
bool IsSceneryOrAction(const CPickableObject* object) {
    return dynamic_cast<const CSceneObject*>(object) || dynamic_cast<const CActionObject*>(object);
}

}  // namespace

CHiddenObjectGameGUI* FindHiddenObjectGui() {
    return vpWindowCast<CHiddenObjectGameGUI>(FindOnScreen("HiddenGUI"));
}

TWindow* CHiddenObjectGame::ClassId() {
    return new CHiddenObjectGame();
}

CHiddenObjectGame::CHiddenObjectGame(vpIPlatform* platform) : CPickableObjectGame(platform) {}

CHiddenObjectGame::~CHiddenObjectGame() {
    // The effects go before the layer they were built on.
    m_freeHintEffect.reset();
    m_hintEffect.reset();
    m_trailEffect.reset();
    m_popEffects.clear();
    m_effectLayer.reset();
}

// ---- Set-up ----

void CHiddenObjectGame::OnInit(vpIWindowStyle* style) {
    CPickableObjectGame::OnInit(style);
    vpIEngineFactory* factory = vpGetEngineFactory();
    // An empty 0 by 0 texture makes a sprite that shows nothing itself and only carries the
    // effects. It must exist before the three effects below, which take it as an argument.
    m_effectLayer = factory->CreateSpriteFromTexture(factory->CreateTexture(0, 0), 0);
    m_freeHintEffect =
        std::make_unique<CEphemeralSprite>(NewEffect(*this, "fx/freehint.lua"), m_effectLayer, GetPlatform());
    m_hintEffect =
        std::make_unique<CEphemeralSprite>(NewEffect(*this, "fx/hint.lua"), m_effectLayer, GetPlatform());
    m_trailEffect = std::make_unique<CEphemeralMovingSprite>(NewEffect(*this, "fx/hinttrail.lua"),
                                                             m_effectLayer, GetPlatform());
    // The tutorial lines belong to the first level of a game only.
    CGameGlobals* globals = CGameGlobals::Get();
    // Without globals the name stays empty, which the test below treats like a game with no
    // completed level.
    const TString completed = globals ? globals->GetCompletedLevelName() : TString();
    if (completed == GetDefaultNextLevel() || completed.IsEmpty()) {
        // Both flags start as true, which keeps the lines off; clearing them here is what arms
        // them.
        m_hintHelpDone = false;
        m_stuckHintDone = false;
    }
}

void CHiddenObjectGame::OnPostChildrenInit(vpIWindowStyle* style) {
    SetSize(1024, 768);
    // The HUD script runs on the parent, not on this window, so the HUD does not become a child of
    // the level.
    vpGetWindowManager()->RunWindowString(GetParent(), "ReadFile('scripts/hiddenGUI.lua')");
    CPickableObjectGame::OnPostChildrenInit(style);
}

void CHiddenObjectGame::OnSceneLoaded() {
    UpdateHintsWindow();
}

void CHiddenObjectGame::RebuildScene() {
    // When the scene was not reloaded the HUD is left as it is.
    if (!ReloadSceneWhenDrawable(*this, false, false)) return;
    if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) {
        // Items are checked against the reloaded objects first, and the list is then rebuilt from
        // the same objects.
        hud->DropStaleItems(GetObjects());
        hud->RefreshList(GetFoundList());
    }
}

void CHiddenObjectGame::OnObjectsReloaded(const TSuccessors& successors) {
    // A pulse goes on, on the object made in place of its own.
    for (auto it = m_popEffects.begin(); it != m_popEffects.end();) {
        (*it)->object = successors((*it)->object);
        // An object without a successor takes its pulse with it, so no pulse keeps a pointer to an
        // object that is gone.
        if (!(*it)->object) {
            it = m_popEffects.erase(it);
            continue;
        }
        // The new object has to be shown again by hand, as StartPopEffect did this only for the
        // old one.
        if ((*it)->object->GetSprite()) (*it)->object->SetVisible(true);
        ++it;
    }
}

// ---- Level hooks ----

void CHiddenObjectGame::RefreshHudList() {
    if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) hud->RefreshList(GetFoundList());
}

bool CHiddenObjectGame::OnMessage(std::shared_ptr<vpIMessage> message) {
    // A null message gets an empty name and so falls through to false.
    const TString name = message ? message->GetName() : TString();
    if (name == "ShowHint") return ShowHint();
    if (name == "ShowFreeHint") {
        ShowFreeHint();
        return true;
    }
    return false;
}

// ---- Find ----

void CHiddenObjectGame::OnObjectClicked(CPickableObject* object, const vpPoint& point) {
    if (!dynamic_cast<CKeyObject*>(object)) {
        vpPoint entry(0, 0);
        CHiddenObjectGameGUI* hud = FindHiddenObjectGui();
        // The position is read before RefreshList below throws the present entries away. Key
        // objects, and names without an entry, get no flight.
        if (hud && hud->FindEntryPosition(object->Name(), entry)) FlyToList(point, entry);
    }
    StartPopEffect(object);
    if (!m_stuckHintDone) {
        // The first find makes the stuck line needless. Setting the flag before StampFind means
        // the stamp is renewed only if the hint help is still to come.
        m_stuckHintDone = true;
        StampFind();
    }
    UpdateHintsWindow();
    if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) hud->RefreshList(GetFoundList());
}

void CHiddenObjectGame::FlyToList(const vpPoint& from, const vpPoint& to) {
    if (m_trailEffect) m_trailEffect->Start(from, to);
}

void CHiddenObjectGame::StartPopEffect(CPickableObject* object) {
    if (dynamic_cast<CPrerequisteObject*>(object)) return;
    auto pop = std::make_unique<SPopEffect>();
    pop->object = object;
    pop->startTime = GetPlatform()->GetTime();
    m_popEffects.push_back(std::move(pop));
    // The sprite must be visible for the pulse to be seen; UpdatePopEffects hides it again at the
    // end.
    if (object->GetSprite()) object->SetVisible(true);
}

void CHiddenObjectGame::UpdatePopEffects() {
    for (auto it = m_popEffects.begin(); it != m_popEffects.end();) {
        SPopEffect& pop = **it;
        const uint32_t now = GetPlatform()->GetTime();
        CPickableObject* object = pop.object;
        // The unsigned difference stays right when the clock wraps. A pulse begun at 1000 still
        // runs at 1800 and ends at the first update after that.
        if (static_cast<double>(now - pop.startTime) > kPopTime) {
            if (object->GetSprite()) object->SetVisible(false);
            it = m_popEffects.erase(it);
            // Rebuilding the list also gives the entry its normal colour back after the pulse has
            // tinted it.
            if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) hud->RefreshList(GetFoundList());
            continue;
        }
        // Sampled at the clock time, not at the age of the pulse, so all pulses beat in step. At
        // now = 1250 the tracks are read at 50, giving a = 0.5 and s = 1.075.
        const float a = SampleKeyTrack(pop.alphaTrack, now);
        const float s = SampleKeyTrack(pop.scaleTrack, now);
        // The alpha track drives red, green and blue while alpha stays 1, so the picture brightens
        // from black instead of turning transparent.
        const vpCColourKV colour(a, a, a, 1.0f);
        if (object->GetSprite()) {
            object->SetColour(colour);
            object->SetScale(s);
            // Drawn here directly, which needs the 2-D scope that OnDraw holds open.
            object->DrawSprite();
        }
        // The entry pulses even when the object has no sprite.
        if (CHiddenObjectGameGUI* hud = FindHiddenObjectGui()) hud->SetEntryColour(colour, object->Name());
        ++it;
    }
}

// ---- Hints ----

bool CHiddenObjectGame::ShowHint() {
    for (const std::unique_ptr<CPickableObject>& entry : GetObjects()) {
        CPickableObject* object = entry.get();
        // The first object in list order that passes every test gets the hint. One covered by an
        // open prerequisite is passed over, since IsBlocked would have the hint point at something
        // hidden from reach.
        if (!object->IsInScene() || object->IsFound() || IsSceneryOrAction(object) ||
            dynamic_cast<CPrerequisteObject*>(object) || IsBlocked(object) || !object->GetSprite()) {
            continue;
        }
        ShowHintAt(SpritePoint(object->GetSprite()));
        vpCAudioManagerKV::Instance()->Play("audio/sfx/hint.ogg", false, false);
        return true;
    }
    return false;
}

void CHiddenObjectGame::ShowHintAt(const vpPoint& point) {
    if (m_hintEffect) m_hintEffect->Start(point);
    // Only this hint lengthens the timer's hint period; the free hint does not.
    if (CTimer* timer = GetTimer()) timer->GrowHintPeriod();
}

void CHiddenObjectGame::ShowFreeHint() {
    // A copy: starting an effect must not disturb the walk.
    std::vector<CPickableObject*> objects;
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) objects.push_back(object.get());
    for (CPickableObject* object : objects) {
        if (object->GetSprite() && object->IsVisible()) ShowFreeHintAt(SpritePoint(object->GetSprite()));
    }
}

void CHiddenObjectGame::ShowFreeHintAt(const vpPoint& point) {
    if (m_freeHintEffect) m_freeHintEffect->Start(point);
}

bool CHiddenObjectGame::IsBlocked(CPickableObject* object) {
    const vpSpritePtr& sprite = object->GetSprite();
    // Without a sprite there is no position to compare, so the object counts as unblocked.
    if (!sprite) return false;
    for (const std::unique_ptr<CPickableObject>& entry : GetObjects()) {
        auto* prerequisite = dynamic_cast<CPrerequisteObject*>(entry.get());
        // The object itself must be left out, as a prerequisite would otherwise always lie inside
        // its own area.
        if (!prerequisite || !prerequisite->IsInScene() || prerequisite->IsFound() || prerequisite == object ||
            !prerequisite->GetSprite()) {
            continue;
        }
        const vpV3d p = sprite->GetPosition();
        const std::shared_ptr<vpIRect> bounds = sprite->GetBounds();
        const vpV3d q = prerequisite->GetSprite()->GetPosition();
        const std::shared_ptr<vpIRect> area = prerequisite->GetSprite()->GetBounds();
        if (!bounds || !area) continue;
        // The whole rectangle must fit, touching edges included. With an area at x = 100 and 200
        // wide, an object at 150 and 100 wide ends at 250 and fits; at 250 it ends at 350 and does
        // not.
        if (p.x >= q.x && p.x + static_cast<float>(bounds->GetWidth()) <= q.x + static_cast<float>(area->GetWidth()) &&
            p.y >= q.y &&
            p.y + static_cast<float>(bounds->GetHeight()) <= q.y + static_cast<float>(area->GetHeight())) {
            return true;
        }
    }
    return false;
}

bool CHiddenObjectGame::AnyHintable() {
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) {
        if (object->IsInScene() && !object->IsFound() && !IsSceneryOrAction(object.get())) return true;
    }
    return false;
}

void CHiddenObjectGame::UpdateHintsWindow() {
    if (CHints* hints = vpWindowCast<CHints>(FindOnScreen("Hints"))) hints->SetDisabled(!AnyHintable());
}

// ---- Tutorial lines ----

void CHiddenObjectGame::StampFind() {
    // Once both lines are done nothing here reads the stamp, so it is no longer renewed.
    if (m_hintHelpDone && m_stuckHintDone) return;
    if (CTimer* timer = GetTimer()) timer->StampFind();
}

uint32_t CHiddenObjectGame::GetFindStamp() {
    CTimer* timer = GetTimer();
    // Any value but 0 makes CanShowStuckHint fail, so without a timer no tutorial line appears.
    return timer ? timer->GetFindStamp() : 0xFFFFFFFFu;
}

bool CHiddenObjectGame::CanShowStuckHint() {
    return GetFindStamp() == 0 && !vpWindowCast<CConversationWindow>(FindOnScreen("Dialogue"));
}

void CHiddenObjectGame::CheckCompletelyStuck() {
    if (m_stuckHintDone || !CanShowStuckHint()) return;
    // Set before the dialogue is looked up, so the line is tried once even if there is no
    // dialogue.
    m_stuckHintDone = true;
    if (CConversationWindow* dialogue = GetDialogue()) dialogue->ShowCompletelyStuckHint();
    StampFind();
}

void CHiddenObjectGame::CheckHintHelp() {
    if (m_hintHelpDone || !CanShowStuckHint()) return;
    m_hintHelpDone = true;
    if (CConversationWindow* dialogue = GetDialogue()) dialogue->ShowHintHelp();
    StampFind();
}

// ---- Drawing ----

void CHiddenObjectGame::OnDraw() {
    // A running pulse holds back the end of the level, so the last find is still seen.
    if (CountObjects(true) == 0 && m_popEffects.empty() && !FindOnScreen("keyitems")->GetWindow()) LevelSkip();
    // While the beginning is pending the stamp is renewed at every draw, so the wait for a line
    // has not yet begun.
    if (m_beginPending) {
        StampFind();
    } else if (vpWindowCast<CConversationWindow>(FindOnScreen("Dialogue"))) {
        // No tutorial line comes while a line is up; the wait for the next one starts when the player has
        // read this one, so that two never come one right after the other.
        StampFind();
    } else {
        CheckCompletelyStuck();
        CheckHintHelp();
    }
    CPickableObjectGame::OnDraw();
    if (m_freeHintEffect) m_freeHintEffect->Update();
    if (m_hintEffect) m_hintEffect->Update();
    if (m_trailEffect) m_trailEffect->Update();
    // Opened after the base class has drawn and the effects have advanced. The effect layer comes
    // first and the pulses last, so a pulsing object lies over both the scene and the effects.
    TRender2dScope scope;
    if (m_effectLayer) m_effectLayer->Draw();
    UpdatePopEffects();
}
