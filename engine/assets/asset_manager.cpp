// SPDX-License-Identifier: MIT
#include "engine/assets/asset_manager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/assets/loader.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/files/file_system.h"

namespace QN50 {

namespace {

struct TFactoryEntry {
    TAssetFactory factory = nullptr;
    TAssetPartLookup partLookup = nullptr;
};

// Guards the cache of every manager and the factory table; made with the first use and kept until the
// process ends, so that no destruction order at exit can leave a user without it.
TMutex& CacheLock() {
    static TMutex* lock = new TMutex();
    return *lock;
}

std::map<TString, TFactoryEntry>& Factories() {
    static std::map<TString, TFactoryEntry> factories;
    return factories;
}

std::atomic<TAssetManager*> g_manager{nullptr};

// A requested name taken apart: the file name, then the part selector ("<" up to the options), then the
// options ("?" to the end).
struct TRequest {
    TString file;
    TString selector;  // from "<" to the end of the requested name, options included
    TString options;
    int32_t fileEnd = 0;  // where the file name ends in the requested name
};

TRequest SplitRequest(const TString& name) {
    TRequest request;
    int32_t optionsAt = name.FindChar('?', 0);
    TString rest = optionsAt >= 0 ? name.Substr(0, optionsAt) : name;
    if (optionsAt >= 0) request.options = name.Substr(optionsAt);
    int32_t selectorAt = rest.FindChar('<', 0);
    request.fileEnd = selectorAt >= 0 ? selectorAt : rest.Length();
    request.file = rest.Substr(0, request.fileEnd);
    if (selectorAt >= 0) request.selector = name.Substr(selectorAt);
    return request;
}

// Where the last path part of a file name starts ("\" counts as "/", as everywhere in file names).
int32_t FilePartStart(const TString& file) {
    int32_t slash = file.FindChar('/', kSearchBackward);
    int32_t backslash = file.FindChar('\\', kSearchBackward);
    return std::max(slash, backslash) + 1;
}

// The index of the full stop before the extension of the file's last path part, -1 when it has none.
int32_t ExtensionDot(const TString& file) {
    int32_t dot = file.FindChar('.', kSearchBackward);
    return dot >= FilePartStart(file) ? dot : -1;
}

}  // namespace

void RegisterAssetFactory(const TString& extension, TAssetFactory factory, TAssetPartLookup partLookup) {
    TMutexLock lock(CacheLock());
    if (factory) {
        Factories()[extension] = TFactoryEntry{factory, partLookup};
    } else {
        Factories().erase(extension);
    }
}

void ClearAssetFactories() {
    TMutexLock lock(CacheLock());
    Factories().clear();
}

TAssetManager* GetAssetManager() {
    return g_manager.load(std::memory_order_acquire);
}

TAssetManager::TAssetManager() {
    TAssetManager* none = nullptr;
    g_manager.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

TAssetManager::~TAssetManager() {
    delete m_loader.exchange(nullptr, std::memory_order_acq_rel);
    TAssetManager* self = this;
    g_manager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

TString TAssetManager::FindFile(const TString& name) {
    if (FileExists(name)) return name;
    for (const char* extension : kProbeExtensions) {
        TString candidate = name + extension;
        if (FileExists(candidate)) return candidate;
    }
    return TString();
}

TAssetPtr TAssetManager::LoadAsset(const TString& name, bool loadNow, bool quiet) {
    if (TAssetPtr cached = FindAsset(name)) {
        if (loadNow && cached->GetState() == TAsset::kNotLoaded) cached->EnsureLoaded();
        return cached;
    }

    TRequest request = SplitRequest(name);
    TString found = FindFile(request.file);
    if (found.IsEmpty()) {
        if (!quiet) {
            Log(
                FormatString("TAssetManager::LoadAsset: Failed to find assetName %s with any standard "
                             "extension (jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)",
                             name));
        }
        return nullptr;
    }

    int32_t dot = ExtensionDot(found);
    TString extension = dot >= 0 ? found.Substr(dot + 1) : TString();
    TFactoryEntry entry;
    {
        TMutexLock lock(CacheLock());
        auto it = Factories().find(extension);
        if (it != Factories().end()) entry = it->second;
    }
    if (!entry.factory) return nullptr;

    TAssetPtr asset = entry.factory(found + request.options);
    if (!asset) return nullptr;
    if (loadNow && asset->GetState() == TAsset::kNotLoaded) asset->EnsureLoaded();

    // With a selector the part is what the name stands for, so a later request for the same name finds
    // the part again rather than its container.
    if (request.selector.NotEmpty()) {
        asset = entry.partLookup ? entry.partLookup(asset, request.selector) : nullptr;
        if (!asset) return nullptr;
    }

    RegisterAsset(name, asset);
    // The alias drops only the extension of the file's last path part: a full stop in a folder name, in the
    // selector or in the options makes none.
    int32_t requestDot = ExtensionDot(request.file);
    if (requestDot >= 0) {
        TString alias = name.Substr(0, requestDot) + name.Substr(request.fileEnd);
        RegisterAsset(alias, asset);
    }
    return asset;
}

TAssetPtr TAssetManager::FindAsset(const TString& name) {
    TMutexLock lock(CacheLock());
    return m_cache[name].lock();
}

void TAssetManager::RegisterAsset(const TString& name, const TAssetPtr& asset) {
    TMutexLock lock(CacheLock());
    m_cache[name] = asset;
}

void TAssetManager::RemoveAsset(const TString& name) {
    TMutexLock lock(CacheLock());
    m_cache.erase(name);
}

void TAssetManager::Sweep() {
    // The live assets are held until the lock is given back, so none is destroyed while the cache is
    // walked (a destructor may remove its own entry).
    std::vector<TAssetPtr> alive;
    TMutexLock lock(CacheLock());
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (TAssetPtr asset = it->second.lock()) {
            asset->OnSweep();
            alive.push_back(std::move(asset));
            ++it;
        } else {
            it = m_cache.erase(it);
        }
    }
    lock.Unlock();
}

void TAssetManager::ReleaseAll() {
    std::map<TString, std::weak_ptr<TAsset>> released;
    {
        TMutexLock lock(CacheLock());
        released.swap(m_cache);
    }
    for (auto& [name, weak] : released) {
        if (TAssetPtr asset = weak.lock()) asset->OnUnload();
    }
}

TLoader* TAssetManager::MakeLoader() {
    if (TLoader* loader = GetLoader()) return loader;
    std::lock_guard<std::mutex> guard(m_loaderCreation);
    TLoader* loader = GetLoader();
    if (!loader) {
        loader = new TLoader();
        m_loader.store(loader, std::memory_order_release);
    }
    return loader;
}

void TAssetManager::QueueLoad(const TAssetPtr& asset, bool priority) {
    MakeLoader()->QueueJob(asset, priority);
}

void TAssetManager::PostFinished(const TAssetPtr& asset) {
    if (asset) MakeLoader()->PostFinished(asset);
}

void TAssetManager::PumpLoader() {
    MakeLoader()->ReleaseFinished();
}

}  // namespace QN50
