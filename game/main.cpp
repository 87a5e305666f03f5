// SPDX-License-Identifier: MIT
// The program entry of quillmere.
#include "engine/app/command_line.h"
#include "game/game_entry.h"

int main(int argc, char** argv) {
    return GameMain(QN50::JoinArguments(argc, argv));
}
