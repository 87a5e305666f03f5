// SPDX-License-Identifier: MIT
#include "game/play/ephemeral_sprite.h"

#include "game/vp/engine_factory.h"

// Shows an effect for a limited time by hanging its sprite below a parent sprite and taking it off
// once the lifetime has passed on the platform clock. m_startTime carries the state: Start makes
// it non-zero, Expire sets it back to 0, and both Update methods return at once while it is 0. The
// moving variant takes a step towards its target before it tests for the end.
CEphemeralSprite::CEphemeralSprite(std::shared_ptr<vpCFxSpriteKV> effect, vpSpritePtr parent,
                                   vpIPlatform* platform)
    : m_effect(std::move(effect)),
      m_parent(std::move(parent)),
      m_platform(platform ? platform : vpGetPlatform()) {}

void CEphemeralSprite::Start(const vpPoint& point) {
    m_startTime = m_platform->GetTime();
    // Time 0 means idle: a start at the platform's very first millisecond counts from 1.
    if (m_startTime == 0) m_startTime = 1;
    // Without an effect the time still runs, so IsRunning stays true until the lifetime is over.
    if (!m_effect) return;
    m_effect->SetPosition(vpV3d(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f));
    if (m_parent) m_parent->AddChild(m_effect->GetSprite());
}

bool CEphemeralSprite::Expire() {
    // Started at 500 with a lifetime of 2000, it still runs at 2499 and ends at 2500.
    if (m_platform->GetTime() - m_startTime < m_lifetime) return false;
    if (m_effect && m_parent) m_parent->RemoveChild(m_effect->GetSprite());
    m_startTime = 0;
    return true;
}

void CEphemeralSprite::Update() {
    if (m_startTime == 0) return;
    Expire();
}

CEphemeralMovingSprite::CEphemeralMovingSprite(std::shared_ptr<vpCFxSpriteKV> effect, vpSpritePtr parent,
                                               vpIPlatform* platform)
    : CEphemeralSprite(std::move(effect), std::move(parent), platform) {
    m_lifetime = 1400;
}

void CEphemeralMovingSprite::Start(const vpPoint& point, const vpPoint& target) {
    CEphemeralSprite::Start(point);
    m_target = vpV3d(static_cast<float>(target.x), static_cast<float>(target.y), 1.0f);
}

void CEphemeralMovingSprite::Update() {
    if (m_startTime == 0) return;
    if (m_effect) {
        const vpV3d position = m_effect->GetPosition();
        constexpr float kStep = 0.06f;
        // Each call covers 6 % of what is left, so the steps shrink: from x 100 towards 200 it
        // goes to 106, then 111.64.
        m_effect->SetPosition(vpV3d(position.x + kStep * (m_target.x - position.x),
                                    position.y + kStep * (m_target.y - position.y),
                                    position.z + kStep * (m_target.z - position.z)));
    }
    Expire();
}
