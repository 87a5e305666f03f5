// SPDX-License-Identifier: MIT
// Preference reads happen on every fade tick ("curuser", then the current player's "soundoff"), so a read
// should stay within a few microseconds of a bare prepared SQLite lookup (aim: under 10 us). Writes
// commit one short transaction each.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/files/prefs_db.h"

using namespace QN50;

namespace {

// A user folder of its own for one benchmark, removed afterwards.
class TTempUserFolder {
public:
    TTempUserFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qn_prefs_bench_XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
        // The index remembers where "user:" names led; the folder before this one is gone.
        ClearMemoryFiles();
        SetFileSystemRoots(m_path.c_str(), "", "");
        SetConfig("encryptionkey", "bench-key");
        SetConfig("installkey", "bench");
    }
    ~TTempUserFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string DbPath() const { return m_path + "/prefsdb.dat"; }

private:
    std::string m_path;
};

void FillDatabase(TPrefsDB& db) {
    for (int player = 0; player < 4; ++player) {
        for (int i = 0; i < 50; ++i) db.SetInt(("value" + std::to_string(i)).c_str(), i, player, false);
        db.SetString("soundoff", "0", player, false);
    }
    db.SetInt("fullscreen", 1, -1, false);
    db.SetCurrentUser(2);
    db.SetString("soundoff", "0", -1, true);
}

// A filled database in a folder of its own, for one benchmark.
struct TFilledDatabase {
    explicit TFilledDatabase(benchmark::State& state) {
        if (db.IsInMemory()) state.SkipWithError("the database file did not open");
        FillDatabase(db);
    }
    TTempUserFolder folder;
    TPrefsDB db{true};
};

}  // namespace

static void BM_PrefsGetStringInstallWide(benchmark::State& state) {
    TFilledDatabase filled(state);
    for (auto _ : state) benchmark::DoNotOptimize(filled.db.GetString("fullscreen", "0", -1));
}
BENCHMARK(BM_PrefsGetStringInstallWide);

// The fade tick's read: the current player's value.
static void BM_PrefsGetStringCurrentUser(benchmark::State& state) {
    TFilledDatabase filled(state);
    for (auto _ : state) benchmark::DoNotOptimize(filled.db.GetString("soundoff", "0", -2));
}
BENCHMARK(BM_PrefsGetStringCurrentUser);

static void BM_PrefsSetStringPending(benchmark::State& state) {
    TFilledDatabase filled(state);
    for (auto _ : state) filled.db.SetString("musiclevel", "750", -2, false);
}
BENCHMARK(BM_PrefsSetStringPending);

static void BM_PrefsSetStringCommitted(benchmark::State& state) {
    TFilledDatabase filled(state);
    int i = 0;
    for (auto _ : state) filled.db.SetInt("musiclevel", ++i, -2, true);
}
BENCHMARK(BM_PrefsSetStringCommitted);

// The baseline: one prepared lookup of the same row on its own connection, without the cipher.
static void BM_RawSqliteLookup(benchmark::State& state) {
    TTempUserFolder folder;
    {
        TPrefsDB db(true);
        FillDatabase(db);
    }
    sqlite3* raw = nullptr;
    sqlite3_stmt* lookup = nullptr;
    if (sqlite3_open_v2(folder.DbPath().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(raw, "SELECT value FROM user_values WHERE player = ?1 AND key = ?2", -1, &lookup,
                           nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(raw));
        sqlite3_close(raw);
        return;
    }
    for (auto _ : state) {
        sqlite3_bind_int64(lookup, 1, 3);
        sqlite3_bind_text(lookup, 2, "soundoff", 8, SQLITE_STATIC);
        if (sqlite3_step(lookup) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(lookup, 0));
        sqlite3_reset(lookup);
    }
    sqlite3_finalize(lookup);
    sqlite3_close(raw);
}
BENCHMARK(BM_RawSqliteLookup);

BENCHMARK_MAIN();
