// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "game/vp/sprite.h"

class CPickableObjectGame;
class vpIPlatform;

// One key of a shake track: a time in ms and an offset in pixels.
struct SCursorKey {
    int time;
    float value;
};

// The track's value at time t, taken modulo the time of its last key: the value of a key at exactly that
// time, else the straight line between the keys on either side; 0 for an empty track.
float SampleKeyTrack(const std::vector<SCursorKey>& track, uint32_t t);

// The click guard of a scene game. Missed clicks are counted (at most 7); above 2 picking is blocked, the
// system cursor is hidden and "cursor/cursor" is drawn at the mouse point instead, shaking the harder the
// more misses are counted. Without new misses the count falls by one per second, and picking comes back at
// 2. A count above 2 that has not moved for more than two seconds (the updates stopped, say under a
// dialog) drops to 0 at once. Main thread only.
class CGameCursor {
public:
    static constexpr uint32_t kMaxCount = 7;
    static constexpr uint32_t kFreeCount = 2;
    static constexpr uint32_t kDecayMs = 1000;
    static constexpr uint32_t kResetMs = 2000;

    // The game gives the mouse point (the origin without one); the platform gives the time and shows and
    // hides the system cursor (the game's platform when null).
    explicit CGameCursor(CPickableObjectGame* game, vpIPlatform* platform = nullptr);

    bool IsBlocked() const { return m_blocked; }
    uint32_t GetCount() const { return m_count; }
    // A miss, or a click while blocked.
    void RegisterClick();
    // Every update of the scene: resume after a pause, decay, block or free, and shake the sprite.
    void Update();
    // The replacement cursor while blocked; inside a 2-D pass.
    void Draw();
    // The level paused: the system cursor is shown until the next update.
    void OnPause();
    const vpSpritePtr& GetSprite() const { return m_sprite; }

private:
    void Resume();
    void Decay();
    void UpdateBlock();
    void UpdateSprite();

    vpIPlatform* m_platform;
    uint32_t m_count = 0;
    // Time of the last counted miss or decrement; 0 for none.
    uint32_t m_stamp = 0;
    std::vector<SCursorKey> m_xTrack;
    std::vector<SCursorKey> m_yTrack;
    CPickableObjectGame* m_game;
    bool m_paused = false;
    bool m_blocked = false;
    vpSpritePtr m_sprite;
};
