// SPDX-License-Identifier: MIT
#include "game/play/pairs_game.h"

#include "engine/render/renderer.h"
#include "game/play/minigame_support.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

// Plays a memory game on the scene's object list. ClickObjects settles two cards already turned,
// finds the top card and hands it to OnObjectClicked, which fills m_first and then m_second. A
// match starts the sparkle timer in ShowMatch; OnDraw watches it and calls MarkPairFound, unless a
// click does so earlier through ResolvePending. Both card pointers point into the list without
// owning, so a reload has to map them to their successors.
TWindow* CPairsGame::ClassId() {
    return new CPairsGame();
}

CPairsGame::CPairsGame(vpIPlatform* platform) : CPickableObjectGame(platform) {}

CPairsGame::~CPairsGame() {
    m_match.Release();
}

// ---- Scene-game hooks ----

void CPairsGame::RebuildScene() {
    ReloadSceneWhenDrawable(*this, false, true);
}

void CPairsGame::OnObjectsReloaded(const TSuccessors& successors) {
    m_first = successors(m_first);
    m_second = successors(m_second);
    // The card back is kept as an index, which a reloaded list may have moved.
    FindCardBack();
}

void CPairsGame::FindCardBack() {
    m_cardBack.reset();
    const CPickableObjectList& objects = GetObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Name() == TString("reverse")) {
            m_cardBack = i;
            return;
        }
    }
}

bool CPairsGame::ClickObjects(CPickableObjectList& objects, const vpPoint& point) {
    // Settling comes before the hit test: a matched pair becomes found here, and HitTest passes
    // over found cards.
    if (m_second) ResolvePending();
    if (CPickableObject* hit = TopObjectAt(objects, point)) {
        OnObjectClicked(hit, point);
        return true;
    }
    m_first = nullptr;
    return false;
}

void CPairsGame::OnObjectClicked(CPickableObject* object, const vpPoint&) {
    if (object->IsFound()) return;
    if (!m_first) {
        m_first = object;
        // The last card left ends the level as it is turned.
        if (CountObjects(true) == 1) LevelSkip();
        return;
    }
    // Clicking the first card again makes it the second card too. A non-empty name is never its
    // own partner, so this is no match and the next click turns it back.
    if (!m_second) m_second = object;
    if (IsMatch()) ShowMatch();
}

// ---- Window hooks ----

void CPairsGame::OnInit(vpIWindowStyle* style) {
    CPickableObjectGame::OnInit(style);
    m_match.Create(*this);
}

void CPairsGame::OnPostChildrenInit(vpIWindowStyle* style) {
    CPickableObjectGame::OnPostChildrenInit(style);
    FindCardBack();
}

void CPairsGame::OnDraw() {
    // Calls the level window's draw directly, since the cards are drawn below in their own way.
    CGameWindow::OnDraw();
    const CPickableObjectList& objects = GetObjects();
    if (m_cardBack && *m_cardBack < objects.size()) {
        CPickableObject& back = *objects[*m_cardBack];
        TRender2dScope scope;
        for (const std::unique_ptr<CPickableObject>& object : objects) {
            CPickableObject* card = object.get();
            if (!card->GetSprite()) continue;
            if (card != m_first && card != m_second && !card->IsFound()) {
                // Face down: the card back at the card's place and turn.
                if (!back.GetSprite()) continue;
                // One card back sprite serves all face-down cards, so it takes each card's
                // transform just before it is drawn.
                back.CopyTransform(*card);
                back.DrawSprite();
            } else if (card != &back) {
                card->DrawSprite();
            }
        }
    }
    if (m_matchShowing) {
        m_match.Draw();
        if (GetPlatform()->GetTime() - m_matchTime >= kMatchShowMs) {
            m_matchShowing = false;
            // Asked again because a click may have settled the pair while the sparkles ran. Then
            // m_first is null or a newly turned card, and nothing must be marked.
            if (IsMatch()) MarkPairFound();
        }
    }
    FinishDraw();
}

// ---- Turning ----

bool CPairsGame::IsMatch() const {
    return m_first && m_second && m_second->Name() == PartnerName(m_first->Name());
}

void CPairsGame::ShowMatch() {
    // GetPosition goes straight to the sprite, so a card without one leaves its effect where it
    // was.
    if (m_first->GetSprite()) m_match.Place(0, m_first->GetPosition());
    if (m_second->GetSprite()) m_match.Place(1, m_second->GetPosition());
    m_matchShowing = true;
    m_matchTime = GetPlatform()->GetTime();
}

void CPairsGame::MarkPairFound() {
    // Both cards must be set; the callers make sure of it by testing IsMatch first.
    m_second->SetFound(true);
    m_first->SetFound(true);
    m_first = nullptr;
    m_second = nullptr;
    if (IsSolved()) LevelSkip();
}

void CPairsGame::ResolvePending() {
    if (IsMatch()) {
        MarkPairFound();
    } else if (m_first) {
        ClearSelection();
    }
}

void CPairsGame::ClearSelection() {
    m_first = nullptr;
    m_second = nullptr;
}

bool CPairsGame::IsSolved() const {
    return CountObjects(true) == 0;
}
