// SPDX-License-Identifier: MIT
#include "player/scene/scene_host.h"

#include "player/media/image_cache.h"
#include "player/media/sound_player.h"
#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

namespace zp {

TScriptElement* TZPSceneHost::Document() {
    return player_.Document();
}

std::string TZPSceneHost::GetText(const std::string& id) {
    TZPDB* doc = player_.Document();
    return doc ? doc->GetText(id) : std::string();
}

bool TZPSceneHost::UnicodeMode() {
    const TZPDB* doc = player_.Document();
    return doc && doc->UnicodeMode();
}

std::string TZPSceneHost::UserFolder() {
    return player_.UserFolder;
}

shim::IniFile* TZPSceneHost::Settings() {
    const TZPDB* doc = player_.Document();
    return doc ? doc->Settings() : nullptr;
}

TStarTable* TZPSceneHost::Stars() {
    return &player_.Stars();
}

void TZPSceneHost::MouseIn(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->MouseIn();
}

void TZPSceneHost::MouseOut(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->MouseOut();
}

void TZPSceneHost::LoadResources(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->LoadResources();
}

void TZPSceneHost::SetResident(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->SetResident(true);
}

void TZPSceneHost::ResetLoaded(TScriptElement* e) {
    if (TZPElement* el = AsElement(e)) el->ResetLoaded();
}

void TZPSceneHost::ReleaseRenderTargets() {
    ++player_.RenderTargetGeneration;
}

TScriptElement* TZPSceneHost::HoverElement() {
    return player_.HoverElement;
}

void TZPSceneHost::SetHoverElement(TScriptElement* e) {
    player_.HoverElement = AsElement(e);
}

TScriptElement* TZPSceneHost::ElementUnderPointer(TScriptElement* screen) {
    const TZPDB* doc = player_.Document();
    if (!doc) return nullptr;
    // After a fast switch the hover test takes the document's own alpha threshold.
    return doc->ElementAt(AsElement(screen), player_.MouseX, player_.MouseY, doc->HxTransLev());
}

void TZPSceneHost::SetFocusedText(TScriptElement* e) {
    player_.FocusedText = AsElement(e);
}

void TZPSceneHost::SetCurrentScreen(TScriptElement* e) {
    player_.CurrentScreen = AsElement(e);
}

void TZPSceneHost::SetPendingScreen(TScriptElement* e) {
    player_.PendingScreen = AsElement(e);
}

TScriptElement* TZPSceneHost::LoadingScreen() {
    const TZPDB* doc = player_.Document();
    return doc ? doc->ElementByKey(doc->LoadingScreen()) : nullptr;
}

void TZPSceneHost::SetLoadingPending(bool pending) {
    player_.LoadingPending = pending;
}

void TZPSceneHost::ResetImageLoadCounters() {
    player_.ResetImageLoadCounters();
}

void TZPSceneHost::ClearImageUseCounts() {
    if (TImageCache* images = player_.Images()) images->ClearImageUseCounts();
}

void TZPSceneHost::PreloadScreens() {
    if (TZPDB* doc = player_.Document()) doc->PreloadScreens();
}

void TZPSceneHost::SetLoadNow(bool on) {
    player_.SetLoadNow(on);
}

void TZPSceneHost::RunSetScreenScript() {
    if (TZPDB* doc = player_.Document()) doc->RunEvent(doc->ExSetScreen(), "SetScreen", &doc->Vars());
}

void TZPSceneHost::ReloadMedia() {
    if (TZPDB* doc = player_.Document()) doc->ReloadMedia();
}

void TZPSceneHost::TimerReset() {
    player_.ResetTimer();
}

void TZPSceneHost::PlaySound(const std::string& id) {
    TZPDB* doc = player_.Document();
    TSoundPlayer* sounds = player_.Sounds();
    if (!doc || !sounds) return;
    std::string file;
    int32_t volume = 100;
    doc->LookupSound(id, file, volume);
    if (!file.empty()) sounds->PlaySound(file, volume);
}

void TZPSceneHost::PlayMusic(const std::string& id, bool hasPosition, int32_t position) {
    TZPDB* doc = player_.Document();
    TSoundPlayer* sounds = player_.Sounds();
    if (!doc || !sounds) return;
    std::string file;
    int32_t volume = 100;
    doc->LookupSound(id, file, volume);
    if (!file.empty()) sounds->PlayMusic(file, volume, hasPosition ? position : -1);
}

int32_t TZPSceneHost::MusicPosition(const std::string& id) {
    TZPDB* doc = player_.Document();
    TSoundPlayer* sounds = player_.Sounds();
    if (!doc || !sounds) return 0;
    std::string file;
    int32_t volume = 100;
    doc->LookupSound(id, file, volume);
    int64_t position = 0;
    if (file.empty() || !sounds->GetMusicPosition(file, position)) return 0;
    return static_cast<int32_t>(position);
}

void TZPSceneHost::FadeOutAllMusic() {
    if (TSoundPlayer* sounds = player_.Sounds()) sounds->FadeOutAllMusic();
}

void TZPSceneHost::ExitGame() {
    player_.ExitRequest = true;
}

void TZPSceneHost::SaveState() {
    if (TZPDB* doc = player_.Document()) doc->SaveState();
}

bool TZPSceneHost::LoadState() {
    TZPDB* doc = player_.Document();
    return !doc || doc->ReadState() != TZPStateRead::Damaged;
}

}  // namespace zp
