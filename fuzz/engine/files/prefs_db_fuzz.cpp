// SPDX-License-Identifier: MIT
// Opens the input as the preferences database "user:prefsdb.dat" (a file on disk, as SQLite wants): the
// checks of a file that is damaged or not ours (set aside, or kept in memory), then the players and values
// it holds read and written, a player made and one removed, and the commits the game makes. An empty
// "install.txt" makes the installation the one the file names as its last, so that a file's players are
// reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/files/prefs_db.h"

using namespace QN50;
namespace fs = std::filesystem;

namespace {

// The folder of this run, removed when the fuzzer ends.
struct TFolder {
    fs::path path;
    ~TFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

fs::path MakeFolder() {
    // A folder in memory where there is one: SQLite syncs its files on every commit.
    std::error_code error;
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = base / ("qn_fuzz_prefs_" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    SetFileSystemRoots(folder.c_str(), "", "");
    SetConfig("encryptionkey", "FuzzPrefsKey");
    RegisterMemoryFile("install.txt", "", 0);
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TFolder run{MakeFolder()};
    const fs::path& folder = run.path;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove(entry.path(), error);
    {
        std::ofstream file(folder / "prefsdb.dat", std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TPrefsDB db(true);
    const int count = db.GetUserCount();
    for (int user = -2; user <= std::min(count, 8); ++user) {
        db.GetString("name", TString(), user);
        db.GetInt("Level", 0, user);
    }
    db.GetCurrentUser();
    db.SetString("name", "Fuzz", count, true);
    db.SetInt("soundlevel", 3, -2, false);
    db.SetCurrentUser(0);
    if (count > 0) db.RemoveUser(0);
    db.GetString("name", TString(), 0);
    return 0;
}
