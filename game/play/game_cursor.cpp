// SPDX-License-Identifier: MIT
#include "game/play/game_cursor.h"

#include "game/play/scene_game.h"
#include "game/vp/engine_factory.h"

// Replaces the platform's cursor with a shaking image while the click count is high. RegisterClick
// raises m_count and stamps the time; Update, meant to run regularly, lowers the count again,
// switches between the two cursors at kFreeCount and places the image. The shake comes from two
// looping key tracks, scaled by the count. Draw shows the image only while m_blocked is set.
float SampleKeyTrack(const std::vector<SCursorKey>& track, uint32_t t) {
    if (track.empty() || track.back().time <= 0) return 0.0f;
    // The track repeats after its last key. For the 300 ms track, t = 1000 gives u = 100, between
    // the keys 75 (4.0) and 150 (0.0): 4 + 25 * -4 / 75, about 2.67.
    const int u = static_cast<int>(t % static_cast<uint32_t>(track.back().time));
    for (size_t i = 0; i < track.size(); ++i) {
        const SCursorKey& key = track[i];
        if (key.time < u) continue;
        if (key.time == u || i == 0) return key.value;
        const SCursorKey& previous = track[i - 1];
        // Keys must be in rising order of time: the previous key is then before u and this one
        // after it, so the divisor is above 0.
        return previous.value + static_cast<float>(u - previous.time) * (key.value - previous.value) /
                                    static_cast<float>(key.time - previous.time);
    }
    return 0.0f;
}

CGameCursor::CGameCursor(CPickableObjectGame* game, vpIPlatform* platform)
    : m_platform(platform ? platform : vpGetPlatform()),
      // Sideways every 300 ms, up and down every 800 ms.
      m_xTrack{{0, 0.0f}, {75, 4.0f}, {150, 0.0f}, {225, -4.0f}, {300, 0.0f}},
      m_yTrack{{0, 0.0f}, {200, 10.0f}, {400, 0.0f}, {600, -10.0f}, {800, 0.0f}},
      m_game(game) {
    vpIEngineFactory* factory = vpGetEngineFactory();
    m_sprite = factory->CreateSpriteFromTexture(factory->LoadTexture("cursor/cursor"), 0);
}

void CGameCursor::RegisterClick() {
    // The stamp is renewed even at kMaxCount, so continued clicking puts off the decay.
    m_stamp = m_platform->GetTime();
    if (m_count < kMaxCount) ++m_count;
}

void CGameCursor::Update() {
    Resume();
    Decay();
    UpdateBlock();
    UpdateSprite();
}

void CGameCursor::Draw() {
    if (m_blocked) m_sprite->Draw();
}

void CGameCursor::OnPause() {
    m_platform->ShowCursor(true);
    m_paused = true;
}

void CGameCursor::Resume() {
    if (!m_paused) return;
    m_paused = false;
    // m_blocked outlives the pause, so the platform's cursor is hidden again only if the image was
    // in use.
    if (m_blocked) m_platform->ShowCursor(false);
}

void CGameCursor::Decay() {
    if (m_stamp == 0 || m_count == 0) return;
    const uint32_t now = m_platform->GetTime();
    const uint32_t elapsed = now - m_stamp;
    if (elapsed <= kDecayMs) return;
    if (m_count > kFreeCount && elapsed > kResetMs) {
        m_stamp = 0;
        m_count = 0;
        return;
    }
    --m_count;
    // Restarting the time makes the next step down wait for more than kDecayMs again.
    m_stamp = now;
}

void CGameCursor::UpdateBlock() {
    // The platform is called only when the count crosses the limit, not on every Update.
    if (!m_blocked && m_count > kFreeCount) {
        m_platform->ShowCursor(false);
        m_blocked = true;
    } else if (m_blocked && m_count <= kFreeCount) {
        m_blocked = false;
        m_platform->ShowCursor(true);
    }
}

void CGameCursor::UpdateSprite() {
    if (!m_blocked) return;
    const uint32_t now = m_platform->GetTime();
    // A count of 5 gives strength 4, so a track value of 4.0 moves the image 16 units.
    const float strength = static_cast<float>(m_count) - 1.0f;
    vpTexturePtr texture = m_sprite->GetTexture();
    const bool sized = texture && texture->GetTextureRef();
    const int width = sized ? texture->GetWidth() : 0;
    const int height = sized ? texture->GetHeight() : 0;
    const vpPoint mouse = m_game ? m_game->GetMousePosition() : vpPoint();
    // The image's top-left corner at the mouse point, shaken.
    m_sprite->SetPosition(
        vpV3d(static_cast<float>(mouse.x + width / 2) + strength * SampleKeyTrack(m_xTrack, now),
              static_cast<float>(mouse.y + height / 2) + strength * SampleKeyTrack(m_yTrack, now), 1.0f));
}
