// SPDX-License-Identifier: MIT
#include "player/scene/player.h"

#include "player/media/image_cache.h"
#include "player/media/media_host.h"
#include "player/media/sound_player.h"
#include "player/scene/db.h"
#include "player/script/std_functions.h"
#include "shim/log/log.h"

namespace zp {

namespace {

// The media's view of the player: its tick counter, the document's store, budget and loading screen.
class TPlayerMediaHost final : public TMediaHost {
public:
    explicit TPlayerMediaHost(TZPPlayer& player) : player_(player) {}

    uint32_t Tick() override { return player_.Tick; }
    IMediaStore* Store() override {
        // Looked up on each call, because NewDocument and FreeDocument replace the document while
        // this object lives on; a kept pointer would dangle.
        TZPDB* doc = player_.Document();
        return doc ? &doc->Store() : nullptr;
    }
    std::string UserFolder() override { return player_.UserFolder; }
    int64_t MaxMem() override {
        const TZPDB* doc = player_.Document();
        return doc ? doc->MaxMem() : 0;
    }
    bool AlwaysLoadIm() override {
        const TZPDB* doc = player_.Document();
        return doc && doc->AlwaysLoadIm();
    }
    bool LoadingPending() override { return player_.LoadingPending; }
    void LoadingProcess() override {
        if (TZPDB* doc = player_.Document()) doc->LoadingProcess();
    }
    void TimerReset() override { player_.ResetTimer(); }
    int SoundVolume() override { return player_.VolSnd; }
    int MusicVolume() override { return player_.VolMuz; }

private:
    TZPPlayer& player_;
};

}  // namespace

// The header declares host_ before script_, so the host is built before the script context gets
// its address and is destroyed after it.
TZPPlayer::TZPPlayer(std::vector<TScriptContext::TRegistrar> moreFunctions)
    : host_(*this), script_(&host_), stars_(std::make_unique<TStarTable>()) {
    std::vector<TScriptContext::TRegistrar> registrars{&RegisterStdFunctions};
    for (auto& r : moreFunctions) registrars.push_back(std::move(r));
    script_.CreateCalcPool(registrars);
    // An author whose scene does nothing must be able to learn why: a program folder that takes no error
    // file is said once.
    script_.OnErrorFileFailure = [](const std::string& path, const std::string& reason) {
        shim::Log("Script errors cannot be written to %s (%s); the scene's SaveErr is on, and they are lost",
                  path.c_str(), reason.c_str());
    };
}

// "game" and "game/" both give "game/" plus the file name; an empty folder leaves the bare name,
// relative to the working directory.
void TZPPlayer::SetProgramFolder(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kErrorFileName;
    script_.SetErrorFile(std::move(path), script_.SaveErrors());
}

// Left to the members' reverse order, the document would outlive the sounds, pictures and stars;
// freeing it here destroys it while they still exist.
TZPPlayer::~TZPPlayer() {
    FreeDocument();
}

TZPDB& TZPPlayer::NewDocument() {
    FreeDocument();
    doc_ = std::make_unique<TZPDB>(*this);
    return *doc_;
}

void TZPPlayer::FreeDocument() {
    // reset() clears doc_ before it deletes, so Document() already returns nullptr while the
    // document's destructor runs.
    doc_.reset();
    // SaveErr is the document's: a player without one writes no error file.
    script_.SetSaveErrors(false);
    CurrentScreen = CursorElement = HoverElement = PressedElement = PendingScreen = FocusedText = nullptr;
}

void TZPPlayer::AttachMedia(shim::canvas::ICanvas& canvas, shim::bass::TBass& bass) {
    // On a second call the old sound player and cache go before anything new is made. The media
    // host refers only to the player, so it is kept. The canvas and the library are not owned and
    // must outlive their use here.
    sounds_.reset();
    images_.reset();
    canvas_ = &canvas;
    bass_ = &bass;
    if (!mediaHost_) mediaHost_ = std::make_unique<TPlayerMediaHost>(*this);
    images_ = std::make_unique<TImageCache>(canvas, *mediaHost_);
    // A new cache takes over the flag, which SetLoadNow may have changed before there was a cache.
    images_->SetLoadNow(loadNow_);
    sounds_ = std::make_unique<TSoundPlayer>(bass, *mediaHost_);
}

bool TZPPlayer::LoadNow() const {
    return loadNow_;
}

void TZPPlayer::SetLoadNow(bool on) {
    loadNow_ = on;
    if (images_) images_->SetLoadNow(on);
}

int32_t TZPPlayer::ImForLoadCount() const {
    return images_ ? images_->ForLoadCount() : 0;
}

int32_t TZPPlayer::ImForLoadPos() const {
    return images_ ? images_->ForLoadPos() : 0;
}

void TZPPlayer::ResetImageLoadCounters() {
    if (!images_) return;
    images_->SetForLoadCount(0);
    images_->SetForLoadPos(0);
}

// Compares addresses only, so the element may be partly destroyed already. One element can fill
// several slots, such as hover and pressed, so the loop goes on after a match.
void TZPPlayer::Forget(const TZPElement* element) {
    for (TZPElement** p :
         {&CurrentScreen, &CursorElement, &HoverElement, &PressedElement, &PendingScreen, &FocusedText})
        if (*p == element) *p = nullptr;
}

}  // namespace zp
