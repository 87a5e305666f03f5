// SPDX-License-Identifier: MIT
// Saving a whole file through a checked temporary file: every failing step keeps the previous file, on a
// disk made to fail and on a real full one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "shim/win/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder of its own, so a listing of the folder shows exactly what the
// saves left there. The target file does not exist until a test saves it.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qn_save_XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer;
        // afterwards pattern holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_path = (m_root / "scores.dat").string();
    }
    void TearDown() override {
        // The fault is set outside the fixture object and could outlast a test that stopped early,
        // making saves in the next one fail.
        shim::SetSaveFault(shim::TSaveStep::kNone, 0);
        fs::remove_all(m_root);
    }

    // A file that cannot be opened reads as an empty string, so a match with a non-empty text also
    // shows that the file exists.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A set, because a directory iterator gives the entries in no fixed order.
    static std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    static unsigned Mode(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky.
        return info.st_mode & 07777;
    }

    fs::path m_root;
    std::string m_path;
};

TEST_F(AtomicFileTest, EveryFailingStepKeepsThePreviousFileAndLeavesNoTemporary) {
    ASSERT_FALSE(shim::SaveFileAtomically(m_path, "the previous scores").Failed());
    // One case per step of a save, each with the errno to inject and the message expected: the
    // error's text, then the step in brackets. A full disk is tried at write, sync and close
    // because a system may delay writing and report the lack of space late.
    const struct {
        shim::TSaveStep step;
        int code;
        const char* text;
    } cases[] = {
        {shim::TSaveStep::kCreate, EACCES, "permission denied (making the temporary file)"},
        {shim::TSaveStep::kWrite, ENOSPC, "no space left on device (writing the temporary file)"},
        {shim::TSaveStep::kSync, ENOSPC, "no space left on device (flushing the temporary file to the disk)"},
        {shim::TSaveStep::kClose, ENOSPC, "no space left on device (closing the temporary file)"},
        {shim::TSaveStep::kRename, EIO,
         "input/output error (putting the temporary file in the file's place)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        shim::SetSaveFault(c.step, c.code);
        // The new content differs from the old in both length and letters, so even a partly
        // overwritten file would fail the comparison below.
        const shim::TSaveError error = shim::SaveFileAtomically(m_path, std::string(5000, 'n'));
        EXPECT_TRUE(error.Failed());
        EXPECT_EQ(error.step, c.step);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.Text(), c.text);
        EXPECT_EQ(Read(m_path), "the previous scores");
        EXPECT_EQ(Names(m_root), std::set<std::string>{"scores.dat"});
    }
    shim::SetSaveFault(shim::TSaveStep::kNone, 0);
    // With the fault off, the same path saves normally, so the failed attempts left nothing behind
    // that blocks a later one.
    EXPECT_FALSE(shim::SaveFileAtomically(m_path, "new").Failed());
    EXPECT_EQ(Read(m_path), "new");
    EXPECT_EQ(Names(m_root), std::set<std::string>{"scores.dat"});
}

TEST_F(AtomicFileTest, TheFileGetsTheGivenModeOrKeepsItsOwn) {
    ASSERT_FALSE(shim::SaveFileAtomically(m_path, "a").Failed());
    // With no mode given and no file to copy one from, the file gets 0644. The next save must take
    // over the 0640 set by hand, although it puts a new file in the old one's place, and the third
    // shows that a given mode wins over the existing one.
    EXPECT_EQ(Mode(m_path), 0644u);
    chmod(m_path.c_str(), 0640);
    ASSERT_FALSE(shim::SaveFileAtomically(m_path, "b").Failed());
    EXPECT_EQ(Mode(m_path), 0640u);
    ASSERT_FALSE(shim::SaveFileAtomically(m_path, "c", 0600).Failed());
    EXPECT_EQ(Mode(m_path), 0600u);
    EXPECT_EQ(Read(m_path), "c");
    // A folder that does not exist cannot take the temporary file.
    const shim::TSaveError error = shim::SaveFileAtomically((m_root / "no" / "file").string(), "x");
    EXPECT_EQ(error.step, shim::TSaveStep::kCreate);
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(AtomicFileTest, AFailureIsFirstOncePerFile) {
    // The answer is remembered between calls, by path. This path lies in the test's own new
    // folder, so saves in other tests have not used up its first time.
    EXPECT_TRUE(shim::FirstSaveFailure(m_path));
    EXPECT_FALSE(shim::FirstSaveFailure(m_path));
    EXPECT_TRUE(shim::FirstSaveFailure(m_path + "2"));
}

// Mounts a small tmpfs in a mount namespace of its own (a user namespace too, without root) and saves onto
// it once it is full. The exit status says what went wrong; 77: no namespace or mount to be had here.
int SaveOntoAFullDisk(const std::string& folder) {
    // Both ids are read before unshare: in a new user namespace without a map, getuid and getgid
    // give the overflow ids instead.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) return 77;
    } else {
        // An ordinary user may not mount, but gains that right inside a user namespace of its own.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
        // The order matters: the kernel refuses an unprivileged gid_map until setgroups is denied.
        // A map line reads inside id, outside id, count, so "0 1000 1" makes user 1000 appear as
        // root.
        const std::string maps[][2] = {{"/proc/self/setgroups", "deny"},
                                       {"/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"},
                                       {"/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"}};
        for (const auto& map : maps) {
            std::ofstream out(map[0]);
            out << map[1];
            // The text may sit in the stream's buffer until close, so a refusal by the kernel
            // shows in the stream's state just after it.
            out.close();
            if (!out) return 77;
        }
    }
    // Nothing mounted here may reach the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    // The 64 KiB hold sixteen blocks of 4096 bytes, so filling it takes a moment. The mount goes
    // away with the namespace when the child exits.
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;

    const std::string path = folder + "/hiscore.dat";
    const std::string previous(3000, 'p');
    if (shim::SaveFileAtomically(path, previous).Failed()) return 2;
    {
        const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
        }
        // errno is read before close, which could change it. Any other reason for the writes to
        // stop would mean that the disk is not known to be full.
        if (fd < 0 || errno != ENOSPC) return 3;
        close(fd);
    }
    const shim::TSaveError error = shim::SaveFileAtomically(path, std::string(32768, 'n'));
    if (!error.Failed()) return 4;
    // The code is checked but not the step, so the test does not depend on where in the save the
    // lack of space is reported.
    if (error.code != ENOSPC) return 5;
    // Read and Names are protected members of the fixture, out of reach of this free function, so
    // their work is repeated here.
    std::ifstream in(path, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    if (kept.str() != previous) return 6;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    if (names != std::set<std::string>{"filler", "hiscore.dat"}) return 7;
    return 0;
}

TEST_F(AtomicFileTest, ARealFullDiskKeepsThePreviousFile) {
    const std::string folder = (m_root / "disk").string();
    fs::create_directory(folder);
    // The namespaces change in the child alone. The parent sees the folder without the mount, so
    // TearDown can remove it as usual.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without returning into the test runner or running exit handlers copied
    // from the parent. Failed expectations here would not reach the parent, hence the numbered
    // results.
    if (child == 0) _exit(SaveOntoAFullDisk(folder));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this comes before the status is
    // used.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace with a tmpfs to be had here";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2 first save, 3 filling, 4 no failure, 5 not ENOSPC, 6 file changed, "
           "7 a temporary left";
}

}  // namespace
