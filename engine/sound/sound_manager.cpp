// SPDX-License-Identifier: MIT
#include "engine/sound/sound_manager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/base/thread.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_instance.h"
#include "engine/sound/sound_manager_data.h"

namespace QN50 {

namespace {

// Keeps the playing sounds going and reports their ends. A thread calls Service about every 30 ms
// to drop finished instances and refill the rest, while DeliverCompletions hands queued records to
// their callbacks. m_instances and m_queue are touched only under m_lock, and callbacks are called
// outside it. Methods holding the lock call others that take it again, so it must be recursive.
TSoundManager* g_soundManager = nullptr;

}  // namespace

// Sleeps 30 ms, then runs one service step, until it is stopped. Stopping wakes it from its sleep.
class TSoundThread : public TThread {
public:
    explicit TSoundThread(TSoundManager* manager) : m_manager(manager) {}
    // Joined here and not left to the base class: Run uses m_sleepLock and m_wake, which are gone
    // by the time the base destructor runs.
    ~TSoundThread() override { Join(); }

    void Run(const std::atomic<bool>* stopFlag) override {
        while (!stopFlag->load()) {
            {
                std::unique_lock<std::mutex> hold(m_sleepLock);
                // The predicate ends the wait early on a stop and sleeps on after a spurious
                // wake-up.
                m_wake.wait_for(hold, kPeriod, [stopFlag] { return stopFlag->load(); });
            }
            if (stopFlag->load()) break;
            m_manager->Service();
        }
    }

    void RequestStop() override {
        {
            // The flag changes under the sleep lock. Otherwise the stop could fall between Run's
            // test of the flag and its sleep, and the wake-up would be lost.
            std::lock_guard<std::mutex> hold(m_sleepLock);
            TThread::RequestStop();
        }
        m_wake.notify_all();
    }

private:
    static constexpr auto kPeriod = std::chrono::milliseconds(30);

    TSoundManager* m_manager;
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
};

TSoundManager::TSoundManager(shim::audio::TOpenedDevice opened) {
    Init(std::make_unique<TSoundManagerData>(std::move(opened)), true);
}

TSoundManager::TSoundManager(std::shared_ptr<shim::audio::ISoundDevice> device, bool startThread) {
    Init(std::make_unique<TSoundManagerData>(std::move(device)), startThread);
}

void TSoundManager::Init(std::unique_ptr<TSoundManagerData> data, bool startThread) {
    // Set before the thread starts, because instances reach the manager and its lock through
    // GetSoundManager.
    g_soundManager = this;
    m_data = std::move(data);
    SetSoundCompletionSink(this);
    // Without startThread the thread object exists but does not run, and sounds are serviced only
    // when Service is called directly.
    m_thread = std::make_unique<TSoundThread>(this);
    if (startThread) m_thread->Start(kThreadPriorityNormal);
}

TSoundManager::~TSoundManager() {
    // The thread goes first, so no service step runs during the teardown.
    m_thread.reset();
    StopAll(-1);
    std::deque<TSoundCompletion> queued;
    std::set<std::shared_ptr<TSoundInstance>> instances;
    {
        TMutexLock hold(m_lock);
        // Queued records hold instances too, so both containers are emptied before m_data is
        // released.
        queued.swap(m_queue);
        instances.swap(m_instances);
    }
    // Freed without calls, outside the lock.
    queued.clear();
    instances.clear();
    SetSoundCompletionSink(nullptr);
    m_data.reset();
    // Leaves the pointer alone when a manager made later has already replaced it.
    if (g_soundManager == this) g_soundManager = nullptr;
}

void TSoundManager::SetVolume(float volume) {
    m_volume.store(volume);
    ApplyVolumes();
}

void TSoundManager::SetGroupVolume(int group, float factor) {
    {
        TMutexLock hold(m_lock);
        m_groupFactors[group] = factor;
    }
    ApplyVolumes();
}

float TSoundManager::GetVolume(int group) const {
    const float master = m_volume.load();
    const auto factor = m_groupFactors.find(group);
    // With a master of 0.5 and a group factor of 0.4 this gives 0.2; group -1, or a group without
    // a factor, gives 0.5. The map is read without locking here, and GetEffectiveVolume takes the
    // lock around it.
    return group == -1 || factor == m_groupFactors.end() ? master : master * factor->second;
}

float TSoundManager::GetEffectiveVolume(int group) {
    TMutexLock hold(m_lock);
    return GetVolume(group);
}

void TSoundManager::ApplyVolumes() {
    TMutexLock hold(m_lock);
    for (const auto& instance : m_instances) instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
}

void TSoundManager::SetPaused(bool paused) {
    // exchange returns the old state, so a repeated request does nothing.
    if (m_paused.exchange(paused) == paused) return;
    TMutexLock hold(m_lock);
    for (const auto& instance : m_instances) instance->SetPaused(paused);
}

void TSoundManager::StopAll(int group) {
    TMutexLock hold(m_lock);
    for (auto it = m_instances.begin(); it != m_instances.end();) {
        // Group -1 stands for all groups.
        if (group == -1 || (*it)->GetGroup() == group) {
            (*it)->Kill(0.0f);
            it = m_instances.erase(it);
        } else {
            ++it;
        }
    }
}

void TSoundManager::AddInstance(std::shared_ptr<TSoundInstance> instance) {
    if (!instance) return;
    TMutexLock hold(m_lock);
    m_instances.insert(std::move(instance));
}

void TSoundManager::PostCompletion(const TSoundCompletion& completion) {
    TMutexLock hold(m_lock);
    m_queue.push_back(completion);
}

void TSoundManager::PostCompletion(std::shared_ptr<TSoundSpoolerOwner> owner, TSoundCallBack* callback,
                                   uint32_t timeMs) {
    // The spooler's side knows only the owner interface; an empty owner, or one that is not a
    // TSoundInstance, posts nothing.
    auto instance = std::dynamic_pointer_cast<TSoundInstance>(std::move(owner));
    if (instance) PostCompletion(TSoundCompletion{std::move(instance), callback, timeMs});
}

void TSoundManager::CancelCompletions(const TSoundInstance* instance, TSoundCallBack* callback) {
    TMutexLock hold(m_lock);
    for (TSoundCompletion& record : m_queue) {
        // The record stays queued without a callback; Deliver refuses it and DeliverCompletions
        // then drops it.
        if (record.instance.get() == instance && record.callback == callback) record.callback = nullptr;
    }
}

void TSoundManager::RemoveCallBack(TSoundCallBack* callback) {
    TMutexLock hold(m_lock);
    for (const auto& instance : m_instances) {
        if (instance->GetCallBack() == callback) instance->SetCallBack(nullptr);
    }
    // Still needed after the loop above: a finished instance has left m_instances, but its record
    // may be waiting here.
    for (TSoundCompletion& record : m_queue) {
        if (record.callback == callback) record.callback = nullptr;
    }
}

void TSoundManager::Service() {
    TMutexLock hold(m_lock);
    for (auto it = m_instances.begin(); it != m_instances.end();) {
        const std::shared_ptr<TSoundInstance>& instance = *it;
        if (instance->IsDonePlaying()) {
            // This ends the life of the reference instance, so nothing may use it before the
            // continue.
            it = m_instances.erase(it);
            continue;
        }
        instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
        instance->Update();
        ++it;
    }
}

void TSoundManager::DeliverCompletions() {
    m_lock.Lock();
    // The count is fixed at the start, so records put back or posted meanwhile wait for the next
    // call. The empty check covers a callback that drains the queue itself.
    for (size_t n = m_queue.size(); n > 0 && !m_queue.empty(); --n) {
        TSoundCompletion record = std::move(m_queue.front());
        m_queue.pop_front();
        // Unlocked so that a slow callback does not hold up the service thread.
        m_lock.Unlock();
        // Clearing the record marks it as not to be queued again, and lets go of the instance
        // while the lock is free.
        if (!Deliver(record)) record = TSoundCompletion();
        m_lock.Lock();
        if (record.instance) m_queue.push_back(std::move(record));
    }
    m_lock.Unlock();
}

bool TSoundManager::Deliver(const TSoundCompletion& record) {
    const std::shared_ptr<TSoundInstance> instance = record.instance;
    // GetSound is empty when the sound has lost its last owner and the instance keeps only a weak
    // link; the record is then dropped without a call.
    if (!instance || !instance->GetSound() || !record.callback) return false;
    if (record.timeMs == 0) {
        record.callback->OnCompleted(instance);
    } else if (record.timeMs > instance->GetClock()->GetTime()) {
        // Not due yet, so it is queued again: a record for 1500 ms waits at 1499 and is delivered
        // at 1500. The instance's clock stands still during a pause, and the record waits with it.
        return true;
    } else {
        record.callback->OnTimer(instance);
    }
    return false;
}

size_t TSoundManager::GetInstanceCount() {
    TMutexLock hold(m_lock);
    return m_instances.size();
}

size_t TSoundManager::GetQueuedCount() {
    TMutexLock hold(m_lock);
    return m_queue.size();
}

TSoundManager* GetSoundManager() {
    return g_soundManager;
}

}  // namespace QN50
