// SPDX-License-Identifier: MIT
#include "engine/assets/asset.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/assets/asset_manager.h"
#include "engine/assets/loader.h"
#include "engine/base/mutex.h"

namespace QN50 {

namespace {

std::atomic<TRendererLockHook> g_rendererLock{nullptr};
std::atomic<TRendererOptionHook> g_rendererOption{nullptr};

// How long a wait for one asset sleeps at most between looks at its state; a load that ends wakes it at
// once.
constexpr auto kEnsureLoadedPoll = std::chrono::milliseconds(5);

struct TLoadEnded {
    std::mutex mutex;
    std::condition_variable signal;
};

TLoadEnded& LoadEnded() {
    static TLoadEnded ended;
    return ended;
}

bool RendererHasNoDevice() {
    TRendererOptionHook option = g_rendererOption.load(std::memory_order_acquire);
    return option && option("gfxnull") == "1";
}

}  // namespace

void SetRendererHooks(TRendererLockHook lockHook, TRendererOptionHook optionHook) {
    g_rendererLock.store(lockHook, std::memory_order_release);
    g_rendererOption.store(optionHook, std::memory_order_release);
}

TMutex* GetRendererLock() {
    TRendererLockHook lockHook = g_rendererLock.load(std::memory_order_acquire);
    return lockHook ? lockHook() : nullptr;
}

TAsset::~TAsset() = default;

void TAsset::OnSweep() {}

void TAsset::OnUnload() {}

bool TAsset::Load() {
    return false;
}

void TAsset::LoadNow() {
    if (GetState() == kNotLoaded && Load()) {
        SetState(kLoaded);
    } else if (GetState() != kLoaded) {
        SetState(kFailed);
    }
    // Every waiting thread looks again; each waits for its own asset.
    TLoadEnded& ended = LoadEnded();
    { std::lock_guard<std::mutex> lock(ended.mutex); }
    ended.signal.notify_all();
}

void TAsset::QueueLoad(bool priority) {
    SetState(kNotLoaded);
    TAssetManager* manager = GetAssetManager();
    TAssetPtr self = weak_from_this().lock();
    if (manager && self) manager->QueueLoad(self, priority);
}

void TAsset::EnsureLoaded() {
    if (GetState() != kNotLoaded) return;
    TLoader* loader = GetLoaderThread();
    if (loader && loader->IsLoaderThread()) {
        LoadNow();
        return;
    }
    TAssetManager* manager = GetAssetManager();
    TAssetPtr self = weak_from_this().lock();
    if (!manager || !self) return;

    // The loader takes the renderer lock for uploads; only holds this thread really has are given up.
    TMutex* rendererLock = GetRendererLock();
    int32_t holds = rendererLock ? rendererLock->UnlockAll() : 0;

    manager->QueueLoad(self, true);
    for (;;) {
        if (GetState() != kNotLoaded || RendererHasNoDevice()) break;
        manager->PumpLoader();
        TLoadEnded& ended = LoadEnded();
        std::unique_lock<std::mutex> lock(ended.mutex);
        if (ended.signal.wait_for(lock, kEnsureLoadedPoll, [this] { return GetState() != kNotLoaded; }))
            break;
    }
    if (rendererLock) rendererLock->RelockAll(holds);
}

}  // namespace QN50
