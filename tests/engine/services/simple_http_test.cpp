// SPDX-License-Identifier: MIT
// The HTTP client against a server on 127.0.0.1: form posts, replies of every size, cancelling, failures and
// the certificate checks of HTTPS.
#include "engine/services/simple_http.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/file_system.h"
#include "shim/net/internet.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/shim/net/loopback_server.h"

namespace QN50 {
namespace {

namespace fs = std::filesystem;

using qntest::HttpReply;
using qntest::HttpRequest;
using qntest::LoopbackServer;

// Each test here starts a loopback server, describes a request with Begin and AddParam, starts it
// with Send and blocks in Wait until the transfer has ended. Bodies and the requests recorded by
// the server are compared only after that, because Send returns while the transfer is still
// running.
class SimpleHttp : public qntest::TempTree {
protected:
    int Wait(const TSimpleHttp& http) {
        // The lambda asks for the status anew on each call; a value read once beforehand would
        // stay at kHttpRunning.
        return qntest::WaitWhileRunning([&http] { return http.GetStatus(); }, kHttpRunning);
    }
};

// A space becomes %20 rather than a plus, and a literal plus becomes %2B, so the two cannot be
// confused. Bytes outside the reserved set, such as the UTF-8 pair C3 AB and the newline, pass
// through unchanged.
TEST(UrlEncode, EncodesTheFormCharactersOnly) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"plain-Text_1.2~*!'()", "plain-Text_1.2~*!'()"},
        {" \"#$%&+,/:;<=>?@[\\]^`{|}",
         "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"Zo\xC3\xAB\n", "Zo\xC3\xAB\n"},
    };
    for (const auto& c : cases) EXPECT_STREQ(UrlEncode(c.text).CStr(), c.encoded) << c.text;
}

TEST_F(SimpleHttp, PostsAFormAndGetsWithParameters) {
    // The reply names the method, so each body shows which of the two requests it answers.
    LoopbackServer server(
        [](const HttpRequest& request) { return qntest::Reply(200, "reply to " + request.method); });
    TSimpleHttp http;
    // A client that has sent nothing already reports kHttpFailed; callers get no separate idle
    // status.
    EXPECT_EQ(http.GetStatus(), kHttpFailed);
    EXPECT_EQ(http.GetBody(), nullptr);

    http.Begin(server.Url("/go/hiscore").c_str(), true);
    http.AddParam("lang", "en");
    http.AddParam("score", "a+b/c==");
    http.AddParam("numScores", 500);
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpDone);
    EXPECT_STREQ(http.GetBody(), "reply to POST");

    // Begin on a used client starts an empty parameter list: the second target below holds a and b
    // but nothing of the POST.
    http.Begin(server.Url("/list").c_str(), false);
    http.AddParam("a", "1");
    http.AddParam("b", "x y");
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpDone);
    EXPECT_STREQ(http.GetBody(), "reply to GET");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/go/hiscore");
    // Parameters keep the order of the AddParam calls. Only names and values are encoded, so
    // "a+b/c==" turns into a%2Bb%2Fc%3D%3D while the joining = and & stay literal.
    EXPECT_EQ(requests[0].body, "lang=en&score=a%2Bb%2Fc%3D%3D&numScores=500");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].headers.at("pragma"), "no-cache");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "kvlib");
    EXPECT_EQ(requests[1].method, "GET");
    // A GET carries the same encoded list behind a question mark in the target and leaves the body
    // empty.
    EXPECT_EQ(requests[1].target, "/list?a=1&b=x%20y");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(SimpleHttp, HoldsRepliesOfEverySizeWhole) {
    std::string big(200 * 1024, '\0');
    // The 26-letter cycle does not divide power-of-two block sizes, so a lost or repeated block
    // shows: dropping 4096 bytes shifts the letters after it by 4096 % 26 = 14.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    LoopbackServer server([&big](const HttpRequest& request) {
        if (request.target == "/empty") return qntest::Reply(200, "");
        if (request.target == "/missing") return qntest::Reply(404, "not here");
        return qntest::Reply(200, big);
    });
    TSimpleHttp http;
    const struct {
        const char* path;
        // The row for /big refers to the string itself, without a copy; the temporary made from ""
        // lives as long as the array.
        const std::string& body;
    } cases[] = {{"/empty", ""}, {"/big", big}};
    for (const auto& c : cases) {
        http.Begin(server.Url(c.path).c_str(), true);
        http.Send(1);
        ASSERT_EQ(Wait(http), kHttpDone) << c.path;
        ASSERT_NE(http.GetBody(), nullptr);
        // The bodies contain no zero byte, so equal lengths mean the terminator sits directly
        // behind the last byte received.
        EXPECT_EQ(std::strlen(http.GetBody()), c.body.size());
        EXPECT_EQ(http.GetBody(), c.body);
    }
    // An error status is still a whole reply; what it means is the caller's business.
    http.Begin(server.Url("/missing").c_str(), false);
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpDone);
    EXPECT_STREQ(http.GetBody(), "not here");
}

TEST_F(SimpleHttp, RefusesAReplyLargerThanItKeeps) {
    // One byte above the limit is the smallest reply that has to be refused.
    const std::string huge(TSimpleHttpRequest::kMaxReplyBytes + 1, 'x');
    LoopbackServer server([&huge](const HttpRequest&) { return qntest::Reply(200, huge); });
    TSimpleHttp http;
    http.Begin(server.Url("/").c_str(), true);
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpFailed);
    // Nothing of the part already received is handed out.
    EXPECT_EQ(http.GetBody(), nullptr);
}

TEST_F(SimpleHttp, ANewRequestCancelsTheRunningOneAndHidesItsResult) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpReply reply = qntest::Reply(200, request.target == "/slow" ? std::string(5000, 's') : "fast");
        // The stall keeps the first transfer unfinished until the second Begin arrives.
        if (request.target == "/slow") reply.stallAfter = 100;
        return reply;
    });
    TSimpleHttp http;
    http.Begin(server.Url("/slow").c_str(), true);
    TSimpleHttpRequest* slow = http.Send(1);
    ASSERT_NE(slow, nullptr);
    // The server must have seen the slow request before it is cancelled, or there might be no
    // connection whose hang-up could be awaited below.
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(http.GetStatus(), kHttpRunning);

    http.Begin(server.Url("/fast").c_str(), true);
    EXPECT_EQ(http.GetStatus(), kHttpFailed);  // no transfer until the next Send
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpDone);
    EXPECT_STREQ(http.GetBody(), "fast");
    // The cancelled transfer let go of its connection.
    EXPECT_TRUE(server.WaitForHangUps(1));
    // Checked again after the hang-up, since the end of the old transfer must not replace the
    // newer result.
    EXPECT_STREQ(http.GetBody(), "fast");
}

TEST_F(SimpleHttp, FailuresEndInTheirStatus) {
    LoopbackServer server([](const HttpRequest&) { return qntest::Reply(200, "saved"); });
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort()) + "/";
    const struct {
        std::string address;
        bool post;
        const char* target;
        int status;
        // A null entry skips the log check for that row.
        const char* logged;
    } cases[] = {
        {refused, true, "", kHttpFailed, "Error creating connection (POST) 12029"},
        {refused, false, "", kHttpFailed, "Error creating connection (InternetOpenUrl) 12029"},
        {"gopher://127.0.0.1/", true, "", kHttpFailed, "Error creating connection (POST) 12006"},
        // No user folder is set: the name leads nowhere.
        {server.Url("/"), false, "user:download.txt", kHttpFileFailed, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        TSimpleHttp http;
        http.Begin(c.address.c_str(), c.post, c.target);
        http.Send(1);
        EXPECT_EQ(Wait(http), c.status);
        EXPECT_EQ(http.GetBody(), nullptr);
        if (c.logged) {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
        }
    }
}

TEST_F(SimpleHttp, WritesTheReplyToATargetFile) {
    fs::create_directories(m_root / "user");
    // This maps the "user:" prefix to the folder just created, which is why the reply is later
    // read from user/download.txt.
    SetFileSystemRoots((m_root / "user").c_str(), "", "");
    LoopbackServer server([](const HttpRequest&) { return qntest::Reply(200, "file body"); });
    TSimpleHttp http;
    http.Begin(server.Url("/").c_str(), false, "user:download.txt");
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpDone);
    // With a target file the body is an empty string, not the null pointer that marks a failure.
    EXPECT_STREQ(http.GetBody(), "");
    EXPECT_EQ(Read("user/download.txt"), "file body");
}

TEST_F(SimpleHttp, HttpsChecksTheCertificateAndTheHostName) {
    const qntest::TestCertificates& certificates = qntest::GetTestCertificates();
    // Set before the first Send, because the rows expected to succeed rely on this authority.
    shim::SetInternetTestAuthority(certificates.authority);
    const auto answer = [](const HttpRequest& request) {
        return qntest::Reply(200, "over TLS: " + request.body);
    };
    const struct {
        const qntest::TlsIdentity* identity;
        bool upperCaseScheme;
        int status;
    } cases[] = {
        {&certificates.trusted, false, kHttpDone},
        {&certificates.trusted, true, kHttpDone},  // "HTTPS:" is https too: the server speaks nothing else
        {&certificates.selfSigned, false, kHttpFailed},
        {&certificates.wrongHost, false, kHttpFailed},
    };
    for (const auto& c : cases) {
        LoopbackServer server(answer, c.identity);
        std::string address = server.Url("/go/hiscore");
        // "https" is five characters long, so only the scheme changes and "://" stays.
        if (c.upperCaseScheme) address.replace(0, 5, "HTTPS");
        SCOPED_TRACE(address);
        TSimpleHttp http;
        http.Begin(address.c_str(), true);
        http.AddParam("secret", "1");
        http.Send(1);
        ASSERT_EQ(Wait(http), c.status);
        if (c.status == kHttpDone) {
            EXPECT_STREQ(http.GetBody(), "over TLS: secret=1");
        } else {
            EXPECT_NE(LogText().find("Error creating connection (HTTPS) 12169"), std::string::npos)
                << LogText();
            // The handshake fails before the form goes out, so the server never receives the
            // secret parameter.
            EXPECT_TRUE(server.Requests().empty());
        }
    }
}

}  // namespace
}  // namespace QN50
