// SPDX-License-Identifier: MIT
// The single-instance lock and starting programs without a shell.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "shim/win/single_instance.h"
#include "shim/win/spawn.h"

namespace shim {
namespace {

namespace fs = std::filesystem;

// Checks the single-instance lock and program starting, with a fresh temporary folder for each
// test. SetUp makes the folder and points XDG_RUNTIME_DIR at it, so the lock files lie there and
// stay apart from those of a real session; TearDown deletes it with what the test left. The
// variable belongs to the whole process, so a test that unsets it relies on SetUp to set it again
// for the next one.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qn_instance_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path m_folder;
};

TEST_F(InstanceTest, OneHolderAtATime) {
    TSingleInstanceLock first, second;
    EXPECT_EQ(first.Acquire("optgamesquillmere_MUTEX"), TSingleInstanceLock::kAcquired);
    EXPECT_EQ(TSingleInstanceLock::LockPath("optgamesquillmere_MUTEX"),
              (m_folder / "optgamesquillmere_MUTEX").string());
    EXPECT_EQ(second.Acquire("optgamesquillmere_MUTEX"), TSingleInstanceLock::kHeldElsewhere);
    EXPECT_FALSE(second.IsHeld());
    // An object that was refused one name can still take another.
    EXPECT_EQ(second.Acquire("other_MUTEX"), TSingleInstanceLock::kAcquired);
    first.Release();
    EXPECT_EQ(second.Acquire("optgamesquillmere_MUTEX"), TSingleInstanceLock::kAcquired);
}

TEST_F(InstanceTest, LongNamesAndNamesWithSlashesBecomeFileNames) {
    const std::string longName(400, 'q');
    const fs::path path = TSingleInstanceLock::LockPath(longName);
    EXPECT_EQ(path.parent_path(), m_folder);
    // Common Linux file systems allow 255 bytes in a name, so 400 letters have to be shortened.
    EXPECT_LT(path.filename().string().size(), 255u);
    EXPECT_EQ(TSingleInstanceLock::LockPath("a/../b").find(".."), std::string::npos);
    // Without a runtime folder the shared temporary folder is used, told apart by the user.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_NE(TSingleInstanceLock::LockPath("x_MUTEX").find("x_MUTEX." + std::to_string(getuid())),
              std::string::npos);
}

TEST_F(InstanceTest, ProgramsStartWithTheirArgumentsAsGiven) {
    const fs::path target = m_folder / "made by touch; rm -rf x";
    EXPECT_TRUE(StartProgram("touch", {target.string()}));
    // StartProgram may return before touch has run, so the file is polled for: 500 waits of 10 ms,
    // about five seconds at most.
    for (int i = 0; i < 500 && !fs::exists(target); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(StartProgram("no-such-program-here", {}));
    EXPECT_FALSE(StartProgram("", {}));
}

}  // namespace
}  // namespace shim
