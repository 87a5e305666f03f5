// SPDX-License-Identifier: MIT
// The exchange with a score server on 127.0.0.1: the requests and documents the client sends, every kind of
// reply, and the local server library in place of HTTP.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#if defined(QN_ASAN) || defined(QN_TSAN)
// The sanitizer runtime's own count (its header is not installed with the compiler here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/base/settings.h"
#include "engine/services/hiscores.h"
#include "shim/win/library.h"
#include "shim/win/machine.h"
#include "tests/engine/services/hiscore_test_support.h"
#include "tests/shim/net/loopback_server.h"
#include "tests/tree_paths.h"

namespace QN50 {
namespace {

namespace fs = std::filesystem;

using qntest::HttpReply;
using qntest::HttpRequest;
using qntest::LoopbackServer;

// Must match the client's general failure text byte for byte. It is expected where a request fails
// with nothing better to show the player: no connection, text that is not XML, a table reply
// without tables, or a protocol error while verbose mode is off.
constexpr const char* kNoConnection = "Unable to connect to server. Please try again later.";

// A test sets a reply with Answer, starts a request on a client, polls it to its end and then
// looks at both sides: what the client now holds and which form fields the server received. The
// address file is in place before a test makes its client.
class ScoreExchange : public qntest::HiscoreTest {
protected:
    void SetUp() override {
        HiscoreTest::SetUp();
        // The reply is looked up anew for each request, so a test can change it while the server
        // stays up. Both the handler and Answer take the mutex for that.
        m_server = std::make_unique<LoopbackServer>([this](const HttpRequest&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            return qntest::Reply(200, m_reply);
        });
        // The first line counts even without a line feed.
        Write("hiscoreserver.txt", m_server->Url("/go/hiscore"));
    }
    void TearDown() override {
        // The server has to stop first. Its handler uses m_mutex and m_reply, which are declared
        // after m_server and would therefore be destroyed before it if the server were left to the
        // fixture's destructor.
        m_server.reset();
        HiscoreTest::TearDown();
    }

    // The reply stays in force for every later request until the next call, so a test that sends
    // two requests after one Answer gets the same document twice.
    void Answer(const std::string& reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = reply;
    }

    // Polls until the request ends.
    int Poll(TKvHiscores& client, TString* message = nullptr, bool* qualified = nullptr) {
        return qntest::WaitWhileRunning([&] { return client.PollRequest(message, qualified); },
                                        kHiscorePollRunning);
    }

    // The form fields of the last request the server received.
    std::vector<std::pair<std::string, std::string>> LastFields() {
        // Every look at the fields also checks the method, the target and the content type of that
        // request. With no request received the list is empty, and the comparisons in the test
        // fail instead of reading past the end.
        const auto requests = m_server->Requests();
        if (requests.empty()) return {};
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().target, "/go/hiscore");
        EXPECT_EQ(requests.back().headers.at("content-type"), "application/x-www-form-urlencoded");
        return FormFields(requests.back().body);
    }

    // Log Ann and Bob scores in "easy" and gives Ann medals through the score file.
    std::unique_ptr<TKvHiscores> ClientWithScores() {
        // The file is written before the client is made. The two medals differ in their submit
        // flag: one of them counts as still to be submitted, yet a submission with medals carries
        // both.
        Write("user/hiscore.dat",
              EncipherScoreFile(
                  "<?xml version=\"1.0\"?>\n<medals user=\"Ann\">"
                  "<medal medalname=\"Gold\" type=\"type\" mode=\"easy\" gameData=\"\" submit=\"1\"/>"
                  "<medal medalname=\"Fast &amp; \" type=\"game\" mode=\"\" gameData=\"\" submit=\"0\"/>"
                  "</medals>"));
        auto client = Client("Bob", "easy");
        client->LogHighScore(20, false, "");
        // The first argument of SetInfo picks what is set: 0 the language, 1 the player, 2 the
        // game mode. Ann stays the current player when the helper returns, so submissions in the
        // tests are hers unless they switch.
        client->SetInfo(1, "Ann");
        client->LogHighScore(70, false, "lvl=9");
        // A second, lower row for Ann. A submission sends her best, 70 with "lvl=9", but has to
        // mark this one as submitted too.
        client->LogHighScore(40, false, "");
        return client;
    }

    std::unique_ptr<LoopbackServer> m_server;
    std::mutex m_mutex;
    // An empty root, served until a test calls Answer. A table request fails on it.
    std::string m_reply = "<hiscore/>";
};

TEST_F(ScoreExchange, ReadsTheServersTablesAndScores) {
    auto client = Client();
    Answer(
        "<hiscore><tables><table table=\"t-all\" name=\"All time\"/><table table=\"t-week\" name=\"This "
        "week\"/>"
        "</tables></hiscore>");
    // The tables have to be known before the scores: RequestScores takes an index into this list
    // and sends the id found there, so index 1 becomes "t-week" further down.
    client->RequestCategories();
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    EXPECT_EQ(FieldNames(LastFields()), "lang,ver,action,game");
    EXPECT_EQ(Field(LastFields(), "ver"), "1.0");
    EXPECT_EQ(Field(LastFields(), "action"), "tables");
    EXPECT_EQ(Field(LastFields(), "game"), "Quillmere");
    ASSERT_EQ(client->GetCategoryCount(), 2);
    TString name;
    ASSERT_TRUE(client->GetCategoryName(1, &name));
    EXPECT_STREQ(name.CStr(), "This week");

    client->LogHighScore(55, false, "");
    client->SetInfo(0, "fr");
    Answer(
        "<hiscore><scores><score rank=\"1\" score=\"90\" name=\"zed\" anonymous=\"true\"/>"
        "<score rank=\"2\" score=\"55\" name=\"Ann\" data=\"d\" ver=\"1.2.3\" guid=\"g1\" account=\"true\"/>"
        "<score rank=\"3\" score=\"10\" name=\"Cy\" account=\"true\"/></scores></hiscore>");
    client->RequestScores(1);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    EXPECT_EQ(FieldNames(LastFields()), "lang,ver,action,game,type,table,numScores");
    EXPECT_EQ(Field(LastFields(), "lang"), "fr");
    EXPECT_EQ(Field(LastFields(), "type"), "easy");
    EXPECT_EQ(Field(LastFields(), "table"), "t-week");
    // The client asks for 500 rows, which is also the most it keeps of a reply
    // (TKvHiscores::kMaxRows).
    EXPECT_EQ(Field(LastFields(), "numScores"), "500");
    // False selects the list that came from the server, not the rows logged on this machine.
    ASSERT_EQ(client->GetScoreCount(false), 3);
    int rank = 0, score = 0;
    bool anonymous = false;
    TString data;
    ASSERT_TRUE(client->GetScore(false, 0, &rank, &name, &anonymous, &score, &data));
    EXPECT_TRUE(anonymous);
    ASSERT_TRUE(client->GetScore(false, 1, &rank, &name, &anonymous, &score, &data));
    // Row 2 has no "anonymous" attribute, and a missing one reads as false. The flag still holds
    // true from row 1, so this also shows that GetScore writes it each time.
    EXPECT_FALSE(anonymous);
    EXPECT_STREQ(data.CStr(), "d");
    // The first row the server marks as the player's own.
    ASSERT_TRUE(client->GetPlayerScore(1, &score, &rank, nullptr));
    EXPECT_EQ(rank, 2);

    // A table outside the list sends none; the server list stays whatever mode is current.
    client->SetInfo(2, "hard");
    client->RequestScores(7);
    // Answer was not called again, so the same three rows come back and the count below stays 3.
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    EXPECT_EQ(FieldNames(LastFields()), "lang,ver,action,game,type,numScores");
    EXPECT_EQ(client->GetScoreCount(false), 3);
}

// A server that sends far more rows than the list asks for: the client keeps the rows asked for (the first
// ones), and the player's own row only when it is among them.
TEST_F(ScoreExchange, AListKeepsAtMostTheRowsAskedFor) {
    auto client = Client("Ann", "easy");
    std::string rows;
    constexpr int kSent = 100000;
    rows.reserve(static_cast<size_t>(kSent) * 48);
    for (int i = 1; i <= kSent; ++i) {
        // Rank and name rise with i while the score falls, so each row can be told by any of them.
        // The player's own row is number 700, on purpose beyond the 500 that are kept.
        rows += "<score rank=\"" + std::to_string(i) + "\" score=\"" + std::to_string(kSent - i) + "\" name=\"p" +
                std::to_string(i) + "\"" + (i == 700 ? " account=\"true\"" : "") + "/>";
    }
    Answer("<hiscore><scores>" + rows + "</scores></hiscore>");
    client->RequestScores(0);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    ASSERT_EQ(client->GetScoreCount(false), TKvHiscores::kMaxRows);
    int rank = 0, score = 0;
    TString name;
    // Index 499 must hold rank 500, "p500": the rows kept are the first in the order of the reply.
    // The next index, 500, is already out of range, and own row 700 is not found.
    ASSERT_TRUE(client->GetScore(false, TKvHiscores::kMaxRows - 1, &rank, &name, nullptr, &score, nullptr));
    EXPECT_EQ(rank, TKvHiscores::kMaxRows);
    EXPECT_STREQ(name.CStr(), "p500");
    EXPECT_FALSE(client->GetScore(false, TKvHiscores::kMaxRows, &rank, &name, nullptr, &score, nullptr));
    EXPECT_FALSE(client->GetPlayerScore(1, &score, &rank, nullptr));

    // A list started and given up for another request leaves nothing of itself: the next list is the
    // server table, read whole.
    client->RequestScores(0);
    // Three polls move the request on a little without waiting for its end, and their results do
    // not matter. Had any rows of the big list survived the new request, the count below would be
    // more than 1.
    for (int i = 0; i < 3; ++i) client->PollRequest(nullptr, nullptr);
    Answer("<hiscore><scores><score rank=\"1\" score=\"5\" name=\"Ann\" account=\"true\"/></scores></hiscore>");
    client->RequestScores(0);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    ASSERT_EQ(client->GetScoreCount(false), 1);
    ASSERT_TRUE(client->GetPlayerScore(1, &score, &rank, nullptr));
    EXPECT_EQ(score, 5);
}

// What the process holds, in MB: its resident size; under a sanitizer, whose allocator keeps freed memory
// aside for a while, the bytes its allocator has handed out and not had back.
double HeldMb() {
#if defined(QN_ASAN) || defined(QN_TSAN)
    // Dividing by 1 << 20 (1,048,576) turns bytes into MB, in both branches.
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1 << 20);
#else
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    // The first number in statm is the whole address space and is read just to get past it. The
    // second is the resident part; both count pages, so 25,600 resident pages of 4,096 bytes are
    // 100 MB.
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
#endif
}

// A list of 100,000 rows (about 6 MB) keeps only its 500 rows: once it is in, the memory it took is given
// back, after a second read as after the first.
TEST_F(ScoreExchange, AHundredThousandRowListLeavesNoMemoryBehind) {
    // As the program runs: large blocks go back to the system when freed.
    shim::ReturnLargeBlocksToSystem();
    auto client = Client("Ann", "easy");
    // A small list first: whatever the first request sets up for good (the transfer library, threads) is
    // not the list's.
    Answer("<hiscore><scores><score rank=\"1\" name=\"a\"/></scores></hiscore>");
    client->RequestScores(0);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    std::string reply = "<hiscore><scores>";
    for (int i = 1; i <= 100000; ++i) {
        reply += "<score rank=\"" + std::to_string(i) + "\" score=\"" + std::to_string(1000000 - i) +
                 "\" name=\"p" + std::to_string(i) + "\" guid=\"" + std::to_string(i) + "\"/>";
    }
    Answer(reply + "</scores></hiscore>");
    // Assigning a new string gives the buffer back, where clear() would keep its capacity. The
    // server's copy in m_reply stays for the whole test and is part of every reading, so it
    // cancels out in the differences.
    reply = std::string();
    const double before = HeldMb();
    client->RequestScores(0);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    const double afterFirst = HeldMb();
    client->RequestScores(0);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    const double afterSecond = HeldMb();
    EXPECT_EQ(client->GetScoreCount(false), TKvHiscores::kMaxRows);
    // The limit lies below the roughly 6 MB of the reply, so a client that held on to the text,
    // let alone a tree built from it, would go over it. The second difference catches memory that
    // grows with each request.
    EXPECT_LT(afterFirst - before, 4.0) << before << " MB before";
    EXPECT_LT(afterSecond - afterFirst, 4.0) << before << " MB before";
}

// A score list is read from its reply's text a part at a time, never as a whole tree; what is read is what
// the tree would give: the root's first "message", "protocolError" and "scores" children wherever they
// stand, and from the first "score" of that "scores" on as many elements as it has "score" children.
TEST_F(ScoreExchange, AScoreListIsReadAsItsTreeWouldGiveIt) {
    // In "elements among the rows" the list has two "score" children, so two elements are read,
    // starting at the first "score": "1 a" and then the bonus "7 b". The note stands before that
    // start and is passed over, and "2 c" is no longer reached.
    const struct {
        const char* what;
        const char* reply;
        // A failed request leaves no rows: in "a message after the rows" one row stands before the
        // message, yet the list must be empty.
        int result;
        const char* rows;  // "rank name" of each row read
        // "untouched" is the value the test puts in beforehand. It must still be there after a
        // success, since PollRequest writes a message when the request failed.
        const char* message;
    } cases[] = {
        {"names with references, and the own row", "<?xml version=\"1.0\"?>\n<hiscore><scores>"
         "<score rank=\"1\" score=\"9\" name=\"A &amp; B\"/><score rank=\"2\" name=\"C\" account=\"true\">"
         "<x/></score></scores></hiscore>",
         kHiscorePollDone, "1 A & B,2 C", "untouched"},
        {"elements among the rows", "<hiscore><scores><note/><score rank=\"1\" name=\"a\"/><bonus rank=\"7\" "
         "name=\"b\"/><score rank=\"2\" name=\"c\"/></scores></hiscore>",
         kHiscorePollDone, "1 a,7 b", "untouched"},
        {"a message after the rows", "<hiscore><scores><score rank=\"1\" name=\"a\"/></scores>"
         "<message><![CDATA[Closed <today>]]></message></hiscore>",
         kHiscorePollFailed, "", "Closed <today>"},
        {"the first of two lists", "<hiscore><scores/><scores><score rank=\"1\" name=\"a\"/></scores>"
         "</hiscore>", kHiscorePollDone, "", "untouched"},
        {"the first root only", "<hiscore><scores><score rank=\"3\" name=\"a\"/></scores></hiscore>"
         "<hiscore><message>ignored</message></hiscore>",
         kHiscorePollDone, "3 a", "untouched"},
        {"rows deeper than the list", "<hiscore><data><scores><score rank=\"1\"/></scores></data></hiscore>",
         kHiscorePollFailed, "", kNoConnection},
        {"another root", "<scores><score rank=\"1\" name=\"a\"/></scores>", kHiscorePollFailed, "",
         kNoConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client for each case, so that rows and tables of the case before cannot hide a
        // wrong result.
        auto client = Client();
        // A table list first, so that a failed score list keeps the player's message.
        Answer("<hiscore><tables><table table=\"t\" name=\"All\"/></tables></hiscore>");
        // Without the tables the last two cases would end with the text about missing category
        // information, not with the connection message.
        client->RequestCategories();
        ASSERT_EQ(Poll(*client), kHiscorePollDone);
        Answer(c.reply);
        client->RequestScores(0);
        TString message = "untouched";
        EXPECT_EQ(Poll(*client, &message), c.result);
        EXPECT_STREQ(message.CStr(), c.message);
        std::string rows;
        for (int i = 0; i < client->GetScoreCount(false); ++i) {
            int rank = 0;
            TString name;
            ASSERT_TRUE(client->GetScore(false, i, &rank, &name, nullptr, nullptr, nullptr));
            if (i > 0) rows += ',';
            rows += std::to_string(rank);
            rows += ' ';
            rows += name.CStr();
        }
        EXPECT_EQ(rows, c.rows);
    }
    // The own row is the one the server marks.
    auto client = Client();
    // The marked row here has a child element and no score attribute, and must be found all the
    // same.
    Answer(cases[0].reply);
    client->RequestScores(0);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    int score = 0, rank = 0;
    ASSERT_TRUE(client->GetPlayerScore(1, &score, &rank, nullptr));
    EXPECT_EQ(rank, 2);
}

TEST_F(ScoreExchange, FindsThePlayersServerRowByItsGuid) {
    auto client = Client();
    client->LogHighScore(60, false, "");
    const std::string plain = PlainScoreFile();
    // The player has logged a single score, so the first guid in the deciphered file is the right
    // one. The 6 skips the characters of guid=" and the 32 is the length of the guid itself.
    const std::string guid = plain.substr(plain.find("guid=\"") + 6, 32);
    Answer(
        "<hiscore><scores><score rank=\"1\" score=\"60\" name=\"Ann\" guid=\"other\"/>"
        "<score rank=\"2\" score=\"60\" name=\"Ann\" guid=\"" +
        guid + "\"/></scores></hiscore>");
    // Both server rows have the same score and name, and neither is marked with "account", so the
    // guid alone can tell them apart. The index -1 names no table.
    client->RequestScores(-1);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    int rank = 0;
    ASSERT_TRUE(client->GetPlayerScore(1, nullptr, &rank, nullptr));
    EXPECT_EQ(rank, 2);
}

TEST_F(ScoreExchange, ARegisteredSubmissionSendsTheBestScoreWithTheMedals) {
    auto client = ClientWithScores();
    Answer("<hiscore><score/></hiscore>");
    // The third argument asks for the login to be kept, the fourth says what to send. The
    // ampersand in the password tests its way into the XML document and back out of the stored
    // login.
    ASSERT_TRUE(client->Submit("ann.k", "pw&1", true, kSubmitScore | kSubmitMedals));
    bool qualified = false;
    ASSERT_EQ(Poll(*client, nullptr, &qualified), kHiscorePollDone);
    EXPECT_TRUE(qualified);

    const auto fields = LastFields();
    EXPECT_EQ(FieldNames(fields), "lang,ver,game,action,score");
    EXPECT_EQ(Field(fields, "action"), "submit");
    // The form field holds the document enciphered, so it has to be deciphered before it can be
    // compared.
    const std::string document = Decipher(Field(fields, "score"));
    // rfind with position 0 tests whether the text starts with the given one, without searching
    // the rest.
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\"?>\n<score guid=\"", 0), 0u) << document;
    EXPECT_NE(
        document.find("name=\"ann.k\" password=\"pw&amp;1\" type=\"easy\" game=\"Quillmere\" score=\"70\" "
                      "data=\"lvl=9\" ver=\"1.2.3\">"),
        std::string::npos)
        << document;
    EXPECT_NE(document.find("<medal name=\"Gold\" per=\"type\" />"), std::string::npos) << document;
    EXPECT_NE(document.find("<medal name=\"Fast &amp; \" per=\"game\" />"), std::string::npos) << document;

    // Every row of the player in the mode is submitted, and the medals; the login is kept.
    EXPECT_FALSE(client->GetPlayerScore(0, nullptr, nullptr, nullptr));
    EXPECT_EQ(client->NumMedalsToSubmit(), 0);
    // A second client shows that the marks and the login were saved, and are not just held in
    // memory by the first one.
    auto again = Client("Ann", "easy");
    EXPECT_FALSE(again->GetPlayerScore(0, nullptr, nullptr, nullptr));
    EXPECT_EQ(again->NumMedalsToSubmit(), 0);
    TString account, password;
    ASSERT_TRUE(again->GetUserLogin(&account, &password));
    EXPECT_STREQ(account.CStr(), "ann.k");
    EXPECT_STREQ(password.CStr(), "pw&1");
    // The password must not appear in the log, whatever else is logged about the submission.
    EXPECT_EQ(LogText().find("pw&1"), std::string::npos) << LogText();

    // The account goes along with the next score list.
    Answer("<hiscore><scores/></hiscore>");
    client->RequestScores(-1);
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    EXPECT_EQ(Field(LastFields(), "username"), "ann.k");
}

TEST_F(ScoreExchange, AnAnonymousSubmissionCarriesNoPasswordAndNoMedals) {
    auto client = ClientWithScores();
    Answer("<hiscore><message>Thanks</message></hiscore>");
    ASSERT_TRUE(client->Submit("Annie", "", false, kSubmitScore | kSubmitMedals));
    // A "message" element ends the request as failed, however friendly its text.
    EXPECT_EQ(Poll(*client), kHiscorePollFailed);
    const std::string document = Decipher(Field(LastFields(), "score"));
    EXPECT_NE(document.find("name=\"Annie\" type=\"easy\""), std::string::npos) << document;
    EXPECT_EQ(document.find("password"), std::string::npos) << document;
    EXPECT_EQ(document.find("<medal"), std::string::npos) << document;
    EXPECT_FALSE(client->GetUserLogin(nullptr, nullptr));
    // The medals were left out of the anonymous document, so the one that was waiting is still
    // waiting.
    EXPECT_EQ(client->NumMedalsToSubmit(), 1);

    client->RequestScores(-1);
    // The reply is still the "Thanks" message, so this list fails as well. What counts is the form
    // that was sent: without a kept login it has no "username", which Field reports as "(absent)".
    ASSERT_EQ(Poll(*client), kHiscorePollFailed);
    EXPECT_EQ(Field(LastFields(), "username"), "(absent)");
}

TEST_F(ScoreExchange, MedalsGoAloneWhenNoScoreIsAsked) {
    auto client = ClientWithScores();
    Answer("<hiscore><medals/></hiscore>");
    ASSERT_TRUE(client->Submit("ann.k", "pw", false, kSubmitMedals));
    // Starts as true, so that the false below can only have been written by PollRequest.
    bool qualified = true;
    ASSERT_EQ(Poll(*client, nullptr, &qualified), kHiscorePollDone);
    EXPECT_FALSE(qualified);
    const auto fields = LastFields();
    EXPECT_EQ(FieldNames(fields), "lang,ver,game,action,medals");
    EXPECT_EQ(Field(fields, "action"), "medals");
    // Sent alone, a medal won per type has to name its type ("easy"). In a score document that
    // attribute is left out, since the score element already carries it.
    EXPECT_EQ(Decipher(Field(fields, "medals")),
              "<?xml version=\"1.0\"?>\n<medals name=\"ann.k\" password=\"pw\" game=\"Quillmere\">\n"
              "    <medal name=\"Gold\" per=\"type\" type=\"easy\" />\n"
              "    <medal name=\"Fast &amp; \" per=\"game\" />\n</medals>\n");
    EXPECT_EQ(client->NumMedalsToSubmit(), 0);
    EXPECT_TRUE(client->GetPlayerScore(0, nullptr, nullptr, nullptr));  // the scores were not sent

    // Nothing to send, or an account that is not ASCII: no request at all.
    const size_t sent = m_server->Requests().size();
    client->SetInfo(1, "Cy");
    EXPECT_FALSE(client->Submit("cy", "pw", false, kSubmitScore | kSubmitMedals));
    EXPECT_FALSE(client->Submit("cy", "pw", false, kSubmitMedals));
    client->SetInfo(1, "Ann");
    // Ann still has scores to send, so the account name is the one reason left for the refusal. It
    // has two bytes above 127, the UTF-8 form of a single letter.
    EXPECT_FALSE(client->Submit("Zo\xC3\xAB", "pw", false, kSubmitScore));
    EXPECT_NE(LogText().find("ERROR -------- ERROR -------- Invalid User name Zo\xC3\xAB"),
              std::string::npos);
    EXPECT_EQ(m_server->Requests().size(), sent);
}

TEST_F(ScoreExchange, EveryKindOfReplyEndsAsThePlayerShouldSeeIt) {
    const struct {
        const char* what;
        int request;  // THiscoreRequest
        // Null stands for the deeply nested document built below.
        const char* reply;
        const char* verbose;
        int result;
        const char* message;
        // Null means that the log is not checked for this case.
        const char* logged;
    } cases[] = {
        {"a message", kHiscoreRequestTables, "<hiscore><message>Down for repairs</message></hiscore>", "0",
         kHiscorePollFailed, "Down for repairs", "HiScore User Message: Down for repairs"},
        {"a protocol error, quiet", kHiscoreRequestTables,
         "<hiscore><protocolError>bad ver</protocolError></hiscore>", "0", kHiscorePollFailed, kNoConnection,
         "HiScore Protocol Error: bad ver"},
        {"a protocol error, verbose", kHiscoreRequestTables,
         "<hiscore><protocolError>bad ver</protocolError></hiscore>", "1", kHiscorePollFailed, "bad ver",
         nullptr},
        {"not XML", kHiscoreRequestTables, "<html>Gateway timeout", "0", kHiscorePollFailed, kNoConnection,
         "HiScore XML parsing error!"},
        {"no tables", kHiscoreRequestTables, "<hiscore/>", "0", kHiscorePollFailed, kNoConnection, nullptr},
        {"no game mode", kHiscoreRequestScores,
         "<hiscore><protocolError>Missing required parameter: type</protocolError></hiscore>", "0",
         kHiscorePollFailed, "Score request failed because game mode is not valid", nullptr},
        {"no tables yet", kHiscoreRequestScores, "<hiscore/>", "0", kHiscorePollFailed,
         "Score request failed because no category information has been received yet",
         "HiScores parsed incorrectly"},
        {"nested too deep", kHiscoreRequestScores, nullptr, "0", kHiscorePollFailed,
         "Score request failed because no category information has been received yet",
         "HiScore XML parsing error!"},
    };
    std::string deep = "<hiscore><scores>";
    // The elements are opened 100,000 deep and never closed. The client has to give up on them as
    // a parsing error rather than follow them down.
    for (int i = 0; i < 100000; ++i) deep += "<score>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that a text found below was logged by this case.
        ClearLog();
        SetConfig("hiscoreverbose", c.verbose);
        auto client = Client();
        Answer(c.reply ? c.reply : deep);
        // The kind of request matters for the text: "<hiscore/>" gives the connection message for
        // tables, but for scores on a client without tables it gives the one about category
        // information.
        if (c.request == kHiscoreRequestTables) {
            client->RequestCategories();
        } else {
            client->RequestScores(0);
        }
        TString message = "untouched";
        EXPECT_EQ(Poll(*client, &message), c.result);
        EXPECT_STREQ(message.CStr(), c.message);
        if (c.logged) {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
        }
    }
}

TEST_F(ScoreExchange, ARefusedSubmissionKeepsTheRowsAndARejectedPasswordForgetsTheLogin) {
    auto client = ClientWithScores();
    // Both cases run on one client and their order counts: the first leaves a login stored, which
    // the second must remove.
    const struct {
        const char* reply;
        int result;
        // A "score" element alone means qualified, but together with "medals" the result is false
        // and the rows stay unsubmitted. After a failure the caller's value is left as it was,
        // hence true in the second case.
        bool qualified;  // as PollRequest leaves it, from true
        bool loginKept;
    } cases[] = {
        {"<hiscore><score/><medals/></hiscore>", kHiscorePollDone, false, true},
        {"<hiscore><message>hiscore.error.invalidUsernameOrPassword</message></hiscore>", kHiscorePollFailed,
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        Answer(c.reply);
        ASSERT_TRUE(client->Submit("ann.k", "wrong", true, kSubmitScore));
        bool qualified = true;
        TString message;
        EXPECT_EQ(Poll(*client, &message, &qualified), c.result);
        EXPECT_EQ(qualified, c.qualified);
        EXPECT_TRUE(client->GetPlayerScore(0, nullptr, nullptr, nullptr));
        EXPECT_EQ(client->GetUserLogin(nullptr, nullptr), c.loginKept);
    }
}

TEST_F(ScoreExchange, ACompletedSubmissionMarksThePlayerWhoSubmitted) {
    auto client = ClientWithScores();
    Answer("<hiscore><score/></hiscore>");
    // The player changes while the submission runs.
    ASSERT_TRUE(client->Submit("ann.k", "pw", false, kSubmitScore | kSubmitMedals));
    client->SetInfo(1, "Bob");
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    // Bob's 20 must still be waiting. If the end of the request marked whoever is current at that
    // moment, his row would be taken and Ann's 70 and 40 would stay.
    EXPECT_TRUE(client->GetPlayerScore(0, nullptr, nullptr, nullptr));
    client->SetInfo(1, "Ann");
    EXPECT_FALSE(client->GetPlayerScore(0, nullptr, nullptr, nullptr));
    EXPECT_EQ(client->NumMedalsToSubmit(), 0);

    // The player is removed while it runs: nothing of theirs comes back.
    client->SetInfo(1, "Bob");
    ASSERT_TRUE(client->Submit("bob", "", false, kSubmitScore));
    // The removal comes between sending and completion, so the reply finds no rows to mark.
    // Completing must not write Bob back into the list or the file.
    client->RemovePlayerScores("Bob");
    ASSERT_EQ(Poll(*client), kHiscorePollDone);
    EXPECT_FALSE(client->GetPlayerScore(2, nullptr, nullptr, nullptr));
    EXPECT_EQ(PlainScoreFile().find("Bob"), std::string::npos);
}

TEST_F(ScoreExchange, AServerThatCannotBeReachedGivesTheConnectionMessage) {
    // Nobody listens on this port, so the connection fails at once. The second line of the file
    // must not become part of the address.
    Write("hiscoreserver.txt",
          "http://127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort()) + "/go\r\nignored");
    auto client = ClientWithScores();
    ASSERT_TRUE(client->Submit("ann.k", "pw", true, kSubmitScore));
    TString message;
    EXPECT_EQ(Poll(*client, &message), kHiscorePollFailed);
    EXPECT_STREQ(message.CStr(), kNoConnection);
    EXPECT_TRUE(client->GetPlayerScore(0, nullptr, nullptr, nullptr));

    // The settings file may name the text, and fix the language.
    Write("assets/settings.xml",
          "<settings><hiscorelanguage>de</hiscorelanguage>"
          "<hiscoredefaulterror>Server away</hiscoredefaulterror></settings>");
    auto fixed = Client();
    fixed->SetInfo(0, "fr");
    fixed->RequestCategories();
    EXPECT_EQ(Poll(*fixed, &message), kHiscorePollFailed);
    EXPECT_STREQ(message.CStr(), "Server away");
    // The request above reached no server and left no form to look at. With the address pointing
    // to the test server again, the language field can be checked.
    Write("hiscoreserver.txt", m_server->Url("/go/hiscore"));
    auto reachable = Client();
    reachable->SetInfo(0, "fr");
    reachable->RequestCategories();
    // The result is not used: the reply is still the empty root, on which a table request fails.
    // The form is recorded either way.
    Poll(*reachable);
    EXPECT_EQ(Field(LastFields(), "lang"), "de");
}

TEST_F(ScoreExchange, WithoutAServerFileTheBuiltInAddressIsHttps) {
    fs::remove(m_root / "hiscoreserver.txt");
    EXPECT_STREQ(Client()->GetServerAddress().CStr(), "https://scores.kestrova.invalid/go/hiscore");
    // The setting replaces the host alone; the scheme and the path stay as built in.
    SetConfig("hiscorehost", "scores.example.test");
    EXPECT_STREQ(Client()->GetServerAddress().CStr(), "https://scores.example.test/go/hiscore");
    // A file whose first line is empty counts as no file, so the address from the setting stays.
    Write("hiscoreserver.txt", "\n");
    EXPECT_STREQ(Client()->GetServerAddress().CStr(), "https://scores.example.test/go/hiscore");
}

// The local server library, built three ways by the test's build.
class ServerLibrary : public ScoreExchange {
protected:
    // The folder is relative to the top of the build tree.
    void UseLibrary(const char* folderInTree) {
        const std::string folder = qntest::BuildPath(folderInTree);
        SetConfig("programdir", folder.c_str());
        // The test opens the same library file that the client loads, so it can set the answers
        // and read the record of the client's calls. It also keeps the library loaded after the
        // client has let go of it, which is when most tests read the calls.
        ASSERT_TRUE(m_probe.Open(std::string(folder) + "/kvservlet_stub.so")) << m_probe.Error();
        m_probe.Function<void (*)()>("KvStub_Reset")();
    }
    // The text is copied into a string, so a result stays valid whatever the library does with its
    // own buffer afterwards.
    std::string Calls() { return m_probe.Function<const char* (*)()>("KvStub_Calls")(); }
    // The number of polls is how often the status is reported as running before the given one.
    // Status 1 ends the request as done; the test below uses 7 for a failure.
    void StubAnswer(const char* reply, int polls, int status) {
        m_probe.Function<void (*)(const char*, int, int)>("KvStub_Answer")(reply, polls, status);
    }

    shim::Library m_probe;
};

TEST_F(ServerLibrary, TakesTheRequestsInPlaceOfHttp) {
    UseLibrary(QN_STUB_FULL);
    SetConfig("kvgamehandle", "quill");
    SetConfig("kvgamemodename1", "easy");
    SetConfig("kvgamemodename2", "hard");
    // The mode names are numbered from 1 and read up to the first gap. Number 3 is missing, so
    // this one must not show up: the library is told "mode:easy mode:hard".
    SetConfig("kvgamemodename4", "unseen");
    {
        auto client = ClientWithScores();
        ASSERT_TRUE(client->HasServerLibrary());
        StubAnswer("<hiscore><tables><table table=\"t1\" name=\"Top\"/></tables></hiscore>", 2, 1);
        client->RequestCategories();
        // PollRequest is called directly here, not through Poll, because each call leaves one
        // GetStatus line in the record. Two running polls and the final one make the three lines
        // expected below.
        EXPECT_EQ(client->PollRequest(nullptr, nullptr), kHiscorePollRunning);
        EXPECT_EQ(client->PollRequest(nullptr, nullptr), kHiscorePollRunning);
        EXPECT_EQ(client->PollRequest(nullptr, nullptr), kHiscorePollDone);
        EXPECT_EQ(client->GetCategoryCount(), 1);

        client->RequestScores(0);
        StubAnswer("", 0, 7);
        TString message;
        EXPECT_EQ(client->PollRequest(&message, nullptr), kHiscorePollFailed);
        EXPECT_STREQ(message.CStr(), kNoConnection);

        StubAnswer("<hiscore><score/></hiscore>", 0, 1);
        ASSERT_TRUE(client->Submit("ann.k", "pw", false, kSubmitScore | kSubmitMedals));
        EXPECT_EQ(client->PollRequest(nullptr, nullptr), kHiscorePollDone);
        EXPECT_EQ(client->NumMedalsToSubmit(), 0);
        // No medal counts as waiting any more, but the medals document carries all that the player
        // has, so there is still something to send. The request is not polled; the call it makes
        // is what is checked.
        ASSERT_TRUE(client->Submit("ann.k", "pw", false, kSubmitMedals));
    }
    const std::string calls = Calls();
    // Relies on the row that was submitted, Ann's 70, being the first one in the file. The library
    // must be given the guid of that very row.
    const std::string guid = PlainScoreFile().substr(PlainScoreFile().find("guid=\"") + 6, 32);
    EXPECT_EQ(
        calls.rfind("CreateLocalServer\nSetServerInfo 42 quill QmTestKey42 mode:easy mode:hard nomedals\n"
                    "RequestCategoryInformation 42 quill\nGetStatus 42\nGetStatus 42\nGetStatus 42\n"
                    "GetContents 42\nRequestScores 42 quill easy t1 (null)\nGetStatus 42\n",
                    0),
        0u)
        << calls;
    EXPECT_NE(calls.find("SubmitScore 42 quill easy ann.k pw " + guid +
                         " 1.2.3 lvl=9 70 QmTestKey42 [<medal name=\"Gold\" per=\"type\"/>"
                         "<medal name=\"Fast &amp; \" per=\"game\"/>]\n"),
              std::string::npos)
        << calls;
    EXPECT_NE(
        calls.find("SubmitMedals 42 quill easy ann.k pw [<medal name=\"Gold\" per=\"type\" type=\"easy\"/>"
                   "<medal name=\"Fast &amp; \" per=\"game\"/>] QmTestKey42\n"),
        std::string::npos)
        << calls;
    // The text is 19 characters long with its line feed. As the very last call it shows that the
    // client frees the server when it is destroyed, even with a request still open.
    EXPECT_EQ(calls.substr(calls.size() - 19), "FreeLocalServer 42\n");
    EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(ServerLibrary, IsUsedWithoutTheSetUpCallsItLacks) {
    UseLibrary(QN_STUB_NO_SETUP);
    StubAnswer("<hiscore><tables/></hiscore>", 0, 1);
    {
        auto client = Client();
        EXPECT_TRUE(client->HasServerLibrary());
        client->RequestCategories();
        EXPECT_EQ(client->PollRequest(nullptr, nullptr), kHiscorePollDone);
    }
    // The record has no set-up call between creating the server and the first request, and the
    // game goes by its own name, as no handle is configured.
    EXPECT_EQ(Calls(),
              "CreateLocalServer\nRequestCategoryInformation 42 Quillmere\nGetStatus 42\nGetContents 42\n"
              "FreeLocalServer 42\n");
    EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(ServerLibrary, WithoutAGameHandleTheLibraryReadsItsOwnDefinitions) {
    UseLibrary(QN_STUB_FULL);
    // The temporary client is destroyed at the end of this statement, so the call that frees the
    // server is already in the record on the next line.
    Client();
    EXPECT_EQ(Calls(), "CreateLocalServer\nLoadServerDefFile 42\nFreeLocalServer 42\n");
}

TEST_F(ServerLibrary, OneLackingARequiredExportIsUnloadedAndHttpIsUsed) {
    UseLibrary(QN_STUB_NO_STATUS);
    auto client = Client();
    EXPECT_FALSE(client->HasServerLibrary());
    EXPECT_NE(LogText().find("has no HiscoreServer_GetStatus; scores go over HTTP"), std::string::npos)
        << LogText();
    Answer("<hiscore><tables/></hiscore>");
    client->RequestCategories();
    EXPECT_EQ(Poll(*client), kHiscorePollDone);
    EXPECT_EQ(m_server->Requests().size(), 1u);
    // Empty, because the exports are checked before any of them is called: not even a server was
    // created in the library.
    EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace QN50
