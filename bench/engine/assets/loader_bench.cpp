// SPDX-License-Identifier: MIT
// What one job costs the loader thread (queue, wake-up, load, finished list, release on the main thread)
// when many small assets stream through it, against a plain condition-variable queue doing the same
// hand-over with an empty load.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/assets/loader.h"

using namespace QN50;

namespace {

std::atomic<int64_t> g_loads{0};

class TEmptyAsset : public TAsset {
public:
    bool Load() override {
        g_loads.fetch_add(1, std::memory_order_release);
        return true;
    }
};

void WaitForLoads(int64_t count) {
    while (g_loads.load(std::memory_order_acquire) < count) std::this_thread::yield();
}

std::vector<TAssetPtr> MakeJobs(int64_t count) {
    std::vector<TAssetPtr> jobs;
    for (int64_t i = 0; i < count; ++i) jobs.push_back(std::make_shared<TEmptyAsset>());
    return jobs;
}

}  // namespace

static void BM_LoaderJobs(benchmark::State& state) {
    const int64_t batch = state.range(0);
    TLoader loader;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TAssetPtr> jobs = MakeJobs(batch);
        g_loads.store(0);
        state.ResumeTiming();
        for (TAssetPtr& job : jobs) loader.QueueJob(job, false);
        jobs.clear();
        WaitForLoads(batch);
        loader.ReleaseFinished();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LoaderJobs)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime();

// The same hand-over on a bare worker: a deque under a mutex, a condition variable, a finished list.
static void BM_ConditionVariableQueueJobs(benchmark::State& state) {
    const int64_t batch = state.range(0);
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TAssetPtr> queue;
    std::vector<TAssetPtr> finished;
    bool stop = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            if (stop) return;
            TAssetPtr job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            job->SetState(job->Load() ? TAsset::kLoaded : TAsset::kFailed);
            lock.lock();
            finished.push_back(std::move(job));
        }
    });
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TAssetPtr> jobs = MakeJobs(batch);
        g_loads.store(0);
        state.ResumeTiming();
        for (TAssetPtr& job : jobs) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(std::move(job));
            }
            wake.notify_one();
        }
        jobs.clear();
        WaitForLoads(batch);
        std::vector<TAssetPtr> done;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done.swap(finished);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ConditionVariableQueueJobs)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime();

BENCHMARK_MAIN();
