// SPDX-License-Identifier: MIT
#include "engine/base/mutex.h"

#include <chrono>
#include <condition_variable>

#include "engine/base/format.h"
#include "engine/base/tls.h"

namespace QN50 {

namespace {
// Names come from a counter: eight hexadecimal digits of a 64-bit address would not always be unique.
std::atomic<uint32_t> g_mutexNumber{0};
}  // namespace

// The lock itself is the owner identity: 0 while free, taken by swapping in the taker's identity (acquire)
// and freed by storing 0 (release), which also orders the holders' work on the guarded data. A thread
// that already holds it only counts. Threads that find it taken sleep on the condition variable; a
// thread that frees it wakes one of them when there are any.
struct TMutex::THandle {
    TString name;
    std::mutex guard;
    std::condition_variable freed;
    std::atomic<int32_t> waiters{0};
};

TMutex::TMutex() : m_handle(std::make_unique<THandle>()) {
    m_handle->name =
        FormatString("TarnwickMutex.%08x", g_mutexNumber.fetch_add(1, std::memory_order_relaxed));
}

TMutex::~TMutex() = default;

bool TMutex::TryTake(uint64_t me) {
    uint64_t expected = 0;
    return m_ownerIdentity.compare_exchange_strong(expected, me, std::memory_order_seq_cst,
                                                   std::memory_order_relaxed);
}

bool TMutex::Lock(uint32_t timeoutMs) {
    uint64_t me = GetCurrentThreadIdentity();
    if (m_ownerIdentity.load(std::memory_order_relaxed) == me) {
        // Only the holder writes the count, so it needs no read-modify-write.
        m_count.store(m_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    if (!TryTake(me)) {
        if (timeoutMs == 0) return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock<std::mutex> lock(m_handle->guard);
        // Counted before trying again, so that a holder freeing it in between sees a waiter to wake.
        m_handle->waiters.fetch_add(1, std::memory_order_seq_cst);
        bool taken;
        while (!(taken = TryTake(me))) {
            if (timeoutMs == kInfiniteWait) {
                m_handle->freed.wait(lock);
            } else if (m_handle->freed.wait_until(lock, deadline) == std::cv_status::timeout) {
                taken = TryTake(me);
                break;
            }
        }
        m_handle->waiters.fetch_sub(1, std::memory_order_seq_cst);
        if (!taken) return false;
    }
    m_owner.store(GetCurrentThreadIndex(), std::memory_order_relaxed);
    m_count.store(1, std::memory_order_relaxed);
    return true;
}

void TMutex::Unlock() {
    if (!IsHeldByCurrentThread()) return;
    int32_t count = m_count.load(std::memory_order_relaxed) - 1;
    m_count.store(count, std::memory_order_relaxed);
    if (count > 0) return;
    // Free again: the owner is cleared first, so no thread passes an ownership test with a stale one.
    m_owner.store(0, std::memory_order_relaxed);
    m_ownerIdentity.store(0, std::memory_order_seq_cst);
    if (m_handle->waiters.load(std::memory_order_seq_cst) > 0) {
        // Taking the guard once makes sure a waiter that has just been counted is asleep before the wake.
        { std::lock_guard<std::mutex> lock(m_handle->guard); }
        m_handle->freed.notify_one();
    }
}

bool TMutex::IsHeldByCurrentThread() const {
    // Only the holder ever stores its own identity here, so a match cannot be stale for the caller.
    return m_ownerIdentity.load(std::memory_order_relaxed) == GetCurrentThreadIdentity();
}

TString TMutex::GetName() const {
    return m_handle->name;
}

int32_t TMutex::UnlockAll() {
    if (!IsHeldByCurrentThread()) return 0;
    int32_t count = m_count.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) Unlock();
    return count;
}

void TMutex::RelockAll(int32_t count) {
    for (int32_t i = 0; i < count; ++i) Lock(kInfiniteWait);
}

TMutexLock::TMutexLock(TMutex* mutex, uint32_t timeoutMs)
    : m_mutex(mutex), m_locked(mutex && mutex->Lock(timeoutMs)) {}

void TMutexLock::Unlock() {
    if (m_locked) m_mutex->Unlock();
    m_locked = false;
}

}  // namespace QN50
