// SPDX-License-Identifier: MIT
#include "engine/sound/sound.h"

#include "engine/assets/asset_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_system.h"

namespace QN50 {

namespace {

TAssetPtr SoundFactory(const TString& nameWithOptions) {
    return std::make_shared<TSound>(nameWithOptions);
}

}  // namespace

void RegisterSoundAssets() {
    for (const char* extension : {"ogg", "spx"}) RegisterAssetFactory(extension, SoundFactory);
}

TClassId TSound::GetClassId() {
    return reinterpret_cast<TClassId>(&TSound::GetClassId);
}

TSoundPtr TSound::Get(const TString& name) {
    TAssetManager* manager = GetAssetManager();
    if (manager) {
        if (TAssetPtr cached = manager->FindAsset(name); cached && cached->IsKindOf(GetClassId())) {
            return std::static_pointer_cast<TSound>(cached);
        }
    }
    const int32_t question = name.Find("?");
    const TString file = question >= 0 ? name.Substr(0, question) : name;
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
    if (manager) manager->RegisterAsset(name, sound);
    return sound;
}

TSound::TSound(const TString& fileWithOptions) {
    const int32_t question = fileWithOptions.Find("?");
    m_file = question >= 0 ? fileWithOptions.Substr(0, question) : fileWithOptions;
}

const char* TSound::GetClassName() const {
    return "TSound";
}

bool TSound::IsKindOf(TClassId classId) const {
    return classId == GetClassId() || TAsset::IsKindOf(classId);
}

bool TSound::IsExactly(TClassId classId) const {
    return IsKindOf(classId);
}

TSound::~TSound() = default;

bool TSound::Load() {
    TFile file;
    return file.Open(m_file, kFileRead) && file.Length() > 0;
}

bool TSound::Play(bool, float) {
    if (GetState() == kNotLoaded) LoadNow();
    return GetState() == kLoaded;
}

}  // namespace QN50
