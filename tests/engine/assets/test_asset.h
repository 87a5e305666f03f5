// SPDX-License-Identifier: MIT
// What the asset tests share: an asset kind whose load the test controls and watches, a gate a load can
// wait at, and a bounded wait for a condition another thread brings about.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/base/string.h"
#include "engine/base/tls.h"

namespace QN50::test {

// Polls until the condition holds; false when it still does not after ten seconds (a hang, not a speed
// limit).
inline bool WaitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Closed until opened once; threads that arrive meanwhile wait, and the test can see that one arrived.
class TGate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // True once some thread waits at the gate (or has passed it).
    bool WaitForArrival() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_waiting > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// The names of loaded test assets in load order, across threads.
class TLoadLog {
public:
    void Add(const TString& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.push_back(name.CStr());
    }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_names;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

// A test asset. Its load runs the test's hook (set before the asset is handed to the loader), counts
// itself, remembers the loading thread and succeeds unless the hook says otherwise.
class TTestAsset : public TAsset {
public:
    QN_CLASS_IDENTITY(TTestAsset, TAsset);

    explicit TTestAsset(TString name, TLoadLog* log = nullptr) : m_name(std::move(name)), m_log(log) {}
    ~TTestAsset() override {
        if (m_destroyedOn) m_destroyedOn->store(GetCurrentThreadIdentity());
    }

    bool Load() override {
        m_loads.fetch_add(1);
        m_loadThread.store(GetCurrentThreadIdentity());
        if (m_log) m_log->Add(m_name);
        return m_onLoad ? m_onLoad() : true;
    }

    // Sweeps and unloads go into the log as "sweep name" and "unload name".
    void OnSweep() override {
        if (m_log) m_log->Add("sweep " + m_name);
    }
    void OnUnload() override {
        if (m_log) m_log->Add("unload " + m_name);
    }

    const TString& GetName() const { return m_name; }
    int GetLoads() const { return m_loads.load(); }
    uint64_t GetLoadThread() const { return m_loadThread.load(); }
    void OnLoad(std::function<bool()> hook) { m_onLoad = std::move(hook); }
    void ReportDestructionTo(std::atomic<uint64_t>* thread) { m_destroyedOn = thread; }

private:
    TString m_name;
    TLoadLog* m_log;
    std::function<bool()> m_onLoad;
    std::atomic<int> m_loads{0};
    std::atomic<uint64_t> m_loadThread{0};
    std::atomic<uint64_t>* m_destroyedOn = nullptr;
};

inline std::shared_ptr<TTestAsset> MakeTestAsset(const TString& name, TLoadLog* log = nullptr) {
    return std::make_shared<TTestAsset>(name, log);
}

}  // namespace QN50::test
