// SPDX-License-Identifier: MIT
#pragma once

// The storage under TPrefsDB (engine/files/prefs_db.h), for the sources of engine/files only. It knows
// nothing of the cipher: values come and go as the bytes kept in the file.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace QN50 {

// One SQLite database holding the preferences views as tables:
//
//   metaglobals(key, value)            storage-wide values ("lastkey")
//   install(id, key)                   one row per installation
//   globals(install, key, value)       an installation's install-wide values
//   users(id, install)                 one row per player; a player's index is its rank by id within
//                                      its installation, so removing one moves the later ones down
//   user_values(player, key, value)    a player's values
//
// Writes are kept in the object until Commit, which takes them to the file in one short transaction;
// reads see them first. No transaction stays open between calls, so several objects (in this process or
// others) may use one file. Players removed and a new installation row reach the file at once; a player made
// reaches it with its values, in the same transaction, or not at all.
//
// When the file cannot be used (busy, locked, read-only, missing folder) the failure is logged and the
// object works on a database in memory for its whole life, filled from the file when the file can still
// be read; the file is left as it is, and every commit then reports failure, since nothing outlives the
// run. A file SQLite reports as not a database or as corrupt is moved aside to ".bad" after its name
// (".bad.1", ".bad.2", ... when earlier ones are there; SetAsideDamagedFile, which never replaces one) and a
// fresh one is made in its place, and the player is told where the copy is (TellPlayer); when it cannot be
// moved the run goes on in memory. Every other storage
// error is logged and reported by the result of the operation.
class TPrefsStorage {
public:
    // commit false keeps everything in memory: the file is read but never written.
    explicit TPrefsStorage(bool commit);
    ~TPrefsStorage();

    TPrefsStorage(const TPrefsStorage&) = delete;
    TPrefsStorage& operator=(const TPrefsStorage&) = delete;

    // Opens the database at an operating-system path; an empty path gives a database in memory.
    void Open(const std::string& path);
    // Starts an empty database in memory, leaving any file alone; the reason goes to the log.
    void OpenInMemory(const std::string& reason);
    // The object works on a database in memory (see above).
    bool IsInMemory() const { return m_inMemory; }

    // A storage-wide value; false when absent or unreadable.
    bool GetMeta(const std::string& key, std::string& value);
    // Keeps a storage-wide value for the next Commit.
    void SetMeta(const std::string& key, const std::string& value);

    // Finds the installation row with this key, or adds it and commits. False when neither works (the
    // values then live in the object only).
    bool SelectInstall(const std::string& installKey);

    // The number of players of the installation.
    int GetUserCount();
    // A value of the installation (player -1) or of a player (0 to count - 1); false when absent, when
    // the player does not exist or when the read fails.
    bool GetValue(int player, const std::string& key, std::string& value);
    // Keeps a value for the next Commit; a player index at or beyond the count first adds the missing
    // players, which reach the file with that commit, together with their values.
    bool SetValue(int player, const std::string& key, const std::string& value);
    // Removes a player and its values, and with commit also writes the values kept. False when the index
    // names no player or the file refuses the change.
    bool RemoveUser(int player, bool commit);
    // Writes the values kept since the last commit in one transaction. On failure they stay kept, so a
    // later commit tries again. False as well on a database in memory.
    bool Commit();

private:
    enum EOpenResult { kOpened, kDamaged, kUnusable };
    enum EStatement {
        kDataVersion,
        kGetMeta,
        kPutMeta,
        kFindInstall,
        kAddInstall,
        kListUsers,
        kAddUser,
        kRemoveUserValues,
        kRemoveUserRow,
        kGetGlobal,
        kPutGlobal,
        kGetUserValue,
        kPutUserValue,
        kBegin,
        kBeginRead,
        kEnd,
        kRollback,
        kStatementCount
    };
    // Pending values by owner: kGlobals for the installation, else a player's row id.
    static constexpr int64_t kGlobals = -1;
    using TPendingKey = std::pair<int64_t, std::string>;

    EOpenResult OpenFile(const std::string& path);
    void OpenMemory(const std::string& copyFrom);
    // These give SQLite's result code.
    // SQLITE_OK when the open file is empty or holds the preferences at this format or an older one;
    // otherwise logged, and the file must be left as it is.
    int CheckFileIsOurs(const std::string& path);
    int SetUpSchema();
    int PrepareStatements();
    void Close();
    bool SetAside(const std::string& path);

    bool FindOrAddInstall(const std::string& installKey);
    bool LoadUsers();
    void RefreshUsers();
    // Makes players up to this index, kept with the values until the next commit.
    void AddUsers(int player);
    // The row id (or stand-in id) of a player by index; 0 when there is no such player.
    int64_t OwnerOf(int player) const;
    void DropPendingOfRemovedUsers();
    // Writes the kept players (their row ids in added) and values into the open transaction.
    bool WritePending(std::vector<int64_t>& added);
    // WritePending and the end of the open transaction; on failure it is rolled back and the values stay
    // kept.
    bool WritePendingAndEnd();
    bool Begin();
    bool End();
    void Rollback();

    sqlite3_stmt* Statement(EStatement which);
    bool Step(sqlite3_stmt* statement, const char* what);
    bool Run(EStatement which, const char* what);
    // Steps a value query; false when there is no value or the read fails (logged).
    bool ReadValue(sqlite3_stmt* statement, std::string& value);
    // A player's stored value, and the change counter seen in the same read.
    bool ReadPlayerValue(int64_t owner, const std::string& key, std::string& value, int64_t& dataVersion);
    bool FindPending(int64_t owner, const std::string& key, std::string& value) const;
    void LogError(const char* what, int code);

    bool m_commit;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statements[kStatementCount] = {};
    std::string m_path;
    bool m_inMemory = false;
    int64_t m_install = 0;  // 0 while no installation row is selected
    std::vector<int64_t> m_users;
    // Players made since the last commit, after those of the file: stand-in ids (below kGlobals) until the
    // commit writes each with its values in one transaction, so that no player reaches the file without them.
    std::vector<int64_t> m_newUsers;
    int64_t m_nextNewUser = kGlobals - 1;
    int64_t m_dataVersion = -1;
    std::map<std::string, std::string> m_pendingMeta;
    std::map<TPendingKey, std::string> m_pending;
};

}  // namespace QN50
