// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/string.h"
#include "engine/sound/sound_data_source.h"

namespace QN50 {

class TSound;
class TSoundInstance;
using TSoundPtr = std::shared_ptr<TSound>;

// The sound asset: one sound file with one set of options, cached under its name as asked for (options
// included) and loaded on the loader thread into a data source. Options follow the first "?": "group="
// and a number (0 effects, the default; 1 music), and "inmemory" (decoded or kept compressed in memory
// instead of streamed from the file). Playing it makes a TSoundInstance that the sound manager services.
//
// Get and Play run on the main thread; Load on the loader thread (or on the main thread while it waits).
class TSound : public TAsset {
public:
    QN_CLASS_IDENTITY(TSound, TAsset);

    // The cached or new sound of the name: the name without its options is used as it is when a file
    // exists under it, else with ".ogg", else with ".spx" appended. A new sound is queued for loading
    // (priority: before the queued jobs). Empty when no file is found (nothing is cached then).
    static TSoundPtr Get(const TString& name, bool priority = false);

    // The sound of a found file with its options appended ("sfx/click.ogg?group=1,inmemory").
    explicit TSound(const TString& fileWithOptions);

    ~TSound() override;

    // Makes the data source; logs and fails when the file does not decode.
    bool Load() override;

    // A new playing instance, registered with the sound manager, at its group's volume, fading in over
    // fadeInSeconds. Loads the sound first when needed; empty when it failed to load.
    virtual std::shared_ptr<TSoundInstance> Play(bool loop, float fadeInSeconds);
    // Seconds of sound (loading first when needed); 0 when it failed.
    float GetLength();
    // The file that was found, without options.
    TString GetName() const { return m_name; }
    int GetGroup() const { return m_group; }
    bool IsInMemory() const { return m_inMemory; }
    // Set by the load; empty before it and when it failed.
    TSoundDataSourcePtr GetDataSource() const;

private:
    void LoadIfNeeded();

    int m_group = 0;
    TString m_name;
    bool m_inMemory = false;
    TSoundDataSourcePtr m_source;
};

// Makes sound files (".ogg", ".spx") assets of the asset manager.
void RegisterSoundAssets();

}  // namespace QN50
