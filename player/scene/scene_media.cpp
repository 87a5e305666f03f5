// SPDX-License-Identifier: MIT
#include "player/scene/scene_media.h"

#include "player/media/sound_player.h"
#include "player/scene/db.h"
#include "player/scene/player.h"

namespace zp {

// Turns a script's sound id into a file name and volume through the document, then passes both to
// the player's sound player. Lookup succeeds only when document, sound player and a non-empty file
// name are all present, so its callers use Sounds() without testing it again; FadeOutAllMusic
// takes no id and makes that test itself.
bool TZPSceneMedia::Lookup(const std::string& id, std::string& file, int32_t& volume) const {
    TZPDB* doc = player_.Document();
    if (!doc || !player_.Sounds()) return false;
    doc->LookupSound(id, file, volume);
    return !file.empty();
}

void TZPSceneMedia::PlaySound(const std::string& id) {
    std::string file;
    int32_t volume = 100;
    if (Lookup(id, file, volume)) player_.Sounds()->PlaySound(file, volume);
}

void TZPSceneMedia::PlayMusic(const std::string& id, bool hasPosition, int32_t position) {
    std::string file;
    int32_t volume = 100;
    // A position of -1 tells the sound player that the script gave none; an explicit 0 is passed
    // on as 0.
    if (Lookup(id, file, volume)) player_.Sounds()->PlayMusic(file, volume, hasPosition ? position : -1);
}

int32_t TZPSceneMedia::MusicPosition(const std::string& id) {
    std::string file;
    int32_t volume = 100;
    int64_t position = 0;
    // The result 0 also stands for an id that cannot be looked up and for music whose position is
    // not available.
    if (!Lookup(id, file, volume) || !player_.Sounds()->GetMusicPosition(file, position)) return 0;
    return static_cast<int32_t>(position);
}

void TZPSceneMedia::FadeOutAllMusic() {
    if (TSoundPlayer* sounds = player_.Sounds()) sounds->FadeOutAllMusic();
}

}  // namespace zp
