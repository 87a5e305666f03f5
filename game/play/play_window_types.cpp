// SPDX-License-Identifier: MIT
#include "game/play/play_window_types.h"

#include "game/game_entry.h"

void AddPlayWindowTypes() {
    AddGameWindowTypes({});
}
