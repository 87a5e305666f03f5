// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/files/flat_file_map.h"
#include "tests/engine/files/file_test_support.h"
#include "tools/pack_writer.h"

using namespace QN50;

namespace {

class FileStreams : public qntest::TempTree {};

// Every line FileGets gives for a file, until it gives null.
std::vector<std::string> Lines(TFile* file, int size = 64) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(size));
    // FileGets returns a pointer to the terminating zero it wrote, not to the start of the line,
    // so the line length is end minus the buffer start. This also holds when a line contains zero
    // bytes.
    while (char* end = FileGets(file, buffer.data(), size)) {
        EXPECT_EQ(*end, '\0');
        lines.emplace_back(buffer.data(), static_cast<size_t>(end - buffer.data()));
    }
    return lines;
}

// Reads from the current position until Read gives 0, so callers have to seek back before they
// read again.
std::string ReadAll(TFile& file) {
    std::string bytes;
    char chunk[7];  // odd on purpose: reads straddle line ends
    while (size_t n = file.Read(chunk, sizeof(chunk))) bytes.append(chunk, n);
    return bytes;
}

// The text is 33 bytes long: 10 up to the first line feed, 19 up to the second and 4 for the
// unterminated tail. The seeks in the test below rely on this layout.
const std::string kText = "line one\r\nline two\rstill two\nlast";

// The same bytes behind each kind of stream: a loose asset file, a memory block, a pack member and a
// "buffer:" file written first.
class EachStreamKind : public FileStreams, public ::testing::WithParamInterface<const char*> {
protected:
    // An open file holding kText at position 0.
    TFile* OpenText() {
        // The parameter picks how the bytes are stored. Whatever the branch, the test body gets an
        // open file with the same content and position, so one set of expectations serves the four
        // kinds.
        std::string kind = GetParam();
        if (kind == "disk") {
            Write("assets/docs/text.txt", kText);
            ScanFolder("assets", "");
            return FileOpen("docs/text.txt", kFileRead);
        }
        if (kind == "memory") {
            RegisterMemoryFile("mem/text.txt", kText.data(), kText.size());
            // Registered in lower case and opened in mixed case on purpose: the lookup of memory
            // names ignores case.
            return FileOpen("MEM/Text.TXT", kFileRead);
        }
        if (kind == "pack") {
            // The pack holds a single member under the same name the loose file has in the disk
            // case, so the open call below looks no different from that one.
            std::string pack, error;
            EXPECT_TRUE(packtool::BuildPack({{"docs/text.txt", kText}}, {}, pack, error));
            Write("assets/text.kvp", pack);
            ScanFolder("assets", "");
            return FileOpen("docs/text.txt", kFileRead);
        }
        TFile* file = FileOpen("buffer:", kFileWrite);
        EXPECT_EQ(FileWriteString(file, kText.c_str()), kText.size());
        // Writing left the position at the end, so without this seek the first read would give
        // nothing.
        FileSeek(file, 0, kSeekStart);
        return file;
    }
};

TEST_P(EachStreamKind, ReadsSeeksAndSplitsLines) {
    TFile* file = OpenText();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Length(), static_cast<int64_t>(kText.size()));
    EXPECT_EQ(ReadAll(*file), kText);
    // The position is at the end after ReadAll, so there is no byte left to give.
    EXPECT_EQ(FileGetc(file), -1);

    // Offset 5 is the first letter of "one", after the four letters of "line" and a space. Ungetc
    // then steps back one byte, so the same letter is read twice.
    ASSERT_EQ(FileSeek(file, 5, kSeekStart), 0);
    EXPECT_EQ(FileTell(file), 5);
    EXPECT_EQ(FileGetc(file), 'o');
    FileUngetc(file);
    EXPECT_EQ(FileGetc(file), 'o');
    // Four bytes before the end is where "last" begins.
    FileSeek(file, -4, kSeekEnd);
    EXPECT_EQ(FileGetc(file), 'l');

    // CR LF becomes one LF, a lone CR stays inside its line, and the last line needs no line feed.
    FileSeek(file, 0, kSeekStart);
    EXPECT_EQ(Lines(file), (std::vector<std::string>{"line one\n", "line two\rstill two\n", "last"}));
    FileClose(file);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachStreamKind, ::testing::Values("disk", "memory", "pack", "buffer"));

TEST_F(FileStreams, GetsTable) {
    // The size counts the terminating zero, so size 4 gives at most 3 bytes a call: "abcdef\n"
    // comes as "abc", "def" and "\n". With size 3, "ab\r\ncd" fills the buffer with "ab" and the
    // CR LF pair then arrives as a lone "\n". Size 1 has room for the zero alone, so FileGets
    // gives null at once and there are no lines.
    const struct {
        const char* text;
        int size;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", 64, {"a\n", "b\n"}},
        {"a\rb\n", 64, {"a\rb\n"}},
        {"x\ny", 64, {"x\n", "y"}},
        {"only", 64, {"only"}},
        {"", 64, {}},
        {"abcdef\n", 4, {"abc", "def", "\n"}},
        {"ab\r\ncd", 3, {"ab", "\n", "cd"}},
        {"end\r", 64, {"end\r"}},
        {"x", 1, {}},
    };
    for (const auto& c : cases) {
        RegisterMemoryFile("t.txt", c.text[0] ? c.text : "\0", std::strlen(c.text));
        // An empty text still opens as a file of length 0; it is the first FileGets that gives
        // null.
        TFile* file = FileOpen("t.txt", kFileRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(Lines(file, c.size), c.lines) << c.text;
        FileClose(file);
    }
}

TEST_F(FileStreams, GetcGivesBytesThenEnd) {
    Write("assets/ab.txt", "AB");
    ScanFolder("assets", "");
    TFile* file = FileOpen("ab.txt", kFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileGetc(file), 65);
    EXPECT_EQ(FileGetc(file), 66);
    EXPECT_EQ(FileGetc(file), -1);
    // Reading the last byte is not what is tested here: the flag is checked after a read that
    // found nothing more.
    EXPECT_TRUE(FileEof(file));
    FileClose(file);
}

TEST_F(FileStreams, BufferGrowsByDoubling) {
    TStringFileData data;
    ASSERT_TRUE(data.Open("", kFileWrite));
    EXPECT_EQ(data.GetBuffer(), nullptr);
    char bytes[100] = {};
    EXPECT_EQ(data.Write(bytes, 1), 1u);
    // Both capacities fit twice the sum of the old capacity and the bytes written: (0 + 1) * 2 is
    // 2, and (2 + 100) * 2 is 204.
    EXPECT_EQ(data.GetCapacity(), 2u);
    EXPECT_EQ(data.Write(bytes, 100), 100u);
    EXPECT_EQ(data.GetCapacity(), 204u);
    EXPECT_EQ(data.Length(), 101);

    // Writing inside the text overwrites; the length only grows.
    data.Seek(0, kSeekStart);
    EXPECT_EQ(data.Write("xy", 2), 2u);
    EXPECT_EQ(data.Length(), 101);
    EXPECT_EQ(std::string(data.GetBuffer(), 2), "xy");
    data.Close();
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(data.GetBuffer(), nullptr);
}

TEST_F(FileStreams, BufferRoundTripAndEndFlag) {
    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.Length(), 10);
    // The whole text comes back although the position is at the end after the write; ReadAllText
    // does not start from the current position.
    EXPECT_EQ(file.ReadAllText(), TString("0123456789"));
    file.Seek(0, kSeekStart);
    char back[16] = {};
    EXPECT_FALSE(file.Eof());
    // Asking for 16 bytes when 10 are left gives a short count and raises the end flag.
    EXPECT_EQ(file.Read(back, 16), 10u);
    EXPECT_EQ(std::string(back, 10), "0123456789");
    EXPECT_TRUE(file.Eof());
    file.Seek(-1, kSeekEnd);  // a seek that needs no cap clears the flag
    EXPECT_FALSE(file.Eof());
    // Position 50 lies beyond the 10 bytes, so the seek stops at 10 and does not extend the
    // buffer.
    file.Seek(50, kSeekStart);
    EXPECT_EQ(file.Tell(), 10);
}

TEST_F(FileStreams, MemoryFileIsBoundedAndReadOnly) {
    const char block[5] = {'h', 'e', 'l', 'l', 'o'};
    // The block has no terminating zero, so the registered size of 5 is the sole bound for reads
    // and seeks.
    RegisterMemoryFile("block.bin", block, sizeof(block));
    TFile file;
    EXPECT_FALSE(file.Open("block.bin", kFileWrite));
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open("block.bin", kFileRead));
    char out[10];
    EXPECT_EQ(file.Read(out, 10), 5u);
    EXPECT_TRUE(file.Eof());
    file.Seek(100, kSeekStart);
    EXPECT_EQ(file.Tell(), 5);
    // From 5 this would lead to -2. The position does not go to 0 but ends at the length, so a
    // following read gives nothing.
    file.Seek(-7, kSeekCurrent);  // before the start: capped at the length as well
    EXPECT_EQ(file.Tell(), 5);
    EXPECT_EQ(file.Write("x", 1), 0u);

    // Removing the name makes it unreachable; a bad block name never opens.
    RegisterMemoryFile("block.bin", nullptr, 0);
    EXPECT_FALSE(FileExists("block.bin"));
    TMemoryFile raw;
    EXPECT_FALSE(raw.Open("&0,5", kFileRead));
    EXPECT_FALSE(raw.Open("&12345", kFileRead));
}

TEST_F(FileStreams, DiskModes) {
    SetFileSystemRoots((m_root / "user").c_str(), "", "");
    std::filesystem::create_directories(m_root / "user");
    TFile file;
    EXPECT_FALSE(file.Open("user:new.txt", kFileReadWrite));  // must exist
    ASSERT_TRUE(file.Open("user:new.txt", kFileWrite));
    EXPECT_EQ(FilePuts(nullptr, "x"), 0u);
    EXPECT_EQ(file.Write("abc", 3), 3u);
    file.Close();
    // Append starts behind the existing "abc", so the file holds "abcde" after this.
    ASSERT_TRUE(file.Open("user:new.txt", kFileAppend));
    EXPECT_EQ(file.Write("de", 2), 2u);
    file.Close();
    // Opening for reading and writing keeps the content and starts at 0, so the single "X"
    // replaces the "a" and the result is "Xbcde".
    ASSERT_TRUE(file.Open("user:new.txt", kFileReadWrite));
    EXPECT_EQ(file.Write("X", 1), 1u);
    file.Close();
    EXPECT_EQ(Read("user/new.txt"), "Xbcde");
}

TEST_F(FileStreams, ClosedHandlesGiveNeutralValues) {
    TFile file;
    char byte = 0;
    // Tell and Seek answer -1 on a closed file, while counts and lengths answer 0, so a caller can
    // tell "no position" from "at the start".
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.Write(&byte, 1), 0u);
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(file.Seek(0, kSeekStart), -1);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_TRUE(file.ReadAllText().IsEmpty());

    // A failed FileOpen gives null, and callers may pass that on unchecked: the free functions
    // below accept it and answer as they do at the end of a file or on an error.
    EXPECT_EQ(FileOpen("missing.txt", kFileRead), nullptr);
    EXPECT_TRUE(FileError(nullptr));
    EXPECT_EQ(FileGetc(nullptr), -1);
    EXPECT_EQ(FileTell(nullptr), -1);
    EXPECT_EQ(FileGets(nullptr, &byte, 1), nullptr);
    FileClose(nullptr);
}

}  // namespace
