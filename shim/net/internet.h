// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// HTTP and HTTPS in the shape of the Windows Internet functions the game's HTTP client was written against:
// a root handle holding the agent text and time limits, connections to a host, requests opened on them and
// sent, and replies read in chunks. Over libcurl: certificates and host names are always checked against the
// system's certificate authorities, only http and https are spoken (redirects too, at most 5, and never from
// https down to http), proxies come from the usual environment variables (http_proxy, https_proxy,
// no_proxy). A request that carries a body follows no redirect to another host that would carry the body
// along (307 and 308 do): the body, a form with a password say, goes to the host asked and nowhere else,
// and the request fails with ERROR_HTTP_REDIRECT_FAILED instead.
//
// Every call may block on the network; callers run them on a worker thread. A handle is used by one thread at
// a time. Handles of different requests are independent: closing the root or a connection handle leaves the
// requests made from them working.
namespace shim {

struct InternetHandle;
using HINTERNET = InternetHandle*;

// Request flags.
constexpr uint32_t INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;  // send "Pragma: no-cache"
constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;          // https
constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;  // nothing is cached anyway; accepted

constexpr uint16_t INTERNET_INVALID_PORT_NUMBER = 0;  // the scheme's own port
constexpr uint16_t INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr uint16_t INTERNET_DEFAULT_HTTPS_PORT = 443;

// Options of InternetSetOption, in milliseconds. A root handle passes its values to the connections and
// requests made from it later. The receive limit ends a transfer that delivers nothing for that long (it is
// counted in whole seconds, at least one).
constexpr int INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr int INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
// Our own (the Windows functions have no such option): the longest a request may take from being sent to
// the last byte of its reply, redirects included, so that a server sending a byte now and then cannot hold
// it for ever.
constexpr int INTERNET_OPTION_REQUEST_TIMEOUT = 0x10001;
constexpr long kDefaultConnectTimeoutMs = 30000;
constexpr long kDefaultReceiveTimeoutMs = 60000;
constexpr long kDefaultRequestTimeoutMs = 60000;

// Error codes of InternetGetLastError.
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr uint32_t ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr uint32_t ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr uint32_t ERROR_INTERNET_SEC_INVALID_CERT = 12169;

// The longest address accepted.
constexpr size_t INTERNET_MAX_URL_LENGTH = 2083;

enum InternetScheme { INTERNET_SCHEME_UNKNOWN = -1, INTERNET_SCHEME_HTTP = 3, INTERNET_SCHEME_HTTPS = 4 };

// The parts of an address.
struct UrlComponents {
    InternetScheme scheme = INTERNET_SCHEME_UNKNOWN;
    std::string host;   // without the brackets of an IPv6 address
    uint16_t port = 0;  // the scheme's port when the address names none
    std::string path;   // from the first "/" on, with the query; "/" when empty; without the fragment
};

// Splits an address "scheme://host[:port][/path][?query][#fragment]". The scheme is http or https in any
// letter case. False (with InternetGetLastError set) for other schemes, user names or passwords in the
// address, bad ports, blanks or control bytes, and addresses longer than INTERNET_MAX_URL_LENGTH.
bool InternetCrackUrl(const std::string& url, UrlComponents* components);

// The root handle: the agent text sent as User-Agent. Never null.
HINTERNET InternetOpen(const std::string& agent);
// Frees any handle (null is ignored). True unless the handle is null.
bool InternetCloseHandle(HINTERNET handle);
// Sets a time limit on a root, connection or request handle (before a request is sent).
bool InternetSetOption(HINTERNET handle, int option, long milliseconds);

// A connection handle to a host; the port INTERNET_INVALID_PORT_NUMBER takes the scheme's own, chosen by the
// request's INTERNET_FLAG_SECURE. Nothing goes on the network yet. Null for a bad root handle or an empty
// host.
HINTERNET InternetConnect(HINTERNET internet, const std::string& host, uint16_t port);

// A request handle for verb ("GET", "POST", ...) and path on the connection. cancel, when given, is the
// caller's flag: every call on this request that waits on the network fails with
// ERROR_INTERNET_OPERATION_CANCELLED soon after it is set. The flag must outlive the handle.
HINTERNET HttpOpenRequest(HINTERNET connection, const std::string& verb, const std::string& path,
                          uint32_t flags, const std::atomic<bool>* cancel = nullptr);
// Adds header lines ("Name: value", several separated by CR LF) to a request not yet sent.
bool HttpAddRequestHeaders(HINTERNET request, const std::string& headers);
// Sends the request with an optional body (copied) and waits until the reply begins to arrive or the
// transfer ends. False when the server cannot be reached, refuses the connection, fails the certificate or
// host-name check, or the time limits pass; an HTTP error status is a reply like any other.
bool HttpSendRequest(HINTERNET request, const void* body, size_t length);

// Opens an http or https address with GET and sends it at once: the request handle, or null (with
// InternetGetLastError set) as HttpSendRequest fails. headers may be empty.
HINTERNET InternetOpenUrl(HINTERNET internet, const std::string& url, const std::string& headers,
                          uint32_t flags, const std::atomic<bool>* cancel = nullptr);

// The number of reply bytes that can be read without waiting, waiting for some when none are ready; 0 once
// the whole reply has been read. False when the transfer failed or was cancelled.
bool InternetQueryDataAvailable(HINTERNET request, size_t* available);
// Reads up to size reply bytes, waiting for some when none are ready; *read is 0 at the end of the reply.
// False when the transfer failed or was cancelled.
bool InternetReadFile(HINTERNET request, void* buffer, size_t size, size_t* read);

// The error of the calling thread's last failed call (one of the codes above).
uint32_t InternetGetLastError();

// For tests only: trust this certificate authority (PEM text) in place of the system's; empty restores the
// system's. Affects requests sent afterwards.
void SetInternetTestAuthority(const std::string& pem);

}  // namespace shim
