// SPDX-License-Identifier: MIT
#include "player/scene/scene_host.h"

#include "player/elements/anim.h"
#include "player/elements/effect.h"
#include "player/elements/im_list.h"
#include "player/elements/image.h"
#include "player/elements/shape.h"
#include "player/media/image_cache.h"
#include "player/media/sound_player.h"
#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

namespace zp {

TZPElement* AsElement(TScriptElement* e) {
    return dynamic_cast<TZPElement*>(e);
}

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

void TZPSceneHost::ToFront(TScriptElement* e) {
    BringToFront(AsElement(e));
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

void TZPSceneHost::AbsolutePosition(TScriptElement* e, int32_t& x, int32_t& y) {
    x = y = 0;
    if (const TZPElement* el = AsElement(e)) {
        x = el->GetAbsX();
        y = el->GetAbsY();
    }
}

namespace {

template <class T>
T* As(TScriptElement* e, TZPClassId id) {
    TZPElement* el = AsElement(e);
    return el && el->IsKindOf(ClassOf(id).Name) ? static_cast<T*>(el) : nullptr;
}

}  // namespace

void TZPSceneHost::ListAdd(TScriptElement* list, TScriptElement* image) {
    auto* l = As<TZPImList>(list, TZPClassId::ImList);
    auto* i = As<TZPImage>(image, TZPClassId::Image);
    if (l && i) l->AddElement(i);
}

void TZPSceneHost::ListRemoveById(TScriptElement* list, const std::string& id) {
    if (auto* l = As<TZPImList>(list, TZPClassId::ImList)) l->RemoveById(id);
}

void TZPSceneHost::ListRemoveElement(TScriptElement* list, TScriptElement* image) {
    auto* l = As<TZPImList>(list, TZPClassId::ImList);
    auto* i = As<TZPImage>(image, TZPClassId::Image);
    if (l && i) l->RemoveElement(i);
}

void TZPSceneHost::AnimStart(TScriptElement* e) {
    if (auto* anim = As<TZPAnim>(e, TZPClassId::Anim)) anim->Start();
}

void TZPSceneHost::AnimPlay(TScriptElement* e) {
    if (auto* anim = As<TZPAnim>(e, TZPClassId::Anim)) anim->Play();
}

void TZPSceneHost::EffectStart(TScriptElement* e) {
    if (auto* effect = As<TZPEffect>(e, TZPClassId::Effect)) effect->Start();
}

void TZPSceneHost::EffectStop(TScriptElement* e) {
    if (auto* effect = As<TZPEffect>(e, TZPClassId::Effect)) effect->Stop();
}

void TZPSceneHost::EffectBreak(TScriptElement* e) {
    if (auto* effect = As<TZPEffect>(e, TZPClassId::Effect)) effect->Break();
}

void TZPSceneHost::EffectAdvance(TScriptElement* e, double time) {
    if (auto* effect = As<TZPEffect>(e, TZPClassId::Effect)) effect->Advance(time);
}

void TZPSceneHost::RenderToTarget(TScriptElement* e) {
    if (auto* shape = As<TZPShape>(e, TZPClassId::Shape)) shape->RenderToTarget();
}

void TZPSceneHost::AddFilter(TScriptElement* e, int32_t filter, double p1, double p2, double p3) {
    if (auto* shape = As<TZPShapeEff>(e, TZPClassId::ShapeEff)) shape->AddFilter(filter, p1, p2, p3);
}

void TZPSceneHost::ReleaseRenderTargets() {
    ++player_.RenderTargetGeneration;
}

bool TZPSceneHost::ImagePicture(TScriptElement* e, TImagePicture& picture) {
    const auto* image = As<TZPImage>(e, TZPClassId::Image);
    const shim::canvas::TCanvasImage* loaded = image ? image->Picture().Loaded() : nullptr;
    if (!loaded) return false;
    picture.Width = loaded->PatternWidth();
    picture.Height = loaded->PatternHeight();
    picture.Frames = loaded->PatternCount();
    picture.Frame = image->Anim();
    return true;
}

uint32_t TZPSceneHost::PictureArgb(TScriptElement* e, int frame, int x, int y) {
    const auto* image = As<TZPImage>(e, TZPClassId::Image);
    const shim::canvas::TCanvasImage* loaded = image ? image->Picture().Loaded() : nullptr;
    shim::canvas::ICanvas* canvas = player_.Canvas();
    std::vector<uint32_t> pixels;
    if (!loaded || !canvas || !canvas->ReadPattern(*loaded, frame, pixels)) return 0;
    const size_t at =
        static_cast<size_t>(y) * static_cast<size_t>(loaded->PatternWidth()) + static_cast<size_t>(x);
    return at < pixels.size() ? pixels[at] : 0;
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
