// SPDX-License-Identifier: MIT
#include "shim/net/internet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "shim/log/log.h"
#include "shim/win/library.h"

namespace shim {

namespace {

// Offers blocking calls in the manner of WinINet on top of libcurl's multi interface. A root
// handle leads to connections and requests; a new handle copies what it needs from its parent and
// keeps no pointer to it. Sending sets up a curl transfer and pumps it on the calling thread until
// reply bytes arrive or it ends, and the query and read calls pump on once the buffer is empty.
// Headers and time limits have to be set before sending. Failures leave a code in a per-thread
// variable.
constexpr uint32_t kHandleMagic = 0x4e455448;  // marks a live handle of ours
// How long one wait for network activity lasts before the cancel flag is looked at again.
constexpr int kPollIntervalMs = 100;
constexpr int kMaxRedirects = 5;

// Kept per thread, so the code has to be asked for on the thread whose call failed. A call that
// succeeds does not reset it.
thread_local uint32_t t_lastError = 0;

// Returns false so that a bool function can record the error and leave in one statement.
bool Fail(uint32_t error) {
    t_lastError = error;
    return false;
}

// Process-wide state. Never freed: requests may still be ending on their threads when the program exits.
struct Globals {
    // Guards testAuthority, which may be replaced while another thread sets up a transfer.
    std::mutex mutex;
    std::string testAuthority;
};

Globals& GetGlobals() {
    static Globals* globals = new Globals;
    return *globals;
}

// libcurl is loaded with the first transfer, not with the program: it brings a TLS library whose own
// start-up would slow every launch, also of the many that never go online. Never unloaded.
struct TCurlApi {
    // decltype takes the types from curl's header without using the functions, so these members
    // create no link-time need of the library.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library's functions, loaded and initialised once; null when it cannot be loaded (said in the log).
const TCurlApi* Curl() {
    // The initialiser of a local static runs once, even when several threads arrive together, so
    // curl_global_init is not run twice. A failure is remembered as well: later calls get null
    // without a new attempt.
    static const TCurlApi* api = []() -> const TCurlApi* {
        static shim::Library* library = new shim::Library;
        // The name the program would have been linked against.
        if (!library->OpenInstalled("libcurl.so.4")) {
            Log("Internet: libcurl cannot be loaded: %s", library->Error().c_str());
            return nullptr;
        }
        static TCurlApi loaded;
        // One failed Bind is enough to give up, so callers that get a table need not test its
        // members.
        const bool bound = library->Bind("curl_global_init", &loaded.global_init) &&
                           library->Bind("curl_easy_init", &loaded.easy_init) &&
                           library->Bind("curl_easy_setopt", &loaded.easy_setopt) &&
                           library->Bind("curl_easy_cleanup", &loaded.easy_cleanup) &&
                           library->Bind("curl_easy_getinfo", &loaded.easy_getinfo) &&
                           library->Bind("curl_multi_init", &loaded.multi_init) &&
                           library->Bind("curl_multi_add_handle", &loaded.multi_add_handle) &&
                           library->Bind("curl_multi_remove_handle", &loaded.multi_remove_handle) &&
                           library->Bind("curl_multi_perform", &loaded.multi_perform) &&
                           library->Bind("curl_multi_info_read", &loaded.multi_info_read) &&
                           library->Bind("curl_multi_poll", &loaded.multi_poll) &&
                           library->Bind("curl_multi_cleanup", &loaded.multi_cleanup) &&
                           library->Bind("curl_slist_append", &loaded.slist_append) &&
                           library->Bind("curl_slist_free_all", &loaded.slist_free_all);
        if (!bound || loaded.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            Log("Internet: libcurl cannot be used");
            return nullptr;
        }
        return &loaded;
    }();
    return api;
}

// Folds curl's many codes into the few errors callers know; a code without a case becomes the
// internal error.
uint32_t ErrorFromCurl(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return 0;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return ERROR_INTERNET_SEC_INVALID_CERT;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_INITFAILED:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        // A redirect refused by BeforeRequest ends with this code too; ResultError tells the two
        // apart before it asks here.
        case CURLE_ABORTED_BY_CALLBACK:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_WEIRD_SERVER_REPLY:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// Only a is folded to lower case, so b has to be given in lower case: "HTTP" matches "http". The
// folding covers A to Z and does not depend on the locale.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

}  // namespace

// One type serves all three kinds, and kind decides which fields mean anything. The handle owns
// its curl objects and header list, while the cancel flag belongs to the caller.
struct InternetHandle {
    enum class Kind { kRoot, kConnection, kRequest };

    explicit InternetHandle(Kind k) : kind(k) {}
    // A handle made from another takes its agent and time limits.
    InternetHandle(Kind k, const InternetHandle& parent)
        : kind(k),
          agent(parent.agent),
          connectTimeoutMs(parent.connectTimeoutMs),
          receiveTimeoutMs(parent.receiveTimeoutMs),
          requestTimeoutMs(parent.requestTimeoutMs) {}
    ~InternetHandle() {
        // Only a handle that set up a transfer holds anything of the library's, which is loaded by then.
        if (const TCurlApi* curl = (easy || multi || headerList) ? Curl() : nullptr) {
            // The easy handle leaves the multi handle before either is cleaned up, as curl
            // requires. The header list goes last because curl refers to it without copying it.
            if (multi && easy) curl->multi_remove_handle(multi, easy);
            if (easy) curl->easy_cleanup(easy);
            if (multi) curl->multi_cleanup(multi);
            if (headerList) curl->slist_free_all(headerList);
        }
        magic = 0;
    }

    uint32_t magic = kHandleMagic;
    Kind kind;
    std::string agent;
    long connectTimeoutMs = kDefaultConnectTimeoutMs;
    long receiveTimeoutMs = kDefaultReceiveTimeoutMs;
    long requestTimeoutMs = kDefaultRequestTimeoutMs;

    // Connections, and the host and port a request was asked of (the host without brackets).
    std::string host;
    // This value means that no port was chosen; HttpOpenRequest then takes the default of the
    // scheme.
    uint16_t port = INTERNET_INVALID_PORT_NUMBER;

    // Requests.
    std::string url;
    std::string verb;
    bool secure = false;
    uint32_t flags = 0;
    // Borrowed and may be null. It is read whenever the transfer is pumped, so it has to outlive
    // that use.
    const std::atomic<bool>* cancel = nullptr;
    std::string extraHeaders;
    std::string body;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    // Reply bytes received and not yet read, from offset on.
    std::string pending;
    // At most pending.size(); when the two are equal, nothing is waiting to be read.
    size_t offset = 0;
    // Set by the first attempt to send, even one that fails. From then on headers and options are
    // refused.
    bool sent = false;
    // The transfer has ended and result holds its outcome; unread bytes may still wait in pending.
    bool done = false;
    bool redirectRefused = false;
    CURLcode result = CURLE_OK;
};

namespace {

// The gate for calls that need one particular kind: null, a wrong mark or another kind gives null
// and ERROR_INVALID_HANDLE.
InternetHandle* Checked(HINTERNET handle, InternetHandle::Kind kind) {
    if (!handle || handle->magic != kHandleMagic || handle->kind != kind) {
        t_lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return handle;
}

// A request without a flag cannot be cancelled.
bool Cancelled(const InternetHandle* request) {
    return request->cancel && request->cancel->load(std::memory_order_acquire);
}

// curl calls this from inside multi_perform, on the thread that pumps. Returning less than was
// offered makes curl end the transfer with a write error, which Pump then reports as a
// cancellation. One multi_perform may call it several times, so pending can grow beyond what a
// reader asks for at once.
size_t OnReplyBytes(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<InternetHandle*>(user);
    if (Cancelled(request)) return 0;  // ends the transfer
    request->pending.append(data, size * count);
    return size * count;
}

bool SameHost(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal takes b to be as long as a. The
    // casts keep bytes above 0x7f from reaching tolower as negative values, for which it is
    // undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The address is of the origin (scheme, host and port) the request was asked of.
bool SameOrigin(const UrlComponents& parts, const InternetHandle* request) {
    const int scheme = request->secure ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP;
    return parts.scheme == scheme && SameHost(parts.host, request->host) && parts.port == request->port;
}

// Called before each request of a transfer goes out, the first and every redirect followed: a body goes to
// the origin asked only (another port of the same host is another server).
int BeforeRequest(void* user, char*, char*, int, int) {
    auto* request = static_cast<InternetHandle*>(user);
    const TCurlApi* curl = Curl();
    // Without a body there is nothing to keep from another server, so redirects go on freely.
    if (request->body.empty() || !curl) return CURL_PREREQFUNC_OK;
    char* url = nullptr;
    char* method = nullptr;
    curl->easy_getinfo(request->easy, CURLINFO_EFFECTIVE_URL, &url);
    curl->easy_getinfo(request->easy, CURLINFO_EFFECTIVE_METHOD, &method);
    // A redirect that turned the request into a GET (301, 302, 303) leaves the body behind.
    if (method && (std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0)) {
        return CURL_PREREQFUNC_OK;
    }
    UrlComponents parts;
    // Another path on the same origin passes; a move from port 443 to 8443 of the same host does
    // not. An address that cannot be taken apart is refused too.
    if (url && InternetCrackUrl(url, &parts) && SameOrigin(parts, request)) return CURL_PREREQFUNC_OK;
    Log("Internet: a redirect to %s was not followed: it would carry the request's body to another server",
        parts.host.empty() ? "an unreadable address" : url);
    // curl's own code for this abort does not say why, so the reason is kept here for ResultError.
    request->redirectRefused = true;
    return CURL_PREREQFUNC_ABORT;
}

// The address a request goes to; a path without its leading "/" gets one.
std::string RequestUrl(bool secure, const std::string& host, uint16_t port, const std::string& path) {
    // A colon in the host means an IPv6 address, which a URL needs in brackets: host "::1", port
    // 80 and path "a" end up as "[::1]:80/a" behind the scheme. The host has to come without
    // brackets, or they would be doubled.
    const std::string bracketed = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(secure ? "https://" : "http://") + bracketed + ":" + std::to_string(port) +
           (path.empty() || path[0] != '/' ? "/" : "") + path;
}

// Runs the transfer until reply bytes are waiting or it has ended. False when cancelled first.
bool Pump(InternetHandle* request) {
    const TCurlApi* curl = Curl();
    if (!curl || !request->multi) {
        // A transfer that could not be set up has ended.
        request->done = true;
        request->result = CURLE_FAILED_INIT;
    }
    // Unread bytes keep the loop from starting, so the transfer moves on only after the reader has
    // used up what came before.
    while (!request->done && request->offset == request->pending.size()) {
        if (Cancelled(request)) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        int running = 0;
        // An error of the multi handle itself ends the transfer; CURLE_FAILED_INIT reaches the
        // caller as the internal error.
        if (curl->multi_perform(request->multi, &running) != CURLM_OK) {
            request->done = true;
            request->result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // The message belongs to curl, so the result is copied out of it at once.
        while (CURLMsg* message = curl->multi_info_read(request->multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            request->done = true;
            request->result = message->data.result;
        }
        // Leaves before the wait, so that fresh bytes or the end are not held up by a poll.
        if (request->done || request->offset < request->pending.size()) break;
        // Returns early on network activity; otherwise the flag is looked at again after 100 ms,
        // which bounds how long a cancellation goes unnoticed here.
        curl->multi_poll(request->multi, nullptr, 0, kPollIntervalMs, nullptr);
    }
    // A cancellation seen by OnReplyBytes ends the transfer with a write error. Asking the flag
    // again reports it as cancelled, even when some bytes had arrived.
    if (Cancelled(request)) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    return true;
}

// The refusal is asked first: BeforeRequest's abort shows up as CURLE_ABORTED_BY_CALLBACK, which
// ErrorFromCurl would turn into a cancellation.
uint32_t ResultError(const InternetHandle* request) {
    return request->redirectRefused ? ERROR_HTTP_REDIRECT_FAILED : ErrorFromCurl(request->result);
}

// Turns the request's fields into curl options and joins the easy handle to the multi handle; the
// network is first used in Pump. After a failure, whatever was made stays in the request for its
// destructor to free.
bool SetUpTransfer(InternetHandle* request) {
    const TCurlApi* curl = Curl();
    if (!curl) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    request->easy = curl->easy_init();
    request->multi = curl->multi_init();
    if (!request->easy || !request->multi) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    CURL* easy = request->easy;

    curl->easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    // Keeps curl from using signals for its time limits, which would disturb a program with
    // several threads.
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(easy, CURLOPT_USERAGENT, request->agent.c_str());
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS.
    curl->easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    // Data sent over TLS never continues in the clear.
    curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request->secure ? "https" : "http,https");
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // With 2, the certificate also has to name the host that was asked for.
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // InternetSetOption accepts 0, but curl reads 0 as its own default here and as no limit at all
    // for CURLOPT_TIMEOUT_MS. The floor of 1 keeps 0 a very short limit.
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, request->connectTimeoutMs));
    // The receive limit is expressed as a minimum speed: less than one byte a second for the whole
    // period counts as a time-out. curl takes that period in whole seconds, so it is rounded up:
    // 1500 ms gives (1500 + 999) / 1000 = 2.
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, (request->receiveTimeoutMs + 999) / 1000));
    curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, request->requestTimeoutMs));
    curl->easy_setopt(easy, CURLOPT_PREREQDATA, request);
    if (curl->easy_setopt(easy, CURLOPT_PREREQFUNCTION, BeforeRequest) != CURLE_OK &&
        !request->body.empty()) {
        // A library too old to ask first: a request with a body follows no redirect at all.
        curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
    {
        Globals& globals = GetGlobals();
        std::lock_guard<std::mutex> lock(globals.mutex);
        if (!globals.testAuthority.empty()) {
            // curl takes a copy, so the string may change once the lock is released.
            curl_blob blob{globals.testAuthority.data(), globals.testAuthority.size(), CURL_BLOB_COPY};
            curl->easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnReplyBytes);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, request);

    // The comparison is exact: "get" takes the last branch. A body given with GET is not passed to
    // curl.
    if (request->verb == "GET") {
        curl->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request->verb == "POST") {
        // The explicit size lets the body contain zero bytes and makes an empty POST send a length
        // of 0. CURLOPT_POSTFIELDS keeps the pointer instead of copying, which is why the body
        // lives in the handle.
        curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body.size()));
        curl->easy_setopt(easy, CURLOPT_POSTFIELDS, request->body.data());
    } else {
        // This replaces just the verb curl writes; setting the post fields below is what makes it
        // send a body.
        curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request->verb.c_str());
        if (!request->body.empty()) {
            curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(request->body.size()));
            curl->easy_setopt(easy, CURLOPT_POSTFIELDS, request->body.data());
        }
    }

    // The body goes at once, without waiting for a "100 Continue" that older servers never send.
    request->headerList = curl->slist_append(request->headerList, "Expect:");
    if (request->flags & INTERNET_FLAG_PRAGMA_NOCACHE) {
        request->headerList = curl->slist_append(request->headerList, "Pragma: no-cache");
    }
    // Splits the headers at CR or LF and skips empty pieces. With "A: 1\r\nB: 2", the first piece
    // ends at 4, the search from 5 finds the LF at once and adds nothing, and the next piece
    // starts at 6.
    size_t start = 0;
    while (start < request->extraHeaders.size()) {
        size_t end = request->extraHeaders.find_first_of("\r\n", start);
        if (end == std::string::npos) end = request->extraHeaders.size();
        if (end > start) {
            request->headerList = curl->slist_append(
                request->headerList, request->extraHeaders.substr(start, end - start).c_str());
        }
        start = end + 1;
    }
    // curl keeps the pointer to the list, so the list stays in the handle until the destructor has
    // cleaned up the easy handle.
    curl->easy_setopt(easy, CURLOPT_HTTPHEADER, request->headerList);

    if (curl->multi_add_handle(request->multi, easy) != CURLM_OK) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    return true;
}

// Blocks until the first reply bytes or the end of the transfer. An HTTP status such as 404 is not
// a failure here, since curl is not asked to treat it as one.
bool Send(InternetHandle* request) {
    if (request->sent) return Fail(ERROR_INVALID_PARAMETER);
    request->sent = true;
    if (!SetUpTransfer(request)) return false;
    if (!Pump(request)) return false;
    // When bytes came before the failure, sending still succeeds; the error surfaces once those
    // bytes have been read.
    if (request->done && request->result != CURLE_OK && request->offset == request->pending.size()) {
        return Fail(ResultError(request));
    }
    return true;
}

// Leaves the address, host, port and secure flag to the caller, which also owns the new handle.
InternetHandle* NewRequest(const InternetHandle* parent, const std::string& verb, uint32_t flags,
                           const std::atomic<bool>* cancel) {
    auto* request = new InternetHandle(InternetHandle::Kind::kRequest, *parent);
    request->verb = verb;
    request->flags = flags;
    request->cancel = cancel;
    return request;
}

}  // namespace

// Splits an http or https address into scheme, host, port and path. The output is written at the
// very end, so a failure leaves it untouched.
bool InternetCrackUrl(const std::string& url, UrlComponents* components) {
    if (!components) return Fail(ERROR_INVALID_PARAMETER);
    if (url.empty() || url.size() > INTERNET_MAX_URL_LENGTH) return Fail(ERROR_INTERNET_INVALID_URL);
    // Refuses spaces and control characters, line breaks among them. The unsigned type matters: as
    // signed chars, bytes from 0x80 up would be negative and refused too.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return Fail(ERROR_INTERNET_INVALID_URL);
    }
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return Fail(ERROR_INTERNET_INVALID_URL);
    const std::string scheme = url.substr(0, colon);
    UrlComponents parts;
    if (EqualsIgnoringCase(scheme, "http")) {
        parts.scheme = INTERNET_SCHEME_HTTP;
        parts.port = INTERNET_DEFAULT_HTTP_PORT;
    } else if (EqualsIgnoringCase(scheme, "https")) {
        parts.scheme = INTERNET_SCHEME_HTTPS;
        parts.port = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    }
    // Checked after the scheme, so "ftp:x" is reported as an unknown scheme and not as a malformed
    // address.
    if (url.compare(colon, 3, "://") != 0) return Fail(ERROR_INTERNET_INVALID_URL);

    const size_t hostStart = colon + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    const std::string authority = url.substr(hostStart, hostEnd - hostStart);
    // A user name or password in front of the host is refused, not silently dropped.
    if (authority.find('@') != std::string::npos) return Fail(ERROR_INTERNET_INVALID_URL);

    std::string portText;
    // A bracketed IPv6 host has colons of its own, so the port is looked for after the bracket:
    // "[::1]:8080" gives host "::1" and port text "8080".
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return Fail(ERROR_INTERNET_INVALID_URL);
        parts.host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return Fail(ERROR_INTERNET_INVALID_URL);
            portText = rest.substr(1);
        }
    } else {
        const size_t portColon = authority.find(':');
        parts.host = authority.substr(0, portColon);
        if (portColon != std::string::npos) portText = authority.substr(portColon + 1);
    }
    if (parts.host.empty()) return Fail(ERROR_INTERNET_INVALID_URL);
    // An empty port, as in "host:", keeps the default of the scheme.
    if (!portText.empty()) {
        // Five digits bound the sum at 99999, so it cannot overflow before the range check.
        // Leading zeros count: "00080" is port 80, "000080" is refused.
        if (portText.size() > 5) return Fail(ERROR_INTERNET_INVALID_URL);
        unsigned long port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return Fail(ERROR_INTERNET_INVALID_URL);
            port = port * 10 + static_cast<unsigned long>(c - '0');
        }
        if (port == 0 || port > 65535) return Fail(ERROR_INTERNET_INVALID_URL);
        parts.port = static_cast<uint16_t>(port);
    }

    std::string path = url.substr(hostEnd);
    // The fragment is for the client and is not sent to a server. A query directly after the host
    // gets its slash: "?q=1" becomes "/?q=1".
    path = path.substr(0, path.find('#'));
    if (path.empty() || path[0] != '/') path.insert(0, "/");
    parts.path = path;
    *components = std::move(parts);
    return true;
}

// Touches no network. The caller owns the handle and gives it back through InternetCloseHandle.
HINTERNET InternetOpen(const std::string& agent) {
    auto* root = new InternetHandle(InternetHandle::Kind::kRoot);
    root->agent = agent;
    return root;
}

// Closing a request also ends its transfer. Handles made from this one hold copies, so they stay
// usable and the order of closing does not matter.
bool InternetCloseHandle(HINTERNET handle) {
    if (!handle || handle->magic != kHandleMagic) return Fail(ERROR_INVALID_HANDLE);
    delete handle;
    return true;
}

// Works on a handle of any kind. Handles made from it afterwards inherit the limit; those that
// already exist keep theirs.
bool InternetSetOption(HINTERNET handle, int option, long milliseconds) {
    if (!handle || handle->magic != kHandleMagic) return Fail(ERROR_INVALID_HANDLE);
    if (handle->sent || milliseconds < 0) return Fail(ERROR_INVALID_PARAMETER);
    switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
            handle->connectTimeoutMs = milliseconds;
            return true;
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
            handle->receiveTimeoutMs = milliseconds;
            return true;
        case INTERNET_OPTION_REQUEST_TIMEOUT:
            handle->requestTimeoutMs = milliseconds;
            return true;
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
}

// Opens no connection yet: it records the host and port for requests made later.
HINTERNET InternetConnect(HINTERNET internet, const std::string& host, uint16_t port) {
    const InternetHandle* root = Checked(internet, InternetHandle::Kind::kRoot);
    if (!root) return nullptr;
    if (host.empty()) {
        Fail(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto* connection = new InternetHandle(InternetHandle::Kind::kConnection, *root);
    connection->host = host;
    connection->port = port;
    return connection;
}

HINTERNET HttpOpenRequest(HINTERNET connection, const std::string& verb, const std::string& path,
                          uint32_t flags, const std::atomic<bool>* cancel) {
    const InternetHandle* parent = Checked(connection, InternetHandle::Kind::kConnection);
    if (!parent) return nullptr;
    // The verb goes into the request line as it stands, where a space or line break would split
    // it.
    if (verb.empty() || verb.find_first_of(" \r\n") != std::string::npos) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    InternetHandle* request = NewRequest(parent, verb, flags, cancel);
    request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    uint16_t port = parent->port;
    if (port == INTERNET_INVALID_PORT_NUMBER)
        port = request->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    request->url = RequestUrl(request->secure, parent->host, port, path);
    request->host = parent->host;
    request->port = port;
    return request;
}

bool HttpAddRequestHeaders(HINTERNET request, const std::string& headers) {
    InternetHandle* target = Checked(request, InternetHandle::Kind::kRequest);
    if (!target) return false;
    if (target->sent) return Fail(ERROR_INVALID_PARAMETER);
    target->extraHeaders += headers;
    // The line break keeps headers from separate calls apart; a doubled one does no harm, as
    // SetUpTransfer skips empty lines.
    target->extraHeaders += "\r\n";
    return true;
}

bool HttpSendRequest(HINTERNET request, const void* body, size_t length) {
    InternetHandle* target = Checked(request, InternetHandle::Kind::kRequest);
    if (!target) return false;
    if (body && length > 0) target->body.assign(static_cast<const char*>(body), length);
    return Send(target);
}

// Makes and sends a GET in one call, without a connection handle. The result is a request that is
// already sent and ready for reading.
HINTERNET InternetOpenUrl(HINTERNET internet, const std::string& url, const std::string& headers,
                          uint32_t flags, const std::atomic<bool>* cancel) {
    const InternetHandle* root = Checked(internet, InternetHandle::Kind::kRoot);
    if (!root) return nullptr;
    UrlComponents parts;
    if (!InternetCrackUrl(url, &parts)) return nullptr;
    InternetHandle* request = NewRequest(root, "GET", flags, cancel);
    request->secure = parts.scheme == INTERNET_SCHEME_HTTPS;
    request->url = RequestUrl(request->secure, parts.host, parts.port, parts.path);
    request->host = parts.host;
    request->port = parts.port;
    request->extraHeaders = headers;
    if (!Send(request)) {
        // Saved around the delete, so that the caller sees the error of Send whatever the
        // destructor does.
        const uint32_t error = t_lastError;
        delete request;
        t_lastError = error;
        return nullptr;
    }
    return request;
}

// May block until bytes arrive. Success with 0 available means the reply has ended without an
// error.
bool InternetQueryDataAvailable(HINTERNET request, size_t* available) {
    InternetHandle* target = Checked(request, InternetHandle::Kind::kRequest);
    if (!target) return false;
    if (!available || !target->sent) return Fail(ERROR_INVALID_PARAMETER);
    if (!Pump(target)) return false;
    const size_t ready = target->pending.size() - target->offset;
    if (ready == 0 && target->result != CURLE_OK) return Fail(ResultError(target));
    *available = ready;
    return true;
}

// Hands over what is waiting, which may be less than size, and pumps only when nothing is. Success
// with *read at 0 marks the end of the reply, unless size was 0.
bool InternetReadFile(HINTERNET request, void* buffer, size_t size, size_t* read) {
    InternetHandle* target = Checked(request, InternetHandle::Kind::kRequest);
    if (!target) return false;
    if (!read || (!buffer && size > 0) || !target->sent) return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    if (size == 0) return true;
    if (!Pump(target)) return false;
    const size_t ready = target->pending.size() - target->offset;
    // Reached with nothing waiting only after the transfer has ended, so bytes received before a
    // failure are delivered before the error.
    if (ready == 0) {
        if (target->result != CURLE_OK) return Fail(ResultError(target));
        return true;
    }
    const size_t count = std::min(ready, size);
    std::memcpy(buffer, target->pending.data() + target->offset, count);
    target->offset += count;
    // The buffer is emptied once it is used up, which spares moving the rest after a partial read:
    // 300 bytes read 100 at a time move offset to 100, 200 and 300, then back to 0.
    if (target->offset == target->pending.size()) {
        target->pending.clear();
        target->offset = 0;
    }
    *read = count;
    return true;
}

uint32_t InternetGetLastError() {
    return t_lastError;
}

// Takes effect for transfers set up afterwards; an empty string leaves curl's own certificate
// settings in force.
void SetInternetTestAuthority(const std::string& pem) {
    Globals& globals = GetGlobals();
    std::lock_guard<std::mutex> lock(globals.mutex);
    globals.testAuthority = pem;
}

}  // namespace shim
