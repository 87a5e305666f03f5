// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/base/string.h"

namespace QN50 {

// Timeout value for a wait without limit.
constexpr uint32_t kInfiniteWait = 0xFFFFFFFF;

// A recursive lock that knows its owner: the thread holding it may lock it again, and the lock counts how
// often. Every lock has a name unique within the process ("TarnwickMutex." and eight hexadecimal digits),
// which only serves to tell locks apart in diagnostics.
class TMutex {
public:
    TMutex();
    virtual ~TMutex();

    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    // Waits up to timeoutMs milliseconds (kInfiniteWait: without limit; 0: only tries). True when the
    // calling thread now holds the lock; false on timeout.
    bool Lock(uint32_t timeoutMs = kInfiniteWait);
    // Gives one hold back. A thread that does not hold the lock changes nothing.
    void Unlock();

    // How often the holder has locked it; 0 when free. Exact only on the holding thread.
    int32_t GetLockCount() const { return m_count.load(std::memory_order_relaxed); }
    // The engine thread index of the holder, 0 when free (which the main thread's index is too; use
    // IsHeldByCurrentThread to ask about the caller).
    int32_t GetOwner() const { return m_owner.load(std::memory_order_relaxed); }
    // True when the calling thread holds the lock. Decided on the thread's own identity, so a thread the
    // engine did not start (engine index 0) is never taken for the main thread.
    bool IsHeldByCurrentThread() const;
    TString GetName() const;

    // Hands every hold of the calling thread back and returns how many it had (0 when it holds none); a
    // caller about to wait for another thread that needs this lock uses it, then RelockAll with the count.
    int32_t UnlockAll();
    // Takes the lock count times again, waiting without limit.
    void RelockAll(int32_t count);

private:
    struct THandle;
    bool TryTake(uint64_t me);

    std::unique_ptr<THandle> m_handle;
    std::atomic<int32_t> m_count{0};
    std::atomic<int32_t> m_owner{0};
    std::atomic<uint64_t> m_ownerIdentity{0};
};

// Scoped hold of a TMutex: locks on construction (with a timeout), unlocks on Unlock or destruction.
class TMutexLock {
public:
    explicit TMutexLock(TMutex* mutex, uint32_t timeoutMs = kInfiniteWait);
    explicit TMutexLock(TMutex& mutex, uint32_t timeoutMs = kInfiniteWait) : TMutexLock(&mutex, timeoutMs) {}
    ~TMutexLock() { Unlock(); }

    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

    // False when the lock timed out (or there was no mutex).
    bool IsLocked() const { return m_locked; }
    void Unlock();

private:
    TMutex* m_mutex;
    bool m_locked;
};

}  // namespace QN50
