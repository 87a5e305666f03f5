// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "shim/win/file_mapping.h"
#include "shim/win/folders.h"
#include "shim/win/path_resolver.h"
#include "shim/win/single_instance.h"
#include "shim/win/spawn.h"
#include "shim/win/text_codec.h"

namespace {

namespace fs = std::filesystem;

// Exercises the platform helpers against the real file system, environment and child processes:
// path lookup, base folders, text conversion, file mapping, the instance lock and program
// starting. Each test gets its own temporary folder in m_root, which Touch fills and TearDown
// removes. Environment variables and the current folder belong to the whole process, so they
// outlast a test; tests that depend on a variable set or unset it themselves first, and those that
// change the current folder put it back.
class ShimWin : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // buffer.
        std::string pattern = (fs::temp_directory_path() / "qn_shim_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Takes a path relative to m_root, makes its missing parent folders and replaces any earlier
    // content. An absolute path would take the place of m_root when joined.
    void Touch(const std::string& path, const std::string& bytes = "") {
        fs::create_directories((m_root / path).parent_path());
        std::ofstream(m_root / path, std::ios::binary) << bytes;
    }

    fs::path m_root;
};

TEST_F(ShimWin, ResolvesNamesWithoutRegardToCase) {
    Touch("Data/Images/Logo.PNG");
    Touch("Data/twice/a.TXT");
    Touch("Data/twice/A.txt");
    const std::string root = m_root.string();
    // An empty result means not found. Backslashes count as separators, and doubled slashes and
    // "." parts drop out. In the "twice" folder neither file is spelled "a.txt", so byte order
    // decides: "A" (0x41) comes before "a" (0x61), which gives "A.txt".
    const struct {
        std::string asked;
        std::string found;
    } cases[] = {
        {root + "/Data/Images/Logo.PNG", root + "/Data/Images/Logo.PNG"},
        {root + "/data/images/logo.png", root + "/Data/Images/Logo.PNG"},
        {root + "\\DATA\\IMAGES\\LOGO.png", root + "/Data/Images/Logo.PNG"},
        {root + "//data/./images/logo.png", root + "/Data/Images/Logo.PNG"},
        {root + "/data/twice/a.txt", root + "/Data/twice/A.txt"},  // several match: the first in byte order
        {root + "/data/images/missing.png", ""},
        {root + "/nothing/logo.png", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shim::ResolvePathCase(c.asked), c.found) << c.asked;

    // A relative question gets a relative answer. The current folder is put back before TearDown
    // deletes the folder the test moved into.
    fs::path start = fs::current_path();
    fs::current_path(m_root);
    EXPECT_EQ(shim::ResolvePathCase("data\\images/LOGO.png"), "Data/Images/Logo.PNG");
    fs::current_path(start);
}

// Names from a program's data stay inside the folder they name once every link is followed: links inside
// the folder are fine, links out of it (to a folder, to a file, to a file not made yet) are not.
TEST_F(ShimWin, PathsStayInsideTheirFolderOnceLinksAreFollowed) {
    Touch("program/a.txt");
    Touch("program/sub/b.txt");
    Touch("outside/secret.txt");
    const fs::path program = m_root / "program";
    // A relative link target is read from the folder that holds the link, so "in" leads to
    // program/sub and "out" to the folder beside program.
    fs::create_directory_symlink("sub", program / "in");
    fs::create_directory_symlink("../outside", program / "out");
    fs::create_symlink("../outside/secret.txt", program / "outfile");
    fs::create_symlink(m_root / "outside" / "secret.txt", program / "absolute");
    fs::create_symlink("../outside/new.txt", program / "dangling");
    // Following this one takes several steps: "in" leads to program/sub, ".." from there is
    // program, and "dangling" then leads out to outside/new.txt, which does not exist.
    fs::create_symlink("in/../dangling", program / "through");
    fs::create_symlink("loop", program / "loop");
    // A name need not exist to be inside, as "new/file.txt" shows, and a path may leave the folder
    // if it comes back, as "../program/a.txt" does. The folder itself (".") does not count as
    // inside it, and a link that never ends is refused.
    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        {"a.txt", true},         {"sub/b.txt", true},    {"in/b.txt", true},
        {"in/../a.txt", true},   {"new/file.txt", true}, {"../program/a.txt", true},
        {"out/secret.txt", false}, {"outfile", false},   {"absolute", false},
        {"dangling", false},     {"through", false},     {"loop", false},
        {"sub/../../outside/secret.txt", false},         {".", false},
        {"missing/../../outside/secret.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shim::PathInsideFolder((program / c.name).string(), program.string()), c.inside) << c.name;

    // Names in any letter case: a folder is looked into only once it is known to lie inside.
    std::string path;
    // The path returned keeps the link's name "in" and does not put "sub" in its place.
    EXPECT_TRUE(shim::ResolvePathCaseInside(program.string(), "IN/B.TXT", path));
    EXPECT_EQ(path, (program / "in" / "b.txt").string());
    // Parts that exist take their spelling from the disk, so "Sub" becomes "sub"; the parts after
    // it that do not exist are kept as asked.
    EXPECT_TRUE(shim::ResolvePathCaseInside(program.string(), "Sub/new/file.txt", path));
    EXPECT_EQ(path, (program / "sub" / "new" / "file.txt").string());
    EXPECT_FALSE(shim::ResolvePathCaseInside(program.string(), "OUT/SECRET.TXT", path));
    EXPECT_FALSE(shim::ResolvePathCaseInside(program.string(), "OutFile", path));

    // The temporary folder may itself be reached through a link, so the expected paths start from
    // its canonical form.
    const std::string real = fs::canonical(m_root).string();
    EXPECT_EQ(shim::RealPathOf((program / "in" / "b.txt").string()), real + "/program/sub/b.txt");
    // The last target is missing, yet its full path is still given; only the endless link below
    // yields an empty string.
    EXPECT_EQ(shim::RealPathOf((program / "through").string()), real + "/outside/new.txt");
    EXPECT_EQ(shim::RealPathOf((program / "loop").string()), "");
    EXPECT_EQ(shim::RealPathOf("/"), "/");
    // Relative names start at the current folder, and so may the folder.
    const fs::path start = fs::current_path();
    fs::current_path(program);
    EXPECT_EQ(shim::RealPathOf("in/b.txt"), real + "/program/sub/b.txt");
    EXPECT_TRUE(shim::PathInsideFolder("in/b.txt", "."));
    EXPECT_FALSE(shim::PathInsideFolder("out/secret.txt", "."));
    fs::current_path(start);
}

TEST_F(ShimWin, DataAndConfigBasesFollowXdg) {
    const struct {
        const char* variable;
        std::string (*base)();
        const char* underHome;
    } bases[] = {{"XDG_DATA_HOME", &shim::UserDataBase, "/home/someone/.local/share"},
                 {"XDG_CONFIG_HOME", &shim::UserConfigBase, "/home/someone/.config"}};
    // Each pass runs through the fallbacks in order. A relative XDG value is passed over for the
    // folder under HOME, an absolute one is used without its closing slash, and with the variable
    // unset a relative or missing HOME leaves nothing, so the result is empty.
    for (const auto& b : bases) {
        setenv("HOME", "/home/someone/", 1);
        setenv(b.variable, "relative/is/ignored", 1);
        EXPECT_EQ(b.base(), b.underHome) << b.variable;
        setenv(b.variable, "/data/xdg/", 1);
        EXPECT_EQ(b.base(), "/data/xdg") << b.variable;
        unsetenv(b.variable);
        setenv("HOME", "relative/home", 1);
        EXPECT_EQ(b.base(), "") << b.variable;
        unsetenv("HOME");
        EXPECT_EQ(b.base(), "") << b.variable;
    }
    // HOME is still unset from the last pass of the loop.
    EXPECT_EQ(shim::DesktopFolder(), "");
}

TEST_F(ShimWin, TextConvertsBetweenCharacterSetsReplacingWhatTheTargetLacks) {
    // The replacement stands in once for each character or broken sequence, not for each byte: the
    // three bytes of U+4E2D give one "?", and the lone \xC3 gives another without taking the "c"
    // after it. That literal is written in pieces because a hex escape would otherwise swallow the
    // letters "b" and "c" as further digits. An unknown character set returns the text unchanged.
    const struct {
        std::string text;
        const char *from, *to, *replacement;
        std::string expected;
    } cases[] = {
        {"\xC0\xE1\xE2", "CP1251", "UTF-8", "?", "\xD0\x90\xD0\xB1\xD0\xB2"},  // "Абв"
        {"\xD0\x90\xD0\xB1\xD0\xB2", "UTF-8", "CP1251", "", "\xC0\xE1\xE2"},
        // A character CP1251 lacks (U+4E2D) goes whole, and so does a broken sequence.
        {"a\xE4\xB8\xAD" "b\xC3" "c", "UTF-8", "CP1251", "?", "a?b?c"},
        // CP1251 leaves byte 0x98 undefined.
        {"x\x98y", "CP1251", "UTF-8", "\xEF\xBF\xBD", "x\xEF\xBF\xBDy"},
        {"plain", "NO-SUCH-SET", "UTF-8", "?", "plain"},
        {std::string(1000, 'z'), "CP1251", "UTF-8", "?", std::string(1000, 'z')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shim::ConvertText(c.text, c.from, c.to, c.replacement), c.expected) << c.text;
}

TEST_F(ShimWin, FoldersAndMappings) {
    std::string folder = (m_root / "made").string();
    EXPECT_TRUE(shim::CreateFolder(folder, 0700));
    EXPECT_TRUE(shim::CreateFolder(folder, 0700));  // already there
    Touch("file", "abc");
    // A file of that name is no folder, so this fails, unlike the repeated call above. The next
    // call fails because "no" is missing: only the last part of a path is made.
    EXPECT_FALSE(shim::CreateFolder((m_root / "file").string(), 0700));
    EXPECT_FALSE(shim::CreateFolder((m_root / "no/such").string(), 0700));
    EXPECT_TRUE(shim::PathAccess(folder, shim::kAccessReadWrite));

    shim::FileMapping mapping;
    ASSERT_TRUE(mapping.Open((m_root / "file").string()));
    EXPECT_EQ(mapping.GetSize(), 3u);
    // Mapped bytes have no terminating zero, so the length has to be given.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.GetData()), 3), "abc");
    Touch("empty");
    // The same object is opened again without a close between. An empty file opens with success
    // but has no data, so a null pointer from GetData does not mean that Open failed.
    ASSERT_TRUE(mapping.Open((m_root / "empty").string()));
    EXPECT_EQ(mapping.GetData(), nullptr);
    // A folder cannot be mapped, and the failed call also leaves the object closed, although the
    // empty file was open before it.
    EXPECT_FALSE(mapping.Open(folder));
    EXPECT_FALSE(mapping.IsOpen());
    EXPECT_FALSE(shim::ProgramPath().empty());
}

TEST_F(ShimWin, OneHolderOfTheSingleInstanceLockAtATime) {
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    shim::TSingleInstanceLock first, second;
    EXPECT_EQ(first.Acquire("optgamesquillmere_MUTEX"), shim::TSingleInstanceLock::kAcquired);
    EXPECT_EQ(shim::TSingleInstanceLock::LockPath("optgamesquillmere_MUTEX"),
              (m_root / "optgamesquillmere_MUTEX").string());
    // Both objects live in one process, so the lock has to tell holders apart by object and not by
    // process.
    EXPECT_EQ(second.Acquire("optgamesquillmere_MUTEX"), shim::TSingleInstanceLock::kHeldElsewhere);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(second.Acquire("other_MUTEX"), shim::TSingleInstanceLock::kAcquired);
    first.Release();
    // The object holds "other_MUTEX" at this point and takes the new name without a Release of its
    // own.
    EXPECT_EQ(second.Acquire("optgamesquillmere_MUTEX"), shim::TSingleInstanceLock::kAcquired);
}

TEST_F(ShimWin, WithoutARuntimeFolderTheLockLiesInTheProgramsFolderAndGoesWithIt) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    // The test makes neither this folder nor its parents, yet a lock file can be created in it
    // below.
    const fs::path own = m_root / "data" / "Maker" / "Game";
    const fs::path file = own / "x_MUTEX";
    EXPECT_EQ(shim::TSingleInstanceLock::LockPath("x_MUTEX", own.string() + "/"), file.string());
    {
        // The inner block ends the life of both locks, so the check after it sees what their
        // destructors leave behind.
        shim::TSingleInstanceLock first, second;
        ASSERT_EQ(first.Acquire("x_MUTEX", own.string()), shim::TSingleInstanceLock::kAcquired);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(fs::exists(m_root / "data" / "x_MUTEX"));
        // A refused attempt must leave the holder's file in place; the file goes at the Release
        // below.
        EXPECT_EQ(second.Acquire("x_MUTEX", own.string()), shim::TSingleInstanceLock::kHeldElsewhere);
        first.Release();
        EXPECT_FALSE(fs::exists(file));
        // Taken again after the first holder let it go: a new file, held.
        EXPECT_EQ(second.Acquire("x_MUTEX", own.string()), shim::TSingleInstanceLock::kAcquired);
        EXPECT_TRUE(fs::exists(file));
        // The roles are now swapped, which shows that the new file is truly locked and does not
        // merely exist.
        EXPECT_EQ(first.Acquire("x_MUTEX", own.string()), shim::TSingleInstanceLock::kHeldElsewhere);
    }
    // The holder gone, so is its file.
    EXPECT_FALSE(fs::exists(file));
    unsetenv("XDG_DATA_HOME");
}

TEST_F(ShimWin, LockNamesBecomeFileNamesOfTheRuntimeFolder) {
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    const std::string longName(400, 'q');
    // LockPath is given no folder of its own here, so the environment alone decides where the file
    // lies.
    const fs::path path = shim::TSingleInstanceLock::LockPath(longName);
    EXPECT_EQ(path.parent_path(), m_root);
    EXPECT_LT(path.filename().string().size(), 255u);
    EXPECT_EQ(shim::TSingleInstanceLock::LockPath("a/../b").find(".."), std::string::npos);
    // Without a runtime folder the user's data folder holds it, made when missing; with neither, the
    // shared temporary folder, told apart by the user.
    unsetenv("XDG_RUNTIME_DIR");
    // Neither "data" nor "home" exists yet, so both levels have to be made.
    setenv("XDG_DATA_HOME", (m_root / "data" / "home").c_str(), 1);
    EXPECT_EQ(shim::TSingleInstanceLock::LockPath("x_MUTEX"),
              (m_root / "data" / "home" / "x_MUTEX").string());
    EXPECT_TRUE(fs::is_directory(m_root / "data" / "home"));
    shim::TSingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("x_MUTEX"), shim::TSingleInstanceLock::kAcquired);
    unsetenv("XDG_DATA_HOME");
    // The value is copied before unsetenv, because the pointer from getenv may not stay valid once
    // the environment changes.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("HOME");
    // The temporary folder is shared between users, so the user id in the name keeps one user's
    // lock from blocking another's.
    EXPECT_NE(shim::TSingleInstanceLock::LockPath("x_MUTEX").find("x_MUTEX." + std::to_string(getuid())),
              std::string::npos);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

TEST_F(ShimWin, ProgramsStartWithTheirArgumentsAsGiven) {
    // The name is one argument with spaces and a semicolon in it. A shell would split it and run
    // the part after the semicolon as a second command.
    const fs::path target = m_root / "made by touch; rm -rf x";
    EXPECT_TRUE(shim::StartProgram("touch", {target.string()}));
    // The child runs on its own after StartProgram returns, so its file is waited for, about five
    // seconds at most.
    for (int i = 0; i < 500 && !fs::exists(target); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(target));
    // A program that cannot be found is reported by the call itself, not by a child that fails
    // later.
    EXPECT_FALSE(shim::StartProgram("no-such-program-here", {}));
    EXPECT_FALSE(shim::StartProgram("", {}));
}

TEST_F(ShimWin, RunProgramWaitsForTheExitStatus) {
    const fs::path target = m_root / "waited for";
    // No polling is needed here, unlike with StartProgram: the child has ended when the status
    // comes back.
    EXPECT_EQ(shim::RunProgram("touch", {target.string()}, true), 0);
    EXPECT_TRUE(fs::exists(target)) << "made before the call returned";
    EXPECT_EQ(shim::RunProgram("false", {}, true), 1);
    // ls exits with 2 when a path named on its command line cannot be reached, so statuses other
    // than 0 and 1 come through unchanged.
    EXPECT_EQ(shim::RunProgram("ls", {(m_root / "nothing here").string()}, true), 2);
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one and means that
    // nothing was started.
    EXPECT_EQ(shim::RunProgram("no-such-program-here", {}, true), -1);
    EXPECT_EQ(shim::RunProgram("", {}, false), -1);
}

}  // namespace
