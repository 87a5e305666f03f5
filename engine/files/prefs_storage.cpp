// SPDX-License-Identifier: MIT
#include "engine/files/prefs_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/base/log.h"
#include "engine/files/file_system.h"

namespace QN50 {

namespace {

// Long enough to ride out another object's commit, short enough that a file held by another program
// delays the start by only a moment before the run goes on in memory.
constexpr int kBusyTimeoutMs = 2000;
// Lock wait for the file being copied into memory. It is a tenth of the normal wait because
// OpenMemory may try the copy twice, and an empty database is an acceptable outcome.
constexpr int kCopyTimeoutMs = 200;
// Must equal the user_version written at the end of kSchema. SetUpSchema runs kSchema only on
// version 0, so raising this number also needs a step that converts files of the older version.
constexpr int kSchemaVersion = 1;
// A value longer than this is not one the game wrote; a damaged or foreign file must not make us
// allocate whatever it claims.
constexpr int kMaxValueBytes = 16 << 20;

// Runs inside the transaction of SetUpSchema, so the tables and the version number appear together
// or not at all. AUTOINCREMENT keeps the id of a removed player from being given out again;
// otherwise a list or a kept value held by another object could end up naming a different player.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS metaglobals(key TEXT PRIMARY KEY, value BLOB);"
    "CREATE TABLE IF NOT EXISTS install(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS globals(install INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY(install, key));"
    "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY AUTOINCREMENT, install INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS user_values(player INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY(player, key));"
    "PRAGMA user_version = 1;";

// In the order of EStatement.
const char* const kStatementText[] = {
    "PRAGMA data_version",
    "SELECT value FROM metaglobals WHERE key = ?1",
    "INSERT OR REPLACE INTO metaglobals(key, value) VALUES(?1, ?2)",
    "SELECT id FROM install WHERE key = ?1",
    "INSERT INTO install(key) VALUES(?1)",
    "SELECT id FROM users WHERE install = ?1 ORDER BY id",
    "INSERT INTO users(install) VALUES(?1)",
    "DELETE FROM user_values WHERE player = ?1",
    "DELETE FROM users WHERE id = ?1",
    "SELECT value FROM globals WHERE install = ?1 AND key = ?2",
    "INSERT OR REPLACE INTO globals(install, key, value) VALUES(?1, ?2, ?3)",
    "SELECT value FROM user_values WHERE player = ?1 AND key = ?2",
    // Another object may have removed the player since this one kept the value.
    ("INSERT OR REPLACE INTO user_values(player, key, value)"
     " SELECT ?1, ?2, ?3 WHERE EXISTS(SELECT 1 FROM users WHERE id = ?1)"),
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
};

// Extended result codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff
// is 11, SQLITE_CORRUPT. Only these two codes let Open move a file aside, so a busy or full disk
// must not be counted here.
bool IsDamage(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must outlive the step
// that follows. A reset does not clear bindings, which is why callers bind again before each step.
void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The pointer rule of BindText holds here too. An empty string still has a non-null data(), so it
// is stored as a blob of length zero and not as NULL, which the value columns of globals and
// user_values refuse.
void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
    sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

// The path as an SQLite URI that reads the file without locking or journal files: the last way to copy
// a file in a folder we may not write.
std::string ImmutableUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, give hex
    // indices from 8 to 15 and not negative ones.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("/-._~", c) != nullptr;
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            // A space (0x20) becomes %20 and a question mark (0x3F) becomes %3F; left plain, the
            // question mark would end the path and begin the URI's parameters.
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// Uses SQLite's backup interface to replace the whole content of target. False can mean that some
// pages were already copied, so the caller must discard target in that case.
bool CopyDatabase(sqlite3* target, const std::string& source, int flags) {
    sqlite3* from = nullptr;
    bool copied = false;
    if (sqlite3_open_v2(source.c_str(), &from, flags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(from, kCopyTimeoutMs);
        if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", from, "main")) {
            // -1 asks for all pages in a single step, so anything but SQLITE_DONE, a lock
            // included, means the copy is not complete.
            int code = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            copied = code == SQLITE_DONE;
        }
    }
    // Reached after a failed open as well, because SQLite usually hands out a connection even then
    // and it has to be closed.
    sqlite3_close_v2(from);
    return copied;
}

}  // namespace

TPrefsStorage::TPrefsStorage(bool commit) : m_commit(commit) {}

// Closes without committing: values still pending are lost here, so the owner has to call Commit
// first, as the TPrefsDB destructor does when its commit flag is set.
TPrefsStorage::~TPrefsStorage() {
    Close();
}

// ---- opening

void TPrefsStorage::Open(const std::string& path) {
    Close();
    m_path = path;
    if (path.empty()) {
        Log("Preferences: there is no user folder; the preferences are kept in memory for this run");
        OpenMemory(std::string());
        return;
    }
    // Without the commit flag the work is done on a copy in memory, so neither the tables nor the
    // journal mode of the file are changed by this object.
    if (!m_commit) {
        OpenMemory(path);
        return;
    }
    EOpenResult result = OpenFile(path);
    // A damaged file gets one replacement. If it cannot be moved aside, it must not be opened for
    // writing again, and the run continues in memory.
    if (result == kDamaged) {
        result = SetAside(path) ? OpenFile(path) : kUnusable;
        // A fresh file that is damaged at once is not ours to keep renaming.
        if (result == kDamaged) result = kUnusable;
    }
    if (result != kOpened) {
        Log(FormatString("Preferences: %s is left as it is; the preferences are kept in memory for this run",
                         path.c_str()));
        OpenMemory(path);
    }
}

// The path is cleared and nothing is copied, so unlike the fallback in Open this starts with no
// earlier values.
void TPrefsStorage::OpenInMemory(const std::string& reason) {
    Close();
    m_path.clear();
    Log(TString(reason.c_str()));
    OpenMemory(std::string());
}

// The checks run from harmless to changing: writable, ours, journal mode, page check, tables,
// statements. Every result but kOpened leaves the connection closed, which SetAside and OpenMemory
// build on. The result is kDamaged only for the codes IsDamage accepts; all other failures give
// kUnusable and leave the file in its place.
TPrefsStorage::EOpenResult TPrefsStorage::OpenFile(const std::string& path) {
    // SQLite does not read the content yet at this point, so a file that is no database is noticed
    // only by the first query, in CheckFileIsOurs.
    int code = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // A file we may read but not write opens read-only without an error.
        if (sqlite3_db_readonly(m_db, "main") == 1) {
            Log(FormatString("Preferences: %s cannot be written", path.c_str()));
            Close();
            return kUnusable;
        }
        // Nothing is changed in a file that is refused, its journal mode included.
        code = CheckFileIsOurs(path);
        // A damage code is not returned here but falls through: the next two steps are skipped,
        // the error is logged, and the end of the method turns it into kDamaged.
        if (code != SQLITE_OK && !IsDamage(code)) {
            Close();
            return kUnusable;
        }
    }
    if (code == SQLITE_OK) {
        // The journal keeps every committed value through a crash of the program; NORMAL is enough for
        // that in WAL mode.
        code = sqlite3_exec(m_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr,
                            nullptr);
    }
    if (code == SQLITE_OK) {
        // Damage inside the tables shows only when their pages are read; the file is small, so look now
        // rather than fail later.
        sqlite3_stmt* check = nullptr;
        code = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(check);
            if (code == SQLITE_ROW) {
                const char* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
                // quick_check reports problems as text rows and not as an error code, so any first
                // row other than "ok" is turned into SQLITE_CORRUPT by hand. That makes the method
                // return kDamaged.
                code = verdict && std::strcmp(verdict, "ok") == 0 ? SQLITE_OK : SQLITE_CORRUPT;
            }
            if (code == SQLITE_CORRUPT) {
                Log(FormatString("Preferences: %s fails its integrity check", path.c_str()));
            } else if (code != SQLITE_OK && code != SQLITE_DONE) {
                LogError("checking the file", code);
            }
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        // Only the first row was stepped, so finalizing is what ends the check's read of the file
        // before the tables are set up.
        sqlite3_finalize(check);
    } else {
        LogError("opening the file", code);
    }
    if (code == SQLITE_OK) code = SetUpSchema();
    if (code == SQLITE_OK) code = PrepareStatements();
    if (code == SQLITE_OK) return kOpened;
    Close();
    return IsDamage(code) ? kDamaged : kUnusable;
}

// Only reads, so a refused file stays unchanged. SQLITE_OK means the file may be used; a damage
// code leads to setting it aside; the SQLITE_ERROR returned for a newer format or foreign tables
// is not damage, so the file stays where it is.
int TPrefsStorage::CheckFileIsOurs(const std::string& path) {
    int version = 0;
    int foreignTables = 0;
    sqlite3_stmt* query = nullptr;
    int code = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &query, nullptr);
    if (code == SQLITE_OK && (code = sqlite3_step(query)) == SQLITE_ROW) {
        version = sqlite3_column_int(query, 0);
        code = SQLITE_OK;
    }
    sqlite3_finalize(query);
    query = nullptr;
    // Zero is the version of any SQLite file that never set one, a new empty file included, so it
    // does not tell whose file this is. The names in the schema decide: our tables and the objects
    // SQLite makes for them are allowed, and one other name is enough to refuse.
    if (code == SQLITE_OK && version == 0) {
        code = sqlite3_prepare_v2(m_db,
                                  "SELECT count(*) FROM sqlite_master WHERE name NOT IN ('metaglobals', 'install',"
                                  " 'globals', 'users', 'user_values', 'sqlite_sequence')"
                                  " AND name NOT LIKE 'sqlite_autoindex_%'",
                                  -1, &query, nullptr);
        if (code == SQLITE_OK && (code = sqlite3_step(query)) == SQLITE_ROW) {
            foreignTables = sqlite3_column_int(query, 0);
            code = SQLITE_OK;
        }
        sqlite3_finalize(query);
    }
    if (code != SQLITE_OK) {
        // Damage is not logged here because OpenFile logs that code itself.
        if (!IsDamage(code)) LogError("reading the file's format", code);
        return code;
    }
    if (version > kSchemaVersion) {
        Log(FormatString("Preferences: the database was made by a newer version (format %d)", version));
        return SQLITE_ERROR;
    }
    if (foreignTables > 0) {
        Log(FormatString("Preferences: %s holds tables of another program", path.c_str()));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// The first attempt copies the file when a path is given, the second always starts empty. If both
// fail, m_db and the statements stay null, and the methods that need a statement report failure.
void TPrefsStorage::OpenMemory(const std::string& copyFrom) {
    // Set before anything can fail, so that errors name :memory: and not the file, and Commit does
    // not report a save.
    m_inMemory = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            Log("Preferences: no database can be made in memory; nothing will be kept");
            Close();
            return;
        }
        sqlite3_extended_result_codes(m_db, 1);
        // The player's earlier choices stay visible when the file can still be read.
        if (attempt == 0 && !copyFrom.empty() && !CopyDatabase(m_db, copyFrom, SQLITE_OPEN_READONLY) &&
            !CopyDatabase(m_db, ImmutableUri(copyFrom), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) {
            // A failed copy may have left part of the file behind: start empty instead.
            Close();
            continue;
        }
        // A copied database goes through the version check as well: one with a newer format fails
        // here, is closed, and the second attempt makes an empty one.
        if (SetUpSchema() == SQLITE_OK && PrepareStatements() == SQLITE_OK) return;
        Close();
    }
    Log("Preferences: the database in memory cannot be set up; nothing will be kept");
}

int TPrefsStorage::SetUpSchema() {
    // The write lock is taken before the version is read. When two programs start on a new file,
    // the second waits here, then reads version 1 and leaves the tables alone.
    int code = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        LogError("locking the file", code);
        return code;
    }
    int version = -1;
    sqlite3_stmt* query = nullptr;
    code = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &query, nullptr);
    if (code == SQLITE_OK && (code = sqlite3_step(query)) == SQLITE_ROW) {
        version = sqlite3_column_int(query, 0);
        code = SQLITE_OK;
    }
    sqlite3_finalize(query);
    // Checked again although CheckFileIsOurs did so, because another program may have changed the
    // file before the lock was held, and a copy in memory has not been through that check.
    if (code == SQLITE_OK && version > kSchemaVersion) {
        Log(FormatString("Preferences: the database was made by a newer version (format %d)", version));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return SQLITE_ERROR;
    }
    if (code == SQLITE_OK && version == 0) code = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) return code;
    // Logged before the rollback, since the message SQLite keeps belongs to its latest call.
    LogError("setting up the tables", code);
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return code;
}

// Needs the tables to exist, because SQLite resolves their names while preparing. After a failure
// some statements are already made; the caller's Close releases them.
int TPrefsStorage::PrepareStatements() {
    // This compares only the number of entries. Two texts swapped against EStatement would still
    // compile, so a new statement must go to the same position in both.
    static_assert(sizeof(kStatementText) / sizeof(kStatementText[0]) == kStatementCount);
    for (int i = 0; i < kStatementCount; ++i) {
        int code = sqlite3_prepare_v3(m_db, kStatementText[i], -1, SQLITE_PREPARE_PERSISTENT,
                                      &m_statements[i], nullptr);
        if (code != SQLITE_OK) {
            LogError("preparing the statements", code);
            return code;
        }
    }
    return SQLITE_OK;
}

// May be called at any time and repeatedly, as SQLite ignores null handles. The statements go
// first, since sqlite3_close_v2 keeps a connection alive while any are left, and the file with it.
// Pending values are not touched, so they carry over when SelectInstall changes to memory.
void TPrefsStorage::Close() {
    for (sqlite3_stmt*& statement : m_statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool TPrefsStorage::SetAside(const std::string& path) {
    // The file must not be held open by this object while it is renamed, which Windows would
    // normally refuse.
    Close();
    // Earlier damaged copies are kept: the file goes to the first free numbered name.
    const std::string bad = SetAsideDamagedFile(path);
    if (bad.empty()) {
        Log(FormatString("Preferences: %s is damaged and cannot be moved aside", path.c_str()));
        TellPlayer(
            FormatString("The players and their progress could not be read: the player file %s is "
                         "damaged. It could not be moved aside, so nothing is saved in this run.",
                         path.c_str()));
        return false;
    }
    // The journal files belong to the damaged file; left in place they would be replayed into the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string from = path + suffix;
        std::string to = bad + suffix;
        // A leftover at the new name is removed first, because rename does not replace an existing
        // file on every platform.
        std::remove(to.c_str());
        // ENOENT just means that there was no such journal file. After any other failure the file
        // is deleted, because it must not stay beside the new database.
        if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) std::remove(from.c_str());
    }
    Log(FormatString("Preferences: %s is damaged; it was moved to %s and a new one started", path.c_str(),
                     bad.c_str()));
    TellPlayer(
        FormatString("The players and their progress could not be read: the player file %s is damaged. "
                     "It is kept as %s, and the game starts without players.",
                     path.c_str(), bad.c_str()));
    return true;
}

// ---- the views

bool TPrefsStorage::GetMeta(const std::string& key, std::string& value) {
    // The pending value is newer than the stored one, so it is looked up first; otherwise a value
    // just set would read back as the old one until the next commit.
    auto pending = m_pendingMeta.find(key);
    if (pending != m_pendingMeta.end()) {
        value = pending->second;
        return true;
    }
    sqlite3_stmt* statement = Statement(kGetMeta);
    if (!statement) return false;
    BindText(statement, 1, key);
    return ReadValue(statement, value);
}

void TPrefsStorage::SetMeta(const std::string& key, const std::string& value) {
    // Nothing reaches the database here. Setting a key twice before a commit leaves one entry with
    // the later value.
    m_pendingMeta[key] = value;
}

// The row is found before the players are loaded, because LoadUsers selects by m_install. If this
// fails on the file, both steps are repeated on a database in memory, where the row may have to be
// added anew; in memory there is no further fallback.
bool TPrefsStorage::SelectInstall(const std::string& installKey) {
    if (FindOrAddInstall(installKey) && LoadUsers()) return true;
    if (m_inMemory) return false;
    Log(FormatString(
        "Preferences: the installation cannot be read or added in %s; the preferences are kept in "
        "memory for this run",
        m_path.c_str()));
    Close();
    OpenMemory(m_path);
    return FindOrAddInstall(installKey) && LoadUsers();
}

bool TPrefsStorage::FindOrAddInstall(const std::string& installKey) {
    // Zero stands for no installation, as SQLite numbers these rows from 1. It is set first so
    // that a failure below does not leave the earlier installation selected.
    m_install = 0;
    sqlite3_stmt* find = Statement(kFindInstall);
    if (!find) return false;
    // Looked for again inside the transaction: another program may add the same row in between.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass looks without a lock, which is enough when the row exists. The second
        // repeats the search under the write lock, so the insert below cannot collide with the
        // same key added by another program.
        if (pass == 1 && !Begin()) return false;
        BindText(find, 1, installKey);
        int code = sqlite3_step(find);
        int64_t id = code == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
        // Without the reset the second pass could not bind the key again, and the read would stay
        // open.
        sqlite3_reset(find);
        if (code != SQLITE_ROW && code != SQLITE_DONE) {
            LogError("finding the installation", code);
            if (pass == 1) Rollback();
            return false;
        }
        if (id != 0) {
            if (pass == 1 && !End()) {
                Rollback();
                return false;
            }
            m_install = id;
            return true;
        }
    }
    sqlite3_stmt* add = Statement(kAddInstall);
    BindText(add, 1, installKey);
    if (!Step(add, "adding the installation")) {
        Rollback();
        return false;
    }
    // Read before the pending values are written, because their inserts change the last row id.
    // WritePending also needs m_install in place to store install-wide values.
    m_install = sqlite3_last_insert_rowid(m_db);
    if (WritePendingAndEnd()) return true;
    // The transaction was rolled back, so this id no longer names a row.
    m_install = 0;
    return false;
}

bool TPrefsStorage::LoadUsers() {
    sqlite3_stmt* version = Statement(kDataVersion);
    sqlite3_stmt* list = Statement(kListUsers);
    if (!version || !list) return false;
    // The change counter is read before the list. If another object commits between the two, the
    // list is newer than the counter and the next refresh merely loads it again; in the reverse
    // order that change would be missed.
    int code = sqlite3_step(version);
    int64_t dataVersion = code == SQLITE_ROW ? sqlite3_column_int64(version, 0) : -1;
    sqlite3_reset(version);
    std::vector<int64_t> users;
    sqlite3_bind_int64(list, 1, m_install);
    while ((code = sqlite3_step(list)) == SQLITE_ROW) users.push_back(sqlite3_column_int64(list, 0));
    sqlite3_reset(list);
    if (code != SQLITE_DONE) {
        LogError("reading the players", code);
        return false;
    }
    // Replaced only after a complete read, so a failure halfway keeps the earlier list and its
    // counter together.
    m_users = std::move(users);
    m_dataVersion = dataVersion;
    return true;
}

// data_version moves when another connection commits, not after this connection's own commits.
// Code here that adds or removes player rows must therefore update m_users itself, as
// WritePendingAndEnd and RemoveUser do.
void TPrefsStorage::RefreshUsers() {
    // A database in memory is this object's alone.
    if (m_inMemory || m_install == 0) return;
    sqlite3_stmt* version = Statement(kDataVersion);
    if (!version) return;
    int code = sqlite3_step(version);
    // If the counter cannot be read, the old one is used, so the list is taken as unchanged.
    int64_t dataVersion = code == SQLITE_ROW ? sqlite3_column_int64(version, 0) : m_dataVersion;
    sqlite3_reset(version);
    if (code != SQLITE_ROW) LogError("checking for changes", code);
    // Values kept for players another object removed have nowhere to go.
    if (dataVersion != m_dataVersion && LoadUsers()) DropPendingOfRemovedUsers();
}

int TPrefsStorage::GetUserCount() {
    RefreshUsers();
    return static_cast<int>(m_users.size() + m_newUsers.size());
}

// Turns a player index into the id that pending values are kept under. With rows {4, 7} and one
// player not yet written, index 1 gives 7, index 2 gives the temporary id from m_newUsers, and
// index 3 gives 0 for no such player.
int64_t TPrefsStorage::OwnerOf(int player) const {
    if (player < 0) return 0;
    const size_t index = static_cast<size_t>(player);
    if (index < m_users.size()) return m_users[index];
    if (index - m_users.size() < m_newUsers.size()) return m_newUsers[index - m_users.size()];
    return 0;
}

bool TPrefsStorage::GetValue(int player, const std::string& key, std::string& value) {
    if (player < -1) return false;
    if (player == -1) {
        if (FindPending(kGlobals, key, value)) return true;
        sqlite3_stmt* statement = Statement(kGetGlobal);
        if (!statement || m_install == 0) return false;
        sqlite3_bind_int64(statement, 1, m_install);
        BindText(statement, 2, key);
        return ReadValue(statement, value);
    }
    // The player's value and the change counter are read in one read transaction, so a list of players
    // that another object changed costs a second read only when it happens.
    for (int pass = 0; pass < 2; ++pass) {
        if (player >= static_cast<int>(m_users.size())) {
            // A player made since the last commit has only kept values.
            const int64_t made = OwnerOf(player);
            if (made != 0) return FindPending(made, key, value);
            if (pass == 1) return false;
            // The index may belong to a player that another object has added, so the list is
            // brought up to date once before giving up.
            RefreshUsers();
            continue;
        }
        int64_t owner = m_users[static_cast<size_t>(player)];
        std::string stored;
        int64_t dataVersion = m_dataVersion;
        bool found = ReadPlayerValue(owner, key, stored, dataVersion);
        // A moved counter means the index may now name another row, so the value just read is
        // dropped and the lookup starts over. The second pass accepts its result even if the
        // counter moved again, which keeps the loop finite.
        if (pass == 0 && dataVersion != m_dataVersion && !m_inMemory) {
            RefreshUsers();
            continue;
        }
        // Looked up only now, because the refresh may have changed the owner. A pending value wins
        // over the stored one.
        if (FindPending(owner, key, value)) return true;
        if (found) value = std::move(stored);
        return found;
    }
    return false;
}

// dataVersion is left as passed in when the counter cannot be read, which GetValue takes as
// unchanged.
bool TPrefsStorage::ReadPlayerValue(int64_t owner, const std::string& key, std::string& value,
                                    int64_t& dataVersion) {
    sqlite3_stmt* version = Statement(kDataVersion);
    sqlite3_stmt* read = Statement(kGetUserValue);
    if (!version || !read || !Run(kBeginRead, "starting a read")) return false;
    if (sqlite3_step(version) == SQLITE_ROW) dataVersion = sqlite3_column_int64(version, 0);
    sqlite3_reset(version);
    sqlite3_bind_int64(read, 1, owner);
    BindText(read, 2, key);
    bool found = ReadValue(read, value);
    // A read transaction has to be ended too; left open, it would make the next BEGIN fail.
    if (!End()) Rollback();
    return found;
}

bool TPrefsStorage::FindPending(int64_t owner, const std::string& key, std::string& value) const {
    // Pending values are keyed by owner id and not by player index, so they stay with their player
    // when an earlier one is removed and the indices move down.
    auto pending = m_pending.find(TPendingKey(owner, key));
    if (pending == m_pending.end()) return false;
    value = pending->second;
    return true;
}

bool TPrefsStorage::SetValue(int player, const std::string& key, const std::string& value) {
    int64_t owner = kGlobals;
    if (player != -1) {
        if (player < 0 || m_install == 0) return false;
        // Players added by another object are counted first; otherwise AddUsers could queue a new
        // player for an index that already exists.
        RefreshUsers();
        AddUsers(player);
        owner = OwnerOf(player);
    }
    m_pending[TPendingKey(owner, key)] = value;
    return true;
}

void TPrefsStorage::AddUsers(int player) {
    // With two players in the file and index 4 asked for, three are queued and the count becomes
    // 5. The ids are temporary, counting down; WritePending replaces them with row ids. The index
    // must not be negative, or the cast would make it huge.
    while (m_users.size() + m_newUsers.size() <= static_cast<size_t>(player)) {
        m_newUsers.push_back(m_nextNewUser--);
    }
}

// A player not yet written is removed from the queue alone, while one with a row is deleted in a
// transaction. With commit, the other pending values are written along with the removal.
bool TPrefsStorage::RemoveUser(int player, bool commit) {
    if (player < 0 || m_install == 0) return false;
    if (static_cast<size_t>(player) >= m_users.size()) {
        // A player not yet in the file: its kept values go with it.
        const int64_t made = OwnerOf(player);
        if (made == 0) return false;
        m_newUsers.erase(std::find(m_newUsers.begin(), m_newUsers.end(), made));
        DropPendingOfRemovedUsers();
        return !commit || Commit();
    }
    if (!Begin()) return false;
    // Which row the index names is read under the write lock.
    bool removed = LoadUsers() && player < static_cast<int>(m_users.size());
    int64_t id = removed ? m_users[static_cast<size_t>(player)] : 0;
    // The tables have no cascading delete, so the values are removed explicitly before the row.
    // Both deletions share one transaction, so no other object sees a player with only half of it
    // gone.
    for (EStatement which : {kRemoveUserValues, kRemoveUserRow}) {
        if (!removed) break;
        sqlite3_bind_int64(Statement(which), 1, id);
        removed = Step(Statement(which), "removing a player");
    }
    // Pending values of the removed player do no harm here: the insert into user_values checks
    // that the row exists and writes nothing for them.
    if (!removed || !(commit ? WritePendingAndEnd() : End())) {
        Rollback();
        return false;
    }
    // The list is not reloaded after our own commit, so the entry is taken out by hand: {4, 7, 9}
    // without index 1 becomes {4, 9}. Players added by WritePendingAndEnd stand at the end and do
    // not disturb this index.
    m_users.erase(m_users.begin() + player);
    DropPendingOfRemovedUsers();
    return true;
}

void TPrefsStorage::DropPendingOfRemovedUsers() {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const int64_t owner = it->first.first;
        bool gone = owner != kGlobals && std::find(m_users.begin(), m_users.end(), owner) == m_users.end() &&
                    std::find(m_newUsers.begin(), m_newUsers.end(), owner) == m_newUsers.end();
        // erase returns the next entry, so the loop must not advance by itself after removing one.
        it = gone ? m_pending.erase(it) : std::next(it);
    }
}

bool TPrefsStorage::Commit() {
    // With nothing pending no transaction is started, so a repeated commit costs no write to the
    // file.
    const bool written = (m_pending.empty() && m_pendingMeta.empty()) || (Begin() && WritePendingAndEnd());
    // A database in memory keeps the values for this run only: that is no save.
    return written && !m_inMemory;
}

// Expects an open write transaction and ends it in either case. The pending values are cleared
// only after the commit succeeded, so a failed one can be tried again with the same values.
bool TPrefsStorage::WritePendingAndEnd() {
    std::vector<int64_t> added;
    if (!WritePending(added) || !End()) {
        Rollback();
        return false;
    }
    // The new rows are appended in the order their players were queued, so each keeps the index it
    // had with its temporary id.
    m_users.insert(m_users.end(), added.begin(), added.end());
    m_newUsers.clear();
    m_pendingMeta.clear();
    m_pending.clear();
    return true;
}

// Does not end the transaction or change the members; added receives one row id per entry of
// m_newUsers, in the same order, and is valid only if the commit succeeds.
bool TPrefsStorage::WritePending(std::vector<int64_t>& added) {
    sqlite3_stmt* meta = Statement(kPutMeta);
    for (const auto& [key, value] : m_pendingMeta) {
        BindText(meta, 1, key);
        BindBlob(meta, 2, value);
        if (!Step(meta, "writing a storage value")) return false;
    }
    // New players get their rows here, in the transaction that writes their values.
    if (!m_newUsers.empty() && m_install == 0) return false;
    sqlite3_stmt* add = Statement(kAddUser);
    for (size_t i = 0; i < m_newUsers.size(); ++i) {
        sqlite3_bind_int64(add, 1, m_install);
        if (!Step(add, "adding a player")) return false;
        added.push_back(sqlite3_last_insert_rowid(m_db));
    }
    for (const auto& [owner, value] : m_pending) {
        bool global = owner.first == kGlobals;
        if (global && m_install == 0) return false;
        int64_t row = owner.first;
        const auto made = std::find(m_newUsers.begin(), m_newUsers.end(), row);
        // The position in m_newUsers is also the position in added: if the new rows are {12, 13},
        // values of the second queued player go to row 13. An owner not found there already is a
        // row id.
        if (made != m_newUsers.end()) row = added[static_cast<size_t>(made - m_newUsers.begin())];
        sqlite3_stmt* put = Statement(global ? kPutGlobal : kPutUserValue);
        sqlite3_bind_int64(put, 1, global ? m_install : row);
        BindText(put, 2, owner.second);
        BindBlob(put, 3, value);
        if (!Step(put, "writing a value")) return false;
    }
    return true;
}

// ---- statements

bool TPrefsStorage::Begin() {
    return Run(kBegin, "starting a transaction");
}

bool TPrefsStorage::End() {
    return Run(kEnd, "committing");
}

void TPrefsStorage::Rollback() {
    // Outside autocommit mode a transaction is open. SQLite ends some transactions itself after an
    // error, so this test lets callers ask for a rollback on every failure path.
    if (m_db && !sqlite3_get_autocommit(m_db)) Run(kRollback, "rolling back");
}

sqlite3_stmt* TPrefsStorage::Statement(EStatement which) {
    // Null after Close or a failed setup; Step accepts that, while code that steps a statement
    // directly has to test it.
    return m_statements[which];
}

bool TPrefsStorage::Step(sqlite3_stmt* statement, const char* what) {
    if (!statement) return false;
    int code = sqlite3_step(statement);
    // Reset on success and failure alike, so the statement can be bound again and does not keep a
    // read or write going when the transaction ends.
    sqlite3_reset(statement);
    if (code == SQLITE_DONE || code == SQLITE_ROW) return true;
    LogError(what, code);
    return false;
}

bool TPrefsStorage::Run(EStatement which, const char* what) {
    return Step(Statement(which), what);
}

// The caller has bound the parameters. The value is left unchanged when the result is false, which
// covers a missing row, an oversized value and an error.
bool TPrefsStorage::ReadValue(sqlite3_stmt* statement, std::string& value) {
    int code = sqlite3_step(statement);
    bool found = false;
    if (code == SQLITE_ROW) {
        const void* bytes = sqlite3_column_blob(statement, 0);
        int length = sqlite3_column_bytes(statement, 0);
        if (length > kMaxValueBytes) {
            Log(FormatString("Preferences: a value of %d bytes is ignored", length));
        } else {
            // SQLite returns a null pointer for an empty blob, hence the empty literal. The bytes
            // are copied before the reset below, which makes the pointer invalid.
            value.assign(static_cast<const char*>(bytes ? bytes : ""), static_cast<size_t>(length));
            found = true;
        }
    } else if (code != SQLITE_DONE) {
        LogError("reading a value", code);
    }
    sqlite3_reset(statement);
    return found;
}

void TPrefsStorage::LogError(const char* what, int code) {
    // The connection's message describes its latest call, so this has to run before any other
    // SQLite call on it. With no connection, the general text for the code is used.
    const char* message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    Log(FormatString("Preferences: %s failed for %s: %s (%d)", what, m_inMemory ? ":memory:" : m_path.c_str(),
                     message, code));
}

}  // namespace QN50
