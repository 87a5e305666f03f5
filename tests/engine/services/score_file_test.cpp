// SPDX-License-Identifier: MIT
// The local score file: its checksum, round trips, damaged and crafted files, and how it is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/services/hiscores.h"
#include "shim/win/atomic_file.h"
#include "tests/engine/services/hiscore_test_support.h"

namespace QN50 {
namespace {

namespace fs = std::filesystem;

using ScoreFile = qntest::HiscoreTest;

// The two lines separate two stages of loading. The first is expected when the stored checksum
// does not fit the deciphered bytes, the second when the checksum fits but the text inside is
// refused as XML.
constexpr const char* kMismatch = "HiScores: Checksum did not match! Ignoring saved score data.";
constexpr const char* kUnreadable = "HiScores: Saved score data could not be read.";

TEST(ScoreFileChecksum, XorsTheBytesIntoFourLanes) {
    // Byte i goes into bits 8 * (i % 4) of the result. 'a', 'b', 'c' are 0x61, 0x62, 0x63 and fill
    // the lowest three lanes, giving 0x00636261 with the top lane still 0.
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The length alone decides what is read: with 0 the array is there but adds nothing.
    EXPECT_EQ(ScoreFileChecksum(0, abc), 0u);
    EXPECT_EQ(ScoreFileChecksum(3, abc), 0x00636261u);
    // Nine bytes wrap round the lanes twice and leave one over. 1 ^ 0x10 is 0x11 in lane 0, and
    // likewise 0x22, 0x33 and 0x44 above it; the ninth byte, 0xff, falls into lane 0 again, so the
    // result is 0x443322ee.
    const uint8_t words[] = {1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40, 0xff};
    EXPECT_EQ(ScoreFileChecksum(9, words), 0x44332211u ^ 0xffu);
}

TEST_F(ScoreFile, KeepsRowsLoginsAndMedalsAcrossRuns) {
    // The login and the medals are seeded in the file, because the first client below only logs
    // scores. Its saves rewrite the whole file, so what it loaded and did not touch has to be
    // written out again as well.
    Write("user/hiscore.dat",
          EncipherScoreFile("<?xml version=\"1.0\"?>\n"
                            "<medals user=\"Ann\"><medal medalname=\"Gold\" type=\"type\" mode=\"easy\" "
                            "gameData=\"g\" submit=\"1\"/><medal medalname=\"Tin\" type=\"game\" mode=\"\" "
                            "gameData=\"\" submit=\"0\"/></medals>"
                            "<user player=\"Ann\" name=\"ann@example.test\" pass=\"p&amp;w\"/>"));
    {
        // This client is gone before the next one is made, so whatever the second client reports
        // can only have come from the file.
        auto client = Client("Ann", "easy");
        client->LogHighScore(70, false, "");
        client->SetInfo(0, "de");
        // The name holds a quote, an ampersand, angle brackets and a letter outside ASCII. Saved
        // as an attribute value it breaks the XML unless it is escaped, and it has to come back
        // unchanged for the second client to find its row.
        client->SetInfo(1, "Zoë \"Z\" <&>");
        client->LogHighScore(80, false, "level=3");
    }
    const std::string plain = PlainScoreFile();
    EXPECT_EQ(plain.rfind("<?xml version=\"1.0\"?>\n", 0), 0u) << plain;
    // Empty values are left out of a row.
    const size_t row = plain.find("score=\"70\"");
    ASSERT_NE(row, std::string::npos) << plain;
    // The search is cut off at the end of this row, since the row for 80 and the Gold medal do
    // carry gameData and would match in the whole text.
    EXPECT_EQ(plain.substr(row, plain.find("/>", row) - row).find("gameData"), std::string::npos) << plain;

    auto client = Client("Zoë \"Z\" <&>", "easy");
    int score = 0, rank = 0;
    TString data, name;
    ASSERT_TRUE(client->GetPlayerScore(2, &score, &rank, &data));
    EXPECT_EQ(score, 80);
    // 80 was logged after 70 but beats it, so it holds rank 1.
    EXPECT_EQ(rank, 1);
    EXPECT_STREQ(data.CStr(), "level=3");
    client->SetInfo(1, "Ann");
    // The index counts from 0: 1 is the second row, the 70 logged as Ann. Her row was saved
    // without gameData, and the missing attribute reads back as an empty string.
    ASSERT_TRUE(client->GetScore(true, 1, &rank, &name, nullptr, &score, &data));
    EXPECT_STREQ(name.CStr(), "Ann");
    EXPECT_STREQ(data.CStr(), "");
    TString account, password;
    // The login is looked up by the current player name, which is why SetInfo(1, "Ann") has to
    // come first. The stored p&amp;w is unescaped to p&w.
    ASSERT_TRUE(client->GetUserLogin(&account, &password));
    EXPECT_STREQ(account.CStr(), "ann@example.test");
    EXPECT_STREQ(password.CStr(), "p&w");
    EXPECT_EQ(client->NumEarnedMedals(), 2);
    // Only Gold has submit="1"; Tin has submit="0" and counts as earned but not as waiting.
    EXPECT_EQ(client->NumMedalsToSubmit(), 1);
    // Starts at a value that is neither expected answer, so the call has to write it: type="type"
    // gives 1 and type="game" gives 0.
    int perMode = -1;
    TString mode;
    ASSERT_TRUE(client->GetMedal(0, &name, &perMode, &mode, &data));
    EXPECT_STREQ(name.CStr(), "Gold");
    EXPECT_EQ(perMode, 1);
    EXPECT_STREQ(mode.CStr(), "easy");
    EXPECT_STREQ(data.CStr(), "g");
    ASSERT_TRUE(client->GetMedal(1, nullptr, &perMode, nullptr, nullptr));
    EXPECT_EQ(perMode, 0);
    // There are two medals, so index 2 is one past the end and is refused through the return
    // value.
    EXPECT_FALSE(client->GetMedal(2, &name, &perMode, &mode, &data));
}

TEST_F(ScoreFile, IsWrittenAsideThenRenamedAndOnlyItsOwnerMayReadIt) {
    Client()->LogHighScore(10, false, "");
    struct stat info {};
    ASSERT_EQ(stat((m_root / "user/hiscore.dat").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions: read and
    // write for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing but the file itself: no temporary file, no copy set aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "user"), fs::directory_iterator()), 1);

    // Without persist the file is read but never written.
    const std::string before = Read("user/hiscore.dat");
    // The third argument is persist. Adding and removing scores both change the table in memory,
    // so either would show in the bytes if it led to a save.
    auto reader = Client("Bob", "easy", false);
    EXPECT_EQ(reader->GetScoreCount(true), 1);
    reader->LogHighScore(20, false, "");
    reader->RemovePlayerScores("Ann");
    EXPECT_EQ(Read("user/hiscore.dat"), before);

    // With no file there is nothing to preserve, yet a client without persist must not create one
    // either.
    fs::remove(m_root / "user/hiscore.dat");
    Client("Bob", "easy", false)->LogHighScore(5, false, "");
    EXPECT_FALSE(fs::exists(m_root / "user/hiscore.dat"));
}

TEST_F(ScoreFile, ADamagedFileIsIgnoredKeptAsideAndThePlayerIsToldWhere) {
    Client()->LogHighScore(10, false, "");
    const std::string good = Read("user/hiscore.dat");
    std::string flipped = good;
    flipped[3] ^= 0x01;
    std::string trailer = good;
    // The last 8 bytes of the file are the trailer, so size() - 2 lies inside it and the payload
    // stays intact.
    trailer[good.size() - 2] ^= 0x80;
    const struct {
        const char* what;
        std::string bytes;
        // nullptr marks the case in which the file is still moved aside but nothing is logged,
        // printed or put before the player.
        const char* logged;
    } cases[] = {
        {"a flipped payload byte", flipped, kMismatch},
        {"a changed trailer", trailer, kMismatch},
        {"another key",
         EncipherScoreFile("<?xml version=\"1.0\"?>\n<score name=\"easy\"><row rank=\"1\" "
                           "score=\"5\" submit=\"0\"/></score>",
                           true, "SomeOtherKey"),
         kMismatch},
        {"a payload that is no whole block", good.substr(0, good.size() - 9) + good.substr(good.size() - 8),
         kMismatch},
        {"eight bytes", good.substr(0, 8), nullptr},
    };
    const std::string file = (m_root / "user/hiscore.dat").string();
    const std::string told = "The high scores could not be read: the score file " + file +
                             " is damaged. It is kept as " + file + ".bad, and the high scores start empty.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the plain .bad name again. With a copy left from the case before, this one would
        // go to .bad.1 and the expected message would name the wrong file.
        fs::remove(m_root / "user/hiscore.dat.bad");
        ClearLog();
        ClearPlayerNotices();
        Write("user/hiscore.dat", c.bytes);
        // A client that never writes the file leaves it where it is, and says nothing to the player.
        EXPECT_EQ(Client("Ann", "easy", false)->GetScoreCount(true), 0);
        EXPECT_EQ(Read("user/hiscore.dat"), c.bytes);
        EXPECT_TRUE(GetPlayerNotices().empty());

        ::testing::internal::CaptureStderr();
        // Loading, moving the file and telling the player all happen while the client is made, so
        // the capture has to surround this line.
        auto client = Client();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(client->GetScoreCount(true), 0);
        // Set aside at once, so that the player can be told where it is.
        EXPECT_FALSE(fs::exists(m_root / "user/hiscore.dat"));
        EXPECT_EQ(Read("user/hiscore.dat.bad"), c.bytes);
        if (c.logged) {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
            EXPECT_NE(LogText().find(told), std::string::npos) << LogText();
            // Equality, not a search: the message goes to stderr once, with its prefix, and
            // nothing else may be printed.
            EXPECT_EQ(said, "engine: " + told + "\n");
            ASSERT_EQ(GetPlayerNotices().size(), 1u);
            EXPECT_STREQ(GetPlayerNotices()[0].CStr(), told.c_str());
        } else {
            // Too short to have held a score.
            EXPECT_EQ(LogText().find("HiScores"), std::string::npos) << LogText();
            EXPECT_EQ(said, "");
            EXPECT_TRUE(GetPlayerNotices().empty());
        }
        client->LogHighScore(30, false, "");
        // The save that follows writes a new hiscore.dat and must leave the copy as it was set
        // aside.
        EXPECT_EQ(Read("user/hiscore.dat.bad"), c.bytes);
        EXPECT_NE(PlainScoreFile().find("score=\"30\""), std::string::npos);
    }
}

TEST_F(ScoreFile, AFullDiskKeepsThePreviousFileByteForByteAndIsSaidOnce) {
    auto client = Client();
    client->LogHighScore(10, false, "");
    const std::string before = Read("user/hiscore.dat");
    ClearLog();
    ::testing::internal::CaptureStderr();
    // Each failing save logs a different score, 20, 21 and 22, so the check at the end can tell
    // whether the score from each step survived in memory.
    int score = 20;
    for (const shim::TSaveStep step :
         {shim::TSaveStep::kWrite, shim::TSaveStep::kSync, shim::TSaveStep::kClose}) {
        SCOPED_TRACE(static_cast<int>(step));
        // The fault lasts for one turn of the loop. By the time 5 is logged below, none is in
        // force and that save goes through.
        shim::TScopedSaveFault full(step, ENOSPC);
        client->LogHighScore(score++, false, "");
        EXPECT_EQ(Read("user/hiscore.dat"), before);
        // The temporary file is gone.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_root / "user")) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"hiscore.dat"});
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string file = (m_root / "user/hiscore.dat").string();
    // Three saves fail but stderr holds only the first message, the one for the write step. The
    // log, checked next, has a line for each of the three.
    EXPECT_EQ(said, "engine: Saving " + file +
                        " failed: no space left on device (writing the temporary file); the previous file is "
                        "kept\n");
    const std::string log = LogText();
    for (const char* reason : {"(writing the temporary file)", "(flushing the temporary file to the disk)",
                               "(closing the temporary file)"}) {
        EXPECT_NE(log.find("Saving " + file + " failed: no space left on device " + reason),
                  std::string::npos)
            << log;
    }
    EXPECT_NE(log.find("HiScores: The score file could not be saved."), std::string::npos) << log;
    // The run's scores stayed in memory: the next save that succeeds keeps them all.
    client->LogHighScore(5, false, "");
    for (const char* kept : {"score=\"10\"", "score=\"20\"", "score=\"21\"", "score=\"22\"", "score=\"5\""}) {
        EXPECT_NE(PlainScoreFile().find(kept), std::string::npos) << kept;
    }
}

TEST_F(ScoreFile, EveryCopySetAsideIsKeptUnderItsOwnNumber) {
    Client()->LogHighScore(10, false, "");
    const std::string good = Read("user/hiscore.dat");
    std::vector<std::string> damaged;
    for (int i = 0; i < 3; ++i) {
        // Whole blocks of the payload cut off: the checksum no longer matches.
        const size_t cut = 8 * static_cast<size_t>(i + 1);
        // Cuts 8, 16 and 24 bytes from the end of the payload and puts the 8-byte trailer back.
        // The three files differ in length, so each copy can be matched to the run that set it
        // aside.
        damaged.push_back(good.substr(0, good.size() - 8 - cut) + good.substr(good.size() - 8));
        Write("user/hiscore.dat", damaged.back());
        Client()->LogHighScore(20 + i, false, "");
    }
    EXPECT_EQ(Read("user/hiscore.dat.bad"), damaged[0]);
    EXPECT_EQ(Read("user/hiscore.dat.bad.1"), damaged[1]);
    EXPECT_EQ(Read("user/hiscore.dat.bad.2"), damaged[2]);
    EXPECT_NE(PlainScoreFile().find("score=\"22\""), std::string::npos);

    // With every name taken the damaged file is not written over: the scores of the run stay in memory.
    for (int copy = 3; copy < kMaxSetAsideCopies; ++copy) {
        Write("user/hiscore.dat.bad." + std::to_string(copy), "x");
    }
    Write("user/hiscore.dat", damaged[0]);
    ClearPlayerNotices();
    auto client = Client();
    ASSERT_EQ(GetPlayerNotices().size(), 1u);
    EXPECT_NE(std::string(GetPlayerNotices()[0].CStr())
                  .find("It could not be moved aside, so new high scores are not saved in this run."),
              std::string::npos)
        << GetPlayerNotices()[0].CStr();
    client->LogHighScore(30, false, "");
    // The table still works without a file to save to: it started empty and holds just the 30,
    // while the damaged bytes stay on disk.
    EXPECT_EQ(client->GetScoreCount(true), 1);
    EXPECT_EQ(Read("user/hiscore.dat"), damaged[0]);
    EXPECT_EQ(Read("user/hiscore.dat.bad.2"), damaged[2]);
    EXPECT_NE(LogText().find("HiScores: The score file could not be saved."), std::string::npos);
}

TEST_F(ScoreFile, RunsWithoutTheKeyLeaveTheFileAndEveryCopyAlone) {
    // The runs of a game whose settings file is damaged: the key is missing in each.
    Client()->LogHighScore(10, false, "");
    // Two copies are in place beforehand, so a client that wrongly took the file for damaged would
    // make .bad.2, which each run checks for.
    Write("user/hiscore.dat.bad", "an earlier damaged file");
    Write("user/hiscore.dat.bad.1", "another");
    const std::string saved = Read("user/hiscore.dat");
    for (int run = 0; run < 3; ++run) {
        QN50::SetConfig("encryptionkey", "");
        // The scores 100 to 102 differ from the saved 10, so a save in any of these runs would
        // change the file.
        Client()->LogHighScore(100 + run, false, "");
        EXPECT_EQ(Read("user/hiscore.dat"), saved) << run;
        EXPECT_EQ(Read("user/hiscore.dat.bad"), "an earlier damaged file") << run;
        EXPECT_EQ(Read("user/hiscore.dat.bad.1"), "another") << run;
        EXPECT_FALSE(fs::exists(m_root / "user/hiscore.dat.bad.2")) << run;
    }
    // A run with the key reads the scores back and adds its own.
    QN50::SetConfig("encryptionkey", qntest::kGameKey);
    auto client = Client();
    // Just the 10 is there: the scores of the runs without the key were not stored anywhere.
    ASSERT_EQ(client->GetScoreCount(true), 1);
    client->LogHighScore(20, false, "");
    EXPECT_NE(PlainScoreFile().find("score=\"10\""), std::string::npos);
    EXPECT_FALSE(fs::exists(m_root / "user/hiscore.dat.bad.2"));
}

TEST_F(ScoreFile, CraftedContentsAreReadSafely) {
    const std::string header = "<?xml version=\"1.0\"?>\n";
    std::string deep = header;
    // 200,000 start tags that are never closed, 1.4 million characters in all. A reader that calls
    // itself for each level without a limit could run out of stack here instead of refusing the
    // text.
    for (int i = 0; i < 200000; ++i) deep += "<score>";
    const struct {
        const char* what;
        std::string plain;
        // Passed on to EncipherScoreFile; false leaves out the terminator, so reading on to a zero
        // byte would run past the text.
        bool terminate;
        int rows;
        const char* account;
        const char* logged;
    } cases[] = {
        // Nothing but the deciphered length ends this text.
        {"no terminator", header + "<score name=\"easy\"><row rank=\"1\" score=\"5\" submit=\"0\"/></score>",
         false, 1, nullptr, nullptr},
        {"nested too deep", deep, true, 0, nullptr, kUnreadable},
        {"not XML", "<score name=\"easy\"><row rank=1 score=5/></score>", true, 0, nullptr, kUnreadable},
        {"the later login wins, a table without rows is none",
         header + "<user player=\"Ann\" name=\"old\" pass=\"\"/><user player=\"Ann\" name=\"new\" pass=\"\"/>"
                  "<score name=\"easy\"/><medals user=\"\"><medal medalname=\"X\"/></medals>",
         true, 0, "new", nullptr},
        {"numbers that are not numbers read as 0",
         header + "<score name=\"easy\"><row rank=\"x\" score=\"\" submit=\"yes\" name=\"Ann\"/></score>",
         true, 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        // The contents are enciphered with a fitting checksum, so they get past that check and it
        // is the XML reader that has to cope with them.
        Write("user/hiscore.dat", EncipherScoreFile(c.plain, c.terminate));
        auto client = Client();
        EXPECT_EQ(client->GetScoreCount(true), c.rows);
        EXPECT_EQ(client->NumEarnedMedals(), 0);
        TString account;
        EXPECT_EQ(client->GetUserLogin(&account, nullptr), c.account != nullptr);
        if (c.account) {
            EXPECT_STREQ(account.CStr(), c.account);
        }
        if (c.logged) {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
        }
    }
    // Reads the file left by the last case in the table, so that case has to stay last. Starting
    // at -1 shows that the zeros are written by the call.
    int rank = -1, score = -1;
    ASSERT_TRUE(Client()->GetPlayerScore(0, &score, &rank, nullptr));  // "yes" is 0: not submitted
    EXPECT_EQ(rank, 0);
    EXPECT_EQ(score, 0);
}

}  // namespace
}  // namespace QN50
