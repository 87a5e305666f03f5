// SPDX-License-Identifier: MIT
// The high-score client's local tables: ranking, the row limit, keep-best, removing a player, the getters.
#include "engine/services/hiscores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/services/hiscore_test_support.h"

namespace QN50 {
namespace {

using Hiscores = qntest::HiscoreTest;

// Logs scores through the client and compares the tables it keeps. A row goes to the player and
// mode last given through SetInfo, so these are set before each LogHighScore, and Rows and the
// getters then read the current mode's table. Tests about ranking alone use a client that does not
// persist; the others decipher the score file from disk to see what was saved.
struct TLogged {
    const char* player;
    int score;
    bool keepBest;
};

// "name score rank" of every row of the current mode's table.
std::vector<std::string> Rows(const TKvHiscores& client) {
    std::vector<std::string> rows;
    // The count is asked for the same list as the rows, so each index must succeed; the outputs
    // passed as null are ones this helper does not need.
    for (int i = 0; i < client.GetScoreCount(true); ++i) {
        int rank = 0, score = 0;
        TString name;
        EXPECT_TRUE(client.GetScore(true, i, &rank, &name, nullptr, &score, nullptr));
        rows.push_back(std::string(name.CStr()) + " " + std::to_string(score) + " " + std::to_string(rank));
    }
    return rows;
}

TEST_F(Hiscores, RanksEqualScoresTogetherAndPutsTheNewerOneLast) {
    // In the first case 90, 80, 80, 70 rank 1, 2, 2, 4: equal scores share a rank and the next one
    // skips the places they took. Among equals the earlier logged row stands first.
    const struct {
        const char* what;
        std::vector<TLogged> logged;
        std::vector<std::string> rows;
    } cases[] = {
        {"competition ranking",
         {{"Ann", 80, false}, {"Bob", 90, false}, {"Cid", 80, false}, {"Dee", 70, false}},
         {"Bob 90 1", "Ann 80 2", "Cid 80 2", "Dee 70 4"}},
        {"several rows per player",
         {{"Ann", 10, false}, {"Ann", 30, false}, {"Ann", 10, false}},
         {"Ann 30 1", "Ann 10 2", "Ann 10 2"}},
        {"keep best: lower and equal change nothing",
         {{"Ann", 50, true}, {"Bob", 40, true}, {"Ann", 40, true}, {"Ann", 50, true}},
         {"Ann 50 1", "Bob 40 2"}},
        {"keep best: higher replaces",
         {{"Ann", 50, true}, {"Bob", 60, true}, {"Ann", 70, true}},
         {"Ann 70 1", "Bob 60 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client that neither loads nor saves a file, so no case sees rows of the one
        // before.
        auto client = Client("", "mode", false);
        for (const TLogged& entry : c.logged) {
            // The client starts with an empty player, so the name has to be given before each
            // score.
            client->SetInfo(1, entry.player);
            client->LogHighScore(entry.score, entry.keepBest, "");
        }
        EXPECT_EQ(Rows(*client), c.rows);
    }
}

TEST_F(Hiscores, KeepBestKeepsTheRowsGuid) {
    auto client = Client();
    client->LogHighScore(50, true, "");
    const std::string first = PlainScoreFile();
    const size_t at = first.find("guid=\"");
    ASSERT_NE(at, std::string::npos) << first;
    // The search text is 6 characters long, so the value begins at + 6; its 32 characters are
    // looked up again after the better score has replaced the row.
    const std::string guid = first.substr(at + 6, 32);
    client->LogHighScore(90, true, "");
    const std::string second = PlainScoreFile();
    EXPECT_NE(second.find("score=\"90\""), std::string::npos) << second;
    EXPECT_NE(second.find(guid), std::string::npos) << second;
    EXPECT_EQ(second.find("score=\"50\""), std::string::npos) << second;
}

TEST_F(Hiscores, ATableHoldsAtMostFiveHundredRows) {
    auto client = Client("Ann", "easy", false);
    // Logs 1000 down to 501, which is 500 different scores, so the table is exactly full with 501
    // as its lowest.
    for (int score = 1000; score > 500; --score) client->LogHighScore(score, false, "");
    ASSERT_EQ(client->GetScoreCount(true), TKvHiscores::kMaxRows);

    client->SetInfo(1, "Low");
    client->LogHighScore(501, false, "");  // equal to the lowest: no room after it
    client->LogHighScore(7, false, "");
    EXPECT_EQ(client->GetScoreCount(true), TKvHiscores::kMaxRows);
    // Neither score found room, so this player has no row at all.
    EXPECT_FALSE(client->GetPlayerScore(2, nullptr, nullptr, nullptr));

    client->SetInfo(1, "Top");
    // Enters at the top and pushes 501 off the end, which keeps the count unchanged.
    client->LogHighScore(5000, false, "");
    EXPECT_EQ(client->GetScoreCount(true), TKvHiscores::kMaxRows);
    int score = 0, rank = 0;
    ASSERT_TRUE(client->GetScore(true, 0, &rank, nullptr, nullptr, &score, nullptr));
    EXPECT_EQ(score, 5000);
    ASSERT_TRUE(client->GetScore(true, TKvHiscores::kMaxRows - 1, &rank, nullptr, nullptr, &score, nullptr));
    EXPECT_EQ(score, 502);
    // 5000 ranks 1 and 1000 ranks 2, so 502, which is 498 places below 1000, ranks 500.
    EXPECT_EQ(rank, TKvHiscores::kMaxRows);
}

TEST_F(Hiscores, RemovingAPlayerRanksTheRestAgain) {
    // Medals come only from the score file.
    Write("user/hiscore.dat",
          EncipherScoreFile(
              "<?xml version=\"1.0\"?>\n"
              "<medals user=\"Ann\"><medal medalname=\"Gold\" type=\"game\" mode=\"\" gameData=\"\" "
              "submit=\"0\"/></medals>"));
    // Made only after the file has been written, since the medal counted next must be loaded from
    // it.
    auto client = Client("Ann", "easy");
    EXPECT_EQ(client->NumEarnedMedals(), 1);
    for (const auto& [player, score] :
         std::vector<std::pair<const char*, int>>{{"Ann", 90}, {"Bob", 80}, {"Ann", 70}, {"Cid", 60}}) {
        client->SetInfo(1, player);
        client->LogHighScore(score, false, "");
    }
    client->SetInfo(2, "hard");
    // The loop above ended on another player, so the name is set again before the score in the
    // second mode.
    client->SetInfo(1, "Ann");
    client->LogHighScore(5, false, "");

    // Reaches beyond the current mode: the row in "hard", both rows in "easy" and the medal all
    // go. In "easy" the remaining 80 and 60 move up from ranks 2 and 4 to 1 and 2.
    client->RemovePlayerScores("Ann");
    EXPECT_EQ(client->GetScoreCount(true), 0);  // the table stays, empty
    client->SetInfo(2, "easy");
    EXPECT_EQ(Rows(*client), (std::vector<std::string>{"Bob 80 1", "Cid 60 2"}));
    EXPECT_EQ(client->NumEarnedMedals(), 0);
    EXPECT_EQ(PlainScoreFile().find("Ann"), std::string::npos) << PlainScoreFile();
}

TEST_F(Hiscores, GettersAnswerForThePlayerAndMode) {
    auto client = Client("Ann", "easy", false);
    EXPECT_EQ(client->GetScoreCount(true), 0);
    EXPECT_FALSE(client->GetScore(true, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(client->GetPlayerScore(2, nullptr, nullptr, nullptr));

    client->SetInfo(1, "Bob");
    client->LogHighScore(90, false, "bob's");
    client->SetInfo(1, "Ann");
    client->LogHighScore(40, false, "first");
    client->LogHighScore(60, false, "second");

    // Neither -1 can be a result expected below, so an output left unwritten would be noticed.
    int score = -1, rank = -1;
    TString data;
    bool flag = false;
    // Of this player's 40 and 60 the better row is answered. It stands below the other player's
    // 90, hence rank 2, and the data comes from that same row.
    ASSERT_TRUE(client->GetPlayerScore(2, &score, &rank, &data));
    EXPECT_EQ(score, 60);
    EXPECT_EQ(rank, 2);
    EXPECT_STREQ(data.CStr(), "second");
    ASSERT_TRUE(client->GetPlayerScore(0, &score, &rank, &data));  // nothing submitted yet
    EXPECT_EQ(score, 60);
    EXPECT_FALSE(client->GetPlayerScore(3, &score, &rank, &data));
    EXPECT_FALSE(client->GetPlayerScore(1, &score, &rank, &data));  // no server list yet

    ASSERT_TRUE(client->GetScore(true, 0, nullptr, nullptr, &flag, nullptr, &data));
    EXPECT_TRUE(flag);
    EXPECT_STREQ(data.CStr(), "bob's");
    // Three rows are logged, so valid indexes run from 0 to 2; the values just outside on either
    // side are refused.
    EXPECT_FALSE(client->GetScore(true, 3, &rank, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(client->GetScore(true, -1, &rank, nullptr, nullptr, nullptr, nullptr));

    client->SetInfo(2, "hard");
    EXPECT_EQ(client->GetScoreCount(true), 0);
    client->LogHighScore(1, false, "");  // a new mode gets its table on its first score
    EXPECT_EQ(client->GetScoreCount(true), 1);
    EXPECT_EQ(client->GetScoreCount(false), 0);
    EXPECT_EQ(client->GetCategoryCount(), 0);
    // Preset so that the check below can show that a failed call leaves the output as it was.
    TString name = "untouched";
    EXPECT_FALSE(client->GetCategoryName(0, &name));
    EXPECT_STREQ(name.CStr(), "untouched");
}

TEST_F(Hiscores, WithoutAKeyScoresAreKeptForTheRunOnly) {
    // A file written with the key stays as it is: a keyless run can neither read it nor write one that a
    // run with the key could read.
    {
        // Scoped so that this client is gone before the file is read and the key is taken away.
        TKvHiscores keyed(true);
        keyed.SetInfo(2, "easy");
        keyed.LogHighScore(5, false, "");
    }
    const std::string saved = Read("user/hiscore.dat");
    ASSERT_FALSE(saved.empty());
    // Cleared before the next client is constructed, because the logged error concerns a key
    // missing at construction.
    SetConfig("encryptionkey", "");
    {
        TKvHiscores client(true);
        client.SetInfo(2, "easy");
        // The 5 in the file does not appear, while the 10 logged next is still counted in memory.
        EXPECT_EQ(client.GetScoreCount(true), 0);
        client.LogHighScore(10, false, "");
        EXPECT_EQ(client.GetScoreCount(true), 1);
    }
    EXPECT_NE(LogText().find("ERROR: No encryption key set before TKvHiscores construction!"),
              std::string::npos);
    EXPECT_NE(LogText().find("The settings give no data key"), std::string::npos);
    // Compared byte for byte, so even a rewrite with the same scores in another form would fail.
    EXPECT_EQ(Read("user/hiscore.dat"), saved);
    EXPECT_FALSE(qntest::fs::exists(m_root / "user/hiscore.dat.bad"));
    SetConfig("encryptionkey", qntest::kGameKey);
    TKvHiscores again(true);
    again.SetInfo(2, "easy");
    // One row with a score of 5 shows both that the file survived and that the keyless run's 10
    // did not reach it.
    ASSERT_EQ(again.GetScoreCount(true), 1);
    int score = 0;
    again.GetScore(true, 0, nullptr, nullptr, nullptr, &score, nullptr);
    EXPECT_EQ(score, 5);
}

}  // namespace
}  // namespace QN50
