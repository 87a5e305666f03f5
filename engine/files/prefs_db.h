// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/base/cipher.h"
#include "engine/base/string.h"

namespace QN50 {

class TPrefsStorage;

// The player preferences: install-wide values (full screen, letterbox, the current player) and, per
// player, named values (name, volumes, progress), all text, kept in the database file "user:prefsdb.dat".
// One file holds several installations of the game, each chosen at start-up by its install key:
//
//   - "install.txt" (a virtual name, normally in the asset folder) holding text: that text, lower-cased
//     (ASCII letters) and enciphered in Base64 form (TCipher::EncryptString);
//   - "install.txt" empty: the key of the last run (the storage-wide "lastkey"), or "unknown" when
//     there was none;
//   - no "install.txt": the setting "installkey", lower-cased ("unknown" when empty), enciphered the same
//     way.
//
// User indices: 0 and above name a player, in the order the players were made; -1 means the install-wide
// values; -2 the current player (the install-wide integer "curuser"), or the install-wide values when there
// is none. Writing for a player at or beyond the player count first makes the missing players.
//
// Keys are kept as plain text and values enciphered with the game's key (the setting "encryptionkey").
// Values written reach the file at commit points only: a set with commit, a player removed, the object
// destroyed (and a new installation row, at once). Several objects may be open on one file; each sees the
// others' values once they are committed. When the file cannot be used the run goes on with the values in
// memory (engine/files/prefs_storage.h says when); failures are logged.
//
// Main thread only.
class TPrefsDB {
public:
    // Players per installation at most, so that a wild index cannot fill the disk with empty players.
    static constexpr int kMaxUsers = 1024;

    // commit: whether this object writes anything to the file (the engine and the game always pass true).
    explicit TPrefsDB(bool commit);
    // Commits (with the commit flag) and closes the file.
    ~TPrefsDB();

    TPrefsDB(const TPrefsDB&) = delete;
    TPrefsDB& operator=(const TPrefsDB&) = delete;

    // The value text; the default when the key is absent or the user index names no player.
    TString GetString(const TString& key, const TString& defaultValue, int user);
    // Stores a value and, with commit (and the commit flag), writes everything pending to the file. False
    // when nothing was stored (an index below -2, kMaxUsers or more, players that cannot be made) or the
    // commit failed; a value whose
    // commit failed stays readable and goes to the file at the next commit point.
    bool SetString(const TString& key, const TString& value, int user, bool commit);
    // The value read as atoi reads it (text that is not a number gives 0); the default when absent.
    int GetInt(const TString& key, int defaultValue, int user);
    // SetString of the value's decimal text.
    bool SetInt(const TString& key, int value, int user, bool commit);

    int GetUserCount();
    // Removes a player (later players move down one index) and commits. Out of range: nothing happens and
    // the result is false. The current player index is left as it is.
    bool RemoveUser(int index);
    bool DeleteUser(int index) { return RemoveUser(index); }

    // The current player index, -1 when there is none.
    int GetCurrentUser();
    // Stores the current player index as the install-wide "curuser" without committing (-2 is stored
    // as -1).
    void SetCurrentUser(int index);

    // The run keeps the preferences in memory because the file could not be used.
    bool IsInMemory() const;

private:
    TString ChooseInstallKey();
    bool Store(const TString& key, const TString& value, int user);

    TCipher m_cipher;
    TString m_key;
    bool m_commit;
    std::unique_ptr<TPrefsStorage> m_storage;
    TString m_curUserKey = "curuser";
    int m_currentUser = -2;  // -2: not read yet
};

}  // namespace QN50
