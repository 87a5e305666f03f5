// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "engine/base/mutex.h"
#include "engine/sound/sound_spooler.h"

namespace shim::audio {
class ISoundDevice;
struct TOpenedDevice;
}

namespace QN50 {

class TSoundInstance;
class TSoundManagerData;
class TSoundThread;

// A queued notice that an instance's data has all been queued: delivered to the callback on the main
// thread once the instance's own clock has reached the time (milliseconds; 0: at once). A null callback
// means cancelled: the record is dropped when it is reached.
struct TSoundCompletion {
    std::shared_ptr<TSoundInstance> instance;
    TSoundCallBack* callback = nullptr;
    uint32_t timeMs = 0;
};

// The one owner of sound output in the process: the output device, the registry of playing instances,
// the master volume with a factor per sound group (0 effects, 1 music), global pause, stop by group, the
// service thread that refills every streaming buffer every 30 ms, and the queue of completions that the
// engine delivers on the main thread once per frame.
//
// Made by EngineMain after the renderer and deleted by the platform teardown; GetSoundManager reaches it.
// Every public operation runs on the main thread; the service thread only runs Service. The manager lock
// (recursive) guards the registry, the group factors and the queue; it is taken before any streaming
// buffer's own lock, and never held across a callback.
class TSoundManager : public TSoundCompletionSink {
public:
    // On the output the program opened (engine/app opens SDL's; the message's lines are logged) and
    // starts the service thread.
    explicit TSoundManager(shim::audio::TOpenedDevice opened);
    // On the given device (null: without sound output); with startThread false nothing calls Service but
    // the caller, which tests use to step the manager by hand.
    TSoundManager(std::shared_ptr<shim::audio::ISoundDevice> device, bool startThread);
    // Stops the thread, kills every instance, frees queued records without calling them, releases the
    // device and clears GetSoundManager.
    ~TSoundManager() override;

    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // The master volume, 0 silence to 1 full (1 at start); applied to every playing instance at once.
    void SetVolume(float volume);
    // The factor of one group (1 for a group that has none); applied at once.
    void SetGroupVolume(int group, float factor);
    // Master times the group's factor; group -1, and a group without a factor, give the master volume.
    // Main thread only (reads the factors without the lock).
    float GetVolume(int group) const;
    // The same product under the lock: the volume every instance of the group plays at.
    float GetEffectiveVolume(int group);
    // Gives every registered instance the effective volume of its group.
    void ApplyVolumes();

    // Pauses or resumes every registered instance; new instances start in the current state. Nothing
    // happens when the state does not change.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused.load(); }
    // Kills at once and unregisters every instance of a group; -1 means every group. Completions already
    // queued stay queued.
    void StopAll(int group);

    // Registers a started instance (TSound::Play does).
    void AddInstance(std::shared_ptr<TSoundInstance> instance);
    // Queues a completion record.
    void PostCompletion(const TSoundCompletion& completion);
    // The streaming buffers' way of posting: the owner is a TSoundInstance.
    void PostCompletion(std::shared_ptr<TSoundSpoolerOwner> owner, TSoundCallBack* callback,
                        uint32_t timeMs) override;
    // Cancels the queued records of one instance for one callback (the instance's callback changed).
    void CancelCompletions(const TSoundInstance* instance, TSoundCallBack* callback);
    // Forgets a callback that is being destroyed: instances drop it, and queued records for it are
    // cancelled.
    void RemoveCallBack(TSoundCallBack* callback);

    // One step of the service thread: instances that are done leave the registry; the others get their
    // group's volume (moving fades on) and a refill.
    void Service();
    // One delivery pass (main thread): each record queued when the pass begins is looked at once, in
    // order; records whose time has not come on their instance's clock go to the back for the next pass,
    // records posted by the callbacks wait for the next pass too. No lock is held while a callback runs.
    void DeliverCompletions();

    TMutex& GetLock() { return m_lock; }
    // What tests inspect.
    size_t GetInstanceCount();
    size_t GetQueuedCount();

private:
    void Init(std::unique_ptr<TSoundManagerData> data, bool startThread);
    // Calls the record's callback when its time has come; true when it must wait for a later pass.
    static bool Deliver(const TSoundCompletion& record);

    std::deque<TSoundCompletion> m_queue;
    std::unique_ptr<TSoundManagerData> m_data;
    std::atomic<bool> m_paused{false};
    std::unique_ptr<TSoundThread> m_thread;
    std::atomic<float> m_volume{1.0f};
    std::map<int, float> m_groupFactors;
    std::set<std::shared_ptr<TSoundInstance>> m_instances;
    TMutex m_lock;
};

// The process's sound manager; null before EngineMain makes it and after the teardown deleted it.
TSoundManager* GetSoundManager();

}  // namespace QN50
