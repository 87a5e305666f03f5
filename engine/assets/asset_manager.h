// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "engine/assets/asset.h"
#include "engine/base/string.h"

namespace QN50 {

class TLoader;

// What the renderer and the platform need of the asset manager without knowing it.
class TAssetManagerBase {
public:
    virtual void ReleaseAll() = 0;
    virtual void Sweep() = 0;
    virtual void QueueLoad(const TAssetPtr& asset, bool priority) = 0;
    virtual void PostFinished(const TAssetPtr& asset) = 0;
    virtual ~TAssetManagerBase() = default;
};

// Makes the asset of one file. Takes the found file name with the request's options appended ("a.png" or
// "a.png?alpha") and returns the cached or new asset, not yet loaded as a rule; null when it cannot.
using TAssetFactory = TAssetPtr (*)(const TString& nameWithOptions);
// Picks a named part of a container asset by its selector text (from "<" to the end of the requested
// name, "<" included); null when there is no such part.
using TAssetPartLookup = TAssetPtr (*)(const TAssetPtr& container, const TString& selector);

// Registers the factory for files of one extension (without the full stop, compared exactly: "png"), with
// the part lookup for container files; a later registration replaces an earlier one, a null factory
// removes it. Each asset kind registers itself when its subsystem starts.
void RegisterAssetFactory(const TString& extension, TAssetFactory factory,
                          TAssetPartLookup partLookup = nullptr);
// Removes every factory (at engine teardown).
void ClearAssetFactories();

// The asset cache and the way from a requested name to an asset. The cache maps names to weak references
// and never keeps an asset alive; one process-wide lock (the asset-cache lock) guards the caches of all
// managers. The first manager made becomes the process's (GetAssetManager) until it is destroyed.
//
// Names: a virtual file name (engine/files/file_system.h), its extension optional, then optionally a part
// selector beginning with "<", then optionally options beginning with "?" ("fx/spark?alpha",
// "models/ship.p3d<hull>"). The options belong to the asset and are part of the cache key.
class TAssetManager : public TAssetManagerBase {
public:
    // The extensions tried, in this order, when the requested name is not itself a file.
    static constexpr const char* kProbeExtensions[] = {".xml", ".anm",  ".jpg", ".jp2", ".png", ".spx",
                                                       ".ogg", ".mesh", ".lua", ".p3d", ".dae"};

    TAssetManager();
    // Stops the loader when it still runs; jobs it still holds are dropped on the calling thread.
    ~TAssetManager() override;

    TAssetManager(const TAssetManager&) = delete;
    TAssetManager& operator=(const TAssetManager&) = delete;

    // The asset for a requested name: the cached one when there is one, else the one the factory of the
    // found file's extension makes, which is then cached under the requested name and, when the file part
    // of the name has an extension, also under the name without it ("fx/spark.png?alpha" also as
    // "fx/spark?alpha"). With a part selector the container's part is what is returned and cached. With
    // loadNow an asset not yet loaded is loaded before the call returns (EnsureLoaded). Null when no file
    // is found (logged unless quiet), when the extension has no factory or the factory makes nothing, and
    // when the container has no such part.
    TAssetPtr LoadAsset(const TString& name, bool loadNow = false, bool quiet = false);

    // The live asset cached under the name, else null.
    TAssetPtr FindAsset(const TString& name);
    void RegisterAsset(const TString& name, const TAssetPtr& asset);
    void RemoveAsset(const TString& name);

    // In name order: OnSweep on every live asset (under the cache lock); entries of expired assets go.
    void Sweep() override;
    // Empties the cache, then calls OnUnload on every asset of it that is still alive, in name order,
    // without the lock. Later requests make new assets; the old ones live on with their holders.
    void ReleaseAll() override;

    // Hands the asset to the loader (made on first need).
    void QueueLoad(const TAssetPtr& asset, bool priority) override;
    // Puts a non-null asset on the loader's finished list.
    void PostFinished(const TAssetPtr& asset) override;
    // Makes the loader on first use (which starts its thread), then takes its finished jobs back on the
    // calling thread. Called at start-up, at every input event and while waiting for one asset.
    void PumpLoader();

    // The loader, null until first needed.
    TLoader* GetLoader() const { return m_loader.load(std::memory_order_acquire); }

private:
    TLoader* MakeLoader();
    static TString FindFile(const TString& name);

    std::map<TString, std::weak_ptr<TAsset>> m_cache;  // under the asset-cache lock
    std::atomic<TLoader*> m_loader{nullptr};           // owned
    std::mutex m_loaderCreation;
};

// The process's asset manager, null while there is none.
TAssetManager* GetAssetManager();

}  // namespace QN50
