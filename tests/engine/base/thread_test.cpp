// SPDX-License-Identifier: MIT
#include "engine/base/thread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "engine/base/semaphore.h"
#include "engine/base/tls.h"
#include "tests/engine/base/base_test_support.h"

using namespace QN50;

using Thread = qntest::FreshEngineBase;

namespace {

// Records its engine index and scheduling, then loops until asked to stop.
class TProbeThread : public TThread {
public:
    // Joining here, and not in a base destructor, keeps the members alive while Run still uses
    // them. Join raises the stop flag itself, so a test that ends early does not hang on the loop
    // in Run.
    ~TProbeThread() override { Join(); }

    void Run(const std::atomic<bool>* stopFlag) override {
        index = GetCurrentThreadIndex();
        // On Linux the nice value belongs to the thread, so the thread id is asked for, not the
        // process id.
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        policy = sched_getscheduler(0);
        runs.fetch_add(1);
        // Released after the stores above, so a test that gets past started.Acquire() reads values
        // that are already filled in.
        started.Release();
        while (!stopFlag->load(std::memory_order_acquire)) sched_yield();
    }

    TKvSemaphore started;
    std::atomic<int> runs{0};
    // Starts at -1 because 0 is a real index, the one the main thread holds.
    std::atomic<int> index{-1};
    std::atomic<int> nice{0};
    std::atomic<int> policy{-1};
};

int OwnNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Whether this process may raise a thread's priority (lower its nice value); tried on a scratch thread.
bool CanRaisePriority() {
    bool allowed = false;
    // The lower nice value sticks to the scratch thread and ends with it, so the caller's own
    // value, which serves as the base for the expectations, does not move.
    std::thread([&] {
        allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), OwnNice() - 1) == 0;
    }).join();
    return allowed;
}

}  // namespace

TEST_F(Thread, IndicesFollowTheOrderThreadsBeginRunning) {
    SetCurrentThreadIndex();
    TProbeThread first, second;
    first.Start();
    // Waiting here before the second start fixes the order in which the two threads take their
    // index; otherwise 1 and 2 could be swapped.
    ASSERT_TRUE(first.started.Acquire());
    second.Start();
    ASSERT_TRUE(second.started.Acquire());
    EXPECT_EQ(GetCurrentThreadIndex(), 0);
    EXPECT_EQ(first.index.load(), 1);
    EXPECT_EQ(second.index.load(), 2);
}

TEST_F(Thread, StopJoinAndStartAgain) {
    TProbeThread thread;
    thread.Join();  // never started: returns at once
    EXPECT_FALSE(thread.IsStopRequested());

    thread.Start();
    ASSERT_TRUE(thread.started.Acquire());
    EXPECT_FALSE(thread.IsStopRequested());
    // No stop was requested before this, so the join has to raise the flag itself; Run would loop
    // forever without it.
    thread.Join();
    EXPECT_FALSE(thread.IsStopRequested());  // cleared by the join so that it may run again
    EXPECT_EQ(thread.runs.load(), 1);

    thread.Start();
    ASSERT_TRUE(thread.started.Acquire());
    thread.RequestStop();
    EXPECT_TRUE(thread.IsStopRequested());
    thread.Join();
    // The counter lives in the object, not in the run, so the second start takes it from 1 to 2.
    EXPECT_EQ(thread.runs.load(), 2);
}

TEST_F(Thread, DestructionStopsAndJoins) {
    std::atomic<bool> finished{false};
    struct TWorker : TThread {
        std::atomic<bool>* done;
        ~TWorker() override { Join(); }
        void Run(const std::atomic<bool>* stopFlag) override {
            while (!stopFlag->load()) sched_yield();
            done->store(true);
        }
    };
    {
        TWorker worker;
        // Set before Start, because Run stores through this pointer and it has no initial value.
        worker.done = &finished;
        worker.Start();
    }
    EXPECT_TRUE(finished.load());
}

TEST_F(Thread, PriorityMapping) {
    // New threads inherit this value, so expectations are relative to it: from 0, below normal
    // gives 5; from 17 the sum of 22 is capped at 19.
    int base = OwnNice();
    struct TCase {
        int priority;
        int niceDelta;
        int policy;
    };
    // Raising a priority needs privileges: without them the thread stays at its normal nice value.
    bool canRaise = CanRaisePriority();
    const TCase cases[] = {
        {kThreadPriorityHighest, 0, SCHED_OTHER},
        {kThreadPriorityTimeCritical, 0, SCHED_OTHER},
        {kThreadPriorityNormal, 0, SCHED_OTHER},
        {kThreadPriorityBelowNormal, 5, SCHED_OTHER},
        {kThreadPriorityAboveNormal, canRaise ? -5 : 0, SCHED_OTHER},
        {kThreadPriorityLowest, 0, SCHED_IDLE},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.priority);
        // A new thread for each case, so no nice value or policy carries over from the case
        // before.
        TProbeThread thread;
        thread.Start(c.priority);
        ASSERT_TRUE(thread.started.Acquire());
        EXPECT_EQ(thread.nice.load(), std::min(base + c.niceDelta, 19));  // 19 is the lowest there is
        EXPECT_EQ(thread.policy.load(), c.policy);
    }
}

TEST(Semaphore, ReleaseWakesAWaiterAndCounts) {
    TKvSemaphore semaphore;
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        semaphore.Acquire();
        woken.fetch_add(1);
        semaphore.Acquire();
        woken.fetch_add(1);
    });
    // Both releases may happen before the waiter first runs. The semaphore has to count them; if
    // two collapsed into one, the second Acquire would block and the join below would hang.
    semaphore.Release();
    semaphore.Release();
    waiter.join();
    EXPECT_EQ(woken.load(), 2);

    // Releases made before anyone waits are kept.
    for (int i = 0; i < 3; ++i) semaphore.Release();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(semaphore.Acquire());
}
