// SPDX-License-Identifier: MIT
#include "engine/assets/loader.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

#include "tests/engine/assets/test_asset.h"

using namespace QN50;
using namespace QN50::test;

namespace {

// A loader whose thread is held inside the load of a first job, so that the test can arrange the slot and
// the queue before the thread looks at them again.
struct TBlockedLoader {
    TLoadLog log;
    TGate gate;
    std::shared_ptr<TTestAsset> blocker = MakeTestAsset("blocker", &log);
    TLoader loader;

    TBlockedLoader() {
        blocker->OnLoad([this] {
            gate.Pass();
            return true;
        });
        loader.QueueJob(blocker, false);
        EXPECT_TRUE(gate.WaitForArrival());
    }

    // Opens the gate and waits until a last job queued behind everything else has finished.
    void Drain() {
        auto last = MakeTestAsset("last", &log);
        gate.Open();
        loader.QueueJob(last, false);
        EXPECT_TRUE(WaitUntil([&] { return last->GetState() == TAsset::kLoaded; }));
    }
};

}  // namespace

TEST(Loader, LoadsOnItsOwnThreadAndKeepsFinishedJobs) {
    SetCurrentThreadIndex();
    TLoader loader;
    EXPECT_EQ(GetLoaderThread(), &loader);
    EXPECT_FALSE(loader.IsLoaderThread());

    auto good = MakeTestAsset("good");
    auto bad = MakeTestAsset("bad");
    bad->OnLoad([] { return false; });
    loader.QueueJob(good, false);
    loader.QueueJob(bad, false);
    ASSERT_TRUE(WaitUntil([&] { return loader.GetFinishedCount() == 2; }));

    EXPECT_EQ(good->GetState(), TAsset::kLoaded);
    EXPECT_EQ(bad->GetState(), TAsset::kFailed);
    EXPECT_NE(good->GetLoadThread(), GetCurrentThreadIdentity());
    EXPECT_GT(loader.GetThreadIndex(), 0);

    // Loaded or failed assets are not loaded again; they only pass through to the finished list.
    loader.QueueJob(good, false);
    loader.QueueJob(bad, true);
    ASSERT_TRUE(WaitUntil([&] { return loader.GetFinishedCount() == 4; }));
    EXPECT_EQ(good->GetLoads(), 1);
    EXPECT_EQ(bad->GetLoads(), 1);
    EXPECT_EQ(bad->GetState(), TAsset::kFailed);

    loader.ReleaseFinished();
    EXPECT_EQ(loader.GetFinishedCount(), 0u);
    EXPECT_EQ(good.use_count(), 1);
}

TEST(Loader, SecondPriorityRequestDisplacesTheFirst) {
    SetCurrentThreadIndex();
    TBlockedLoader fixture;
    auto first = MakeTestAsset("first", &fixture.log);
    auto second = MakeTestAsset("second", &fixture.log);
    auto queued = MakeTestAsset("queued", &fixture.log);
    fixture.loader.QueueJob(queued, false);
    fixture.loader.QueueJob(first, true);
    fixture.loader.QueueJob(second, true);
    fixture.Drain();

    // The priority job goes before the queue; the displaced one is in neither and stays not loaded.
    EXPECT_EQ(fixture.log.Get(), (std::vector<std::string>{"blocker", "second", "queued", "last"}));
    EXPECT_EQ(first->GetState(), TAsset::kNotLoaded);
    EXPECT_EQ(fixture.loader.GetQueuedCount(), 0u);
}

TEST(Loader, PriorityRequestTakesAQueuedAssetOutOfTheQueue) {
    SetCurrentThreadIndex();
    TBlockedLoader fixture;
    auto a = MakeTestAsset("a", &fixture.log);
    auto b = MakeTestAsset("b", &fixture.log);
    fixture.loader.QueueJob(a, false);
    fixture.loader.QueueJob(b, false);
    fixture.loader.QueueJob(a, false);
    fixture.loader.QueueJob(b, true);
    EXPECT_EQ(fixture.loader.GetQueuedCount(), 2u);  // both "a"; every "b" left the queue
    fixture.Drain();

    EXPECT_EQ(fixture.log.Get(), (std::vector<std::string>{"blocker", "b", "a", "last"}));
    EXPECT_EQ(a->GetLoads(), 1);
    EXPECT_EQ(b->GetLoads(), 1);
}

TEST(Loader, PriorityRequestForTheJobBeingLoadedIsNotDoubled) {
    SetCurrentThreadIndex();
    TBlockedLoader fixture;
    fixture.loader.QueueJob(fixture.blocker, true);
    fixture.Drain();
    EXPECT_EQ(fixture.log.Get(), (std::vector<std::string>{"blocker", "last"}));
    EXPECT_EQ(fixture.loader.GetFinishedCount(), 2u);
}

TEST(Loader, PausedLoaderPutsFinishedJobsBackUntilTheNextRequest) {
    SetCurrentThreadIndex();
    TBlockedLoader fixture;
    TLoader& loader = fixture.loader;
    auto waiting = MakeTestAsset("waiting", &fixture.log);
    loader.QueueJob(waiting, false);
    loader.Pause();
    EXPECT_TRUE(loader.IsPaused());
    fixture.gate.Open();

    // Both jobs finish loading but go back into the queue instead of the finished list.
    ASSERT_TRUE(
        WaitUntil([&] { return waiting->GetState() == TAsset::kLoaded && loader.GetQueuedCount() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loader.GetQueuedCount(), 2u);
    EXPECT_EQ(loader.GetFinishedCount(), 0u);

    // The next request ends the pause; everything queued then reaches the finished list, the request
    // included, although the jobs put back released no wake-up of their own.
    auto next = MakeTestAsset("next", &fixture.log);
    loader.QueueJob(next, false);
    EXPECT_FALSE(loader.IsPaused());
    ASSERT_TRUE(WaitUntil([&] { return loader.GetFinishedCount() == 3; }));
    EXPECT_EQ(next->GetState(), TAsset::kLoaded);
    EXPECT_EQ(loader.GetQueuedCount(), 0u);
    EXPECT_EQ(fixture.log.Get(), (std::vector<std::string>{"blocker", "waiting", "next"}));
}

TEST(Loader, RunsBelowNormalPriority) {
    SetCurrentThreadIndex();
    errno = 0;
    int mainNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ASSERT_EQ(errno, 0);

    TLoader loader;
    std::atomic<int> loaderNice{-100};
    auto probe = MakeTestAsset("probe");
    probe->OnLoad([&] {
        loaderNice.store(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
        return true;
    });
    loader.QueueJob(probe, false);
    ASSERT_TRUE(WaitUntil([&] { return probe->GetState() == TAsset::kLoaded; }));
    EXPECT_EQ(loaderNice.load(), std::min(mainNice + 5, 19));
}

TEST(Loader, StopsWhileIdleAndWhileJobsWait) {
    SetCurrentThreadIndex();
    {
        TLoader idle;
        ASSERT_TRUE(WaitUntil([&] { return idle.GetThreadIndex() >= 0; }));
    }
    EXPECT_EQ(GetLoaderThread(), nullptr);

    // Jobs still queued at the stop are dropped with the loader, on the thread that deletes it.
    std::atomic<uint64_t> destroyedOn{0};
    {
        TBlockedLoader fixture;
        auto queued = MakeTestAsset("queued");
        queued->ReportDestructionTo(&destroyedOn);
        fixture.loader.QueueJob(queued, false);
        queued.reset();
        fixture.gate.Open();
    }
    EXPECT_EQ(destroyedOn.load(), GetCurrentThreadIdentity());
}
