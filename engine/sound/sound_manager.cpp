// SPDX-License-Identifier: MIT
#include "engine/sound/sound_manager.h"

namespace QN50 {

namespace {

TSoundManager* g_soundManager = nullptr;
TDirectSound g_directSound;

}  // namespace

TSoundManager::TSoundManager() {
    g_soundManager = this;
}

TSoundManager::~TSoundManager() {
    if (g_soundManager == this) g_soundManager = nullptr;
    g_directSound = TDirectSound();
}

void TSoundManager::SetPaused(bool paused) {
    m_paused = paused;
}

void TSoundManager::DeliverCompletions() {}

TSoundManager* GetSoundManager() {
    return g_soundManager;
}

void RegisterOggDataSourceBuilder() {}

int32_t TDirectSound::SetCooperativeLevel(uintptr_t window, uint32_t level) {
    if (window == 0) return DSERR_INVALIDPARAM;
    m_window = window;
    m_level = level;
    return 0;
}

TDirectSound* GetDirectSound() {
    return g_soundManager ? &g_directSound : nullptr;
}

}  // namespace QN50
