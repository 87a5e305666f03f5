// SPDX-License-Identifier: MIT
// Prepares the preferences of a quillmere installation so that the game starts in a window (its first run
// is full screen otherwise): the tests that drive the game on a virtual display need the window's size.
//   quillmere_windowed_prefs PROGRAM_FOLDER USER_FOLDER
// PROGRAM_FOLDER is the folder the program runs from, ending in "/" (it keys the installation);
// USER_FOLDER is the game's user-data folder.
#include <cstdio>
#include <filesystem>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/files/prefs_db.h"
#include "engine/files/settings_file.h"
#include "game/game_entry.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER USER_FOLDER\n", argv[0]);
        return 2;
    }
    QN50::SetConfig("installkey", argv[1]);
    QN50::SetFileSystemRoots(argv[2], "", "");
    // The data key is the installation's own setting.
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error || !QN50::LoadSettingsFile("::assets/settings.xml")) {
        std::fprintf(stderr, "%s: cannot read %sassets/settings.xml\n", argv[0], argv[1]);
        return 1;
    }
    SetGameIdentity();
    QN50::TPrefsDB prefs(true);
    return prefs.SetInt("fullscreen", 0, -1, true) ? 0 : 1;
}
