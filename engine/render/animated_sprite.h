// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/animation.h"
#include "engine/base/clock.h"
#include "engine/render/sprite.h"

namespace QN50 {

class TAnimatedTexture;

// A sprite whose texture is a frame animation and which plays the animation's timelines: playing one
// makes an animation instance on the sprite's clock, and every draw advances the instance and shows the
// frame its current keyframe names. Several sprites may share one animated texture; each selects its own
// frame right before it draws. Main thread only.
class TAnimatedSprite : public TSprite {
public:
    QN_CLASS_IDENTITY(TAnimatedSprite, TSprite);

    static std::shared_ptr<TAnimatedSprite> Create(int32_t layer);

    explicit TAnimatedSprite(int32_t layer);
    ~TAnimatedSprite() override;

    // Advances the playing timeline (taking over the frame animation a keyframe switched to) and draws
    // the current frame.
    void Draw(const TDrawSpec& parent, int32_t depth) override;
    // Measures the current frame with its transform and registration point.
    TRect GetBounds(TRect* out, const TDrawSpec& parent, int32_t depth) override;
    // Tests the current frame; the pixel test draws the sprite, which also advances its timeline.
    bool HitTest(const TPoint& point, const TDrawSpec& parent, int32_t alphaThreshold,
                 int32_t depth) override;
    // The animated texture is kept when the texture is a frame animation.
    void SetTexture(const TTexturePtr& texture) override;

    // -1 shows no frame; below -1 is ignored; a frame at or past the frame count is kept but not shown.
    virtual void SetFrame(int32_t frame);
    virtual int32_t GetFrame() const { return m_frame; }
    // 1 without an animated texture.
    virtual int32_t GetFrameCount() const;

    std::shared_ptr<TAnimatedTexture> GetAnimatedTexture() const { return m_animatedTexture; }
    // Plays the animation on the sprite's clock from its start; null stops. A previous instance is
    // dropped without being stopped.
    void PlayAnimation(const TAnimationPtr& animation);
    // Plays the animated texture's timeline of that name (an unknown name stops the sprite); nothing
    // without an animated texture.
    void PlayAnimation(const TString& name);
    void StopAnimation();
    // New instances run on this clock (null: each on a clock of its own); a playing instance moves to it
    // keeping its elapsed time.
    void SetClock(const TClockPtr& clock);
    TClockPtr GetClock() const { return m_clock; }
    const std::shared_ptr<T2dAnimationInstance>& GetInstance() const { return m_instance; }
    // Whether this sprite's timeline, or one of an animated child's down to the depth, is still playing.
    bool IsAnimating(int32_t depth) const;

private:
    int32_t m_frame = 0;
    std::shared_ptr<TAnimatedTexture> m_animatedTexture;
    std::shared_ptr<T2dAnimationInstance> m_instance;
    TClockPtr m_clock;
};

}  // namespace QN50
