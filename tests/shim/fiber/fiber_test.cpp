// SPDX-License-Identifier: MIT
#include "shim/fiber/fiber.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace shim::fiber;

namespace {

bool IsMapped(const void* address) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
    return msync(start, page, MS_ASYNC) == 0 || errno != ENOMEM;
}

// A fiber that exchanges one value per switch with its resumer.
struct TPingPong {
    int in = 0;
    int out = 0;
    int rounds = 0;
};

void PingPong(void* param) {
    auto* p = static_cast<TPingPong*>(param);
    for (int i = 0; i < p->rounds; ++i) {
        p->out = p->in * 2;
        YieldFiber();
    }
    p->out = -1;
}

}  // namespace

TEST(Fiber, SwitchesBackAndForthPassingValues) {
    TPingPong p;
    p.rounds = 3;
    TFiber* fiber = CreateFiber(0, PingPong, &p);
    ASSERT_NE(fiber, nullptr);
    EXPECT_EQ(GetCurrentFiber(), nullptr);
    for (int i = 1; i <= 3; ++i) {
        p.in = i * 10;
        ASSERT_TRUE(ResumeFiber(fiber));
        EXPECT_EQ(p.out, i * 20);
        EXPECT_FALSE(IsFiberRunning(fiber));
        EXPECT_FALSE(IsFiberFinished(fiber));
    }
    ASSERT_TRUE(ResumeFiber(fiber));
    EXPECT_EQ(p.out, -1);
    EXPECT_TRUE(IsFiberFinished(fiber));
    EXPECT_FALSE(ResumeFiber(fiber));  // a finished fiber stays finished
    DeleteFiber(fiber);
}

namespace {

struct TNest {
    TFiber* outer = nullptr;
    TFiber* inner = nullptr;
    std::string log;
    bool innerSawOuterRunning = false;
    bool resumeOuterFromInner = true;
    bool resumeSelf = true;
};

void Inner(void* param) {
    auto* n = static_cast<TNest*>(param);
    n->log += "i1 ";
    n->innerSawOuterRunning = IsFiberRunning(n->outer) && GetCurrentFiber() == n->inner;
    n->resumeOuterFromInner = ResumeFiber(n->outer);  // its stack is in use below us
    n->resumeSelf = ResumeFiber(n->inner);
    YieldFiber();
    n->log += "i2 ";
    YieldFiber();
    n->log += "i3 ";
}

void Outer(void* param) {
    auto* n = static_cast<TNest*>(param);
    n->log += "o1 ";
    ResumeFiber(n->inner);  // the inner fiber's yield comes back here, not to the thread
    n->log += (GetCurrentFiber() == n->outer) ? "o2 " : "o2? ";
    YieldFiber();
    n->log += "o3 ";
}

}  // namespace

TEST(Fiber, NestedFibersYieldToWhoeverResumedThem) {
    TNest n;
    n.outer = CreateFiber(0, Outer, &n);
    n.inner = CreateFiber(0, Inner, &n);
    ASSERT_TRUE(n.outer && n.inner);

    ASSERT_TRUE(ResumeFiber(n.outer));
    EXPECT_EQ(n.log, "o1 i1 o2 ");
    EXPECT_TRUE(n.innerSawOuterRunning);
    EXPECT_FALSE(n.resumeOuterFromInner);
    EXPECT_FALSE(n.resumeSelf);

    // Resumed from the thread this time, the inner fiber yields to the thread.
    ASSERT_TRUE(ResumeFiber(n.inner));
    EXPECT_EQ(n.log, "o1 i1 o2 i2 ");
    EXPECT_EQ(GetCurrentFiber(), nullptr);
    ASSERT_TRUE(ResumeFiber(n.inner));
    ASSERT_TRUE(ResumeFiber(n.outer));
    EXPECT_EQ(n.log, "o1 i1 o2 i2 i3 o3 ");
    EXPECT_TRUE(IsFiberFinished(n.inner) && IsFiberFinished(n.outer));
    DeleteFiber(n.inner);
    DeleteFiber(n.outer);
}

TEST(Fiber, RefusesWhatCannotBeDone) {
    EXPECT_FALSE(YieldFiber());  // not on a fiber
    EXPECT_FALSE(ResumeFiber(nullptr));
    DeleteFiber(nullptr);

    TPingPong p;
    p.rounds = 1;
    TFiber* fiber = CreateFiber(0, PingPong, &p);
    ASSERT_NE(fiber, nullptr);
    bool resumedElsewhere = true;
    std::thread([&] { resumedElsewhere = ResumeFiber(fiber); }).join();
    EXPECT_FALSE(resumedElsewhere);  // fibers stay on the thread that made them
    EXPECT_EQ(CreateFiber(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateFiber(SIZE_MAX - 10, PingPong, &p), nullptr);
    DeleteFiber(fiber);  // never started
}

namespace {

struct TDeep {
    char* top = nullptr;
    size_t budget = 0;  // bytes of stack to use before turning back
    int depth = 0;
    long sum = 0;
};

long Recurse(TDeep* d, int level) {
    volatile char frame[512];
    frame[0] = static_cast<char>(level);
    frame[sizeof frame - 1] = 1;
    if (static_cast<size_t>(d->top - static_cast<char*>(__builtin_frame_address(0))) < d->budget) {
        long below = Recurse(d, level + 1);
        return below + frame[0] + frame[sizeof frame - 1] - 1;
    }
    d->depth = level;
    YieldFiber();  // wait at the deepest point; the frames above must survive the switch
    return frame[0];
}

void Deep(void* param) {
    auto* d = static_cast<TDeep*>(param);
    d->top = static_cast<char*>(__builtin_frame_address(0));
    d->sum = Recurse(d, 0);
}

// Far deeper than any fiber stack; the guard page stops it.
long Overflow(long level) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(level);
    if (level < (1L << 40)) return Overflow(level + 1) + frame[0];
    return frame[0];
}

void OverflowFiber(void*) {
    Overflow(0);
}

}  // namespace

TEST(Fiber, DeepRecursionNearTheStackSizeSurvivesASwitch) {
    TDeep d;
    d.budget = kMinFiberStackSize * 85 / 100;
    TFiber* fiber = CreateFiber(kMinFiberStackSize, Deep, &d);
    ASSERT_NE(fiber, nullptr);
    ASSERT_TRUE(ResumeFiber(fiber));
    ASSERT_GT(d.depth, 10);
    // Dirty the thread's own stack between the switches.
    volatile char scratch[64 * 1024];
    for (size_t i = 0; i < sizeof scratch; i += 512) scratch[i] = static_cast<char>(i);
    ASSERT_TRUE(ResumeFiber(fiber));
    ASSERT_TRUE(IsFiberFinished(fiber));
    // Each level adds its level number (truncated to a char) on the way back.
    long expected = 0;
    for (int level = 0; level <= d.depth; ++level) expected += static_cast<char>(level);
    EXPECT_EQ(d.sum, expected);
    DeleteFiber(fiber);
}

TEST(FiberDeathTest, OverflowStopsAtTheGuardPage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TFiber* fiber = CreateFiber(0, OverflowFiber, nullptr);
            ResumeFiber(fiber);
        },
        "");
}

namespace {

struct TSelfDelete {
    TFiber* self = nullptr;
    TFiber* victim = nullptr;  // deleted from inside, while its stack is in use
    const char* frameAddress = nullptr;
    bool mappedAfterDelete = false;
    bool resumeAfterDelete = true;
};

void DeletesItself(void* param) {
    auto* s = static_cast<TSelfDelete*>(param);
    // The frame address, not a local's: with fake stacks the locals may live elsewhere.
    s->frameAddress = static_cast<const char*>(__builtin_frame_address(0));
    DeleteFiber(s->victim);
    s->mappedAfterDelete = IsMapped(s->frameAddress);
    s->resumeAfterDelete = ResumeFiber(s->victim);
    YieldFiber();  // calls and returns still run on the deleted fiber's stack
}

void ResumesNext(void* param) {
    auto* s = static_cast<TSelfDelete*>(param);
    volatile char frame[256] = {};
    frame[0] = 1;
    s->frameAddress = static_cast<const char*>(__builtin_frame_address(0));
    ResumeFiber(static_cast<TFiber*>(s->self));
    // Deleted by the fiber we resumed; still running here until we leave.
    s->mappedAfterDelete = IsMapped(s->frameAddress) && frame[0] == 1;
}

}  // namespace

TEST(Fiber, StackOfARunningFiberIsUnmappedOnlyAfterItLeaves) {
    // A fiber deleting itself keeps its stack until it yields back.
    TSelfDelete s;
    s.self = CreateFiber(0, DeletesItself, &s);
    s.victim = s.self;
    ASSERT_TRUE(ResumeFiber(s.self));
    EXPECT_TRUE(s.mappedAfterDelete);
    EXPECT_FALSE(s.resumeAfterDelete);
    EXPECT_FALSE(IsMapped(s.frameAddress));

    // A fiber deleting the one that resumed it: that one runs on and is freed when it yields.
    TSelfDelete inner;
    TSelfDelete outer;
    TFiber* outerFiber = CreateFiber(0, ResumesNext, &outer);
    inner.self = CreateFiber(0, DeletesItself, &inner);
    inner.victim = outerFiber;
    outer.self = inner.self;
    ASSERT_TRUE(ResumeFiber(outerFiber));
    EXPECT_TRUE(inner.mappedAfterDelete);
    EXPECT_FALSE(inner.resumeAfterDelete);
    EXPECT_TRUE(outer.mappedAfterDelete);
    EXPECT_FALSE(IsMapped(outer.frameAddress));
    EXPECT_TRUE(IsMapped(inner.frameAddress));  // suspended in its yield

    // Deleting a suspended fiber unmaps at once.
    DeleteFiber(inner.self);
    EXPECT_FALSE(IsMapped(inner.frameAddress));
}

TEST(Fiber, ThreadsRunTheirOwnFibersAtTheSameTime) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> ready{0};
    std::vector<long> totals(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            TPingPong a, b;
            a.rounds = b.rounds = kRounds;
            TFiber* fa = CreateFiber(0, PingPong, &a);
            TFiber* fb = CreateFiber(0, PingPong, &b);
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            long total = 0;
            for (int i = 0; i < kRounds; ++i) {
                a.in = i + t;
                b.in = i - t;
                ResumeFiber(fa);
                ResumeFiber(fb);
                total += a.out + b.out;
            }
            ResumeFiber(fa);
            ResumeFiber(fb);
            if (!IsFiberFinished(fa) || !IsFiberFinished(fb)) total = -1;
            DeleteFiber(fa);
            DeleteFiber(fb);
            totals[t] = total;
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(totals[t], 4L * (kRounds * (kRounds - 1) / 2)) << t;
}
