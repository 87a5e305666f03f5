// SPDX-License-Identifier: MIT
#include "engine/ui/asset_map.h"

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"

namespace QN50 {

namespace {

// Keeps assets under slash-normalised names and loads absent ones through the asset manager, so
// "a\b" and "a/b" share one entry.
TString SlashedName(TString name) {
    name.Replace("\\", "/", kSearchAll);
    return name;
}

}  // namespace

void TAssetMap::AddAsset(const TString& name, const TAssetPtr& asset, bool quiet) {
    const TString key = SlashedName(name);
    if (asset) {
        m_assets[key] = asset;
        return;
    }
    TAssetManager* manager = GetAssetManager();
    // Without a manager this counts as a failed load, which leaves the map unchanged.
    TAssetPtr loaded = manager ? manager->LoadAsset(key) : nullptr;
    if (loaded) {
        m_assets[key] = loaded;
    } else if (!quiet) {
        Log(FormatString("TAssetMap::AddAsset: Error loading %s", key));
    }
}

void TAssetMap::AddAssets(const char* const* names) {
    // The array must end with a null pointer; a null array adds nothing.
    for (; names && *names; ++names) AddAsset(*names, nullptr, false);
}

TAssetPtr TAssetMap::FindSound(const TString& name, TClassId soundClass) {
    const TString key = SlashedName(name);
    // A missing name leaves an empty entry behind, as a look-up always has.
    TAssetPtr entry = m_assets[key];
    if (!entry && autoLoad) {
        // After a failed load the entry stays null, so the next look-up tries again.
        AddAsset(key, nullptr, false);
        entry = m_assets[key];
    }
    // An asset of another class gives null without the log line below.
    if (entry) return entry->IsKindOf(soundClass) ? entry : nullptr;
    Log(FormatString("Sound asset not found: %s", key));
    return nullptr;
}

}  // namespace QN50
