// SPDX-License-Identifier: MIT
// The Internet stand-in over libcurl: address splitting, the schemes it speaks, redirects, time limits and
// cancelling, against a server on 127.0.0.1.
#include "shim/net/internet.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/shim/net/loopback_server.h"

namespace {

using namespace shim;
using qntest::HttpReply;
using qntest::HttpRequest;
using qntest::LoopbackServer;

TEST(ShimInternet, SplitsAddresses) {
    struct Case {
        const char* url;
        bool ok;
        InternetScheme scheme;
        const char* host;
        uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        {"http://example.test", true, INTERNET_SCHEME_HTTP, "example.test", 80, "/"},
        {"HTTPS://Example.test/go/hiscore?a=1#top", true, INTERNET_SCHEME_HTTPS, "Example.test", 443,
         "/go/hiscore?a=1"},
        {"https://127.0.0.1:8443/x", true, INTERNET_SCHEME_HTTPS, "127.0.0.1", 8443, "/x"},
        {"http://[::1]:81?q", true, INTERNET_SCHEME_HTTP, "::1", 81, "/?q"},
        {"ftp://example.test/", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
        {"file:///etc/passwd", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
        {"http://user:secret@example.test/", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
        {"http://example.test:0/", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
        {"http://example.test:65536/", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
        {"http://example.test/a b", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
        {"http:///path", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
        {"example.test", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlComponents parts;
        ASSERT_EQ(InternetCrackUrl(c.url, &parts), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
    UrlComponents parts;
    EXPECT_FALSE(
        InternetCrackUrl("http://example.test/" + std::string(INTERNET_MAX_URL_LENGTH, 'a'), &parts));
    EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_INVALID_URL);
}

// Reads the whole reply the way the game's client does.
std::string ReadAll(HINTERNET request, bool* ok) {
    std::string reply;
    *ok = true;
    for (;;) {
        size_t available = 0;
        if (!InternetQueryDataAvailable(request, &available)) {
            *ok = false;
            return reply;
        }
        if (available == 0) return reply;
        char buffer[1000];
        size_t read = 0;
        if (!InternetReadFile(request, buffer, sizeof buffer, &read)) {
            *ok = false;
            return reply;
        }
        reply.append(buffer, read);
    }
}

TEST(ShimInternet, GetsOnlyWebAddressesAndFollowsRedirectsWithinLimits) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpReply reply;
        if (request.target == "/hop") {
            reply.status = 302;
            reply.headers.push_back({"Location", "/end"});
        } else if (request.target == "/loop") {
            reply.status = 302;
            reply.headers.push_back({"Location", "/loop"});
        } else {
            reply.body = request.method + " " + request.target + " " + request.headers.at("user-agent");
        }
        return reply;
    });
    HINTERNET internet = InternetOpen("probe");
    HINTERNET request = InternetOpenUrl(internet, server.Url("/hop"), "", 0);
    ASSERT_NE(request, nullptr);
    bool ok = false;
    EXPECT_EQ(ReadAll(request, &ok), "GET /end probe");
    EXPECT_TRUE(ok);
    InternetCloseHandle(request);

    EXPECT_EQ(InternetOpenUrl(internet, server.Url("/loop"), "", 0), nullptr);
    EXPECT_EQ(InternetGetLastError(), ERROR_HTTP_REDIRECT_FAILED);
    // Six requests: the first and five redirects.
    EXPECT_EQ(server.Requests().size(), 2u + 6u);

    EXPECT_EQ(InternetOpenUrl(internet, "file:///etc/passwd", "", 0), nullptr);
    EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    InternetCloseHandle(internet);
}

TEST(ShimInternet, DataSentOverTlsNeverContinuesInTheClear) {
    SetInternetTestAuthority(qntest::GetTestCertificates().authority);
    LoopbackServer plain([](const HttpRequest&) { return qntest::Reply(200, "plain"); });
    const std::string target = plain.Url("/");
    LoopbackServer secure(
        [&target](const HttpRequest& request) {
            HttpReply reply = qntest::Reply(200, "secure");
            if (request.target == "/down") {
                reply.status = 302;
                reply.headers.push_back({"Location", target});
            }
            return reply;
        },
        &qntest::GetTestCertificates().trusted);
    HINTERNET internet = InternetOpen("probe");
    HINTERNET connection = InternetConnect(internet, "127.0.0.1", secure.Port());
    HINTERNET request = HttpOpenRequest(connection, "POST", "/down", INTERNET_FLAG_SECURE);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(HttpSendRequest(request, "secret=1", 8));
    EXPECT_TRUE(plain.Requests().empty());
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);
}

TEST(ShimInternet, ASilentServerRunsIntoTheReceiveLimit) {
    LoopbackServer server([](const HttpRequest&) {
        HttpReply reply;
        reply.silent = true;
        return reply;
    });
    HINTERNET internet = InternetOpen("probe");
    ASSERT_TRUE(InternetSetOption(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, 1000));
    EXPECT_EQ(InternetOpenUrl(internet, server.Url("/"), "", 0), nullptr);
    EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_TIMEOUT);
    EXPECT_TRUE(server.WaitForHangUps(1));
    InternetCloseHandle(internet);
}

TEST(ShimInternet, ASlowServerRunsIntoTheRequestDeadline) {
    // Two bytes a second keep the receive limit from ever passing; the deadline of the whole request holds.
    LoopbackServer server([](const HttpRequest&) {
        HttpReply reply = qntest::Reply(200, std::string(200, 'x'));
        reply.trickleMs = 500;
        return reply;
    });
    HINTERNET internet = InternetOpen("probe");
    ASSERT_TRUE(InternetSetOption(internet, INTERNET_OPTION_REQUEST_TIMEOUT, 1500));
    HINTERNET request = InternetOpenUrl(internet, server.Url("/"), "", 0);
    ASSERT_NE(request, nullptr);
    bool ok = true;
    const std::string reply = ReadAll(request, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_TIMEOUT);
    EXPECT_LT(reply.size(), 10u);
    InternetCloseHandle(request);
    InternetCloseHandle(internet);
}

TEST(ShimInternet, ABodyGoesToTheOriginAskedOnly) {
    SetInternetTestAuthority(qntest::GetTestCertificates().authority);
    LoopbackServer other([](const HttpRequest&) { return qntest::Reply(200, "other"); });
    LoopbackServer secure([](const HttpRequest&) { return qntest::Reply(200, "secure"); },
                          &qntest::GetTestCertificates().trusted);
    // The same machine under another name is a different host to the client; the same host on another port,
    // or in another scheme, is another server.
    const std::map<std::string, std::pair<int, std::string>> moves = {
        {"/other307", {307, "http://localhost:" + std::to_string(other.Port()) + "/take"}},
        {"/other308", {308, "http://localhost:" + std::to_string(other.Port()) + "/take"}},
        {"/port307", {307, other.Url("/take")}},
        {"/port308", {308, other.Url("/take")}},
        {"/scheme307", {307, secure.Url("/take")}},
        {"/scheme308", {308, secure.Url("/take")}},
        {"/other303", {303, "http://localhost:" + std::to_string(other.Port()) + "/take"}},
        {"/same307", {307, "/take"}}};
    LoopbackServer server([&moves](const HttpRequest& request) {
        HttpReply reply = qntest::Reply(200, "here");
        auto move = moves.find(request.target);
        if (move != moves.end()) {
            reply.status = move->second.first;
            reply.headers.push_back({"Location", move->second.second});
        } else if (request.target == "/self308") {
            // The same origin spelt out in full.
            reply.status = 308;
            reply.headers.push_back({"Location", "http://" + request.headers.at("host") + "/take"});
        }
        return reply;
    });
    HINTERNET internet = InternetOpen("probe");
    HINTERNET connection = InternetConnect(internet, "127.0.0.1", server.Port());
    const std::string form = "name=ann&password=secret";
    auto post = [&](const char* path, bool* sent) {
        HINTERNET request = HttpOpenRequest(connection, "POST", path, 0);
        *sent = HttpSendRequest(request, form.data(), form.size());
        const uint32_t error = InternetGetLastError();
        bool ok = false;
        const std::string reply = *sent ? ReadAll(request, &ok) : std::string();
        InternetCloseHandle(request);
        if (!*sent) return std::to_string(error);
        return reply;
    };
    bool sent = false;
    const char* refused[] = {"/other307", "/other308", "/port307", "/port308", "/scheme307", "/scheme308"};
    for (const char* path : refused) {
        EXPECT_EQ(post(path, &sent), std::to_string(ERROR_HTTP_REDIRECT_FAILED)) << path;
        EXPECT_FALSE(sent);
    }
    EXPECT_TRUE(other.Requests().empty());
    EXPECT_TRUE(secure.Requests().empty());

    // The body follows a redirect on the same origin, and a redirect that drops it may go anywhere.
    EXPECT_EQ(post("/same307", &sent), "here");
    EXPECT_EQ(post("/self308", &sent), "here");
    EXPECT_EQ(post("/other303", &sent), "other");
    const std::vector<HttpRequest> here = server.Requests();
    ASSERT_EQ(here.size(), std::size(refused) + 5);
    for (size_t i : {std::size(refused) + 1, std::size(refused) + 3}) {
        EXPECT_EQ(here[i].target, "/take");
        EXPECT_EQ(here[i].method, "POST");
        EXPECT_EQ(here[i].body, form);
    }
    const std::vector<HttpRequest> there = other.Requests();
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there[0].method, "GET");
    EXPECT_EQ(there[0].body, "");
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);
}

TEST(ShimInternet, TheCancelFlagEndsAWaitOnTheNetwork) {
    LoopbackServer server([](const HttpRequest&) {
        HttpReply reply;
        reply.body = std::string(1000, 'x');
        reply.stallAfter = 10;
        return reply;
    });
    std::atomic<bool> cancel{false};
    HINTERNET internet = InternetOpen("probe");
    HINTERNET request = InternetOpenUrl(internet, server.Url("/"), "", 0, &cancel);
    ASSERT_NE(request, nullptr);
    char buffer[100];
    size_t read = 0;
    ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 10u);
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    size_t available = 0;
    EXPECT_FALSE(InternetQueryDataAvailable(request, &available));
    EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    canceller.join();
    InternetCloseHandle(request);
    EXPECT_TRUE(server.WaitForHangUps(1));
    InternetCloseHandle(internet);
}

}  // namespace
