// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <memory>

#include "engine/base/class_id.h"
#include "engine/base/string.h"

namespace QN50 {

class TMutex;

// Every loadable resource of the engine (textures, frame animations, sounds, script code, atlases, 3-D
// containers). Assets are always owned through std::shared_ptr (the factories make them so) and live as
// long as some user holds one; the asset cache keeps only weak references.
//
// The load state is written by the thread that loads the asset (as a rule the loader thread) and read by
// every other one: a reader that sees kLoaded also sees everything Load wrote before.
class TAsset : public std::enable_shared_from_this<TAsset> {
public:
    enum EState : int { kNotLoaded = 0, kLoaded = 1, kFailed = 2 };

    TAsset() = default;
    TAsset(const TAsset&) = delete;
    TAsset& operator=(const TAsset&) = delete;

    // Class identity (engine/base/class_id.h); IsExactly is the same test as IsKindOf.
    QN_ROOT_CLASS_IDENTITY(TAsset, IsExactly, GetClassId);
    virtual ~TAsset();

    // Called under the asset-cache lock when the cache is swept (device lost or destroyed).
    virtual void OnSweep();
    // Called without the lock on every live asset when the cache is emptied after a device reset.
    virtual void OnUnload();
    // Loads the data; true on success. Runs on the loader thread, without any lock held. The base has no
    // data and fails.
    virtual bool Load();

    int GetState() const { return m_state.load(std::memory_order_acquire); }
    void SetState(int state) { m_state.store(state, std::memory_order_release); }

    // Marks the asset not loaded and hands it to the loader thread (with priority: before every queued
    // job). Nothing happens without an asset manager or for an asset not owned by a shared pointer.
    void QueueLoad(bool priority);

    // Waits until the asset has been loaded or has failed. On the main thread the asset goes to the loader
    // as a priority job; while waiting, the caller gives up its holds on the renderer lock (the loader
    // needs it for uploads), takes back the finished jobs every 5 ms, and stops waiting at once when the
    // renderer reports that it has no device. On the loader thread itself the asset is loaded in place,
    // since waiting there for the loader would never end.
    void EnsureLoaded();

    // Runs Load when the state is kNotLoaded and records the outcome; an asset already loaded or failed
    // is left as it is.
    void LoadNow();

private:
    std::atomic<int> m_state{kNotLoaded};
};

using TAssetPtr = std::shared_ptr<TAsset>;

// What waiting for an asset needs of the renderer, which installs both when it is made and clears them
// (nullptr) when it goes: its lock, and its options, of which the query "gfxnull" answers "1" when there
// is no device or the program is shutting down. Without them a wait holds no renderer lock to give up
// and waits for the loader in every case. Set on the main thread.
using TRendererLockHook = TMutex* (*)();
using TRendererOptionHook = TString (*)(const TString& name);
void SetRendererHooks(TRendererLockHook lockHook, TRendererOptionHook optionHook);
// The renderer lock the hook gives, null without a renderer. Device textures take it around their device
// work.
TMutex* GetRendererLock();

}  // namespace QN50
