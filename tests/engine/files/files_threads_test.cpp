// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "tests/engine/files/file_test_support.h"
#include "tools/pack_writer.h"

using namespace QN50;

namespace {

// Runs lookups and reads on four threads against an index that the main thread is changing at the
// same time. The readers only count what went wrong, in a shared atomic, and the main thread
// judges that count after joining them. The pack, the loose file and the user folder must be in
// place before the index is built and the threads start.
class FileThreads : public qntest::TempTree {};

// Loader threads resolve and read files while the main thread keeps registering names and resolving
// data-folder names, which add to the index.
TEST_F(FileThreads, ResolveAndReadWhileTheIndexGrows) {
    std::string pack, error;
    ASSERT_TRUE(
        packtool::BuildPack({{"packed/a.txt", "packed a"}, {"packed/b.txt", "packed b"}}, {}, pack, error));
    Write({{"assets/data.kvp", pack}, {"assets/loose/c.txt", "loose c"}});
    std::filesystem::create_directories(m_root / "user");
    SetFileSystemRoots((m_root / "user").c_str(), "", "");
    BuildFileIndex();

    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    // Nothing between here and the joins may leave the test early: destroying a joinable
    // std::thread ends the process, and the readers hold a reference to the local counter.
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&failures] {
            const char* names[] = {"packed/a.txt", "Packed/B.txt", "loose/c.txt"};
            const char* contents[] = {"packed a", "packed b", "loose c"};
            for (int i = 0; i < 300; ++i) {
                TFile file;
                int which = i % 3;
                // The zero fill ends the text for std::string(buffer): the longest content takes 8
                // of the 16 bytes.
                char buffer[16] = {};
                if (!file.Open(names[which], kFileRead) ||
                    file.Read(buffer, sizeof(buffer)) != std::strlen(contents[which]) ||
                    std::string(buffer) != contents[which]) {
                    ++failures;
                }
                TString cursor;
                while (FindNextFile("packed/", cursor, false)) {
                }
            }
        });
    }
    // Static, so the block registered 300 times below stays valid for as long as the index may
    // refer to it.
    static char block[4] = {'m', 'e', 'm', '!'};
    for (int i = 0; i < 300; ++i) {
        std::string name = "mem/" + std::to_string(i);
        RegisterMemoryFile(name.c_str(), block, sizeof(block));
        ResolvePath(("user:new" + std::to_string(i) + ".dat").c_str(), false);
        ParseExclusionList((std::string("x").append(std::to_string(i))).c_str(), true);
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(FileExists("mem/299"));
}

}  // namespace
