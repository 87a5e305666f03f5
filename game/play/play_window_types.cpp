// SPDX-License-Identifier: MIT
#include "game/play/play_window_types.h"

#include "game/game_entry.h"
#include "game/play/flipsaw.h"
#include "game/play/hidden_object_game.h"
#include "game/play/hidden_object_gui.h"
#include "game/play/jigsaw.h"
#include "game/play/match_three.h"
#include "game/play/memory_game.h"
#include "game/play/pairs_game.h"
#include "game/play/spot_the_difference.h"
#include "game/play/tile_rotate.h"

// Pairs the name of each scene game and minigame window with the address of its class's ClassId,
// and passes that table to AddGameWindowTypes. The table is a function-local static, built on the
// first call, so the returned reference outlives the call. AddPlayWindowTypes guards the hand-over
// with its own flag.
const std::vector<TGameWindowType>& PlayWindowTypes() {
    static const std::vector<TGameWindowType> kTypes = {
        {"HiddenObjectGame", &CHiddenObjectGame::ClassId},
        {"HiddenGUI", &CHiddenObjectGameGUI::ClassId},
        {"PairsWindow", &CPairsGame::ClassId},
        {"Jigsaw", &CJigsaw::ClassId},
        {"MemoryGame", &CMemoryGame::ClassId},
        {"SpotTheDiff", &CSpotTheDifference::ClassId},
        {"GridRotate", &CTileRotate::ClassId},
        {"FlipsawWindow", &CFlipsaw::ClassId},
        {"MatchThree", &CMatchThree::ClassId},
    };
    return kTypes;
}

void AddPlayWindowTypes() {
    static bool added = false;
    if (added) return;
    // Set and never cleared, so the hand-over happens once per process.
    added = true;
    AddGameWindowTypes(PlayWindowTypes());
}
