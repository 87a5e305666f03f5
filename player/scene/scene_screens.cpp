// SPDX-License-Identifier: MIT
#include "player/scene/scene_screens.h"

#include "player/media/image_cache.h"
#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/player.h"

namespace zp {

// Carries out screen switches on the player's shared state in two ways: PrepareSwitch loads the
// target and leaves it as the pending screen, while SwitchNow makes it current at once. Both turn
// the element pointers they are given into handles first, then look each element up through Live
// right before using it, because scripts run on the way may remove elements. A handle that no
// longer resolves is skipped. The other methods pass single requests on to the player or its
// document.
TZPElement* TZPSceneScreens::Live(uint32_t handle) const {
    return AsElement(player_.Script().Registry().Find(handle));
}

// The list must hold no null pointers, since each element is asked for its handle. The order is
// kept, so elements later load in the order the script named them.
std::vector<uint32_t> TZPSceneScreens::Handles(const std::vector<TScriptElement*>& elements) {
    std::vector<uint32_t> handles;
    handles.reserve(elements.size());
    for (const TScriptElement* e : elements) handles.push_back(e->Ref());
    return handles;
}

void TZPSceneScreens::PrepareSwitch(TScriptElement& target, const std::vector<TScriptElement*>& more) {
    const uint32_t screenRef = target.Ref();
    const std::vector<uint32_t> moreRefs = Handles(more);
    TZPPlayer& player = player_;
    player.Stars().Clear();
    player.FocusedText = nullptr;
    player.ResetImageLoadCounters();
    player.LoadingPending = true;
    if (TImageCache* images = player.Images()) images->ClearImageUseCounts();
    if (TZPDB* doc = player.Document()) {
        doc->ResetLoaded();
        doc->PreloadScreens();
    }
    // Must be off before the first LoadResources below and stay off until the elements of `more`
    // are done, otherwise pictures would be loaded during this call instead of being registered.
    player.SetLoadNow(false);
    if (TZPElement* screen = Live(screenRef)) {
        player.PendingScreen = screen;
        screen->SetResident(true);
        screen->LoadResources();
    }
    if (const TZPDB* doc = player.Document())
        if (TZPElement* loading = doc->ElementByKey(doc->LoadingScreen())) loading->InitPr();
    for (uint32_t ref : moreRefs) {
        if (TZPElement* e = Live(ref)) {
            e->SetResident(true);
            e->LoadResources();
        }
    }
    player.SetLoadNow(true);
    player.ResetTimer();
}

void TZPSceneScreens::SwitchNow(TScriptElement* target, const std::vector<TScriptElement*>& more,
                                bool withEvents) {
    TZPPlayer& player = player_;
    ++player.RenderTargetGeneration;
    // The generation is raised before this test, so a call without a target releases the render
    // targets and changes nothing else.
    if (!target) return;
    const uint32_t screenRef = target->Ref();
    const std::vector<uint32_t> moreRefs = Handles(more);
    if (withEvents) {
        if (TZPElement* hover = player.HoverElement) hover->MouseOut();
        player.HoverElement = nullptr;
    }
    if (TZPElement* screen = Live(screenRef)) {
        player.CurrentScreen = screen;
        player.Stars().Clear();
        screen->LoadResources();
    }
    for (uint32_t ref : moreRefs)
        if (TZPElement* e = Live(ref)) e->LoadResources();
    player.FocusedText = nullptr;
    if (withEvents) {
        if (TZPDB* doc = player.Document()) doc->RunEvent(doc->ExSetScreen(), "SetScreen", &doc->Vars());
        // exSetScreen has just run and may have removed the screen, so the pointer found earlier
        // must not be reused. If the handle no longer resolves, both Show and the hover test are
        // left out.
        if (TZPElement* screen = Live(screenRef)) {
            screen->Show();
            const TZPDB* doc = player.Document();
            // After a fast switch the hover test takes the document's own alpha threshold.
            TZPElement* under =
                doc ? doc->ElementAt(screen, player.MouseX, player.MouseY, doc->HxTransLev()) : nullptr;
            // Set before MouseIn, so that whatever MouseIn runs already finds the new hover
            // element in the player.
            player.HoverElement = under;
            if (under) under->MouseIn();
        }
    }
    player.ResetTimer();
}

void TZPSceneScreens::SetFocusedText(TScriptElement& text) {
    player_.FocusedText = AsElement(&text);
}

void TZPSceneScreens::ReloadMedia() {
    if (TZPDB* doc = player_.Document()) doc->ReloadMedia();
}

void TZPSceneScreens::EndLoading() {
    player_.LoadingPending = false;
}

void TZPSceneScreens::TimerReset() {
    player_.ResetTimer();
}

}  // namespace zp
