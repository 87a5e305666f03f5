// SPDX-License-Identifier: MIT
#include "game/play/memory_game.h"

#include <cstdlib>

#include "engine/base/format.h"
#include "engine/render/renderer.h"
#include "game/play/minigame_support.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Works on a copy, so the object's own name is untouched: "key3" becomes "lock3" and the other way
// round.
TString Swapped(const TString& name, const char* from, const char* to) {
    TString swapped = name;
    swapped.Replace(from, to, kSearchAll);
    return swapped;
}

struct TIntPoint {
    int x;
    int y;
};

// The casts cut off the fraction towards zero, so 139.9 is compared as 139.
TIntPoint IntPosition(CPickableObject& object) {
    const vpV3d position = object.GetPosition();
    return {static_cast<int>(position.x), static_cast<int>(position.y)};
}

// A lock is known by its type, not by its name. Names serve only to pair it with its key.
bool IsLock(const CPickableObject& object) {
    return dynamic_cast<const CRequiredObject*>(&object) != nullptr;
}

}  // namespace

TWindow* CMemoryGame::ClassId() {
    return new CMemoryGame();
}

CMemoryGame::CMemoryGame(vpIPlatform* platform) : CPickableObjectGame(platform) {}

CMemoryGame::~CMemoryGame() {
    m_unlocks.reset();
}

// ---- Scene-game hooks ----

void CMemoryGame::RebuildScene() {
    // The keys keep their places and the placed ones stay hidden behind their open doors: a reset loses
    // nothing the player did.
    ReloadSceneWhenDrawable(*this, true, true);
}

void CMemoryGame::OnObjectsReloaded(const TSuccessors& successors) {
    // A key in the hand stays there, above the scene.
    m_held = successors(m_held);
    if (m_held) m_held->SetLayer(2);
    // The highlight pointer also belongs to the objects from before the reload, so it must be
    // looked up again, and the new locks have to be hidden.
    PrepareScene();
}

void CMemoryGame::OnObjectDropped(CPickableObject*, const vpPoint&) {
    if (m_held) {
        m_held->SetLayer(1);
        // HandleDrop and PlayUnlock read m_held, so the hand is emptied only after them. The
        // solved test follows the drop, because a snap or a reset changes the positions it
        // compares.
        HandleDrop();
        if (IsSolved()) LevelSkip();
        m_held = nullptr;
    }
    if (m_highlight) m_highlight->SetVisible(false);
}

bool CMemoryGame::ClickObjects(CPickableObjectList& objects, const vpPoint& point) {
    CPickableObject* hit = TopObjectAt(objects, point);
    if (!hit) return false;
    // The front of the list is the last place TopObjectAt looks, so where two keys overlap, the
    // next click takes the other one.
    MoveObjectToFront(objects, hit);
    OnObjectClicked(hit, point);
    return true;
}

void CMemoryGame::OnObjectClicked(CPickableObject* object, const vpPoint&) {
    m_held = object;
    object->SetLayer(2);
}

// ---- Window hooks ----

bool CMemoryGame::OnMouseMove(const vpPoint& point) {
    // The click guard's cursor follows the pointer.
    CPickableObjectGame::OnMouseMove(point);
    if (!m_held) return false;
    m_held->SetPosition(vpV3d(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f));
    vpGetWindowManager()->Invalidate();
    if (!m_highlight) return true;
    // Hidden first on each move, so the mark goes away once the key leaves the lock.
    m_highlight->SetVisible(false);
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) {
        // Any lock under the key is marked, not just its own, so the highlight does not tell the
        // player whether the key fits.
        if (!IsLock(*object) || !object->GetSprite() || !IsOverLock(*m_held, *object)) continue;
        const vpV3d lock = object->GetPosition();
        m_highlight->SetVisible(true);
        m_highlight->SetPosition(vpV3d(lock.x, lock.y, 0.0f));
        break;
    }
    return true;
}

void CMemoryGame::OnInit(vpIWindowStyle* style) {
    m_unlockPrefix = style->GetString("unlockAnim");
    CPickableObjectGame::OnInit(style);
    m_unlocks = vpGetEngineFactory()->CreateSprite();
}

void CMemoryGame::OnPostChildrenInit(vpIWindowStyle* style) {
    CPickableObjectGame::OnPostChildrenInit(style);
    PrepareScene();
}

void CMemoryGame::OnDraw() {
    {
        // The braces end this scope before the base class starts its own drawing.
        TRender2dScope scope;
        if (m_highlight) m_highlight->DrawIfNotFound();
        if (m_unlocks) m_unlocks->Draw();
    }
    CPickableObjectGame::OnDraw();
}

// ---- Play ----

bool CMemoryGame::IsOverLock(CPickableObject& key, CPickableObject& lock) {
    const TIntPoint keyAt = IntPosition(key);
    const TIntPoint lockAt = IntPosition(lock);
    return std::abs(keyAt.x - lockAt.x) < kSnapTolerance && std::abs(keyAt.y - lockAt.y) < kSnapTolerance;
}

// Only the lock paired by name is looked at. "key3" dropped on "lock5" is not over "lock3", so the
// whole board is reset. When no lock has the paired name, nothing happens and the object stays
// where it was dropped.
void CMemoryGame::HandleDrop() {
    const TString lockName = Swapped(m_held->Name(), "key", "lock");
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) {
        if (!IsLock(*object) || object->Name() != lockName || !object->GetSprite()) continue;
        if (IsOverLock(*m_held, *object)) {
            m_held->SetPosition(object->GetPosition());
            const TIntPoint lockAt = IntPosition(*object);
            PlayUnlock(vpPoint(lockAt.x, lockAt.y));
        } else {
            ResetBoard();
        }
    }
}

void CMemoryGame::ResetBoard() {
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) {
        // Find gives a negative result when the text is missing, so objects without "key" in their
        // name stay as they are. The held key is in the list too and goes home with the others.
        if (!object->GetSprite() || object->Name().Find("key") < 0) continue;
        const vpV3d& home = object->GetHomePosition();
        object->SetPosition(vpV3d(home.x, home.y, 0.0f));
        // PlayUnlock hid the keys already placed; they have to show again at home.
        object->SetVisible(true);
    }
    if (m_unlocks) m_unlocks->RemoveAllChildren();
}

// Plays the animation numbered after the held key, so m_held must still be set. With the prefix
// "open", "key07" loads "open7.xml".
void CMemoryGame::PlayUnlock(const vpPoint& point) {
    vpIEngineFactory* factory = vpGetEngineFactory();
    std::shared_ptr<vpIAnimatedSprite> unlock = factory->CreateAnimatedSprite(0);
    unlock->SetAnimatedTexture(factory->CreateAnimatedTexture(
        FormatString("%s%d%s", m_unlockPrefix, KeyNumber(m_held->Name()), ".xml")));
    vpTexturePtr frame = unlock->GetTexture();
    // The animation is shifted right by half its frame's width: a frame 120 wide at lock x 200 is
    // placed at 260. Without a frame there is no shift.
    const int halfWidth = frame ? frame->GetWidth() / 2 : 0;
    unlock->SetPosition(vpV3d(static_cast<float>(point.x + halfWidth), static_cast<float>(point.y), 1.0f));
    if (std::shared_ptr<vpIAnimatedTexture> texture = unlock->GetAnimatedTexture()) texture->SetFrame(0);
    // The level's clock, as its other animations.
    unlock->SetClock(GetTimerTask()->GetClock());
    unlock->Play();
    if (auto* animated = dynamic_cast<vpCAnimatedSpriteKV*>(unlock.get()))
        m_unlocks->AddChild(animated->GetSprite());
    // The key is only hidden. It keeps its sprite and its place on the lock, and IsSolved relies
    // on both.
    m_held->SetVisible(false);
}

// Goes by position alone, so hidden keys count as placed. Locks whose key is missing or has no
// sprite are passed over, and with no pair left to check the result is true.
bool CMemoryGame::IsSolved() {
    for (const std::unique_ptr<CPickableObject>& lock : GetObjects()) {
        if (!IsLock(*lock) || !lock->GetSprite()) continue;
        CPickableObject* key = FindObjectNamed(GetObjects(), Swapped(lock->Name(), "lock", "key"));
        if (!key || !key->GetSprite()) continue;
        if (!IsOverLock(*key, *lock)) return false;
    }
    return true;
}

int CMemoryGame::KeyNumber(const TString& name) {
    TString number = name;
    const int32_t digit = number.FindFirstOf("0123456789");
    if (digit < 0) return 0;
    // The copy is cut down step by step: "key07" becomes "07", then "7".
    number.Erase(0, digit);
    if (number.Length() > 0 && number.CharAt(0) == '0') number.Erase(0, 1);
    return number.ToInt();
}

void CMemoryGame::PrepareScene() {
    m_highlight = FindObjectNamed(GetObjects(), TString("hilight"));
    if (m_highlight && m_highlight->GetSprite()) {
        m_highlight->SetVisible(false);
    } else {
        // A highlight without a sprite is dropped, so the other methods need only a null test.
        m_highlight = nullptr;
    }
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) {
        // Hidden locks still take part in the game, since the other methods ask for their sprite
        // and position, not their visibility.
        if (IsLock(*object) && object->GetSprite()) object->SetVisible(false);
    }
}
