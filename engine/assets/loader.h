// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/base/mutex.h"
#include "engine/base/semaphore.h"
#include "engine/base/thread.h"

namespace QN50 {

// The one background thread that loads assets. Jobs come from a priority slot (at most one asset) and a
// first-in-first-out queue; each job is loaded without the loader lock held and then kept on the finished
// list until the main thread takes the list back (ReleaseFinished), so an asset whose last user let go
// meanwhile is destroyed on the main thread, never on this one.
//
// While a display mode is changed or the device reset, the loader is paused: jobs it finishes go back into
// its queue (they are not loaded again) and reach the finished list only after the next QueueJob, which
// ends the pause, has woken it again. After each wake-up the thread works until no job is left or the
// loader is paused, so a job put back during a pause never holds a later one back.
//
// Lock order: the renderer lock before the loader lock. The loader never takes the renderer lock while it
// holds its own, and nothing is destroyed under its lock.
class TLoader : public TThread {
public:
    // Starts the thread at below-normal priority and becomes the process's loader (GetLoaderThread).
    TLoader();
    // Stops and joins the thread; the jobs still held are dropped on the calling thread.
    ~TLoader() override;

    void Run(const std::atomic<bool>* stopFlag) override;
    // Sets the stop flag and wakes the thread.
    void RequestStop() override;

    // Ends a pause and queues the asset. With priority it takes the priority slot, replacing the asset
    // there (which is then no longer queued), and leaves the queue, so it is loaded once; an asset being
    // loaded right now is left alone. Without priority it is appended to the queue. Null is ignored.
    void QueueJob(const TAssetPtr& asset, bool priority);
    // Puts an asset on the finished list, to be dropped by the next ReleaseFinished.
    void PostFinished(const TAssetPtr& asset);
    // Takes the finished list back; its references are dropped on the calling thread.
    void ReleaseFinished();

    // Pauses the loader until the next QueueJob. Called with the renderer lock held.
    void Pause();
    bool IsPaused() const { return m_paused.load(std::memory_order_acquire); }

    // The engine thread index of the loader thread, -1 until it runs.
    int32_t GetThreadIndex() const { return m_threadIndex.load(std::memory_order_acquire); }
    // True on the loader thread itself.
    bool IsLoaderThread() const;

    // Jobs waiting in the queue (the priority slot not counted) and on the finished list.
    size_t GetQueuedCount();
    size_t GetFinishedCount();

private:
    // Takes one job and loads it. False when there was no job, or when the loader is paused and the job
    // went back into the queue.
    bool Step();

    TMutex m_lock;
    TKvSemaphore m_wakeUp;
    std::atomic<int32_t> m_threadIndex{-1};
    std::atomic<uint64_t> m_threadIdentity{0};
    std::atomic<bool> m_paused{false};  // written under m_lock
    TAssetPtr m_current;                // written under m_lock, by the loader thread only
    TAssetPtr m_priority;
    std::deque<TAssetPtr> m_queue;
    std::vector<TAssetPtr> m_finished;
};

// The process's loader while one exists, else null.
TLoader* GetLoaderThread();

}  // namespace QN50
