// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "game/game_entry.h"

// The window types of the scene games and minigames, by the names their level scripts make them with: every
// level's game window and the hidden-object game's list. A new minigame adds its line here.
const std::vector<TGameWindowType>& PlayWindowTypes();

// Hands the window types of the scene games and minigames to the game shell, which registers them at init
// with its own (the shell cannot name classes of this layer). Call before GameMain;
// a second call adds nothing.
void AddPlayWindowTypes();
