// SPDX-License-Identifier: MIT
#include "engine/sound/sound.h"

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_system.h"
#include "engine/sound/sound_instance.h"
#include "engine/sound/sound_manager.h"

namespace QN50 {

namespace {

// Finds, caches and loads sound files and starts them playing. Get looks for an existing file,
// registers the new asset and queues its load, which fills m_source through the data source
// registry. Play and GetLength first go through LoadIfNeeded and use the source only in the state
// kLoaded. Each Play makes a separate instance and hands it to the sound manager, if there is one.
TAssetPtr SoundFactory(const TString& nameWithOptions) {
    return std::make_shared<TSound>(nameWithOptions);
}

}  // namespace

void RegisterSoundAssets() {
    for (const char* extension : {"ogg", "spx"}) RegisterAssetFactory(extension, SoundFactory);
}

TSoundPtr TSound::Get(const TString& name, bool priority) {
    if (name.IsEmpty()) return nullptr;
    TAssetManager* manager = GetAssetManager();
    if (manager) {
        // The class is checked because the cache holds other kinds of asset too; the static cast
        // below is valid only after it.
        if (TAssetPtr cached = manager->FindAsset(name); cached && cached->IsKindOf(GetClassId())) {
            return std::static_pointer_cast<TSound>(cached);
        }
    }
    const int32_t question = name.Find("?");
    const TString file = question >= 0 ? name.Substr(0, question) : name;
    // The options keep their "?", where the constructor splits again: "click?group=1" becomes
    // "click.ogg?group=1" once the file is found.
    const TString options = question >= 0 ? name.Substr(question) : TString();
    TString found;
    for (const char* extension : {"", ".ogg", ".spx"}) {
        if (FileExists(file + extension)) {
            found = file + extension;
            break;
        }
    }
    if (found.IsEmpty()) return nullptr;
    auto sound = std::make_shared<TSound>(found + options);
    // Registered under the name as asked for, not the found file name, since that is what
    // FindAsset is given above.
    if (manager) manager->RegisterAsset(name, sound);
    sound->QueueLoad(priority);
    return sound;
}

TSound::TSound(const TString& fileWithOptions) {
    const int32_t question = fileWithOptions.Find("?");
    if (question < 0) {
        m_name = fileWithOptions;
        return;
    }
    m_name = fileWithOptions.Substr(0, question);
    const TString options = fileWithOptions.Substr(question);
    if (const int32_t group = options.Find("group="); group >= 0) {
        // Skips the 6 characters of "group=": in "?group=1,inmemory" it is found at 1 and the
        // number is read from 7.
        m_group = options.ToInt(group + 6);
    }
    m_inMemory = options.Find("inmemory") >= 0;
}

TSound::~TSound() = default;

bool TSound::Load() {
    m_source = CreateSoundDataSource(m_name, !m_inMemory);
    if (m_source) return true;
    Log(FormatString("TSound Loader: No valid sound file found: %s", m_name));
    return false;
}

TSoundDataSourcePtr TSound::GetDataSource() const {
    // The state check keeps m_source from being handed out before the load has finished.
    return GetState() == kLoaded ? m_source : nullptr;
}

void TSound::LoadIfNeeded() {
    if (GetState() != kNotLoaded) return;
    EnsureLoaded();
    // Without an asset manager there is no loader to wait for: the sound loads here.
    if (!GetAssetManager()) LoadNow();
}

float TSound::GetLength() {
    LoadIfNeeded();
    const TSoundDataSourcePtr source = GetDataSource();
    return source ? static_cast<float>(source->GetSeconds()) : 0.0f;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop, float fadeInSeconds) {
    LoadIfNeeded();
    if (GetState() != kLoaded) return nullptr;
    auto instance = std::make_shared<TSoundInstance>(std::static_pointer_cast<TSound>(shared_from_this()), loop);
    // Needs the shared pointer made above, so the constructor cannot do it.
    instance->Init();
    TSoundManager* manager = GetSoundManager();
    // Set before playing starts, so the sound does not begin at a wrong level.
    instance->SetVolume(manager ? manager->GetEffectiveVolume(m_group) : 1.0f);
    instance->Play(fadeInSeconds);
    // Added last, so the service thread does not meet an instance that has not started.
    if (manager) manager->AddInstance(instance);
    return instance;
}

}  // namespace QN50
