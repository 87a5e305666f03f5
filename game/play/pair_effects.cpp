// SPDX-License-Identifier: MIT
#include "game/play/pair_effects.h"

#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "game/level_window.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

// Works out the partner name of a twin picture and runs two sparkle effects as one drawable.
// Create fills the effects and the container; before it, or after Release, Place and Draw do
// nothing because they test their pointers first. Place moves one effect at a time, while Draw
// shows both through the container.
TString PairPartnerName(const TString& name) {
    std::string text = ToStd(name);
    // back() needs at least one character, so an empty name is returned as its own partner.
    if (text.empty()) return name;
    text.back() = text.back() == 'a' ? 'b' : 'a';
    return ToEngine(text);
}

void CPairEffects::Create(CGameWindow& level) {
    vpIEngineFactory* factory = vpGetEngineFactory();
    for (std::shared_ptr<vpIFxSprite>& effect : m_effects) {
        effect = factory->CreateFxSprite("fx/hint.lua", 1);
        // The FX task is shared by every effect: it takes the level's clock again each time.
        level.RunEffectOnLevelClock(*effect);
    }
    m_container = factory->CreateSpriteFromTexture(factory->CreateTexture(0, 0), 0);
    for (const std::shared_ptr<vpIFxSprite>& effect : m_effects) {
        if (auto* fx = dynamic_cast<vpCFxSpriteKV*>(effect.get())) m_container->AddChild(fx->GetSprite());
    }
}

void CPairEffects::Place(int which, const vpV3d& position) {
    // The index is not checked, so it must be 0 or 1.
    const std::shared_ptr<vpIFxSprite>& effect = m_effects[static_cast<size_t>(which)];
    if (effect) effect->SetPosition(vpV3d(position.x, position.y, 1.0f));
}

void CPairEffects::Draw() {
    if (!m_container) return;
    TRender2dScope scope;
    m_container->Draw();
}

void CPairEffects::Release() {
    for (std::shared_ptr<vpIFxSprite>& effect : m_effects) effect.reset();
    m_container.reset();
}
