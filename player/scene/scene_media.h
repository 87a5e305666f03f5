// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/script_host.h"

#include <cstdint>
#include <string>

namespace zp {

class TZPPlayer;

// The sounds and music of the scripts: ids are aliases of the document's sound-alias file, played by the
// player's sound player. Without a document or sound player nothing plays.
class TZPSceneMedia final : public TScriptMedia {
public:
    explicit TZPSceneMedia(TZPPlayer& player) : player_(player) {}

    void PlaySound(const std::string& id) override;
    void PlayMusic(const std::string& id, bool hasPosition, int32_t position) override;
    int32_t MusicPosition(const std::string& id) override;
    void FadeOutAllMusic() override;

private:
    // The file and volume of an alias (`volume` keeps its value when the alias names none); false when
    // nothing can play it.
    bool Lookup(const std::string& id, std::string& file, int32_t& volume) const;

    TZPPlayer& player_;
};

}  // namespace zp
