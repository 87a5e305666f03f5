// SPDX-License-Identifier: MIT
#include "engine/sound/sound_instance.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"

namespace QN50 {

namespace {

// The manager lock, when there is a manager: taken before a buffer's own lock by every operation that
// changes an instance, so the service thread never sees half a change.
class TManagerHold {
public:
    TManagerHold() : m_hold(GetSoundManager() ? &GetSoundManager()->GetLock() : nullptr) {}

private:
    TMutexLock m_hold;
};

}  // namespace

TSoundCallBack::~TSoundCallBack() {
    if (TSoundManager* manager = GetSoundManager()) manager->RemoveCallBack(this);
}

void TSoundCallBack::OnCompleted(const TSoundInstancePtr& instance) {
    Call(instance, false);
}

void TSoundCallBack::OnTimer(const TSoundInstancePtr& instance) {
    Call(instance, true);
}

TSoundInstance::TSoundInstance(std::shared_ptr<TSound> sound, bool loop)
    : m_loop(loop), m_warnOnDeadSound(GetConfigBool("warnondeadsound")), m_clock(TClock::Create()) {
    TSoundDataSourcePtr source;
    if (sound) {
        m_group = sound->GetGroup();
        m_name = sound->GetName();
        source = sound->GetDataSource();
        m_weakSound = sound;
    }
    // With "warnondeadsound" on, neither the instance nor its buffer keeps the sound alive.
    std::shared_ptr<TSound> kept = m_warnOnDeadSound ? nullptr : sound;
    m_sound = kept;
    m_spooler = std::make_unique<TSoundSpooler>(m_clock, std::move(source), std::move(kept), loop);
}

TSoundInstance::~TSoundInstance() {
    m_spooler.reset();
}

void TSoundInstance::Init() {
    m_spooler->SetInstance(weak_from_this());
}

void TSoundInstance::Play(float fadeInSeconds) {
    TManagerHold hold;
    TSoundManager* manager = GetSoundManager();
    SetPaused(manager && manager->IsPaused());
    if (!m_paused) m_spooler->Play(true, fadeInSeconds);
    // The clock counts playing time: started paused, it waits for the resume (which starts it), so the
    // completion does not come before the sound has been heard.
    m_clock->Reset();
    if (!m_paused) m_clock->Start();
}

void TSoundInstance::Kill(float fadeOutSeconds) {
    TManagerHold hold;
    m_killed = true;
    m_spooler->Stop(fadeOutSeconds);
    // A killed instance is never paused again: a clock left standing would hold a queued completion for
    // ever.
    if (m_paused) {
        m_paused = false;
        m_clock->Start();
    }
}

void TSoundInstance::SetPaused(bool paused) {
    TManagerHold hold;
    if (m_killed) {
        if (paused) Kill(0.0f);
        return;
    }
    if (paused == m_paused) return;
    m_paused = paused;
    m_spooler->SetPaused(paused);
    if (paused) {
        m_clock->Pause();
    } else {
        m_clock->Start();
    }
}

void TSoundInstance::SetVolume(float volume) {
    TManagerHold hold;
    m_spooler->SetVolume(volume);
}

bool TSoundInstance::Update() {
    return m_spooler->Update(false);
}

bool TSoundInstance::IsDonePlaying() {
    if ((m_group != 0 || m_loop) && m_warnOnDeadSound && m_weakSound.expired()) {
        Log(FormatString("TSoundInstance[%p:%s]::IsDonePlaying() notices no owner - calls Kill.",
                         static_cast<const void*>(this), m_name));
        Kill(0.0f);
        return true;
    }
    return m_spooler->IsDone();
}

void TSoundInstance::SetCallBack(TSoundCallBack* callback) {
    TManagerHold hold;
    TMutexLock spoolerHold(m_spooler->GetLock());
    TSoundManager* manager = GetSoundManager();
    // The instance has one callback: a record already queued for the one it had is not delivered.
    TSoundCallBack* previous = m_spooler->GetCallBack();
    if (manager && previous && previous != callback) manager->CancelCompletions(this, previous);
    // Once all the data is queued no later fill reports the end: the completion is posted here.
    if (manager && callback && !m_loop && m_spooler->IsAllDataQueued()) {
        manager->PostCompletion(
            TSoundCompletion{shared_from_this(), callback, static_cast<uint32_t>(GetSoundLength() * 1000.0f)});
    }
    m_spooler->SetCallBack(callback);
}

TSoundCallBack* TSoundInstance::GetCallBack() {
    return m_spooler->GetCallBack();
}

std::shared_ptr<TSound> TSoundInstance::GetSound() {
    if (std::shared_ptr<TSound> live = m_weakSound.lock()) return live;
    return m_sound;
}

int TSoundInstance::GetGroup() {
    const std::shared_ptr<TSound> sound = m_weakSound.lock();
    return sound ? sound->GetGroup() : m_group;
}

float TSoundInstance::GetSoundLength() {
    const std::shared_ptr<TSound> sound = GetSound();
    return sound ? sound->GetLength() : 0.0f;
}

}  // namespace QN50
