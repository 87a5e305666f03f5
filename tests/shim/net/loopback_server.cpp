// SPDX-License-Identifier: MIT
#include "tests/shim/net/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace qntest {

namespace {

constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 32u << 20;
// A connection that shows no sign of life for this long is dropped, so that no test can hang on the server.
constexpr int kIdleLimitMs = 30000;

// ---- certificates ----

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key, signed by issuerKey (itself when there is no issuer).
Cert MakeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                     bool authority, const char* altNames) {
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return cert;
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string ToPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

TestCertificates MakeCertificates() {
    Key authorityKey(EVP_EC_gen("P-256"));
    Check(authorityKey != nullptr, "key");
    Cert authority =
        MakeCertificate(authorityKey.get(), "Loopback Test Authority", 1, nullptr, nullptr, true, "");

    TestCertificates result;
    result.authority = ToPem(authority.get());
    Key trustedKey(EVP_EC_gen("P-256"));
    Cert trusted = MakeCertificate(trustedKey.get(), "127.0.0.1", 2, authority.get(), authorityKey.get(),
                                   false, "IP:127.0.0.1,DNS:localhost");
    result.trusted = {ToPem(trusted.get()), ToPem(trustedKey.get())};
    Key wrongKey(EVP_EC_gen("P-256"));
    Cert wrong = MakeCertificate(wrongKey.get(), "elsewhere.test", 3, authority.get(), authorityKey.get(),
                                 false, "DNS:elsewhere.test");
    result.wrongHost = {ToPem(wrong.get()), ToPem(wrongKey.get())};
    Key selfKey(EVP_EC_gen("P-256"));
    Cert self = MakeCertificate(selfKey.get(), "127.0.0.1", 4, nullptr, nullptr, false, "IP:127.0.0.1");
    result.selfSigned = {ToPem(self.get()), ToPem(selfKey.get())};
    return result;
}

SSL_CTX* MakeServerContext(const TlsIdentity& identity) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certBio =
        BIO_new_mem_buf(identity.certificate.data(), static_cast<int>(identity.certificate.size()));
    BIO* keyBio = BIO_new_mem_buf(identity.key.data(), static_cast<int>(identity.key.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool ok = context && cert && key && SSL_CTX_use_certificate(context, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!ok) {
        SSL_CTX_free(context);
        throw std::runtime_error("test server: TLS identity refused");
    }
    return context;
}

// ---- one connection ----

class Connection {
public:
    Connection(int socket, SSL_CTX* tls, const std::atomic<bool>& stop) : m_socket(socket), m_stop(stop) {
        if (tls) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, socket);
        }
    }
    ~Connection() {
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
    }

    bool Handshake() {
        if (!m_ssl) return true;
        if (!WaitReadable()) return false;
        return SSL_accept(m_ssl) == 1;
    }

    // Some bytes, or false at the end, on an error, on stop or after the idle limit.
    bool ReadSome(std::string& into) {
        if (!(m_ssl && SSL_pending(m_ssl) > 0) && !WaitReadable()) return false;
        char buffer[16384];
        const long got =
            m_ssl ? SSL_read(m_ssl, buffer, sizeof buffer) : recv(m_socket, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }

    bool WriteAll(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const size_t part = std::min<size_t>(bytes.size() - done, 65536);
            const long sent = m_ssl ? SSL_write(m_ssl, bytes.data() + done, static_cast<int>(part))
                                    : send(m_socket, bytes.data() + done, part, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    // Waits until the client closes its end (true) or the server stops (false).
    bool WaitForHangUp() {
        std::string ignored;
        for (;;) {
            if (m_stop.load()) return false;
            pollfd entry{m_socket, POLLIN, 0};
            const int ready = poll(&entry, 1, 100);
            if (ready < 0) return true;
            if (ready == 0) continue;
            char buffer[4096];
            const long got =
                m_ssl ? SSL_read(m_ssl, buffer, sizeof buffer) : recv(m_socket, buffer, sizeof buffer, 0);
            if (got <= 0) return true;
        }
    }

private:
    bool WaitReadable() {
        for (int waited = 0; waited < kIdleLimitMs; waited += 100) {
            if (m_stop.load()) return false;
            pollfd entry{m_socket, POLLIN, 0};
            const int ready = poll(&entry, 1, 100);
            if (ready > 0) return true;
            if (ready < 0) return false;
        }
        return false;
    }

    int m_socket;
    const std::atomic<bool>& m_stop;
    SSL* m_ssl = nullptr;
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ReadRequest(Connection& connection, HttpRequest& request) {
    std::string data;
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeaderBytes || !connection.ReadSome(data)) return false;
    }
    const std::string head = data.substr(0, end);
    std::string body = data.substr(end + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return false;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    size_t length = 0;
    if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
        length = std::stoul(found->second);
    }
    if (length > kMaxBodyBytes) return false;
    while (body.size() < length) {
        if (!connection.ReadSome(body)) return false;
    }
    request.body = body.substr(0, length);
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

const TestCertificates& GetTestCertificates() {
    static const TestCertificates certificates = MakeCertificates();
    return certificates;
}

LoopbackServer::LoopbackServer(HttpHandler handler, const TlsIdentity* tls) : m_handler(std::move(handler)) {
    // A client that gives up mid-reply must not end the test process.
    signal(SIGPIPE, SIG_IGN);
    if (tls)
        m_tls = std::shared_ptr<void>(MakeServerContext(*tls),
                                      [](void* c) { SSL_CTX_free(static_cast<SSL_CTX*>(c)); });
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    m_stop = true;
    m_acceptor.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int socket : m_sockets) shutdown(socket, SHUT_RDWR);
    }
    for (std::thread& connection : m_connections) connection.join();
    close(m_listener);
}

std::string LoopbackServer::Url(const std::string& path) const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpRequest> LoopbackServer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool LoopbackServer::WaitForRequests(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

bool LoopbackServer::WaitForHangUps(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_hangUps >= count; });
}

uint16_t LoopbackServer::UnusedPort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);  // bound but never listening: connections to it are refused
    return ntohs(address.sin_port);
}

void LoopbackServer::AcceptLoop() {
    while (!m_stop.load()) {
        pollfd entry{m_listener, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.push_back(client);
        m_connections.emplace_back([this, client] { Serve(client); });
    }
}

void LoopbackServer::Serve(int socket) {
    {
        Connection connection(socket, static_cast<SSL_CTX*>(m_tls.get()), m_stop);
        HttpRequest request;
        if (connection.Handshake() && ReadRequest(connection, request)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            m_changed.notify_all();
            const HttpReply reply = m_handler(request);
            bool waitForHangUp = reply.silent;
            if (!reply.silent) {
                std::string head =
                    "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
                head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
                for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
                head += "\r\n";
                const bool stall = reply.stallAfter < reply.body.size();
                const std::string sent = stall ? reply.body.substr(0, reply.stallAfter) : reply.body;
                if (reply.trickleMs > 0) {
                    bool open = connection.WriteAll(head);
                    for (size_t i = 0; open && i < sent.size() && !m_stop; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleMs));
                        open = connection.WriteAll(sent.substr(i, 1));
                    }
                } else {
                    waitForHangUp = connection.WriteAll(head + sent) && stall;
                }
            }
            if (waitForHangUp && connection.WaitForHangUp()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_hangUps;
            }
            m_changed.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
    close(socket);
}

int WaitWhileRunning(const std::function<int()>& status, int running, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int current = status();
    while (current == running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        current = status();
    }
    return current;
}

}  // namespace qntest
