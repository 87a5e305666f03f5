// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <memory>

#include "engine/base/string.h"
#include "game/vp/fx_sprite.h"
#include "game/vp/sprite.h"
#include "game/vp/values.h"

class CGameWindow;

// What the games of twin pictures share (spot the difference, pairs): the partner of a name and the two
// sparkle effects ("fx/hint.lua", layer 1) that mark both members of a pair at once.

// The name with its last character made "b" when it is "a", else "a" ("lamp a" <-> "lamp b", and
// "lamp c" -> "lamp a"). Only names ending in a and b are each other's partners.
QN50::TString PairPartnerName(const QN50::TString& name);

class CPairEffects {
public:
    // The two effects run on the clock of the level's timer task (they stop with the level's modal); both
    // hang under a blank container sprite so that one draw shows them.
    void Create(CGameWindow& level);
    // Moves effect 0 or 1 to the position (x, y, 1).
    void Place(int which, const vpV3d& position);
    // The container with both effects, in a 2-D pass of its own.
    void Draw();
    void Release();

private:
    std::array<std::shared_ptr<vpIFxSprite>, 2> m_effects;
    vpSpritePtr m_container;
};
