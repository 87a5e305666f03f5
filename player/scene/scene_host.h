// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/scene_media.h"
#include "player/scene/scene_screens.h"
#include "player/script/script_host.h"

namespace zp {

class TZPPlayer;

// What the built-ins reach in the scene: the document with its texts, settings, stars and save state, the
// user folder, and the scene's screens and sounds.
class TZPSceneHost : public TScriptHost {
public:
    explicit TZPSceneHost(TZPPlayer& player) : player_(player), screens_(player), media_(player) {}

    TScriptScreens& Screens() override { return screens_; }
    TScriptMedia& Media() override { return media_; }

    TScriptElement* Document() override;
    // Script files come from the program folder; a name leading out of it is refused and logged.
    int ReadScriptFile(const std::string& name, std::string& identity, std::string& content) override;
    std::string GetText(const std::string& id) override;
    bool UnicodeMode() override;
    std::string UserFolder() override;
    shim::IniFile* Settings() override;
    TStarTable* Stars() override;

    void SaveState() override;
    void LoadState() override;
    void ExitGame() override;

protected:
    TZPPlayer& Player() const { return player_; }

private:
    TZPPlayer& player_;
    TZPSceneScreens screens_;
    TZPSceneMedia media_;
};

}  // namespace zp
