// SPDX-License-Identifier: MIT
#include "game/play/spot_the_difference.h"

#include <algorithm>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets/text.h"
#include "game/level_timer.h"
#include "game/play/minigame_support.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Objects that play: neither dressing nor the ways between areas.
bool IsPlayable(const CPickableObject& object) {
    // The casts also match classes derived from these two, so a new kind built on either is left
    // out of pairing as well.
    return !dynamic_cast<const CSceneObject*>(&object) && !dynamic_cast<const CActionObject*>(&object);
}

// The blank sprite (0 by 0, layer 0) that effects hang under.
vpSpritePtr BlankSprite() {
    vpIEngineFactory* factory = vpGetEngineFactory();
    return factory->CreateSpriteFromTexture(factory->CreateTexture(0, 0), 0);
}

// Makes a new sprite on each call, neither started nor tied to a clock; callers see to both.
std::shared_ptr<vpIAnimatedSprite> Animation(const char* name) {
    vpIEngineFactory* factory = vpGetEngineFactory();
    std::shared_ptr<vpIAnimatedSprite> sprite = factory->CreateAnimatedSprite(0);
    sprite->SetAnimatedTexture(factory->CreateAnimatedTexture(name));
    return sprite;
}

}  // namespace

TWindow* CSpotTheDifference::ClassId() {
    return new CSpotTheDifference();
}

// The cross exists from here on, but gets the level's clock only in OnPostChildrenInit.
CSpotTheDifference::CSpotTheDifference(vpIPlatform* platform)
    : CPickableObjectGame(platform), m_circles(BlankSprite()), m_missCross(Animation("diff/cross.xml")) {}

// The effects are let go in the body, which runs before the members and the base class are
// destroyed.
CSpotTheDifference::~CSpotTheDifference() {
    m_clock.reset();
    m_missCross.reset();
    m_circles.reset();
    m_hint.Release();
}

// ---- Scene-game hooks ----

void CSpotTheDifference::RebuildScene() {
    ReloadSceneWhenDrawable(*this, false, true);
}

bool CSpotTheDifference::ClickObjects(CPickableObjectList& objects, const vpPoint& point) {
    CPickableObject* hit = TopObjectAt(objects, point);
    if (!hit) return false;
    // The raw pointer is used again after the reordering, so MoveObjectToFront must move the
    // object within the list without destroying it.
    MoveObjectToFront(objects, hit);
    OnObjectClicked(hit, point);
    return true;
}

// Marking both members is what counts a pair once: a click on "cupa" also marks "cupb", so a later
// click on "cupb" returns at the first test and the count stays.
void CSpotTheDifference::OnObjectClicked(CPickableObject* object, const vpPoint&) {
    if (object->IsFound()) return;
    CPickableObject* partner = FindObjectNamed(GetObjects(), PartnerName(object->Name()));
    object->SetFound(true);
    if (partner) partner->SetFound(true);
    // Raised before UpdateRemaining and IsSolved, which both read it; otherwise the label would
    // lag by one and the last pair would not match the count.
    ++m_foundPairs;
    UpdateRemaining();
    ShowFoundCircles(partner, object);
    vpCAudioManagerKV::Instance()->Play("audio/sfx/correct.ogg", false, false);
    if (IsSolved()) LevelSkip();
}

void CSpotTheDifference::OnClickNothing(const vpPoint& point) {
    ShowMiss(point);
    vpCAudioManagerKV::Instance()->Play("audio/sfx/wrong.ogg", false, false);
}

// ---- Window hooks ----

bool CSpotTheDifference::OnMessage(std::shared_ptr<vpIMessage> message) {
    if (message->GetName() != TString("ShowHint")) return vpIWindow::OnMessage(message);
    // Done before the search, so a request that finds no pair to show lengthens the period too.
    if (CTimer* timer = GetTimer()) timer->GrowHintPeriod();
    std::vector<CPickableObject*> objects;
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) objects.push_back(object.get());
    // Objects taken out of play are never pointed at.
    auto first = std::find_if(objects.begin(), objects.end(), [](CPickableObject* object) {
        return !object->IsFound() && object->IsActive();
    });
    if (first == objects.end()) return vpIWindow::OnMessage(message);
    m_hintShowing = true;
    // A new request while a hint is showing restarts its time from here.
    m_hintStart = GetPlatform()->GetTime();
    if ((*first)->GetSprite()) m_hint.Place(0, (*first)->GetPosition());
    CPickableObject* partner = FindObjectNamed(GetObjects(), PartnerName((*first)->Name()));
    if (partner && partner->GetSprite()) m_hint.Place(1, partner->GetPosition());
    return true;
}

// The base class sets up first, since the steps after it work on the scene's objects. Unpaired
// objects are retired before the label is written, so that it is not made from a scene still
// holding them in play.
void CSpotTheDifference::OnPostChildrenInit(vpIWindowStyle* style) {
    CPickableObjectGame::OnPostChildrenInit(style);
    RetireUnpairedObjects();
    UpdateRemaining();
    m_hint.Create(*this);
    // The cross and the circles run on the level's clock, as its other animations do.
    m_clock = GetTimerTask()->GetClock();
    m_missCross->SetClock(m_clock);
}

void CSpotTheDifference::OnDraw() {
    CPickableObjectGame::OnDraw();
    {
        // The scope closes before the hint is drawn. All found circles hang under one blank
        // sprite, so a single Draw covers them.
        TRender2dScope scope;
        m_circles->Draw();
        if (m_missCross->IsAnimating()) m_missCross->Draw();
    }
    if (!m_hintShowing) return;
    m_hint.Draw();
    // Tested after drawing, so a hint begun at 5000 is drawn one last time in the first frame at
    // 7000 or later.
    if (GetPlatform()->GetTime() - m_hintStart >= kHintShowMs) m_hintShowing = false;
}

// ---- Helpers ----

void CSpotTheDifference::RetireUnpairedObjects() {
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) {
        if (!IsPlayable(*object) || !object->IsActive()) continue;
        // For "cupa" this looks up "cupb", which must be another playable object whose own partner
        // name leads back to "cupa".
        const TString partnerName = PartnerName(object->Name());
        CPickableObject* partner = FindObjectNamed(GetObjects(), partnerName);
        // Only a and b are each other's partners: a name ending in another letter pairs with nothing.
        if (partner && partner != object.get() && IsPlayable(*partner) &&
            PartnerName(partnerName) == object->Name())
            continue;
        Log(FormatString("Spot the difference '%s': '%s' has no partner '%s' and is taken out of play",
                         GetPsdFile(), object->Name(), partnerName));
        // An inactive object is passed over by the hint search in OnMessage, and by this loop if
        // it runs again.
        object->SetActive(false);
        object->SetInScene(false);
    }
}

// One cross serves all misses: a new miss moves it and plays it there.
void CSpotTheDifference::ShowMiss(const vpPoint& point) {
    m_missCross->SetPosition(vpV3d(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f));
    m_missCross->Play();
}

// Either pointer may be null, as OnObjectClicked passes on the partner without testing it. An
// object without a sprite gets no circle.
void CSpotTheDifference::ShowFoundCircles(CPickableObject* first, CPickableObject* second) {
    for (CPickableObject* object : {first, second}) {
        if (!object || !object->GetSprite()) continue;
        // Each object gets its own animation, unlike the single cross, because circles from
        // earlier pairs stay on the picture.
        std::shared_ptr<vpIAnimatedSprite> circle = Animation("diff/circle.xml");
        const vpV3d position = object->GetPosition();
        circle->SetPosition(vpV3d(position.x, position.y, 1.0f));
        // The clock is unset until OnPostChildrenInit has run.
        if (m_clock) circle->SetClock(m_clock);
        circle->Play();
        if (auto* animated = dynamic_cast<vpCAnimatedSpriteKV*>(circle.get()))
            m_circles->AddChild(animated->GetSprite());
        ++m_circleCount;
    }
}

// A pair counts as two objects, so 3 found pairs match a count of 6. If the numbers differ, the
// level still counts as solved once no object with a sprite is visible.
bool CSpotTheDifference::IsSolved() {
    if (2 * m_foundPairs == CountObjects(false)) return true;
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) {
        if (object->GetSprite() && object->IsVisible()) return false;
    }
    return true;
}

void CSpotTheDifference::UpdateRemaining() {
    vpWindowPtr parent = GetParent();
    if (!parent->GetWindow()) return;
    // The label sits beside this window under the parent and is optional: when it is missing or is
    // not a text, nothing is written.
    auto* text = vpWindowCast<TText>(parent->FindChild("remainingDiffs"));
    if (!text) return;
    std::shared_ptr<vpIStringTable> strings = vpGetPlatform()->GetStringTable();
    // With 6 objects and 2 pairs found, the numbers shown are 2 and 3.
    text->SetLabel(FormatString("%s %d %s %d", strings->GetString("differences"), m_foundPairs,
                                strings->GetString("of"), CountObjects(false) / 2));
}
