// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "game/vp/fx_sprite.h"
#include "game/vp/sprite.h"

class vpIPlatform;

// A particle effect shown for a while at a point: attached to a parent sprite by Start and taken off again
// by the first Update at or after start + lifetime. Made once, started any number of times; a second start
// restarts the time. The owner calls Update every frame and draws the parent. Main thread only.
class CEphemeralSprite {
public:
    // The platform gives the time (the game's platform when null).
    CEphemeralSprite(std::shared_ptr<vpCFxSpriteKV> effect, vpSpritePtr parent,
                     vpIPlatform* platform = nullptr);
    virtual ~CEphemeralSprite() = default;
    CEphemeralSprite(const CEphemeralSprite&) = delete;
    CEphemeralSprite& operator=(const CEphemeralSprite&) = delete;

    // The effect at (x, y, 1), attached to the parent.
    void Start(const vpPoint& point);
    virtual void Update();
    bool IsRunning() const { return m_startTime != 0; }
    const std::shared_ptr<vpCFxSpriteKV>& GetEffect() const { return m_effect; }

protected:
    // Whether the lifetime is over; if so the effect leaves the parent and the sprite is idle again.
    bool Expire();

    uint16_t m_lifetime = 2000;
    std::shared_ptr<vpCFxSpriteKV> m_effect;
    // Platform time of the last start; 0 while idle.
    uint32_t m_startTime = 0;
    vpSpritePtr m_parent;
    vpIPlatform* m_platform;
};

// An ephemeral effect that glides 6 % of the remaining way towards a target every frame for 1400 ms,
// whether it arrives or not.
class CEphemeralMovingSprite : public CEphemeralSprite {
public:
    CEphemeralMovingSprite(std::shared_ptr<vpCFxSpriteKV> effect, vpSpritePtr parent,
                           vpIPlatform* platform = nullptr);

    void Start(const vpPoint& point, const vpPoint& target);
    void Update() override;
    const vpV3d& GetTarget() const { return m_target; }

private:
    vpV3d m_target;
};
