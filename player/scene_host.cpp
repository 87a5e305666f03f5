// SPDX-License-Identifier: MIT
#include "player/scene_host.h"

#include "player/db.h"
#include "player/element.h"
#include "player/player.h"

namespace zp {

// Connects the script side, which knows elements only as TScriptElement, with the player's
// TZPElement objects. Most calls go through AsElement, whose dynamic cast yields null for a null
// pointer and for an object that is not a TZPElement; the forwarding methods that test this result
// then do nothing. The remaining calls read or set the player's shared state or go to its
// document, which may be absent.
TZPElement* AsElement(TScriptElement* e) {
    return dynamic_cast<TZPElement*>(e);
}

TScriptElement* TZPSceneHost::Document() {
    return player_.Document();
}

std::string TZPSceneHost::UserFolder() {
    return player_.UserFolder;
}

// A null pointer or a foreign element is of no class, so the answer is false.
bool TZPSceneHost::IsKindOf(TScriptElement* element, std::string_view className) {
    const TZPElement* e = AsElement(element);
    return e && e->IsKindOf(className);
}

void TZPSceneHost::Show(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->Show();
}

void TZPSceneHost::Update(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->Update();
}

void TZPSceneHost::Process(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->Process();
}

void TZPSceneHost::MouseDown(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->MouseDown();
}

void TZPSceneHost::MouseUp(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->MouseUp();
}

void TZPSceneHost::MouseMove(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->MouseMove();
}

void TZPSceneHost::MouseIn(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->MouseIn();
}

void TZPSceneHost::MouseOut(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->MouseOut();
}

void TZPSceneHost::InitPr(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->InitPr();
}

void TZPSceneHost::RestoreInitialAll(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->RestoreInitialAll();
}

void TZPSceneHost::SetPos(TScriptElement* e, int32_t x, int32_t y) {
    if (TZPElement* el = AsElement(e)) el->SetPos(x, y);
}

// Unlike its neighbours this does not test the cast, so BringToFront receives null when there is
// no scene element.
void TZPSceneHost::ToFront(TScriptElement* e) {
    BringToFront(AsElement(e));
}

void TZPSceneHost::LoadResources(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->LoadResources();
}

// Scripts can only switch the mark on through this call; it offers no way to take it off.
void TZPSceneHost::SetResident(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->SetResident(true);
}

void TZPSceneHost::ResetLoaded(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->ResetLoaded();
}

void TZPSceneHost::AbsolutePosition(TScriptElement* e, int32_t& x, int32_t& y) {
    // Set first so that the caller gets 0, 0 rather than leftover values when there is no scene
    // element.
    x = y = 0;
    if (const TZPElement* el = AsElement(e)) {
        x = el->GetAbsX();
        y = el->GetAbsY();
    }
}

TScriptElement* TZPSceneHost::HoverElement() {
    return player_.HoverElement;
}

// Only the pointer changes: neither MouseOut nor MouseIn is called here. Passing null, or
// something that is not a scene element, clears the hover element.
void TZPSceneHost::SetHoverElement(TScriptElement* e) {
    player_.HoverElement = AsElement(e);
}

void TZPSceneHost::SetLoadNow(bool on) {
    player_.LoadNow = on;
}

void TZPSceneHost::TimerReset() {
    player_.ResetTimer();
}

void TZPSceneHost::SaveState() {
    if (TZPDB* doc = player_.Document()) doc->SaveState();
}

bool TZPSceneHost::LoadState() {
    TZPDB* doc = player_.Document();
    // Damaged is the one result reported as failure. Without a document there is nothing to read,
    // and that counts as success.
    return !doc || doc->ReadState() != TZPStateRead::Damaged;
}

}  // namespace zp
