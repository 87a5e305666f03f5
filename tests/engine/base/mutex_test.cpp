// SPDX-License-Identifier: MIT
#include "engine/base/mutex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "engine/base/thread.h"
#include "engine/base/tls.h"
#include "tests/engine/base/base_test_support.h"

using namespace QN50;

using Mutex = qntest::FreshEngineBase;

namespace {

// A thread started through TThread (so it carries an engine index) that runs one function.
class TFunctionThread : public TThread {
public:
    explicit TFunctionThread(std::function<void()> body) : m_body(std::move(body)) {}
    // m_body and the Run override belong to this class and are gone once this destructor has
    // finished, so the thread has to be joined here and not left to the base class.
    ~TFunctionThread() override { Join(); }
    void Run(const std::atomic<bool>*) override { m_body(); }

private:
    std::function<void()> m_body;
};

// Probes the mutex from a fresh std::thread, because the calling thread may hold it already and
// would simply lock it again. A successful probe unlocks at once, so the mutex is left as it was
// found. The join comes before the return, which is why a plain bool can carry the result.
bool TryFromOtherThread(TMutex& mutex, uint32_t timeoutMs) {
    bool got = false;
    std::thread([&] {
        got = mutex.Lock(timeoutMs);
        if (got) mutex.Unlock();
    }).join();
    return got;
}

}  // namespace

TEST_F(Mutex, RecursiveLockCountsAndReleases) {
    SetCurrentThreadIndex();
    TMutex mutex;
    ASSERT_TRUE(mutex.Lock());
    // A zero timeout succeeds here because the caller is already the holder; the count goes from 1
    // to 2.
    ASSERT_TRUE(mutex.Lock(0));
    EXPECT_EQ(mutex.GetLockCount(), 2);
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());

    EXPECT_FALSE(TryFromOtherThread(mutex, 30));  // times out while held
    // Two locks need two unlocks. This one only lowers the count from 2 to 1, so the probe below
    // must still fail.
    mutex.Unlock();
    EXPECT_EQ(mutex.GetLockCount(), 1);
    EXPECT_FALSE(TryFromOtherThread(mutex, 0));
    mutex.Unlock();
    EXPECT_EQ(mutex.GetLockCount(), 0);
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
    EXPECT_TRUE(TryFromOtherThread(mutex, 0));
}

TEST_F(Mutex, OwnerIsTheEngineIndexAndClearsWhenFree) {
    SetCurrentThreadIndex();
    TMutex mutex;
    int32_t ownerSeen = -1;
    TFunctionThread worker([&] {
        mutex.Lock();
        mutex.Lock();
        ownerSeen = mutex.GetOwner();
        mutex.Unlock();
        mutex.Unlock();
    });
    worker.Start();
    worker.Join();
    // The worker is the only TThread started in this test and is expected to have index 1. It
    // reads the owner at a depth of two holds, and after both unlocks the owner is back at 0.
    EXPECT_EQ(ownerSeen, 1);
    EXPECT_EQ(mutex.GetOwner(), 0);
    EXPECT_EQ(mutex.GetLockCount(), 0);
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
}

TEST_F(Mutex, ForeignThreadIsNotTakenForTheMainThread) {
    SetCurrentThreadIndex();
    TMutex mutex;
    mutex.Lock();
    mutex.Lock();
    // These start values all differ from the results expected below, so a result that was never
    // written makes the test fail.
    int foreignIndex = -1;
    bool foreignHolds = true;
    int32_t handedBack = -1;
    std::thread([&] {
        // Never given an engine index: reads 0 like the main thread, but is not the holder.
        foreignIndex = GetCurrentThreadIndex();
        foreignHolds = mutex.IsHeldByCurrentThread();
        handedBack = mutex.UnlockAll();
        mutex.Unlock();  // not the holder: changes nothing
    }).join();
    EXPECT_EQ(foreignIndex, 0);
    // Owner 0 is also what a free mutex reports. The count of 2 and IsHeldByCurrentThread are what
    // show that the main thread still holds it.
    EXPECT_EQ(mutex.GetOwner(), 0);
    EXPECT_FALSE(foreignHolds);
    EXPECT_EQ(handedBack, 0);
    EXPECT_EQ(mutex.GetLockCount(), 2);
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());
    mutex.Unlock();
    mutex.Unlock();
}

TEST_F(Mutex, HandBackAndRetakeAllHolds) {
    SetCurrentThreadIndex();
    TMutex mutex;
    for (int i = 0; i < 3; ++i) mutex.Lock();
    int32_t count = mutex.UnlockAll();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(mutex.GetLockCount(), 0);
    EXPECT_TRUE(TryFromOtherThread(mutex, 0));  // another thread can take it meanwhile
    // The count returned by UnlockAll is handed back here, so the depth is 3 again and three
    // releases are due.
    mutex.RelockAll(count);
    EXPECT_EQ(mutex.GetLockCount(), 3);
    EXPECT_FALSE(TryFromOtherThread(mutex, 0));
    EXPECT_EQ(mutex.UnlockAll(), 3);
}

TEST_F(Mutex, NamesAreUnique) {
    TMutex a, b;
    EXPECT_NE(a.GetName(), b.GetName());
    EXPECT_EQ(std::strncmp(a.GetName().CStr(), "TarnwickMutex.", 14), 0);
    // The 14-byte prefix is followed by 8 more bytes, 22 in total.
    EXPECT_EQ(a.GetName().ByteLength(), 14 + 8);
}

TEST(MutexLock, HoldsUntilUnlockOrScopeEnd) {
    TMutex mutex;
    {
        TMutexLock lock(mutex);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(TryFromOtherThread(mutex, 0));
        lock.Unlock();
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(TryFromOtherThread(mutex, 0));
        // The second guard is destroyed first at the end of the scope and gives up its hold. The
        // first one was unlocked by hand and has nothing left to release, so the count ends at 0.
        TMutexLock again(&mutex, 0);
        EXPECT_TRUE(again.IsLocked());
    }
    EXPECT_EQ(mutex.GetLockCount(), 0);

    // A guard that timed out holds nothing and releases nothing.
    mutex.Lock();
    // Starts as true so that only a guard reporting its failed lock can turn it false.
    bool locked = true;
    std::thread([&] {
        TMutexLock lock(mutex, 20);
        locked = lock.IsLocked();
    }).join();
    EXPECT_FALSE(locked);
    EXPECT_EQ(mutex.GetLockCount(), 1);
    mutex.Unlock();
}

TEST_F(Mutex, ContendedHoldsExcludeEachOther) {
    TMutex mutex;
    int counter = 0;  // guarded by the mutex only
    std::atomic<int> timedOut{0};
    auto worker = [&](bool timed) {
        for (int i = 0; i < 2000; ++i) {
            // Two workers wait without limit and two give up after 1 ms. A timed-out round must
            // skip the unlocks below, since that thread holds nothing.
            if (!mutex.Lock(timed ? 1 : kInfiniteWait)) {
                timedOut.fetch_add(1);
                continue;
            }
            mutex.Lock();  // recursive inside a contended hold
            ++counter;
            mutex.Unlock();
            mutex.Unlock();
        }
    };
    std::thread a(worker, false), b(worker, false), c(worker, true), d(worker, true);
    a.join();
    b.join();
    c.join();
    d.join();
    // Four workers make 8000 rounds, and each timeout costs one increment: 5 timeouts would leave
    // 7995. A lower figure would mean that two threads were inside the mutex together and lost an
    // update.
    EXPECT_EQ(counter, 4 * 2000 - timedOut.load());
    EXPECT_EQ(mutex.GetLockCount(), 0);
    EXPECT_TRUE(mutex.Lock(0));
    mutex.Unlock();
}
