// SPDX-License-Identifier: MIT
#include "player/scene/scene_host.h"

#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/player.h"
#include "shim/log/log.h"

#include <cerrno>

namespace zp {

TScriptElement* TZPSceneHost::Document() {
    return player_.Document();
}

int TZPSceneHost::ReadScriptFile(const std::string& name, std::string& identity, std::string& content) {
    // The base class does the reading; its code goes back unchanged, and errors other than EACCES
    // are not logged here.
    const int err = TScriptHost::ReadScriptFile(name, identity, content);
    if (err == EACCES)
        shim::Log("Script file \"%s\" is refused: it leads out of the program folder or is no regular file",
                  name.c_str());
    return err;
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

// Never nullptr, even without a document: the player makes the table in its constructor and
// FreeDocument leaves it alone.
TStarTable* TZPSceneHost::Stars() {
    return &player_.Stars();
}

// Only raises a flag, so control returns to the calling script.
void TZPSceneHost::ExitGame() {
    player_.ExitRequest = true;
}

// The result is dropped, so the script is not told of a failed write.
void TZPSceneHost::SaveState() {
    if (TZPDB* doc = player_.Document()) doc->SaveState();
}

// Without a readable save file no record is applied and AfterLoad does not run.
void TZPSceneHost::LoadState() {
    // A damaged file reads as far as it is whole, like a shorter file: the calling script goes on.
    if (TZPDB* doc = player_.Document()) doc->ReadState();
}

}  // namespace zp
