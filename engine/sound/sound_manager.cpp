// SPDX-License-Identifier: MIT
#include "engine/sound/sound_manager.h"

#include "engine/sound/sound_manager_data.h"

namespace QN50 {

namespace {

TSoundManager* g_soundManager = nullptr;

}  // namespace

TSoundManager::TSoundManager() {
    g_soundManager = this;
    m_data = std::make_unique<TSoundManagerData>();
}

TSoundManager::~TSoundManager() {
    m_data.reset();
    if (g_soundManager == this) g_soundManager = nullptr;
}

void TSoundManager::SetPaused(bool paused) {
    m_paused = paused;
}

void TSoundManager::DeliverCompletions() {}

TSoundManager* GetSoundManager() {
    return g_soundManager;
}

}  // namespace QN50
