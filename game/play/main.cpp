// SPDX-License-Identifier: MIT
// The program entry of quillmere.
#include "engine/app/command_line.h"
#include "game/game_entry.h"
#include "game/play/play_window_types.h"

int main(int argc, char** argv) {
    AddPlayWindowTypes();
    return GameMain(QN50::JoinArguments(argc, argv));
}
