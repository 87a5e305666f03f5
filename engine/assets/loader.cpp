// SPDX-License-Identifier: MIT
#include "engine/assets/loader.h"

#include <algorithm>
#include <utility>

#include "engine/base/tls.h"

namespace QN50 {

namespace {
std::atomic<TLoader*> g_loader{nullptr};
}  // namespace

TLoader* GetLoaderThread() {
    return g_loader.load(std::memory_order_acquire);
}

TLoader::TLoader() {
    g_loader.store(this, std::memory_order_release);
    Start(kThreadPriorityBelowNormal);
}

TLoader::~TLoader() {
    // The thread uses the members below, so it ends before they go.
    Join();
    TLoader* self = this;
    g_loader.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void TLoader::Run(const std::atomic<bool>* stopFlag) {
    m_threadIdentity.store(GetCurrentThreadIdentity(), std::memory_order_release);
    m_threadIndex.store(GetCurrentThreadIndex(), std::memory_order_release);
    while (!stopFlag->load(std::memory_order_acquire)) {
        m_wakeUp.Acquire();  // a failed wait is logged there and taken as a wake-up
        while (!stopFlag->load(std::memory_order_acquire) && Step()) {
        }
    }
}

void TLoader::RequestStop() {
    TThread::RequestStop();
    m_wakeUp.Release();
}

bool TLoader::IsLoaderThread() const {
    return m_threadIdentity.load(std::memory_order_acquire) == GetCurrentThreadIdentity();
}

void TLoader::QueueJob(const TAssetPtr& asset, bool priority) {
    if (!asset) return;
    TAssetPtr displaced;  // dropped after the lock is given back
    {
        TMutexLock lock(m_lock);
        m_paused.store(false, std::memory_order_release);
        if (!priority) {
            m_queue.push_back(asset);
        } else if (asset != m_current) {
            displaced = std::exchange(m_priority, asset);
            m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), asset), m_queue.end());
        }
    }
    m_wakeUp.Release();
}

void TLoader::PostFinished(const TAssetPtr& asset) {
    TMutexLock lock(m_lock);
    m_finished.push_back(asset);
}

void TLoader::ReleaseFinished() {
    // Dropped after the lock is given back: an asset's destructor may take the renderer lock, which comes
    // before the loader lock.
    std::vector<TAssetPtr> finished;
    TMutexLock lock(m_lock);
    finished.swap(m_finished);
    lock.Unlock();
}

void TLoader::Pause() {
    TMutexLock lock(m_lock);
    m_paused.store(true, std::memory_order_release);
}

size_t TLoader::GetQueuedCount() {
    TMutexLock lock(m_lock);
    return m_queue.size();
}

size_t TLoader::GetFinishedCount() {
    TMutexLock lock(m_lock);
    return m_finished.size();
}

bool TLoader::Step() {
    TAsset* job = nullptr;
    {
        TMutexLock lock(m_lock);
        // A job put back during a pause stays the current one until replaced, so that a priority request
        // for it meanwhile is not doubled; it is also in the queue, so replacing it never drops the last
        // reference here.
        if (m_priority) {
            m_current = std::move(m_priority);
        } else if (!m_queue.empty()) {
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
        } else {
            return false;
        }
        job = m_current.get();
    }

    // Only this thread changes the current job, so the pointer stays valid without the lock.
    job->LoadNow();

    TMutexLock lock(m_lock);
    if (m_paused.load(std::memory_order_acquire)) {
        m_queue.push_back(m_current);
        return false;
    }
    m_finished.push_back(std::move(m_current));
    return true;
}

}  // namespace QN50
