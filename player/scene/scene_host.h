// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/script_host.h"

namespace zp {

class TZPElement;
class TZPPlayer;

// What the built-ins reach in the scene: the document, the element operations (each the element's own
// virtual operation), the save state and the user folder.
class TZPSceneHost : public TScriptHost {
public:
    explicit TZPSceneHost(TZPPlayer& player) : player_(player) {}

    TScriptElement* Document() override;
    std::string GetText(const std::string& id) override;
    bool UnicodeMode() override;
    std::string UserFolder() override;
    shim::IniFile* Settings() override;
    TStarTable* Stars() override;

    void MouseIn(TScriptElement* e) override;
    void MouseOut(TScriptElement* e) override;
    void LoadResources(TScriptElement* e) override;
    void SetResident(TScriptElement* e) override;
    void ResetLoaded(TScriptElement* e) override;
    void ReleaseRenderTargets() override;

    TScriptElement* HoverElement() override;
    void SetHoverElement(TScriptElement* e) override;
    TScriptElement* ElementUnderPointer(TScriptElement* screen) override;
    void SetFocusedText(TScriptElement* e) override;
    void SetCurrentScreen(TScriptElement* e) override;
    void SetPendingScreen(TScriptElement* e) override;
    TScriptElement* LoadingScreen() override;
    void SetLoadingPending(bool pending) override;
    void ResetImageLoadCounters() override;
    void ClearImageUseCounts() override;
    void PreloadScreens() override;
    // The player's load-now switch (TZPPlayer::LoadNow).
    void SetLoadNow(bool on) override;
    void RunSetScreenScript() override;
    void ReloadMedia() override;
    void TimerReset() override;

    // Sound ids are aliases of the document's sound-alias file.
    void PlaySound(const std::string& id) override;
    void PlayMusic(const std::string& id, bool hasPosition, int32_t position) override;
    int32_t MusicPosition(const std::string& id) override;
    void FadeOutAllMusic() override;
    void SaveState() override;
    bool LoadState() override;
    void ExitGame() override;

protected:
    TZPPlayer& Player() const { return player_; }

private:
    TZPPlayer& player_;
};

}  // namespace zp
