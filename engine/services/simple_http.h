// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/string.h"

namespace QN50 {

// Status of a transfer.
enum THttpStatus : int {
    kHttpRunning = 0,
    kHttpDone = 1,        // the whole reply arrived (whatever the HTTP status code)
    kHttpFailed = 2,      // no connection, sending or reading failed, time limit, reply too large
    kHttpFileFailed = 3,  // the target file could not be opened or written
};

// One transfer, run on a detached thread of its own. The worker keeps the object alive while it runs and the
// owner for as long as it wants the reply; the last one to let go frees it. The status word is written only
// by the worker, the cancel flag only by the owner.
class TSimpleHttpRequest {
public:
    // Replies kept in memory stop here: a server that sends more gets status kHttpFailed.
    static constexpr size_t kMaxReplyBytes = 8u << 20;
    static constexpr size_t kReadChunk = 0x8000;

    // Copies the description and starts the worker.
    static std::shared_ptr<TSimpleHttpRequest> Start(const TString& address, const TString& targetFile,
                                                     const TString& body, bool post, int flags);

    TSimpleHttpRequest(const TSimpleHttpRequest&) = delete;
    TSimpleHttpRequest& operator=(const TSimpleHttpRequest&) = delete;

    // Asks the worker to stop; a network wait notices within a tenth of a second. The result of a cancelled
    // transfer is never reported.
    void Cancel() { m_cancelled.store(true, std::memory_order_release); }
    int GetStatus() const { return m_status.load(std::memory_order_acquire); }
    // The zero-terminated reply when the status is kHttpDone, else null.
    const char* GetBody() const;
    // Adds reply bytes to the memory reply; false (nothing added) when the reply would pass kMaxReplyBytes.
    bool AppendData(const char* bytes, size_t count);

private:
    TSimpleHttpRequest() = default;
    void Run();

    std::string m_address;
    std::string m_targetFile;
    std::string m_body;
    bool m_post = false;
    int m_flags = 0;
    std::string m_reply;
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_status{kHttpRunning};
};

// One HTTP or HTTPS request at a time without blocking the caller: describe it (Begin, AddParam), Send, then
// poll GetStatus until it is no longer kHttpRunning and read GetBody. Main thread only.
class TSimpleHttp {
public:
    TSimpleHttp() = default;
    // Cancels the transfer, which then ends by itself.
    virtual ~TSimpleHttp();

    TSimpleHttp(const TSimpleHttp&) = delete;
    TSimpleHttp& operator=(const TSimpleHttp&) = delete;

    // Starts a new description: a GET (parameters go into the address) or a form POST (parameters form the
    // body); with a target file the reply is written there instead of memory. Cancels and forgets the
    // running transfer.
    void Begin(const TString& address, bool post, const TString& targetFile = TString());
    // Appends "name=value" with the value percent-encoded by UrlEncode.
    void AddParam(const TString& name, const TString& value);
    void AddParam(const TString& name, int value);
    // Cancels the running transfer and starts one for the current description. flags bit 0 keeps a GET
    // out of any cache (nothing is cached here; accepted for callers that ask). The transfer stays valid
    // until the next Begin, Send or the destructor.
    TSimpleHttpRequest* Send(int flags);

    // The transfer's THttpStatus; kHttpFailed without a transfer.
    int GetStatus() const;
    // The reply text when the status is kHttpDone, else null.
    const char* GetBody() const;
    // The transfer itself (null before Send): whoever holds it keeps its reply alive past the next Begin.
    std::shared_ptr<const TSimpleHttpRequest> GetTransfer() const { return m_transfer; }
    // Once a finished reply has been read: lets go of the transfer and the reply it holds (a long one need
    // not stay in memory until the next request). GetStatus then answers as before any Send.
    void ReleaseReply() { m_transfer.reset(); }

    // The description as built so far (for tests and logs that must not carry the body).
    const TString& GetAddress() const { return m_address; }
    const TString& GetPostBody() const { return m_body; }

    // Cancels every transfer still running anywhere and waits up to timeoutMs for their threads to end.
    // True when none is left. Also run by itself when the program exits.
    static bool WaitForAllTransfers(int timeoutMs);

private:
    void CancelTransfer();

    TString m_address;
    TString m_targetFile;
    TString m_body;
    bool m_firstParam = true;
    bool m_post = false;
    std::shared_ptr<TSimpleHttpRequest> m_transfer;
};

// Percent-encodes the characters that would break a form field or an address (blank, " # $ % & + , / : ; < =
// > ? @ [ \ ] ^ ` { | }) as "%" and two upper-case hexadecimal digits; every other byte, non-ASCII ones
// included, is copied unchanged.
TString UrlEncode(const TString& text);

}  // namespace QN50
