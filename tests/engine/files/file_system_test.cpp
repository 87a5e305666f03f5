// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "tests/engine/files/file_test_support.h"

using namespace QN50;

namespace {

class FileSystem : public qntest::TempTree {
protected:
    // The base SetUp runs first because m_root is used right after it. The "Desk" folder is named
    // as a root but not created; tests that need it make it themselves, and one checks that a
    // refused write does not make it.
    void SetUp() override {
        qntest::TempTree::SetUp();
        std::filesystem::create_directories(m_root / "User Data");
        std::filesystem::create_directories(m_root / "Common");
        SetFileSystemRoots((m_root / "User Data").c_str(), (m_root / "Common").c_str(),
                           (m_root / "Desk").c_str());
    }

    std::string Contents(const char* path) {
        TFile file;
        if (!file.Open(path, kFileRead)) return "<none>";
        std::string bytes(static_cast<size_t>(file.Length()), '\0');
        file.Read(bytes.data(), bytes.size());
        return bytes;
    }

    // The cursor is both input and output: empty it starts the walk, and afterwards it holds the
    // last name found, from which the next call goes on. The walk ends when FindNextFile gives
    // false.
    std::vector<std::string> Walk(const char* folder, bool recursive) {
        std::vector<std::string> names;
        TString cursor;
        while (FindNextFile(folder, cursor, recursive)) names.push_back(cursor.CStr());
        return names;
    }
};

TEST_F(FileSystem, IndexKeepsRealNamesAndFindsAnyCase) {
    Write({{"assets/Images/Logo.PNG", "logo"},
           {"assets/images/Sub Folder/Über.txt", "umlaut"},
           {"assets/Scripts/main.LUA", "lua"},
           {"assets/.svn/entries", "svn"},
           {"assets/images/.svn/text-base", "svn"}});
    BuildFileIndex();

    // Case, slash direction and a leading "assets/" make no difference to a lookup. What lies in a
    // ".svn" folder is not found at any depth, and a folder's own name does not open as a file.
    const struct {
        const char* name;
        const char* contents;
    } cases[] = {
        {"images/logo.png", "logo"},         {"Images/Logo.PNG", "logo"},
        {"IMAGES\\LOGO.png", "logo"},        {"assets/images/logo.png", "logo"},
        {"Assets\\Images/logo.png", "logo"}, {"images/sub folder/Über.txt", "umlaut"},
        {"scripts/main.lua", "lua"},         {".svn/entries", "<none>"},
        {"images/.svn/text-base", "<none>"}, {"images", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Contents(c.name), c.contents) << c.name;
    // The index maps to the name on disk.
    EXPECT_EQ(ResolvePath("images/logo.png", true), TString("assets/Images/Logo.PNG"));
}

TEST_F(FileSystem, ExclusionList) {
    Write({{"assets/images/secret.png", "s"}, {"assets/images/open.png", "o"}, {"assets/hidden/a.txt", "a"}});
    // Names are separated by white space of various kinds, here CR LF, a tab and trailing blanks,
    // and their case does not matter. The list has to exist before BuildFileIndex, which reads it.
    Write("final.txt", "Images/Secret.PNG\r\n\thidden  ");
    BuildFileIndex();
    EXPECT_FALSE(FileExists("images/secret.png"));
    EXPECT_FALSE(FileExists("assets/images/secret.png"));
    EXPECT_FALSE(FileExists("hidden/a.txt"));  // an excluded folder hides what lies below it
    EXPECT_TRUE(FileExists("images/open.png"));
    EXPECT_FALSE(IsNotExcluded("IMAGES/secret.png"));

    // Removing and emptying.
    EXPECT_FALSE(ParseExclusionList("hidden", false));
    // With false as the second argument the name is taken out of the list instead of added.
    EXPECT_TRUE(IsNotExcluded("hidden"));
    // "-*" empties the list at the point where it stands: a and b were added before it and are
    // dropped, c comes after it and stays.
    EXPECT_TRUE(ParseExclusionList("a b -* c", true));
    EXPECT_TRUE(IsNotExcluded("a"));
    EXPECT_FALSE(IsNotExcluded("c"));
}

TEST_F(FileSystem, ExclusionFileRules) {
    Write("assets/images/secret.png", "s");
    // "-*" last excludes nothing; a file of 100000 bytes or more is not read at all.
    Write("final.txt", "images/secret.png -*");
    // The result says that the file was read, not that the list holds anything: it is true here
    // with an empty list.
    EXPECT_TRUE(ReadExclusionFile("final.txt"));
    EXPECT_TRUE(IsNotExcluded("images/secret.png"));

    // The name is 17 bytes long, so the padding makes exactly 100000, the first size that is
    // refused. Dropping one blank below gives 99999, the largest that is read.
    std::string big = "images/secret.png" + std::string(100000 - 17, ' ');
    Write("final.txt", big);
    EXPECT_FALSE(ReadExclusionFile("final.txt"));
    EXPECT_TRUE(IsNotExcluded("images/secret.png"));
    big.pop_back();
    Write("final.txt", big);
    EXPECT_TRUE(ReadExclusionFile("final.txt"));
    EXPECT_FALSE(IsNotExcluded("images/secret.png"));

    // The preview build reads its own list.
    ParseExclusionList("-*", true);
    // Emptied so that an exclusion found below can come from foreview.txt alone.
    Write("final.txt", "");
    Write("foreview.txt", "images/secret.png");
    // Set before the index is built, because BuildFileIndex picks the list to read by this
    // setting.
    SetConfig("foreview", "1");
    BuildFileIndex();
    EXPECT_FALSE(FileExists("images/secret.png"));
}

TEST_F(FileSystem, UserNamesCreateFoldersAndAgreeOnCase) {
    TFile file;
    // Neither folder exists yet; opening for writing makes both of them on the way to the file.
    ASSERT_TRUE(file.Open("user:A/b/C.dat", kFileWrite));
    EXPECT_EQ(file.Write("data", 4), 4u);
    file.Close();
    // The rest of a data-folder name is lower-cased, so writes and reads meet whatever the caller's case.
    EXPECT_EQ(Read("User Data/a/b/c.dat"), "data");
    // The prefix is matched in any case too, and backslashes count as slashes, so this reaches the
    // file written above.
    EXPECT_EQ(Contents("USER:a\\B\\c.DAT"), "data");
    EXPECT_TRUE(FileExists("user:a/b/c.dat"));
    EXPECT_FALSE(FileExists("user:a/b/missing.dat"));

    // Folders are made below the user and common roots only.
    ASSERT_TRUE(file.Open("common:x/y.dat", kFileWrite));
    file.Close();
    EXPECT_TRUE(std::filesystem::is_directory(m_root / "Common/x"));
    // The desktop root was never created, and a refused open must leave it that way.
    EXPECT_FALSE(file.Open("desktop:sub/shot.png", kFileWrite));
    EXPECT_FALSE(std::filesystem::exists(m_root / "Desk"));
}

TEST_F(FileSystem, DataFolderNamesStayInTheirFolder) {
    Write("outside.ogg", "secret");
    Write("User Data/in.ogg", "mine");
    std::filesystem::create_directories(m_root / "Desk");
    Write("Desk/note.txt", "desk");
    // Each name leads out of the folder it names: refused for reading and writing, and said in the log.
    for (const char* name :
         {"user:../outside.ogg", "USER:Sub\\..\\..\\outside.ogg", "common:a/../../outside.ogg",
          "desktop:../outside.ogg", "user:./../User Data/in.ogg"}) {
        // The last name leaves the folder and comes back into it. It is refused as well, though it
        // ends at a file that exists inside: no step of a name may lead above its folder.
        EXPECT_EQ(Contents(name), "<none>") << name;
        EXPECT_TRUE(ResolvePath(name, false).IsEmpty()) << name;
        std::string logged = name;
        // The log shows the name with forward slashes but keeps the caller's case, as in
        // "USER:Sub/../../outside.ogg".
        std::replace(logged.begin(), logged.end(), '\\', '/');
        EXPECT_NE(LogText().find("File name \"" + logged + "\" leads out of the folder "), std::string::npos)
            << name;
    }
    TFile file;
    EXPECT_FALSE(file.Open("user:../made.txt", kFileWrite));
    // The refusal comes before the file is created, so no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(m_root / "made.txt"));
    // Steps that stay inside are the folder's own business.
    Write("User Data/sub/x", "");
    // The step down into sub is undone by "..", so the name never rises above the user folder.
    EXPECT_EQ(Contents("user:sub/../in.ogg"), "mine");
    EXPECT_EQ(Contents("desktop:./note.txt"), "desk");
}

TEST_F(FileSystem, DataFolderNamesDoNotFollowLinksOutOfTheirFolder) {
    namespace fs = std::filesystem;
    Write(
        {{"Outside/scene.psd", "secret"}, {"Outside/music.ogg", "secret"}, {"User Data/Sub/in.ogg", "mine"}});
    fs::create_directories(m_root / "Desk");
    const fs::path outside = m_root / "Outside";
    // Each of the three roots gets a link to a folder and a link to a single file, since a name
    // can lead out either halfway through or at its last part.
    for (const char* folder : {"User Data", "Common", "Desk"}) {
        fs::create_directory_symlink(outside, m_root / folder / "qnlink");
        fs::create_symlink(outside / "music.ogg", m_root / folder / "tune.ogg");
    }
    // Links that stay inside the folder are the folder's own business.
    fs::create_directory_symlink("Sub", m_root / "User Data/inlink");
    // One inner link has a relative target and this one an absolute path. Both end below the user
    // folder, which is what decides, not how the target is written.
    fs::create_symlink(m_root / "User Data/Sub/in.ogg", m_root / "User Data/song.ogg");
    // Built after the links exist, so the scan has to deal with them as well as the lookups by
    // name.
    BuildFileIndex();

    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"user:qnlink/scene.psd", "User Data"}, {"user:QNLINK\\music.ogg", "User Data"},
        {"user:tune.ogg", "User Data"},         {"common:qnlink/scene.psd", "Common"},
        {"desktop:qnlink/scene.psd", "Desk"},   {"desktop:tune.ogg", "Desk"},
    };
    for (const auto& c : cases) {
        // The three ways to ask, whether it exists, opening it and resolving it, have to agree on
        // the refusal.
        EXPECT_FALSE(FileExists(c.name)) << c.name;
        EXPECT_EQ(Contents(c.name), "<none>") << c.name;
        EXPECT_TRUE(ResolvePath(c.name, false).IsEmpty()) << c.name;
        std::string logged = c.name;
        std::replace(logged.begin(), logged.end(), '\\', '/');
        const std::string line = "File name \"" + logged + "\" leads out of the folder " +
                                 (m_root / c.folder).string() + " and is refused";
        // Said once, however often the name is asked for.
        const std::string log = LogText();
        // The name has been asked for three times by now. The first search finds the line, and the
        // second, starting one character further on, must find no repeat.
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << c.name;
    }
    // Nothing is written through a link either.
    TFile file;
    EXPECT_FALSE(file.Open("user:qnlink/made.dat", kFileWrite));
    EXPECT_FALSE(file.Open("desktop:qnlink/shot.png", kFileWrite));
    // Checked at the link's target, since that is where a write through the link would have
    // landed.
    EXPECT_FALSE(fs::exists(outside / "made.dat"));
    EXPECT_FALSE(fs::exists(outside / "shot.png"));
    // The scan indexes the links inside the folder, and none of what lies behind the others.
    EXPECT_EQ(Walk("user:", true),
              (std::vector<std::string>{"user:inlink/in.ogg", "user:song.ogg", "user:sub/in.ogg"}));
    EXPECT_EQ(Contents("user:inlink/in.ogg"), "mine");
    EXPECT_EQ(Contents("user:song.ogg"), "mine");
    // A new file may be made through a link whose target stays inside; it appears in the real
    // folder Sub.
    EXPECT_TRUE(file.Open("user:inlink/new.dat", kFileWrite));
    file.Close();
    EXPECT_TRUE(fs::exists(m_root / "User Data/Sub/new.dat"));
}

TEST_F(FileSystem, DataFolderNamesNeedReadAndWriteAccessAndARoot) {
    Write("User Data/ro.txt", "r");
    // Data folder names count as present only if the file can be both read and written, so taking
    // the write permission away hides the file even from a plain existence check.
    chmod((m_root / "User Data/ro.txt").c_str(), 0444);
    // Permission bits do not stop root, so the check would fail in a test run as root.
    if (geteuid() != 0) {
        EXPECT_FALSE(FileExists("user:ro.txt"));  // root may write anything
    }
    chmod((m_root / "User Data/ro.txt").c_str(), 0644);
    EXPECT_TRUE(FileExists("user:ro.txt"));

    // Without a root the prefix leads nowhere, not to the top of the file system.
    SetFileSystemRoots("", "", "");
    // An empty root joined with the rest of the name must not turn into "/etc/passwd".
    EXPECT_TRUE(ResolvePath("common:etc/passwd", false).IsEmpty());
    TFile file;
    EXPECT_FALSE(file.Open("desktop:x.txt", kFileWrite));
}

TEST_F(FileSystem, PlainSystemPaths) {
    Write("Outside/Mixed.TXT", "plain");
    std::string exact = "::" + (m_root / "Outside/Mixed.TXT").string();
    // Differs from the real path in the case of both the folder and the file, so each part has to
    // be matched against the names on disk.
    std::string lower = "::" + (m_root / "outside/mixed.txt").string();
    // The caller's case is kept; a name that does not exist as written is matched part by part.
    EXPECT_EQ(ResolvePath(exact.c_str(), true), TString(exact.c_str() + 2));
    // The result is the spelling found on disk, not the one asked for. The offset of 2 skips the
    // "::" prefix, which is not part of the path.
    EXPECT_EQ(ResolvePath(lower.c_str(), false), TString(exact.c_str() + 2));
    EXPECT_EQ(Contents(lower.c_str()), "plain");
    EXPECT_EQ(Contents("::Outside\\MIXED.txt"), "plain");  // relative, with backslashes

    // Only readable files resolve, for writing too: "::" cannot make a new file.
    TFile file;
    std::string fresh = "::" + (m_root / "Outside/new.txt").string();
    // Passing false does not help here, since no existing file matches; the write below fails for
    // the same reason.
    EXPECT_TRUE(ResolvePath(fresh.c_str(), false).IsEmpty());
    EXPECT_FALSE(file.Open(fresh.c_str(), kFileWrite));
    EXPECT_FALSE(std::filesystem::exists(m_root / "Outside/new.txt"));
    // Writing as such is allowed through "::", provided that the file is already there.
    EXPECT_TRUE(file.Open(exact.c_str(), kFileAppend));
}

TEST_F(FileSystem, DataFoldersAreScannedUnlessHosted) {
    Write({{"User Data/Saves/Slot1.dat", "1"}, {"Common/scores.dat", "s"}, {"assets/a.txt", "a"}});
    BuildFileIndex();
    EXPECT_EQ(ResolvePath("user:saves/slot1.dat", true),
              TString((m_root / "User Data/Saves/Slot1.dat").c_str()));
    EXPECT_TRUE(FileExists("common:scores.dat"));
    // The one file lies a folder further down, so a walk that stays at the top level finds
    // nothing.
    EXPECT_EQ(Walk("user:", false), std::vector<std::string>{});
    // A walk gives the lower-cased index name with its prefix, while ResolvePath above gives the
    // spelling on disk.
    EXPECT_EQ(Walk("user:", true), std::vector<std::string>{"user:saves/slot1.dat"});

    ClearMemoryFiles();
    // With this set, the index still takes in the assets but leaves the user and common folders
    // unscanned.
    SetConfig("activex", "1");
    BuildFileIndex();
    EXPECT_TRUE(FileExists("a.txt"));
    EXPECT_TRUE(ResolvePath("user:saves/slot1.dat", true).IsEmpty());  // the lower-cased name is not on disk
}

TEST_F(FileSystem, FindNextFileWalksInNameOrder) {
    Write({{"assets/strings/b.xml", ""},
           {"assets/strings/A.xml", ""},
           {"assets/strings/fr/c.xml", ""},
           {"assets/stringsold.txt", ""},
           {"assets/other.txt", ""}});
    BuildFileIndex();
    // The argument is a plain prefix of the name, not a folder. Without recursion, names with a
    // further slash behind the prefix are left out, here "strings/fr/c.xml".
    EXPECT_EQ(Walk("strings/", false), (std::vector<std::string>{"strings/a.xml", "strings/b.xml"}));
    EXPECT_EQ(Walk("Strings/", true),
              (std::vector<std::string>{"strings/a.xml", "strings/b.xml", "strings/fr/c.xml"}));
    // Without the slash at the end, "stringsold.txt" matches as well. The slash that comes
    // directly after the prefix does not count as a deeper level, so the files in strings/ still
    // appear.
    EXPECT_EQ(Walk("strings", false),
              (std::vector<std::string>{"strings/a.xml", "strings/b.xml", "stringsold.txt"}));
}

TEST_F(FileSystem, DataFolderLayout) {
    std::string base = (m_root / "xdg").string();
    // Points the data folder into the temporary tree, so the test makes no folders in the real
    // home folder.
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    char buffer[512];

    // Unset and empty are different: without a publisher setting a built-in name is used, with an
    // empty one that level is left out of the path. A backslash at the end of the publisher is
    // dropped, so the last two cases give the same folder.
    const struct {
        bool setPublisher;
        const char* publisher;
        const char* expected;
    } cases[] = {
        {false, "", "/Kestrova/My Game/"},
        {true, "", "/My Game/"},
        {true, "Acme", "/Acme/My Game/"},
        {true, "Acme\\", "/Acme/My Game/"},
    };
    for (const auto& c : cases) {
        // Clears the publisher of the case before, which the first case needs to be absent.
        ClearConfig();
        if (c.setPublisher) SetConfig("publisher", c.publisher);
        ASSERT_EQ(GetDataFolder(false, "My Game", buffer, sizeof(buffer)), 0) << c.publisher;
        EXPECT_EQ(std::string(buffer), base + c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(buffer));
    }
    struct stat info;
    ASSERT_EQ(stat((base + "/Acme/My Game").c_str(), &info), 0);
    // The new folder is open to its owner alone, with no access for the group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Too small a buffer gives the size needed and makes nothing.
    ClearConfig();
    SetConfig("publisher", "Other");
    int needed = GetDataFolder(false, "G", buffer, 4);
    // The size counts the terminating zero: the base, then 9 characters for "/Other/G/", then 1. A
    // buffer of exactly that size has to do, which the second call checks.
    EXPECT_EQ(needed, static_cast<int>(base.size() + std::string("/Other/G/").size() + 1));
    EXPECT_FALSE(std::filesystem::exists(base + "/Other"));
    EXPECT_EQ(GetDataFolder(false, "G", buffer, static_cast<size_t>(needed)), 0);
    // Bad arguments give -1, which stays apart from 0 for success and from a positive size when
    // the buffer is too small.
    EXPECT_EQ(GetDataFolder(false, "", buffer, sizeof(buffer)), -1);
    EXPECT_EQ(GetDataFolder(false, "G", nullptr, 0), -1);
}

TEST_F(FileSystem, DesktopFolderFromUserDirs) {
    std::string home = (m_root / "home").string();
    setenv("HOME", home.c_str(), 1);
    // With this unset, the settings are looked for in .config below HOME, which is where the test
    // writes them.
    unsetenv("XDG_CONFIG_HOME");
    char buffer[512];
    std::filesystem::create_directories(home);
    ASSERT_EQ(GetDesktopFolder(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), home + "/");  // no desktop: the home folder

    std::filesystem::create_directories(home + "/Desktop");
    ASSERT_EQ(GetDesktopFolder(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), home + "/Desktop/");

    std::filesystem::create_directories(home + "/Schreibtisch");
    // The entry wins over the Desktop folder, which still exists at this point. The comment line
    // is skipped and $HOME is replaced by the home folder.
    Write("home/.config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    ASSERT_EQ(GetDesktopFolder(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), home + "/Schreibtisch/");
    // The 15 are the 12 letters of the folder name, a slash on each side and the terminating zero.
    EXPECT_EQ(GetDesktopFolder(buffer, 3), static_cast<int>(home.size() + 15));
}

TEST_F(FileSystem, PathHelpers) {
    // The result is absolute, built on the working folder, which is the root of the temporary
    // tree. "a/.." cancels out and "." is dropped.
    EXPECT_EQ(GetFullPath("a/../b/./c.txt"), TString((m_root / "b/c.txt").c_str()));
    EXPECT_TRUE(GetFullPath("").IsEmpty());
    EXPECT_TRUE(FileAccess(m_root.c_str(), 6));
    EXPECT_FALSE(FileAccess((m_root / "none").c_str(), 4));

    TString text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // a, e acute, euro sign, an emoji
    std::unique_ptr<char16_t[]> wide = Utf8ToWide(text);
    // The characters take 1, 2, 3 and 4 bytes in UTF-8. The last lies above 0xFFFF and needs two
    // units: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits give 0xD83D and lower ten
    // 0xDE00. With the zero at the end that makes six units.
    const char16_t expected[] = {u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(wide[i], expected[i]) << i;
    // The way back has to join the two units of the pair into one character again.
    EXPECT_EQ(WideToUtf8(wide.get()), text);
    EXPECT_EQ(Utf8ToWide("\xE2\x82")[0], char16_t(0xFFFD));  // cut short

    Write({{"dir/f1", ""}, {"dir/sub/f2", ""}});
    TDirIterator it;
    ASSERT_TRUE(it.Open((m_root / "dir/").c_str()));
    TString name;
    std::vector<std::string> files;
    while (it.Next(name)) files.push_back(name.CStr());
    // Without the second argument Next passes over folders, so "sub" is missing. Names come
    // without the path in front of them.
    EXPECT_EQ(files, std::vector<std::string>{"f1"});
    ASSERT_TRUE(it.Open((m_root / "dir").c_str()));
    bool isFolder = false;
    int folders = 0, entries = 0;
    // Asking for the folder flag is what makes Next report folders too, so the same directory now
    // gives two entries. The iterator was opened again above, since the first walk had used it up.
    while (it.Next(name, &isFolder)) {
        ++entries;
        folders += isFolder;
    }
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(folders, 1);
    EXPECT_FALSE(it.Open((m_root / "none").c_str()));
    // After a failed Open there is nothing to walk, not even what is left of the directory opened
    // before.
    EXPECT_FALSE(it.Next(name));
}

}  // namespace
