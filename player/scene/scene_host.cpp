// SPDX-License-Identifier: MIT
#include "player/scene/scene_host.h"

#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/player.h"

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
