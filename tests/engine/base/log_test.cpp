// SPDX-License-Identifier: MIT
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/base/format.h"

using namespace QN50;

namespace {

namespace fs = std::filesystem;

// Checks the log file: the form of a line, the wrap back to the middle of the file, two writers at
// once and a write that fails. The fixture makes a temporary root for each test; a test points
// InitLog at a folder inside it, logs lines and reads the raw file back through Contents. Where a
// line should start is worked out by NextLineStart from line lengths alone, independently of the
// log. The chosen folder is state shared by all calls to Log, so TearDown switches the log off
// before deleting the files.
const std::string kBanner = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
constexpr size_t kStampLength = 24;  // "Wed Jun 30 21:49:08 1993"

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qn_log_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Only named here and not created, so that a test can see InitLog create it.
        m_folder = m_root / "user";
    }
    void TearDown() override {
        InitLog(TString());
        fs::remove_all(m_root);
    }

    // Reads in binary and in full, zero bytes included, so offsets in the returned text are
    // offsets in the file. A file that cannot be opened gives an empty string.
    std::string Contents() const {
        std::ifstream in(m_folder / "logfile.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_root;
    fs::path m_folder;
};

// "Wed Jun 30 21:49:08 1993": letters, digits (the day may begin with a space) and separators in place.
bool LooksLikeCtime(const std::string& stamp) {
    // A and a stand for an upper and a lower case letter, 9 for a digit, _ for a space or a digit;
    // other characters must match exactly. The length is compared first, so the loop stays inside
    // both texts.
    const char* shape = "Aaa Aaa _9 99:99:99 9999";
    if (stamp.size() != std::strlen(shape)) return false;
    for (size_t i = 0; i < stamp.size(); ++i) {
        char c = stamp[i];
        bool ok = shape[i] == 'A'   ? std::isupper(static_cast<unsigned char>(c))
                  : shape[i] == 'a' ? std::islower(static_cast<unsigned char>(c))
                  : shape[i] == '9' ? std::isdigit(static_cast<unsigned char>(c))
                  : shape[i] == '_' ? c == ' ' || std::isdigit(static_cast<unsigned char>(c))
                                    : c == shape[i];
        if (!ok) return false;
    }
    return true;
}

// Where each line starts, simulated from the line lengths: the wrap rule on its own.
size_t NextLineStart(size_t& position, size_t lineLength) {
    // The limit is tested before a line is written, not after, so a line starting at exactly
    // 102400 still goes there and the file may end up to one line beyond the limit. The following
    // line then starts behind the banner, which itself lies at 51200.
    if (position > 102400) position = 51200 + kBanner.size();
    size_t start = position;
    position += lineLength;
    return start;
}

}  // namespace

TEST_F(LogFile, FirstLineRecreatesTheFileInCtimeForm) {
    Log("before the folder is chosen");  // lost
    fs::create_directories(m_folder);
    { std::ofstream(m_folder / "logfile.txt") << "a line of the previous run\n"; }

    InitLog(TString(m_folder.c_str()));
    EXPECT_STREQ(GetLogPath().CStr(), (m_folder / "logfile.txt").c_str());
    // InitLog has removed the file of the previous run, and a new one appears only with the first
    // line logged.
    EXPECT_FALSE(fs::exists(m_folder / "logfile.txt"));

    Log("100%s done %d");
    Log("second");
    std::string text = Contents();
    // Two stamps of 24 with ": " make 52, "100%s done %d" has 13 bytes and "second" 6, and each
    // line ends in a newline: 73 in all. The percent signs arrive unchanged because Log does not
    // treat its text as a format.
    ASSERT_EQ(text.size(), 2 * (kStampLength + 2) + 13 + 1 + 6 + 1);
    EXPECT_TRUE(LooksLikeCtime(text.substr(0, kStampLength))) << text;
    EXPECT_EQ(text.substr(kStampLength, 2), ": ");
    EXPECT_EQ(text.substr(kStampLength + 2, 14), "100%s done %d\n");
    EXPECT_EQ(text.substr(text.size() - 9), ": second\n");
}

TEST_F(LogFile, CreatesTheFolderAndTurnsOffWithAnEmptyOne) {
    InitLog(TString(m_folder.c_str()));
    EXPECT_TRUE(fs::is_directory(m_folder));
    InitLog(TString());
    EXPECT_TRUE(GetLogPath().IsEmpty());
    Log("nowhere");
    EXPECT_FALSE(fs::exists(m_folder / "logfile.txt"));
}

TEST_F(LogFile, WrapsBackBehindTheBanner) {
    InitLog(TString(m_folder.c_str()));
    const std::string message(73, 'x');  // lines of 100 bytes
    const size_t lineLength = kStampLength + 2 + message.size() + 1;
    size_t position = 0;
    size_t lines = 0;
    while (position <= 102400) {
        NextLineStart(position, lineLength);
        // 67 letters and a six-digit number keep each message at 73 bytes, so each line takes 24 +
        // 2 + 73 + 1 = 100. The last one starts at 102400 and the file ends at 102500.
        Log(TString((message.substr(0, 67) + std::to_string(100000 + lines++)).c_str()));
    }
    const size_t fullSize = position;
    ASSERT_EQ(fs::file_size(m_folder / "logfile.txt"), fullSize);

    size_t wrapped = NextLineStart(position, lineLength);
    Log("after the wrap");
    NextLineStart(position, lineLength);
    Log("and the next one");

    std::string text = Contents();
    ASSERT_EQ(wrapped, 51200 + kBanner.size());
    EXPECT_EQ(text.size(), fullSize);  // earlier bytes past the new position stay
    EXPECT_EQ(text.substr(51200, kBanner.size()), kBanner);
    // 17 is the length of ": after the wrap\n". The check starts behind the stamp because the time
    // is not known in advance.
    EXPECT_EQ(text.substr(wrapped + kStampLength, 17), ": after the wrap\n");
    size_t next = wrapped + kStampLength + 17;
    EXPECT_EQ(text.substr(next + kStampLength, 19), ": and the next one\n");
}

TEST_F(LogFile, TwoThreadsLoseNoLine) {
    InitLog(TString(m_folder.c_str()));
    // The number stays within five digits, so each text is exactly 7 characters long. 20000 lines
    // of 34 bytes are 680000 bytes, which takes the file through the wrap many times.
    constexpr int kLines = 10000;
    auto writer = [](char name) {
        char text[16];
        for (int i = 0; i < kLines; ++i) {
            std::snprintf(text, sizeof(text), "%c %05d", name, i);
            Log(text);
        }
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();

    // Every line has the same length, so where the next line starts follows from the number of lines
    // written; a line lost to a race would leave it short.
    const size_t lineLength = kStampLength + 2 + 7 + 1;
    size_t position = 0;
    for (int i = 0; i < 2 * kLines; ++i) NextLineStart(position, lineLength);
    // The marker also has 7 characters. If a line was lost, the log's own position differs from
    // the simulated one and the marker is not found here.
    size_t markerStart = NextLineStart(position, lineLength);
    Log("MARKER!");

    std::string text = Contents();
    ASSERT_EQ(text.substr(markerStart + kStampLength, 10), ": MARKER!\n");

    // Behind the last banner the lines run on without a gap for either thread.
    size_t from = text.rfind(kBanner) + kBanner.size();
    int last[2] = {-1, -1};
    for (size_t at = from; at < markerStart; at += lineLength) {
        std::string line = text.substr(at + kStampLength + 2, 7);
        int who = line[0] - 'a';
        // Has to stop the test, since who is used as an index into last.
        ASSERT_TRUE(who == 0 || who == 1) << line;
        int number = std::stoi(line.substr(2));
        // The first line of a thread in this stretch has no predecessor to compare with; -1 marks
        // that. The threads may interleave freely, but each one's own numbers must rise by 1.
        if (last[who] >= 0) {
            EXPECT_EQ(number, last[who] + 1) << line;
        }
        last[who] = number;
    }
}

TEST(DxErrorText, NamesTheCodeAndTellsCodesApart) {
    TString lost = DxErrorText(0x88760868);
    TString memory = DxErrorText(0x8876017C);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with the name.
    EXPECT_EQ(std::string(lost.CStr()).rfind("D3DERR_DEVICELOST: ", 0), 0u);
    EXPECT_EQ(std::string(memory.CStr()).rfind("D3DERR_OUTOFVIDEOMEMORY: ", 0), 0u);
    EXPECT_NE(DxErrorText(0x12345678), DxErrorText(0x12345679));
}

TEST_F(LogFile, DxErrorLineForm) {
    InitLog(TString(m_folder.c_str()));
    LogDxError(0x88760868, "dxtexturedata", 42);
    std::string text = Contents();
    // Takes the description from DxErrorText itself, so this test depends on the form of the line
    // and not on the wording.
    std::string expected = std::string(": DX Error: ") + DxErrorText(0x88760868).CStr() +
                           " (0x88760868), File dxtexturedata, Line 42\n";
    EXPECT_EQ(text.substr(kStampLength), expected);
}

TEST_F(LogFile, AFailedWriteStopsTheLogWithoutLeavingAGap) {
    // The file may grow to 300 bytes only, as on a disk that fills up; the child's standard error goes
    // to a file of its own.
    const fs::path errors = m_root / "stderr.txt";
    // The file size limit and the ignored signal apply to a whole process and the limit cannot
    // simply be raised again, so they are confined to a child.
    pid_t child = fork();
    if (child == 0) {
        std::FILE* err = std::freopen(errors.c_str(), "w", stderr);
        // By default SIGXFSZ ends the process when a file passes its limit. Ignored, it lets the
        // write fail with an error, which is the case under test.
        signal(SIGXFSZ, SIG_IGN);
        InitLog(m_folder.c_str());
        struct rlimit small = {300, 300};
        if (!err || setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
        // Each line takes 24 + 2 + 48 + 1 = 75 bytes, so four of them fill the 300 exactly and the
        // fifth is the first to fail.
        for (int i = 0; i < 12; ++i) Log(FormatString("line %02d %s", i, std::string(40, 'x').c_str()));
        // _exit skips the flushing of the standard streams, so the complaint is pushed out by
        // hand. It also keeps the child from running the test program's exit handlers.
        std::fflush(stderr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string text = Contents();
    EXPECT_LE(text.size(), 300u);
    // A zero byte would mean that a later line was written beyond the end of the file, leaving a
    // hole.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find("line 00"), std::string::npos);
    std::ifstream in(errors);
    std::stringstream said;
    said << in.rdbuf();
    const std::string complaint = said.str();
    EXPECT_NE(complaint.find("cannot be written"), std::string::npos) << complaint;
    // The first and the last occurrence are the same one, although several lines failed.
    EXPECT_EQ(complaint.find("cannot be written"), complaint.rfind("cannot be written")) << "said once";

    // Started again, the log writes once more.
    InitLog(m_folder.c_str());
    Log("again");
    EXPECT_NE(Contents().find(": again\n"), std::string::npos);
}
