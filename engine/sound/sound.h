// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/string.h"

namespace QN50 {

class TSound;
using TSoundPtr = std::shared_ptr<TSound>;

// The sound asset: one per sound file and option set ("group=" followed by a number, "inmemory").
//
// This is the part of the sound asset windows use (button sounds, asset maps): finding the file, caching
// the asset, loading it and asking it to play. Sound output is not built yet (see TSoundManager), so a
// loaded sound that is asked to play reports that it would play and nothing is heard. Main thread only.
class TSound : public TAsset {
public:
    static TClassId GetClassId();

    // The cached or new sound of the name (options after "?"): the name without its options is used as
    // it is when a file exists under it, else with ".ogg", else with ".spx" appended. Empty when no file
    // is found.
    static TSoundPtr Get(const TString& name);

    // The asset of a found file, its options appended ("sfx/click.ogg?inmemory").
    explicit TSound(const TString& fileWithOptions);

    const char* GetClassName() const override;
    bool IsKindOf(TClassId classId) const override;
    bool IsExactly(TClassId classId) const override;
    ~TSound() override;

    // Checks that the file can be read and is not empty.
    bool Load() override;

    // Loads the sound first when it is not loaded; false (nothing played) when it failed to load.
    virtual bool Play(bool loop, float fadeInSeconds);

    const TString& GetFileName() const { return m_file; }

private:
    TString m_file;
};

// Makes sound files (".ogg", ".spx") assets of the asset manager.
void RegisterSoundAssets();

}  // namespace QN50
