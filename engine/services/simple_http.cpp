// SPDX-License-Identifier: MIT
#include "engine/services/simple_http.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "engine/files/file_data.h"
#include "shim/net/internet.h"

namespace QN50 {

namespace {

// Transfers still running anywhere, so that the program can end them before it exits. Never freed: a
// worker may touch it after everything else is gone.
struct TTransferRegistry {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::weak_ptr<TSimpleHttpRequest>> transfers;
    // Counts worker threads, not objects: an owner may hold a finished transfer long after its
    // thread has gone, so the list alone could not tell when the program may exit.
    int running = 0;
};

TTransferRegistry& Registry() {
    static TTransferRegistry* registry = new TTransferRegistry;
    return *registry;
}

void WaitAtExit() {
    TSimpleHttp::WaitForAllTransfers(2000);
}

// The process-wide Internet handle, made on first use and kept for the whole run.
shim::HINTERNET SharedInternet() {
    static shim::HINTERNET internet = shim::InternetOpen("kvlib");
    return internet;
}

// Only text is folded to lower case, so prefix must be given in lower case: "HTTPS:" in the text
// matches "https:", but a prefix "HTTPS:" would match nothing.
bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void LogConnectionError(const char* kind) {
    Log(FormatString("Error creating connection (%s) %d", kind,
                     static_cast<int>(shim::InternetGetLastError())));
}

}  // namespace

std::shared_ptr<TSimpleHttpRequest> TSimpleHttpRequest::Start(const TString& address,
                                                              const TString& targetFile, const TString& body,
                                                              bool post, int flags) {
    std::shared_ptr<TSimpleHttpRequest> request(new TSimpleHttpRequest);
    // The worker gets std::string copies of its own, so it never reads a TString that the caller
    // may go on changing.
    request->m_address.assign(address.CStr(), static_cast<size_t>(address.ByteLength()));
    request->m_targetFile.assign(targetFile.CStr(), static_cast<size_t>(targetFile.ByteLength()));
    request->m_body.assign(body.CStr(), static_cast<size_t>(body.ByteLength()));
    request->m_post = post;
    request->m_flags = flags;
    // Opened here, on the caller's thread, before any worker can want it.
    SharedInternet();

    TTransferRegistry& registry = Registry();
    {
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit(WaitAtExit); });
        std::lock_guard<std::mutex> lock(registry.mutex);
        std::erase_if(registry.transfers, [](const auto& weak) { return weak.expired(); });
        registry.transfers.push_back(request);
        // Counted before the thread exists. If the worker did it, a wait could see zero while a
        // thread was just starting.
        ++registry.running;
    }
    std::thread([worker = request]() mutable {
        worker->Run();
        // Let go before the count drops: once running is 0, no worker holds a transfer any more.
        // If this was the last reference, the object is freed outside the lock.
        worker.reset();
        TTransferRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        --registry.running;
        registry.ended.notify_all();
    }).detach();
    return request;
}

// The acquire load in GetStatus pairs with the release store at the end of Run, so m_reply can be
// read without a lock once the worker has stopped changing it. A transfer into a file yields an
// empty string, not null.
const char* TSimpleHttpRequest::GetBody() const {
    return GetStatus() == kHttpDone ? m_reply.c_str() : nullptr;
}

bool TSimpleHttpRequest::AppendData(const char* bytes, size_t count) {
    // Compared with the room left, since a sum could overflow; m_reply never exceeds the limit, so
    // the subtraction cannot wrap. With 8388600 bytes held, 8 more fit and 9 are refused.
    if (count > kMaxReplyBytes - m_reply.size()) return false;
    m_reply.append(bytes, count);
    return true;
}

void TSimpleHttpRequest::Run() {
    shim::HINTERNET internet = SharedInternet();
    const bool https = StartsWithIgnoringCase(m_address, "https:");
    shim::HINTERNET connection = nullptr;
    shim::HINTERNET request = nullptr;

    if (https || m_post) {
        const char* kind = https ? "HTTPS" : "POST";
        shim::UrlComponents parts;
        if (shim::InternetCrackUrl(m_address, &parts)) {
            connection = shim::InternetConnect(internet, parts.host, parts.port);
        }
        // m_flags is not consulted on this path: HTTPS and POST ask to bypass the cache whatever
        // the caller passed.
        uint32_t openFlags = shim::INTERNET_FLAG_NO_CACHE_WRITE | shim::INTERNET_FLAG_PRAGMA_NOCACHE;
        if (https) openFlags |= shim::INTERNET_FLAG_SECURE;
        if (connection) {
            request = shim::HttpOpenRequest(connection, m_post ? "POST" : "GET", parts.path, openFlags,
                                            &m_cancelled);
        }
        if (!request) {
            LogConnectionError(kind);
        } else {
            if (m_post) {
                shim::HttpAddRequestHeaders(request, "Content-Type: application/x-www-form-urlencoded");
            }
            if (!shim::HttpSendRequest(request, m_post ? m_body.data() : nullptr,
                                       m_post ? m_body.size() : 0)) {
                // A cancelled send fails too, and that is no error worth logging.
                if (!m_cancelled.load(std::memory_order_acquire)) LogConnectionError(kind);
                shim::InternetCloseHandle(request);
                // Cleared so that the check below reports the failure and the closing at the end
                // does not get the same handle twice.
                request = nullptr;
            }
        }
    } else {
        const uint32_t openFlags = (m_flags & 1) ? shim::INTERNET_FLAG_NO_CACHE_WRITE : 0;
        request = shim::InternetOpenUrl(internet, m_address, std::string(), openFlags, &m_cancelled);
        if (!request && !m_cancelled.load(std::memory_order_acquire)) LogConnectionError("InternetOpenUrl");
    }

    if (!request) {
        m_status.store(kHttpFailed, std::memory_order_release);
    } else {
        TFile* target = nullptr;
        int status = kHttpRunning;
        if (!m_targetFile.empty()) {
            // Opened only once the request has gone out, so a failed connection does not touch the
            // file.
            target = FileOpen(m_targetFile.c_str(), kFileWrite);
            if (!target) status = kHttpFileFailed;
        }
        std::vector<char> chunk(kReadChunk);
        while (status == kHttpRunning && !m_cancelled.load(std::memory_order_acquire)) {
            size_t available = 0;
            if (!shim::InternetQueryDataAvailable(request, &available)) {
                status = kHttpFailed;
                break;
            }
            if (available == 0) {
                status = kHttpDone;
                break;
            }
            // Takes the announced bytes in pieces of at most 32768: 70000 bytes come as 32768,
            // 32768 and 4464 if each read is full.
            while (available > 0 && status == kHttpRunning) {
                size_t read = 0;
                if (!shim::InternetReadFile(request, chunk.data(), std::min(available, chunk.size()),
                                            &read)) {
                    status = kHttpFailed;
                } else if (read == 0) {
                    // Nothing was read although bytes were announced: the outer loop asks again,
                    // and its answer decides whether the reply has ended.
                    break;
                } else if (target) {
                    // A short write counts as a failure. The limit of kMaxReplyBytes does not
                    // apply to files, as only AppendData checks it.
                    if (FileWrite(target, chunk.data(), read) != read) status = kHttpFileFailed;
                } else if (!AppendData(chunk.data(), read)) {
                    Log(FormatString("HTTP reply larger than %d bytes refused",
                                     static_cast<int>(kMaxReplyBytes)));
                    status = kHttpFailed;
                }
                if (status == kHttpRunning) available -= read;
            }
        }
        // Closed before the status is published, so that an owner who sees kHttpDone finds the
        // worker finished with the file.
        FileClose(target);
        // The reply is complete before the status says so.
        if (status != kHttpRunning) m_status.store(status, std::memory_order_release);
    }
    shim::InternetCloseHandle(request);
    shim::InternetCloseHandle(connection);
}

TSimpleHttp::~TSimpleHttp() {
    CancelTransfer();
}

// The flag has to be set while the pointer is still held. The worker has its own reference, so
// dropping this one does not free the object under it.
void TSimpleHttp::CancelTransfer() {
    if (m_transfer) m_transfer->Cancel();
    m_transfer.reset();
}

void TSimpleHttp::Begin(const TString& address, bool post, const TString& targetFile) {
    m_address = address;
    m_targetFile = targetFile;
    m_post = post;
    m_body = TString();
    m_firstParam = true;
    CancelTransfer();
}

// For a GET to "page", a=1 and b="x y" give "page?a=1&b=x%20y"; for a POST the body becomes
// "a=1&b=x%20y". The name is appended as it is, so it must need no encoding.
void TSimpleHttp::AddParam(const TString& name, const TString& value) {
    TString& target = m_post ? m_body : m_address;
    if (m_post) {
        if (!m_firstParam) target += "&";
    } else {
        target += m_firstParam ? "?" : "&";
    }
    target += name;
    target += "=";
    target += UrlEncode(value);
    m_firstParam = false;
}

void TSimpleHttp::AddParam(const TString& name, int value) {
    AddParam(name, FormatString("%d", value));
}

// The description is left alone, so a second Send repeats the same request. The returned pointer
// is owned by m_transfer; the caller must not delete it.
TSimpleHttpRequest* TSimpleHttp::Send(int flags) {
    CancelTransfer();
    m_transfer = TSimpleHttpRequest::Start(m_address, m_targetFile, m_body, m_post, flags);
    return m_transfer.get();
}

int TSimpleHttp::GetStatus() const {
    // Reads as failed rather than running, so that polling without a transfer ends at once.
    return m_transfer ? m_transfer->GetStatus() : kHttpFailed;
}

const char* TSimpleHttp::GetBody() const {
    return m_transfer ? m_transfer->GetBody() : nullptr;
}

bool TSimpleHttp::WaitForAllTransfers(int timeoutMs) {
    TTransferRegistry& registry = Registry();
    std::unique_lock<std::mutex> lock(registry.mutex);
    for (const auto& weak : registry.transfers) {
        if (auto transfer = weak.lock()) transfer->Cancel();
    }
    registry.transfers.clear();
    // The wait releases the mutex, which lets the workers take it to lower the count. The
    // predicate covers a count that is already 0, and after a timeout its value is the result.
    return registry.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&registry] { return registry.running == 0; });
}

TString UrlEncode(const TString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const char* bytes = text.CStr();
    out.reserve(static_cast<size_t>(text.ByteLength()));
    for (int32_t i = 0; i < text.ByteLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
            case ' ':
            case '"':
            case '#':
            case '$':
            case '%':
            case '&':
            case '+':
            case ',':
            case '/':
            case ':':
            case ';':
            case '<':
            case '=':
            case '>':
            case '?':
            case '@':
            case '[':
            case '\\':
            case ']':
            case '^':
            case '`':
            case '{':
            case '|':
            case '}':
                out += '%';
                // High half first: "/" is 0x2F, so 2 and 15 give "%2F".
                out += kHex[c >> 4];
                out += kHex[c & 15];
                break;
            default:
                out += static_cast<char>(c);
        }
    }
    return TString(out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace QN50
