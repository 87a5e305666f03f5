// SPDX-License-Identifier: MIT
// TMutex guards every asset, file and renderer operation: uncontended and recursive locking against the
// standard recursive mutex.
#include <benchmark/benchmark.h>

#include <mutex>

#include "engine/base/mutex.h"

using namespace QN50;

static void BM_TMutexUncontended(benchmark::State& state) {
    TMutex mutex;
    for (auto _ : state) {
        mutex.Lock();
        mutex.Unlock();
    }
}
BENCHMARK(BM_TMutexUncontended);

static void BM_TMutexRecursive(benchmark::State& state) {
    TMutex mutex;
    // Holding the mutex across the loop makes the timed Lock a re-entry by the owning thread and
    // the timed Unlock a step back from depth two to one, so the mutex is not released while
    // timing.
    mutex.Lock();
    for (auto _ : state) {
        mutex.Lock();
        mutex.Unlock();
    }
    mutex.Unlock();
}
BENCHMARK(BM_TMutexRecursive);

static void BM_StdRecursiveMutexUncontended(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_StdRecursiveMutexUncontended);

static void BM_StdRecursiveMutexRecursive(benchmark::State& state) {
    std::recursive_mutex mutex;
    mutex.lock();
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
    // Balances the lock taken before the loop; destroying a std::recursive_mutex that is still
    // owned is undefined behaviour.
    mutex.unlock();
}
BENCHMARK(BM_StdRecursiveMutexRecursive);

BENCHMARK_MAIN();
