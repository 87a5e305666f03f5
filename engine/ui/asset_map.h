// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/string.h"

namespace QN50 {

class TSound;  // engine/sound: the sound asset

// A small named collection of loaded assets (textures, sounds) that a window or game object keeps for
// itself and loads on demand. Names use "/" as the path separator ("\" is turned into "/"). Main thread
// only; loading may wait for the loader thread.
class TAssetMap {
public:
    // When on, a sound asked for by a name that is not in the map is loaded and added.
    bool autoLoad = false;
    void SetAutoLoad(bool on) { autoLoad = on; }

    // Stores the asset under the name (replacing an earlier one); without an asset the name is loaded
    // through the asset manager, and a failure is logged unless quiet.
    void AddAsset(const TString& name, const TAssetPtr& asset, bool quiet);
    // Loads each name of a list ending with a null entry.
    void AddAssets(const char* const* names);

    // The sound stored under the name; empty (logged) when there is none, and empty (silently) when the
    // name holds an asset of another kind. The sound class is the sound subsystem's TSound; the
    // parameter exists so that this header does not depend on it.
    template <class TSoundClass = TSound>
    std::shared_ptr<TSoundClass> GetSound(const TString& name) {
        return std::static_pointer_cast<TSoundClass>(FindSound(name, TSoundClass::GetClassId()));
    }

private:
    TAssetPtr FindSound(const TString& name, TClassId soundClass);

    std::map<TString, TAssetPtr> m_assets;
};

}  // namespace QN50
