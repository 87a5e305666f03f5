// SPDX-License-Identifier: MIT
#include "engine/files/prefs_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/cipher.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/files/prefs_storage.h"
#include "tests/engine/files/file_test_support.h"

// Checks the preferences store from both sides: through TPrefsDB objects, and by looking at the
// SQLite file behind them over separate connections. Many tests write with one object, let its
// destructor commit and close the file, and then open another to see what lasted. Others damage,
// lock or forbid the file and expect the object to go on in memory, reporting saves as failed.
// Checks that change limits or privileges, or that need a process to be killed, run in forked
// children. The settings and "install.txt" are read when an object is made, so tests set them
// before that.
extern char** environ;

using namespace QN50;

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// SetUp puts this into the settings, and the tests build their own ciphers from it to compute or
// decipher what the file should hold.
constexpr const char* kGameKey = "quillmere-key";

// Every row of a query, each column as text (blobs as their bytes).
Rows Query(const fs::path& file, const std::string& sql) {
    // A file that does not open or a statement that does not compile also gives no rows, so an
    // empty result alone does not tell a missing table from an empty one.
    Rows rows;
    sqlite3* db = nullptr;
    // Read-only, so that looking never creates the file.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    // SQLite gives a null pointer for an empty blob as well as for NULL, hence the
                    // "" below. The pointer is fetched before the byte count because fetching it
                    // may convert the column, and the count must be that of the converted value.
                    const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
                    row.emplace_back(bytes ? bytes : "",
                                     static_cast<size_t>(sqlite3_column_bytes(statement, i)));
                }
                rows.push_back(row);
            }
        }
        // The statement goes before the connection: sqlite3_close refuses to close while a
        // statement is still open. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    // Needed after a failed open too, since SQLite normally hands out a connection even then.
    sqlite3_close(db);
    return rows;
}

// Runs statements on the file through a connection of its own; true when they all ran.
bool Exec(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is a failure and not a new database.
    bool ran = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ran;
}

// The standard output of a program (no shell), or "exit N" when it fails.
std::string RunProgram(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The "p" variant searches PATH, so a bare program name is enough.
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading, or the read loop would never see the
    // end of the output.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while (spawned == 0 && (got = read(out[0], buffer, sizeof(buffer))) > 0) text.append(buffer, got);
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child) return "not started";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
    return text;
}

// Runs a check in a forked child, as an unprivileged user when asked and running as root (root writes
// into read-only folders). The child's text is the failure; empty when the check passed.
std::string RunInChild(const std::function<std::string()>& check, bool unprivileged) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    pid_t child = fork();
    // The child leaves through _exit and not by returning. It would otherwise carry on with the
    // remaining tests as a second copy of the process, and would tear down the folder the parent
    // still uses.
    if (child == 0) {
        close(report[0]);
        std::string failure;
        // The group is changed first, because after setuid the process may no longer change it.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            failure = "cannot drop privileges";
        } else {
            failure = check();
        }
        if (!failure.empty() && write(report[1], failure.data(), failure.size()) < 0) _exit(2);
        _exit(failure.empty() ? 0 : 1);
    }
    // With this copy open the loop below would never reach the end of the pipe, even after the
    // child is gone.
    close(report[1]);
    std::string failure;
    char buffer[1024];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof(buffer))) > 0) failure.append(buffer, got);
    close(report[0]);
    int status = 0;
    // Waiting comes after the pipe is drained; a child with much to say could otherwise block on a
    // full pipe while the parent waits for it.
    waitpid(child, &status, 0);
    // A child that crashed wrote no text, so its status has to speak for it.
    if (failure.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) failure = "the child failed";
    return failure;
}

class PrefsDBTest : public qntest::TempTree {
protected:
    void SetUp() override {
        // The base comes first: it clears the settings and the file system's roots, which would
        // undo the lines below if it ran after them.
        TempTree::SetUp();
        fs::create_directories(m_root / "user");
        SetFileSystemRoots((m_root / "user").c_str(), "", "");
        SetConfig("encryptionkey", kGameKey);
        // This decides the install key in tests that register no "install.txt".
        SetConfig("installkey", "C:\\GAMES\\QUILLM~1");
    }

    void TearDown() override {
        // The index keeps the "install.txt" block and where "user:" led; neither outlives the test.
        ClearMemoryFiles();
        TempTree::TearDown();
    }

    fs::path DbPath() const { return m_root / "user" / "prefsdb.dat"; }

    // The text "install.txt" reads as; nullptr makes it absent.
    void SetInstallText(const char* text) {
        // The text is copied into the member before it is registered, because the index refers to
        // the block and does not own it. An empty text is still registered with a valid pointer,
        // so "" means a present but empty file, while the null pointer means none.
        m_installText = text ? text : "";
        RegisterMemoryFile("install.txt", text ? m_installText.c_str() : nullptr, m_installText.size());
    }

    // The install key as the file stores it: the lower-case identifier enciphered with the game
    // key. The caller does the lower-casing.
    static TString Key(const char* identifier) {
        TCipher cipher(kGameKey);
        return cipher.EncryptString(identifier);
    }

    // Backs the registered "install.txt", so it must not change or go away without a new
    // registration or ClearMemoryFiles.
    std::string m_installText;
};

// Goes by the stored length and not by a terminator, so a zero byte inside the text would show in
// a comparison.
std::string Text(const TString& text) {
    return std::string(text.CStr(), static_cast<size_t>(text.ByteLength()));
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the install key

TEST_F(PrefsDBTest, InstallKeyFollowsInstallTextSettingAndLastRun) {
    // The cases run in order on one file and depend on each other: an empty "install.txt" takes
    // the key that the case before it left.
    struct Case {
        const char* installText;  // nullptr: no "install.txt"
        const char* setting;
        std::string expectedKey;
    };
    // Longer than an install name may be, so the last case falls back to the setting.
    const std::string tooLong(70000, 'a');
    const Case cases[] = {
        // A fresh file with an empty "install.txt" has no last key.
        {"", "ignored", "unknown"},
        // The whole text, line breaks kept, lower-cased.
        {"Deluxe Edition\r\n", "ignored", Text(Key("deluxe edition\r\n"))},
        {nullptr, "C:\\GAMES\\QUILLM~1", Text(Key("c:\\games\\quillm~1"))},
        // Empty again: the key of the run before, as it stands.
        {"", "ignored", Text(Key("c:\\games\\quillm~1"))},
        {nullptr, "", Text(Key("unknown"))},
        // Not an install name: the setting decides.
        {tooLong.c_str(), "D:\\Quill", Text(Key("d:\\quill"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedKey);
        SetInstallText(c.installText);
        SetConfig("installkey", c.setting);
        { TPrefsDB db(true); }
        Rows last = Query(DbPath(), "SELECT value FROM metaglobals WHERE key = 'lastkey'");
        ASSERT_EQ(last.size(), 1u);
        // The last key is stored with its terminating zero byte.
        EXPECT_EQ(last[0][0], c.expectedKey + std::string(1, '\0'));
        EXPECT_EQ(Query(DbPath(), "SELECT 1 FROM install WHERE key = '" + c.expectedKey + "'").size(), 1u);
    }
    // Six cases leave five rows, because the fourth takes up the key of the third. The plain
    // "unknown" of the first case and the enciphered one of the fifth are different keys.
    EXPECT_EQ(Query(DbPath(), "SELECT key FROM install").size(), 5u);
}

TEST_F(PrefsDBTest, InstallationsSharingAFileKeepTheirOwnValues) {
    SetInstallText("first");
    {
        TPrefsDB db(true);
        db.SetString("name", "Ann", 0, true);
        db.SetInt("fullscreen", 1, -1, true);
        // Has no commit flag; the destructor saves it, and the -2 lookup at the end of the test
        // relies on it.
        db.SetCurrentUser(0);
    }
    SetInstallText("second");
    {
        TPrefsDB db(true);
        // The second installation sees neither the first one's players nor its values, though both
        // are in the same file.
        EXPECT_EQ(db.GetUserCount(), 0);
        EXPECT_EQ(db.GetInt("fullscreen", 7, -1), 7);
        EXPECT_EQ(db.GetCurrentUser(), -1);
        db.SetString("name", "Bo", 0, true);
    }
    SetInstallText("");  // the last run's installation
    {
        TPrefsDB db(true);
        EXPECT_EQ(Text(db.GetString("name", "", 0)), "Bo");
    }
    // Identifiers are lower-cased, so this is the installation called "first" again.
    SetInstallText("FIRST");
    TPrefsDB db(true);
    EXPECT_EQ(db.GetUserCount(), 1);
    // Index -2 means the current player, which the first run stored as 0.
    EXPECT_EQ(Text(db.GetString("name", "", -2)), "Ann");
    EXPECT_EQ(db.GetInt("fullscreen", 0, -1), 1);
}

TEST_F(PrefsDBTest, WithoutTheKeyTheFileIsLeftAloneAndValuesLastTheRun) {
    {
        TPrefsDB db(true);
        EXPECT_TRUE(db.SetString("name", "Ann", 0, true));
    }
    // Read after the object has closed, so the file is complete. The run without a key must leave
    // exactly these bytes.
    const std::string saved = ReadAll(DbPath());
    SetConfig("encryptionkey", "");
    {
        TPrefsDB db(true);
        EXPECT_TRUE(db.IsInMemory());
        // The file's values are enciphered with the key: none is read, and none is written without it.
        EXPECT_EQ(db.GetUserCount(), 0);
        // False tells that the value was not saved, yet it can be read back for the rest of the
        // run.
        EXPECT_FALSE(db.SetString("name", "Bob", 0, true));
        EXPECT_EQ(Text(db.GetString("name", "", 0)), "Bob");
    }
    EXPECT_EQ(ReadAll(DbPath()), saved);
    EXPECT_NE(LogText().find("ERROR: No encryption key set before TPrefsDB construction!"),
              std::string::npos);
    EXPECT_NE(LogText().find("The settings give no data key"), std::string::npos);
    SetConfig("encryptionkey", kGameKey);
    TPrefsDB db(true);
    EXPECT_EQ(Text(db.GetString("name", "", 0)), "Ann");
}

// ---- values and players

TEST_F(PrefsDBTest, InstallWideAndPlayerValues) {
    TPrefsDB db(true);
    // Index -1 stands for the install-wide values, -2 for the current player or, when there is
    // none, the install-wide values, and 0 and up for the players.
    EXPECT_EQ(db.GetUserCount(), 0);
    EXPECT_EQ(db.GetCurrentUser(), -1);

    std::string longText(1000, 'x');
    // An empty text, one of exactly 8 bytes, one with multi-byte UTF-8 characters and one of 1000
    // bytes. The last stays stored under "v" and is what the -2 lookup below finds.
    const char* values[] = {"", "8 bytes!", "Zoë ✓", longText.c_str()};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(db.SetString("v", value, -1, true));
        EXPECT_EQ(Text(db.GetString("v", "default", -1)), value);
    }
    EXPECT_EQ(Text(db.GetString("absent", "default", -1)), "default");

    // No player yet: player 0 reads the default and -2 reads the install-wide values.
    EXPECT_EQ(Text(db.GetString("v", "default", 0)), "default");
    EXPECT_EQ(Text(db.GetString("v", "default", -2)), longText);
    EXPECT_EQ(db.GetUserCount(), 0);

    // The default is for absent values only. A stored text is read up to its first non-digit, so
    // "12abc" gives 12 and "text" gives 0, not 42.
    EXPECT_EQ(db.GetInt("n", 42, -1), 42);
    db.SetString("n", "12abc", -1, false);
    EXPECT_EQ(db.GetInt("n", 42, -1), 12);
    db.SetString("n", "text", -1, false);
    EXPECT_EQ(db.GetInt("n", 42, -1), 0);
    db.SetInt("n", -31, -1, false);
    EXPECT_EQ(Text(db.GetString("n", "", -1)), "-31");

    // A negative index other than -1 and -2 stores nothing and reads the default.
    EXPECT_FALSE(db.SetString("bad", "x", -3, true));
    EXPECT_EQ(Text(db.GetString("bad", "default", -3)), "default");
    EXPECT_EQ(Text(db.GetString("bad", "default", -1)), "default");
    EXPECT_EQ(db.GetUserCount(), 0);
}

TEST_F(PrefsDBTest, PlayersAreMadeRenamedRemovedAndReindexed) {
    {
        TPrefsDB db(true);
        // Writing for player 2 makes players 0, 1 and 2.
        EXPECT_TRUE(db.SetString("name", "Cy", 2, true));
        EXPECT_EQ(db.GetUserCount(), 3);
        EXPECT_EQ(Text(db.GetString("name", "none", 0)), "none");
        db.SetString("name", "Ann", 0, false);
        db.SetString("name", "Bo", 1, false);
        db.SetInt("level", 5, 1, true);
        // Renaming replaces the value.
        EXPECT_TRUE(db.SetString("name", "Bob", 1, true));
        // One row each for Ann, Bob and Cy; a fourth would mean that the rename had added a row.
        EXPECT_EQ(Query(DbPath(), "SELECT 1 FROM user_values WHERE key = 'name'").size(), 3u);

        EXPECT_TRUE(db.RemoveUser(0));
        EXPECT_EQ(db.GetUserCount(), 2);
        // The players behind the removed one move down by one, and their values move with them:
        // Bob goes from 1 to 0 and keeps his level, Cy goes from 2 to 1.
        EXPECT_EQ(Text(db.GetString("name", "", 0)), "Bob");
        EXPECT_EQ(db.GetInt("level", 0, 0), 5);
        EXPECT_EQ(Text(db.GetString("name", "", 1)), "Cy");
        EXPECT_EQ(Text(db.GetString("name", "none", 2)), "none");

        // With two players left, 2 is the first index past the end. The special indexes -1 and -2
        // name no player to delete.
        for (int index : {-1, -2, 2, 100}) EXPECT_FALSE(db.DeleteUser(index));
        EXPECT_EQ(db.GetUserCount(), 2);
        // A new player comes after the others.
        db.SetString("name", "Di", 2, true);
    }
    TPrefsDB db(true);
    ASSERT_EQ(db.GetUserCount(), 3);
    const char* names[] = {"Bob", "Cy", "Di"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(db.GetString("name", "", i)), names[i]);
    // The removed player's values went with it.
    EXPECT_EQ(Query(DbPath(), "SELECT 1 FROM user_values").size(), 4u);
    // kMaxUsers itself is already refused as an index.
    EXPECT_FALSE(db.SetString("name", "far", TPrefsDB::kMaxUsers, true));
}

TEST_F(PrefsDBTest, APlayerReachesTheFileWithItsValuesOrNotAtAll) {
    {
        TPrefsDB db(true);
        db.SetString("name", "Ann", 0, true);
    }
    {
        // The object is opened before the trigger is added, so its own start is not disturbed and
        // only later commits fail.
        TPrefsDB db(true);
        // From here on the file takes no player value, as a full disk takes nothing more.
        ASSERT_TRUE(Exec(DbPath(),
                         "CREATE TRIGGER full BEFORE INSERT ON user_values "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        EXPECT_FALSE(db.SetString("name", "Bob", 1, true));
        // This commit has the new player and his name to write again as well, and fails in the
        // same way.
        EXPECT_FALSE(db.SetInt("soundlevel", 7, 1, true));
        // For this run the new player is there, whole.
        EXPECT_EQ(db.GetUserCount(), 2);
        EXPECT_EQ(Text(db.GetString("name", "", 1)), "Bob");
        EXPECT_EQ(db.GetInt("soundlevel", 0, 1), 7);
    }
    // By now the destructor has had its turn too, and the trigger was still in place.
    ASSERT_TRUE(Exec(DbPath(), "DROP TRIGGER full"));
    // No nameless player was left behind.
    EXPECT_EQ(Query(DbPath(), "SELECT id FROM users").size(), 1u);
    TPrefsDB db(true);
    EXPECT_EQ(db.GetUserCount(), 1);
    EXPECT_EQ(Text(db.GetString("name", "", 0)), "Ann");

    // Once the file takes values again, a player made then reaches it whole, and one removed before its
    // first commit never does.
    db.SetString("name", "Cy", 1, false);
    db.SetString("name", "Di", 2, false);
    EXPECT_EQ(db.GetUserCount(), 3);
    // Cy was never committed, so he is dropped from the pending players, and Di moves from 2 to 1.
    EXPECT_TRUE(db.RemoveUser(1));
    EXPECT_EQ(Text(db.GetString("name", "", 1)), "Di");
    EXPECT_TRUE(db.SetInt("soundlevel", 3, 1, true));
    // Ann and Di; Cy has left no row.
    EXPECT_EQ(Query(DbPath(), "SELECT id FROM users").size(), 2u);
    // Opened while the first object is still alive, so it sees what was committed and nothing that
    // is merely pending.
    TPrefsDB again(true);
    ASSERT_EQ(again.GetUserCount(), 2);
    EXPECT_EQ(Text(again.GetString("name", "", 1)), "Di");
    EXPECT_EQ(again.GetInt("soundlevel", 0, 1), 3);
}

TEST_F(PrefsDBTest, CurrentPlayer) {
    TPrefsDB db(true);
    db.SetString("name", "Ann", 0, true);
    db.SetString("name", "Bo", 1, true);
    // No current player: -2 writes install-wide.
    EXPECT_TRUE(db.SetString("music", "on", -2, true));
    EXPECT_EQ(Text(db.GetString("music", "", -1)), "on");

    db.SetCurrentUser(1);
    EXPECT_EQ(db.GetCurrentUser(), 1);
    EXPECT_EQ(Text(db.GetString("name", "", -2)), "Bo");
    // With a current player set, -2 writes to that player, and the install-wide "music" stays
    // "on".
    db.SetString("music", "off", -2, true);
    EXPECT_EQ(Text(db.GetString("music", "", 1)), "off");
    EXPECT_EQ(Text(db.GetString("music", "", -1)), "on");

    // Removing a player leaves the current index as it was.
    db.RemoveUser(0);
    EXPECT_EQ(db.GetCurrentUser(), 1);
    // An install-wide write drops the cached index, so "curuser" is read again.
    db.SetInt("curuser", 0, -1, false);
    EXPECT_EQ(db.GetCurrentUser(), 0);

    // Any negative choice is meant to read as no player; here -2 is stored as -1, as the next
    // lookup shows.
    db.SetCurrentUser(-2);
    EXPECT_EQ(db.GetCurrentUser(), -1);
    EXPECT_EQ(db.GetInt("curuser", 9, -1), -1);
    // A stored -2 reads as no current player.
    db.SetInt("curuser", -2, -1, false);
    EXPECT_EQ(db.GetCurrentUser(), -1);
    // No install-wide "name" was stored, so the default comes back. "Bo" here would mean that a
    // player had been used.
    EXPECT_EQ(Text(db.GetString("name", "install-wide", -2)), "install-wide");
}

// ---- commits and sharing

TEST_F(PrefsDBTest, ValuesReachTheFileAtCommitPoints) {
    // Counts the rows for a key in both value tables over a separate connection, which cannot see
    // what an object still holds back.
    auto stored = [&](const char* key) {
        return Query(DbPath(), std::string("SELECT 1 FROM globals WHERE key = '") + key + "'").size() +
               Query(DbPath(), std::string("SELECT 1 FROM user_values WHERE key = '") + key + "'").size();
    };
    {
        TPrefsDB db(true);
        db.SetString("pending", "1", -1, false);
        db.SetString("mine", "1", 0, false);
        db.SetCurrentUser(0);
        // None of the three calls above asked for a commit, and setting the current player does
        // not commit by itself.
        EXPECT_EQ(stored("pending") + stored("mine") + stored("curuser"), 0u);
        // The object reads its own pending values.
        EXPECT_EQ(Text(db.GetString("pending", "", -1)), "1");
        // A commit takes along everything pending, whichever call it came with: two install-wide
        // rows and one player row.
        db.SetString("x", "1", -1, true);
        EXPECT_EQ(stored("pending") + stored("mine") + stored("curuser"), 3u);

        db.SetString("before-removal", "1", -1, false);
        db.SetString("name", "new", 1, false);
        // Removing a player is a commit point of its own, so the pending value is in the file
        // before the object closes. The player named "new" moves to index 0, where the end of the
        // test looks for him.
        db.RemoveUser(0);
        EXPECT_EQ(stored("before-removal"), 1u);
        db.SetString("at-close", "1", -1, false);
    }
    EXPECT_EQ(stored("at-close"), 1u);

    // Without the commit flag nothing reaches the file.
    {
        TPrefsDB db(false);
        EXPECT_EQ(db.GetUserCount(), 1);
        db.SetString("uncommitted", "1", -1, true);
        // Would make players up to index 3 in the file if this object could commit; the count of 1
        // below shows that it did not.
        db.SetString("name", "x", 3, true);
        // The removal succeeds for this run alone.
        EXPECT_TRUE(db.RemoveUser(0));
        EXPECT_EQ(Text(db.GetString("uncommitted", "", -1)), "1");
    }
    EXPECT_EQ(stored("uncommitted"), 0u);
    TPrefsDB db(true);
    EXPECT_EQ(db.GetUserCount(), 1);
    EXPECT_EQ(Text(db.GetString("name", "", 0)), "new");
}

TEST_F(PrefsDBTest, TwoObjectsOnOneFileWriteInTurn) {
    TPrefsDB a(true);
    TPrefsDB b(true);
    for (int round = 0; round < 20; ++round) {
        // Even rounds write through a, odd rounds through b, and the other object must see the
        // value at once.
        TPrefsDB& writer = round % 2 ? b : a;
        TPrefsDB& reader = round % 2 ? a : b;
        std::string key = std::string("k").append(std::to_string(round));
        ASSERT_TRUE(writer.SetInt(key.c_str(), round, -1, true));
        ASSERT_TRUE(writer.SetInt(key.c_str(), round, round % 3, true));
        EXPECT_EQ(reader.GetInt(key.c_str(), -1, -1), round);
        EXPECT_EQ(reader.GetInt(key.c_str(), -1, round % 3), round);
        // Writing for player round % 3 makes the players one by one: the count is 1 in round 0, 2
        // in round 1 and 3 from round 2 on.
        EXPECT_EQ(reader.GetUserCount(), 3 - (round < 2 ? 2 - round : 0));
    }
    // A player removed through one object is gone for the other, values kept for it included.
    a.SetString("orphan", "1", 0, false);
    ASSERT_TRUE(b.RemoveUser(0));
    // k1 was written for player 1 in round 1. With player 0 gone that player is at index 0.
    EXPECT_EQ(a.GetInt("k1", -1, 0), 1);
    EXPECT_EQ(Text(a.GetString("orphan", "gone", 0)), "gone");
    EXPECT_EQ(a.GetUserCount(), 2);
    // This commit would carry the orphan into the file if a still held it.
    EXPECT_TRUE(a.SetString("late", "1", -1, true));
    EXPECT_EQ(Query(DbPath(), "SELECT 1 FROM user_values WHERE key = 'orphan'").size(), 0u);
    // A value written by both: the later commit wins.
    a.SetString("shared", "a", -1, false);
    b.SetString("shared", "b", -1, true);
    // Committing "other" also writes the pending "shared", so a's older value lands after b's.
    a.SetString("other", "a", -1, true);

    TPrefsDB c(true);
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(c.GetInt(("k" + std::to_string(round)).c_str(), -1, -1), round);
    }
    EXPECT_EQ(Text(c.GetString("shared", "", -1)), "a");
    EXPECT_EQ(c.GetUserCount(), 2);
}

TEST_F(PrefsDBTest, FailedCommitIsReportedAndTriedAgain) {
    TPrefsDB db(true);
    ASSERT_FALSE(db.IsInMemory());
    db.SetString("name", "Ann", 0, true);
    // Another program keeps the file's write lock longer than a commit waits.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without any change of its own, so the object
    // can still read but not commit.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(db.SetString("level", "3", 0, true));
    // The failed value stays pending and readable.
    EXPECT_EQ(Text(db.GetString("level", "", 0)), "3");
    EXPECT_NE(LogText().find("database is locked"), std::string::npos);
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // A commit for an unrelated value takes the earlier one along now that the lock is gone.
    EXPECT_TRUE(db.SetString("music", "on", -1, true));
    EXPECT_EQ(Query(DbPath(), "SELECT 1 FROM user_values WHERE key = 'level'").size(), 1u);
}

// ---- the file

TEST_F(PrefsDBTest, FileHoldsPlainKeysAndEncipheredValues) {
    {
        TPrefsDB db(true);
        db.SetString("playername", "Wilhelmina", 0, true);
        db.SetString("soundlevel", "Wilhelmina", -1, true);
    }
    // Uses the sqlite3 command-line program, which must be on the PATH. It separates columns with
    // "|", hence the searches for a key followed by that sign.
    std::string shown =
        RunProgram({"sqlite3", DbPath().string(),
                    "SELECT key, hex(value) FROM user_values UNION ALL SELECT key, hex(value) FROM globals"});
    EXPECT_NE(shown.find("playername|"), std::string::npos) << shown;
    EXPECT_NE(shown.find("soundlevel|"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("57696C68656C6D696E61"), std::string::npos) << shown;  // "Wilhelmina" in hex

    Rows rows = Query(DbPath(), "SELECT value FROM user_values WHERE key = 'playername'");
    ASSERT_EQ(rows.size(), 1u);
    std::string sealed = rows[0][0];
    // The 10 bytes of the text are padded to 16.
    EXPECT_EQ(sealed.size(), 16u);
    TCipher cipher(kGameKey);
    char plain[16];
    // Decrypt gives 0 on success, and GetLastLength then tells the length without the padding,
    // here 10.
    ASSERT_EQ(cipher.Decrypt(sealed.data(), 16, plain, sizeof(plain), false), 0);
    EXPECT_EQ(std::string(plain, cipher.GetLastLength()), "Wilhelmina");

    // Searches the raw file as well, so the text would also be found outside the rows a query
    // shows, in a free page for instance.
    std::string bytes = ReadAll(DbPath());
    EXPECT_NE(bytes.find("playername"), std::string::npos);
    EXPECT_EQ(bytes.find("Wilhelmina"), std::string::npos);
}

TEST_F(PrefsDBTest, DamagedFileIsSetAsideAndReplaced) {
    // A file that is not a database, and a database whose table pages were overwritten.
    std::string noise(4096, '\0');
    // Fixed bytes between 0 and 250 that look the same in each run. The first is 13, so the file
    // does not begin with SQLite's header text.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        // Starts each variant with an empty folder, or the second would find the name ".bad" taken
        // by the first.
        fs::remove_all(m_root / "user");
        fs::create_directories(m_root / "user");
        if (variant == 0) {
            Write("user/prefsdb.dat", noise);
        } else {
            {
                TPrefsDB db(true);
                // Spreads 200 values over four players so that the file grows past the 8192 bytes
                // required below.
                for (int i = 0; i < 200; ++i) db.SetInt(("key" + std::to_string(i)).c_str(), i, i % 4, false);
            }
            std::string bytes = ReadAll(DbPath());
            ASSERT_GT(bytes.size(), 8192u);
            // The first 4112 bytes stay intact, so the file still begins as a SQLite database and
            // the damage shows only further in.
            for (size_t i = 4096 + 16; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(0xA5);
            Write("user/prefsdb.dat", bytes);
        }
        std::string damaged = ReadAll(DbPath());
        // Notices last beyond an object, and the check below expects exactly one from this
        // variant.
        ClearPlayerNotices();
        {
            ::testing::internal::CaptureStderr();
            TPrefsDB db(true);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(db.IsInMemory());
            EXPECT_TRUE(db.SetString("name", "Ann", 0, true));
            // The player is told, where they look, that the players are gone and where the copy is.
            const std::string told = "The players and their progress could not be read: the player file " +
                                     DbPath().string() + " is damaged. It is kept as " + DbPath().string() +
                                     ".bad, and the game starts without players.";
            // The whole output is compared, so a second message on the error stream would fail the
            // test.
            EXPECT_EQ(said, "engine: " + told + "\n");
            ASSERT_EQ(GetPlayerNotices().size(), 1u);
            EXPECT_STREQ(GetPlayerNotices()[0].CStr(), told.c_str());
        }
        // The damaged file has to be kept byte for byte, as someone may want to rescue players
        // from it.
        EXPECT_EQ(ReadAll(m_root / "user" / "prefsdb.dat.bad"), damaged);
        EXPECT_EQ(Query(DbPath(), "PRAGMA integrity_check"), Rows{{"ok"}});
        TPrefsDB db(true);
        EXPECT_EQ(Text(db.GetString("name", "", 0)), "Ann");
        EXPECT_NE(LogText().find("is damaged; it was moved to"), std::string::npos);
    }
}

TEST_F(PrefsDBTest, EachDamagedFileIsKeptUnderANumberedName) {
    const fs::path user = m_root / "user";
    // Copy 0 has the bare name "prefsdb.dat.bad"; copy 3, for example, is "prefsdb.dat.bad.3".
    auto copyName = [](int copy) {
        std::string name = "prefsdb.dat.bad";
        if (copy > 0) {
            name += '.';
            name += std::to_string(copy);
        }
        return name;
    };
    std::vector<std::string> damaged;
    for (int i = 0; i < 7; ++i) {
        // The number makes the contents differ, so the check after the loop shows which file went
        // under which name and that no copy replaced an earlier one.
        damaged.push_back("not a database, number " + std::to_string(i) + std::string(600, 'x'));
        // Replaces the good database that the run before left under this name.
        Write("user/prefsdb.dat", damaged.back());
        TPrefsDB db(true);
        EXPECT_FALSE(db.IsInMemory()) << i;
    }
    for (int copy = 0; copy < 7; ++copy) EXPECT_EQ(ReadAll(user / copyName(copy)), damaged[copy]) << copy;

    // With every name taken, a damaged file stays where it is and the run goes on in memory.
    for (int copy = 7; copy < kMaxSetAsideCopies; ++copy) Write("user/" + copyName(copy), "earlier");
    Write("user/prefsdb.dat", damaged[0]);
    {
        TPrefsDB db(true);
        EXPECT_TRUE(db.IsInMemory());
    }
    EXPECT_EQ(ReadAll(DbPath()), damaged[0]);
    for (int copy = 0; copy < 7; ++copy) EXPECT_EQ(ReadAll(user / copyName(copy)), damaged[copy]) << copy;
    EXPECT_EQ(ReadAll(user / copyName(kMaxSetAsideCopies - 1)), "earlier");
    // No name past the limit may be made up.
    EXPECT_FALSE(fs::exists(user / copyName(kMaxSetAsideCopies)));
}

TEST_F(PrefsDBTest, FullDiskRunsInMemoryAndReportsSavesAsFailed) {
    // The limit and the signal setting hold for a whole process, so they are set in a child, where
    // they cannot disturb other tests. The limit covers files but not pipes, so the child can
    // still report.
    std::string failure = RunInChild(
        [] {
            // Nothing can be written to any file, as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both zero. With SIGXFSZ ignored above, a write to a file
            // fails with an error and does not kill the process.
            struct rlimit none = {0, 0};
            if (setrlimit(RLIMIT_FSIZE, &none) != 0) return std::string("no file size limit");
            TPrefsDB db(true);
            if (!db.IsInMemory()) return std::string("the file was used");
            if (db.SetString("name", "Ann", 0, true)) return std::string("a save was reported");
            if (Text(db.GetString("name", "", 0)) != "Ann") return std::string("the value is not kept for the run");
            return std::string();
        },
        false);
    EXPECT_EQ(failure, "");
}

TEST_F(PrefsDBTest, AFileOfAnotherProgramOrANewerVersionIsLeftUntouched) {
    // Each case makes a database with the SQL given and names the words the log must hold. Format
    // 7 stands for a version this code does not know.
    const struct {
        const char* name;
        const char* sql;
        const char* logged;
    } cases[] = {
        {"another program", "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES(1, 'x')",
         "holds tables of another program"},
        {"a newer version",
         "CREATE TABLE metaglobals(key TEXT PRIMARY KEY, value BLOB); PRAGMA user_version = 7",
         "made by a newer version (format 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "user");
        fs::create_directories(m_root / "user");
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        const std::string before = ReadAll(DbPath());
        {
            TPrefsDB db(true);
            EXPECT_TRUE(db.IsInMemory());
            // A save is tried as well, so that the comparison below covers writing and not just
            // opening.
            db.SetString("name", "Ann", 0, true);
        }
        EXPECT_EQ(ReadAll(DbPath()), before);
        EXPECT_FALSE(fs::exists(m_root / "user" / "prefsdb.dat-wal"));
        EXPECT_FALSE(fs::exists(m_root / "user" / "prefsdb.dat.bad"));
        // "delete" is SQLite's default. Switching to WAL is recorded in the file itself, so this
        // shows that the object did not switch it.
        EXPECT_EQ(Query(DbPath(), "PRAGMA journal_mode"), Rows{{"delete"}});
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
}

TEST_F(PrefsDBTest, UnusableFolderRunsInMemory) {
    // A user folder below a plain file cannot be made by anyone, root included.
    Write("blocker", "x");
    // Replaces the user folder that SetUp had set, before the object looks for it.
    SetFileSystemRoots((m_root / "blocker").c_str(), "", "");
    TPrefsDB db(true);
    EXPECT_TRUE(db.IsInMemory());
    // The value is kept for the run, but it is not saved.
    EXPECT_FALSE(db.SetString("name", "Ann", 0, true));
    EXPECT_EQ(Text(db.GetString("name", "", 0)), "Ann");
    EXPECT_EQ(db.GetUserCount(), 1);
    EXPECT_NE(LogText().find("kept in memory for this run"), std::string::npos);
}

TEST_F(PrefsDBTest, ReadOnlyFolderIsLeftAloneAndRunsInMemory) {
    {
        TPrefsDB db(true);
        db.SetString("name", "Ann", 0, true);
    }
    std::string before = ReadAll(DbPath());
    // Root writes into read-only folders: the check then runs as "nobody", so the folders must be open to it.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // The child may run as another user and still has to log, as the last check of the test reads
    // its message from this file.
    fs::permissions(m_root / "log", fs::perms::all);
    if (fs::exists(m_root / "log" / "logfile.txt"))
        fs::permissions(m_root / "log" / "logfile.txt", fs::perms::all);
    // Neither owner nor others may write here, so the check holds both for an ordinary user and
    // for the child that gave up root.
    fs::permissions(m_root / "user", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    fs::permissions(DbPath(), fs::perms::owner_read | fs::perms::others_read);
    // The lambda returns the first thing that went wrong, since a failed expectation inside the
    // child would not reach the parent's test result.
    std::string failure = RunInChild(
        [] {
            TPrefsDB db(true);
            if (!db.IsInMemory()) return std::string("the file was used");
            // What the file held is still there for this run.
            if (Text(db.GetString("name", "", 0)) != "Ann") return std::string("the players were not read");
            if (db.SetString("name", "Bo", 0, true)) return std::string("a value in memory was called saved");
            if (Text(db.GetString("name", "", 0)) != "Bo") return std::string("a value was lost");
            return std::string();
        },
        true);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadAll(DbPath()), before);
    // A file that merely cannot be written must not be treated as damaged.
    EXPECT_FALSE(fs::exists(m_root / "user" / "prefsdb.dat.bad"));
    EXPECT_NE(LogText().find("cannot be written"), std::string::npos);
}

TEST_F(PrefsDBTest, LockedFileIsLeftAloneAndRunsInMemory) {
    {
        TPrefsDB db(true);
        db.SetString("name", "Ann", 0, true);
    }
    std::string before = ReadAll(DbPath());
    struct stat beforeStat {};
    // The modification time is compared later, down to the nanosecond, because a rewrite with the
    // same bytes would escape the comparison of contents. The contents are read before the holder
    // opens the file and after it closes: closing any descriptor of a file drops the POSIX locks
    // that the process has on it.
    ASSERT_EQ(stat(DbPath().c_str(), &beforeStat), 0);
    // Another program holding the file with an exclusive lock.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &holder), SQLITE_OK);
    // In this locking mode other connections are kept from reading as well, where a plain write
    // lock would stop only writers.
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
        SQLITE_OK);
    {
        TPrefsDB db(true);
        EXPECT_TRUE(db.IsInMemory());
        // The player is there for this run although the file is locked.
        EXPECT_EQ(Text(db.GetString("name", "", 0)), "Ann");
        EXPECT_FALSE(db.SetString("name", "Bo", 1, true));
        EXPECT_EQ(Text(db.GetString("name", "", 1)), "Bo");
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    struct stat afterStat {};
    ASSERT_EQ(stat(DbPath().c_str(), &afterStat), 0);
    EXPECT_EQ(afterStat.st_mtim.tv_sec, beforeStat.st_mtim.tv_sec);
    EXPECT_EQ(afterStat.st_mtim.tv_nsec, beforeStat.st_mtim.tv_nsec);
    EXPECT_EQ(ReadAll(DbPath()), before);
    EXPECT_NE(LogText().find("is left as it is"), std::string::npos);
    TPrefsDB db(true);
    // Bo, who was added during the locked run, must not have reached the file.
    EXPECT_EQ(db.GetUserCount(), 1);
}

TEST_F(PrefsDBTest, KilledWriterLeavesEveryCommittedValue) {
    // Carries the number of each value from the writer to the test once the value is committed.
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    pid_t writer = fork();
    if (writer == 0) {
        close(acks[0]);
        TPrefsDB db(true);
        // Has no end: the writer goes on until it is killed or a step fails, and the exit codes 3
        // and 4 tell which step.
        for (int i = 0;; ++i) {
            std::string key = std::string("k").append(std::to_string(i));
            // Odd numbers go install-wide and even ones to player i % 5: 7 is stored at -1 and 6
            // for player 1, with values 21 and 18. The check at the end uses the same rule.
            if (!db.SetInt(key.c_str(), i * 3, i % 2 ? -1 : i % 5, true)) _exit(3);
            // Sent only after SetInt has reported the commit, so a number that arrives stands for
            // a value in the file.
            if (write(acks[1], &i, sizeof(i)) != sizeof(i)) _exit(4);
        }
    }
    // If the writer dies early, the read loop then sees the end of the pipe and does not wait for
    // ever.
    close(acks[1]);
    int last = -1;
    int acked = 0;
    while (acked < 300 && read(acks[0], &last, sizeof(last)) == sizeof(last)) ++acked;
    // SIGKILL cannot be caught, so no destructor runs and nothing pending is saved on the way out.
    kill(writer, SIGKILL);
    // Every value acknowledged before the kill was committed; later ones may or may not have been.
    int status = 0;
    waitpid(writer, &status, 0);
    close(acks[0]);
    // Checked only after the child has been reaped, so a failure here leaves no writer behind.
    ASSERT_EQ(acked, 300);
    // A writer that gave up with exit code 3 or 4 is told apart here from one that was killed.
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(Query(DbPath(), "PRAGMA integrity_check"), Rows{{"ok"}});
    TPrefsDB db(true);
    EXPECT_FALSE(db.IsInMemory());
    // last is the highest number acknowledged, 299 after 300 acknowledgements.
    for (int i = 0; i <= last; ++i) {
        std::string key = "k" + std::to_string(i);
        ASSERT_EQ(db.GetInt(key.c_str(), -1, i % 2 ? -1 : i % 5), i * 3) << key;
    }
}

}  // namespace
