// SPDX-License-Identifier: MIT
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for network tests: plain or TLS (with certificates made when the test
// runs), one thread per connection, every request recorded, replies chosen by the test. It never outlives
// its object: the destructor closes every connection and joins every thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qntest {

struct HttpRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Send the headers (with the full Content-Length) and this many body bytes, then wait until the client
    // goes away or the server stops.
    size_t stallAfter = std::string::npos;
    // Read the request and never answer.
    bool silent = false;
    // Send the body a byte at a time, one every this many milliseconds, for as long as the client stays.
    int trickleMs = 0;
};

inline HttpReply Reply(int status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// PEM texts of a certificate and its private key.
struct TlsIdentity {
    std::string certificate;
    std::string key;
};

// Made once per process: a test authority, a server identity it signed for 127.0.0.1 and "localhost", one it
// signed for another host only, and a self-signed one for 127.0.0.1 that nobody trusts.
struct TestCertificates {
    std::string authority;
    TlsIdentity trusted;
    TlsIdentity wrongHost;
    TlsIdentity selfSigned;
};
const TestCertificates& GetTestCertificates();

class LoopbackServer {
public:
    // Plain HTTP without an identity, HTTPS with one.
    explicit LoopbackServer(HttpHandler handler, const TlsIdentity* tls = nullptr);
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path ("https://" for a TLS server).
    std::string Url(const std::string& path) const;

    std::vector<HttpRequest> Requests();
    // Waits (at most timeoutMs) until this many requests arrived, or this many stalled or silent replies saw
    // their client go away. True when reached.
    bool WaitForRequests(size_t count, int timeoutMs = 20000);
    bool WaitForHangUps(size_t count, int timeoutMs = 20000);

    // A port on 127.0.0.1 where nothing listens.
    static uint16_t UnusedPort();

private:
    void AcceptLoop();
    void Serve(int socket);

    HttpHandler m_handler;
    std::shared_ptr<void> m_tls;  // SSL_CTX
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_connections;
    std::vector<int> m_sockets;
    std::vector<HttpRequest> m_requests;
    size_t m_hangUps = 0;
};

// Polls a status function until it differs from running, for at most timeoutMs; gives the last status.
int WaitWhileRunning(const std::function<int()>& status, int running = 0, int timeoutMs = 20000);

}  // namespace qntest
