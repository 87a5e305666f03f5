// SPDX-License-Identifier: MIT
#include "game/vp/audio_manager.h"

#include <algorithm>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/sound/sound_manager.h"

using namespace QN50;

namespace {

struct TCacheRecord {
    TSoundPtr sound;
};

struct TPlayingRecord {
    std::unique_ptr<vpCAudioManagerKV::SCompleted> callback;  // null for looping sounds
    TSoundInstancePtr instance;
};

}  // namespace

struct vpCAudioManagerKV::SCompleted::TData {
    std::map<TString, std::unique_ptr<TCacheRecord>> cache;
    std::vector<std::unique_ptr<TPlayingRecord>> playing;

    // Deleting a record's callback detaches it from its instance and cancels its queued completions.
    void Clear() {
        playing.clear();
        cache.clear();
    }
    ~TData() { Clear(); }

    void OnSoundCompleted(const TSoundInstancePtr& instance) {
        // The record of exactly the instance that ended: another instance of the same sound may still play.
        auto it = std::find_if(playing.begin(), playing.end(), [&](const std::unique_ptr<TPlayingRecord>& r) {
            return r->instance == instance;
        });
        if (it == playing.end()) return;
        // This may delete the callback that is running this very call; nothing touches it afterwards.
        playing.erase(it);
    }
};

void vpCAudioManagerKV::SCompleted::Call(const TSoundInstancePtr& instance, bool) {
    m_data->OnSoundCompleted(instance);
}

vpCAudioManagerKV::vpCAudioManagerKV() : m_data(nullptr) {}

vpCAudioManagerKV* vpCAudioManagerKV::Create() {
    static vpCAudioManagerKV handle;
    static std::unique_ptr<SCompleted::TData> data = std::make_unique<SCompleted::TData>();
    handle.m_data = data.get();
    return &handle;
}

vpCAudioManagerKV* vpCAudioManagerKV::Instance() {
    static vpCAudioManagerKV* handle = Create();
    return handle;
}

void vpCAudioManagerKV::Play(TString name, bool loop, bool music) {
    PlaySound(name, loop, music);
}

void vpCAudioManagerKV::PlaySound(const TString& name, bool loop, bool music) {
    auto cached = m_data->cache.find(name);
    if (cached == m_data->cache.end()) {
        TString full = name;
        full += music ? "?group=1,inmemory" : "?group=0";
        auto record = std::make_unique<TCacheRecord>();
        record->sound = TSound::Get(full, false);
        cached = m_data->cache.emplace(name, std::move(record)).first;
    }
    const TSoundPtr& sound = cached->second->sound;
    if (!sound) {
        Log(FormatString("Sound not found: %s", name));
        return;
    }
    auto record = std::make_unique<TPlayingRecord>();
    record->instance = sound->Play(loop, 0.0f);
    // Nothing plays: there is no instance to watch, so no record is kept.
    if (!record->instance) return;
    if (!loop) {
        record->callback = std::make_unique<SCompleted>(m_data);
        record->instance->SetCallBack(record->callback.get());
    }
    m_data->playing.push_back(std::move(record));
}

void vpCAudioManagerKV::StopAll() {
    if (TSoundManager* manager = GetSoundManager()) manager->StopAll(-1);
    m_data->Clear();
}

void vpCAudioManagerKV::SetMasterVolume(float volume) {
    if (TSoundManager* manager = GetSoundManager()) manager->SetVolume(volume);
}

size_t vpCAudioManagerKV::GetPlayingCount() const {
    return m_data->playing.size();
}

size_t vpCAudioManagerKV::GetCachedCount() const {
    return m_data->cache.size();
}

std::vector<TSoundInstancePtr> vpCAudioManagerKV::GetPlayingInstances() const {
    std::vector<TSoundInstancePtr> instances;
    for (const auto& record : m_data->playing) instances.push_back(record->instance);
    return instances;
}
