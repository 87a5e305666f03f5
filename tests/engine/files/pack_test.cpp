// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/files/flat_file_map.h"
#include "tests/engine/files/file_test_support.h"
#include "tools/pack_writer.h"

using namespace QN50;

namespace {

// Checks how packs are mounted, indexed and read, by building small pack files below the temporary
// root and looking their members up by name. A test writes its packs first, then scans the folder
// or builds the index, and reads back through TFile; some go lower, to the mapping and to the
// "@pack:offset,size" names of members. Sizes and offsets follow from the layout: 8 bytes of
// header, then for each member 1 + name length + 8 bytes of directory, then the member bytes.
class Packs : public qntest::TempTree {
protected:
    void WritePack(const std::string& path, const std::vector<packtool::PackMember>& members,
                   const packtool::PackFaults& faults = {}) {
        std::string pack, error;
        ASSERT_TRUE(packtool::BuildPack(members, faults, pack, error)) << error;
        Write(path, pack);
    }

    std::string Contents(const char* name) {
        TFile file;
        if (!file.Open(name, kFileRead)) return "<none>";
        std::string bytes(static_cast<size_t>(file.Length()), '\0');
        EXPECT_EQ(file.Read(bytes.data(), bytes.size()), bytes.size());
        return bytes;
    }
};

TEST_F(Packs, LaterPacksAndLooseFilesOverride) {
    WritePack("assets/a.kvp",
              {{"fx/x.lua", "from a"}, {"fx/only_a.lua", "only a"}, {"Fx/Loose.lua", "packed"}});
    WritePack("assets/b.kvp", {{"fx/x.lua", "from b"}});
    WritePack("assets/data.kvp.1", {{"extra.txt", "name holds .kvp"}});
    WritePack("assets/caps.KVP", {{"caps.txt", "capitals"}});
    Write("assets/fx/loose.lua", "loose");
    BuildFileIndex();

    // Both a.kvp and b.kvp hold this name, and the later pack wins. The loose file below wins over
    // the packed "Fx/Loose.lua" although the case differs.
    EXPECT_EQ(Contents("fx/x.lua"), "from b");
    EXPECT_EQ(Contents("FX/Only_A.lua"), "only a");
    EXPECT_EQ(Contents("fx/loose.lua"), "loose");
    EXPECT_EQ(Contents("extra.txt"), "name holds .kvp");
    EXPECT_EQ(Contents("caps.txt"), "<none>");  // only a lower-case ".kvp" marks a pack
    // The three are a.kvp, b.kvp and data.kvp.1.
    EXPECT_EQ(GetPackCount(), 3);
    EXPECT_EQ(ResolvePath("fx/x.lua", true).CStr()[0], '@');
    EXPECT_TRUE(LogText().empty());
}

TEST_F(Packs, MemberStreamReadsInPieces) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
    WritePack("assets/p.kvp", {{"Data/Blob.BIN", hundred}, {"empty.txt", ""}});
    ScanFolder("assets", "");

    TFile file;
    ASSERT_TRUE(file.Open("data/blob.bin", kFileRead));
    char buffer[64];
    EXPECT_EQ(file.Read(buffer, 64), 64u);
    EXPECT_FALSE(file.Eof());
    // After 64 of the 100 bytes 36 are left, so this read comes back short, and the end is
    // reported only now.
    EXPECT_EQ(file.Read(buffer, 64), 36u);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(std::string(buffer, 36), hundred.substr(64));
    file.Seek(0, kSeekStart);
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.GetBuffer(), nullptr);

    // The same TFile is opened again without a close in between.
    ASSERT_TRUE(file.Open("empty.txt", kFileRead));
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(FileGetc(&file), -1);
}

TEST_F(Packs, PacksThatAreNoPacksAddNothing) {
    WritePack("assets/zero.kvp", {});
    WritePack("assets/magic.kvp", {{"m.txt", "m"}}, {.badMagic = true});
    Write("assets/short.kvp", "KVP");
    Write("assets/empty.kvp", "");
    ScanFolder("assets", "");
    EXPECT_EQ(GetPackCount(), 1);  // only the pack with zero entries is a pack
    EXPECT_FALSE(FileExists("m.txt"));
    TString cursor;
    // An empty cursor starts the walk, and the first of the names empty, magic, short and zero is
    // expected.
    EXPECT_TRUE(FindNextFile("", cursor, true));
    EXPECT_EQ(cursor, TString("empty.kvp"));  // the loose files themselves are indexed
    EXPECT_TRUE(LogText().empty());
}

TEST_F(Packs, CorruptDirectoriesFailCleanly) {
    // One entry more declared than written: the directory runs into the member bytes and ends short.
    WritePack("assets/1-short.kvp", {{"one.txt", "1111"}, {"two.txt", "2222"}}, {.declaredCount = 3});
    // The last member points past the end.
    WritePack("assets/2-past.kvp", {{"p1.txt", "ok"}, {"p2.txt", "lost"}}, {.offsetPastEnd = true});
    // A count no file could hold.
    WritePack("assets/3-huge.kvp", {{"h.txt", "h"}}, {.declaredCount = 0x7FFFFFFF});
    // A negative count reads as none.
    WritePack("assets/4-negative.kvp", {{"n.txt", "n"}}, {.declaredCount = 0xFFFFFFFF});
    // Cut inside the member bytes: the member still whole stays.
    WritePack("assets/5-data.kvp", {{"d1.txt", "data one"}, {"d2.txt", "data two"}},
              {.truncateAt = 8 + 15 * 2 + 9});
    // Cut inside the second entry: the first entry's bytes are gone too.
    WritePack("assets/6-cut.kvp", {{"c1.txt", "c1"}, {"c2.txt", "c2"}}, {.truncateAt = 8 + 15 + 4});
    // Each name here has 6 characters, so an entry takes 15 bytes and two entries end at 38. In
    // 2-past.kvp the member bytes end at 44, and offset 45 lies beyond them. 5-data.kvp is cut at
    // 47: "data one" fills 38 to 45 and stays, while one byte is left of "data two". 6-cut.kvp is
    // cut at 27, before any member byte.
    ScanFolder("assets", "");

    const struct {
        const char* name;
        const char* contents;
    } cases[] = {{"one.txt", "1111"},  {"two.txt", "2222"}, {"p1.txt", "ok"},       {"p2.txt", "<none>"},
                 {"h.txt", "h"},       {"n.txt", "<none>"}, {"d1.txt", "data one"}, {"d2.txt", "<none>"},
                 {"c1.txt", "<none>"}, {"c2.txt", "<none>"}};
    for (const auto& c : cases) EXPECT_EQ(Contents(c.name), c.contents) << c.name;

    std::string log = LogText();
    for (const char* line :
         {"1-short.kvp ends inside its directory after 2 entries",
          "2-past.kvp: member \"p2.txt\" (offset 45, size 4) lies outside the file",
          "3-huge.kvp ends inside its directory after 1 entries", "5-data.kvp: member \"d2.txt\"",
          "6-cut.kvp: member \"c1.txt\"", "6-cut.kvp ends inside its directory after 1 entries"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("4-negative"), std::string::npos);
}

TEST_F(Packs, MemberNamesAreCheckedWhenOpened) {
    WritePack("assets/p.kvp", {{"a.txt", "abc"}});
    ScanFolder("assets", "");
    TFlatFileMap member;
    // Pack 0, offset 22, size 3: the header's 8 bytes and one entry of 1 + 5 + 8 come before the
    // content.
    ASSERT_TRUE(member.Open("@0:22,3", kFileRead));
    char bytes[3];
    EXPECT_EQ(member.Read(bytes, 3), 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_FALSE(member.Open("@7:0,1", kFileRead));  // no such pack: no message
    // The size after the comma is missing.
    EXPECT_FALSE(member.Open("@0:0", kFileRead));
    EXPECT_TRUE(LogText().empty());
    EXPECT_FALSE(member.Open("@0:4000000000,1", kFileRead));  // outside the mapping
    // Offset 1 plus this size is 2^32, which wraps to 0 in 32 bits, so a plain 32-bit sum would
    // seem to fit.
    EXPECT_FALSE(member.Open("@0:1,4294967295", kFileRead));
    EXPECT_NE(LogText().find("error reading @0:4000000000,1 from flat file"), std::string::npos);

    // The pack file shrank after the directory was read: the mapping, not the directory, decides.
    Write("assets/p.kvp", "KVPK");
    ASSERT_TRUE(MountPack("::assets/p.kvp"));
    EXPECT_EQ(GetPackCount(), 1);  // the same path keeps its number
    TFile file;
    // The index still knows the name from the first mount, but bytes 22 to 24 lie outside the new
    // mapping of 4 bytes.
    EXPECT_FALSE(file.Open("a.txt", kFileRead));
}

TEST_F(Packs, FileMapHandlerMapsWholeFiles) {
    WritePack("assets/p.kvp", {{"a.txt", "abc"}});
    TFileMapHandler handler;
    EXPECT_FALSE(handler.Open("::assets/none.kvp"));
    EXPECT_EQ(handler.GetBase(), nullptr);
    ASSERT_TRUE(handler.Open("::assets/P.KVP"));  // found without regard to case
    // 25 bytes in all: header, name length, "a.txt", offset with size, and content.
    EXPECT_EQ(handler.GetSize(), 8u + 1 + 5 + 8 + 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(handler.GetBase()), 4), "KVPK");
}

TEST_F(Packs, OpenMembersSurviveARemount) {
    WritePack("assets/p.kvp", {{"a.txt", "first"}});
    ScanFolder("assets", "");
    TFile file;
    ASSERT_TRUE(file.Open("a.txt", kFileRead));
    // Replaced as installers do, by renaming a new file over the old one.
    WritePack("assets/p.new", {{"a.txt", "second!"}});
    // The rename puts a new inode under the name, while the old one lives on as long as it is open
    // or mapped. Writing over the file in place would change the very bytes the open member reads.
    std::filesystem::rename(m_root / "assets/p.new", m_root / "assets/p.kvp");
    ASSERT_TRUE(MountPack("::assets/p.kvp"));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 5u);
    EXPECT_EQ(std::string(buffer, 5), "first");
    EXPECT_EQ(Contents("a.txt"), "second!");
}

// The command-line tool over a folder, as the demo content is packed.
TEST_F(Packs, ToolPacksAFolder) {
    Write({{"src/Images/Logo.png", "png"}, {"src/a.txt", "a"}, {"src/.svn/entries", "svn"}});
    const char* binary = std::getenv("QN_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    std::string tool = std::string(binary) + "/tools/kvpack";
    // Gives the tool's exit code, or -1 when it did not start or did not exit by itself. The tool
    // path goes in before argv is filled, because argv points into the strings of args and a later
    // insertion would move them.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), tool);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Relative paths work because the fixture made the temporary root current. No "assets" folder
    // exists yet, so the tool has to make it.
    ASSERT_EQ(run({"assets/demo.kvp", "src"}), 0);
    ASSERT_EQ(run({"--bad-magic", "assets/bad.kvp", "src"}), 0);
    // A wrong option exits with 2, a source folder that is not there with 1.
    EXPECT_EQ(run({"--unknown", "assets/x.kvp", "src"}), 2);
    EXPECT_EQ(run({"assets/x.kvp", "missing"}), 1);
    ScanFolder("assets", "");
    EXPECT_EQ(Contents("images/logo.png"), "png");
    EXPECT_EQ(Contents("a.txt"), "a");
    EXPECT_EQ(Contents(".svn/entries"), "<none>");
    // bad.kvp lies in the same folder but is not counted, because its magic is wrong.
    EXPECT_EQ(GetPackCount(), 1);
}

}  // namespace
