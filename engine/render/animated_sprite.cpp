// SPDX-License-Identifier: MIT
#include "engine/render/animated_sprite.h"

#include <vector>

#include "engine/render/animated_texture.h"

namespace QN50 {

// Shows a frame animation as a sprite: a timeline instance chooses the frame number and the
// animated texture supplies the picture. Draw advances the instance, takes over a texture it
// switched to, stores the frame and hands on to the plain sprite. Drawing, measuring and hit
// testing first select m_frame in the texture, because sprites can share a texture that has a
// single current frame.
std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Create(int32_t layer) {
    return std::make_shared<TAnimatedSprite>(layer);
}

TAnimatedSprite::TAnimatedSprite(int32_t layer) : TSprite(layer) {}

TAnimatedSprite::~TAnimatedSprite() {
    // Stopping comes first because outside code may still hold the instance from GetInstance; it
    // is then left without an animation.
    StopAnimation();
    m_clock.reset();
    m_animatedTexture.reset();
}

void TAnimatedSprite::SetTexture(const TTexturePtr& texture) {
    TSprite::SetTexture(texture);
    m_animatedTexture = TextureCast<TAnimatedTexture>(texture);
}

void TAnimatedSprite::SetFrame(int32_t frame) {
    if (frame < -1) return;
    m_frame = frame;
    if (m_animatedTexture && frame < m_animatedTexture->GetFrameCount()) m_animatedTexture->SetFrame(frame);
}

int32_t TAnimatedSprite::GetFrameCount() const {
    return m_animatedTexture ? m_animatedTexture->GetFrameCount() : 1;
}

void TAnimatedSprite::PlayAnimation(const TAnimationPtr& animation) {
    if (!animation) {
        StopAnimation();
        return;
    }
    m_instance = T2dAnimationInstance::Create(animation, m_clock);
}

void TAnimatedSprite::PlayAnimation(const TString& name) {
    if (m_animatedTexture) PlayAnimation(m_animatedTexture->GetAnimation(name));
}

void TAnimatedSprite::StopAnimation() {
    if (!m_instance) return;
    m_instance->Stop();
    m_instance.reset();
}

void TAnimatedSprite::SetClock(const TClockPtr& clock) {
    m_clock = clock;
    if (m_instance) m_instance->SetClock(clock);
}

void TAnimatedSprite::Draw(const TDrawSpec& parent, int32_t depth) {
    // The local reference keeps the instance alive if a keyframe script stops this sprite during
    // Update.
    if (std::shared_ptr<T2dAnimationInstance> instance = m_instance) {
        instance->Update();
        // The switch goes before SetFrame, since the frame number now counts in the new texture.
        if (std::shared_ptr<TAnimatedTexture> switched = instance->TakePendingTexture()) SetTexture(switched);
        SetFrame(instance->GetFrame());
    }
    if (m_animatedTexture) m_animatedTexture->SetFrame(m_frame);
    TSprite::Draw(parent, depth);
}

TRect TAnimatedSprite::GetBounds(TRect* out, const TDrawSpec& parent, int32_t depth) {
    TDrawSpec spec = parent;
    bool originSet = false;
    if (m_animatedTexture) {
        const TAnimationFrame* frame = m_animatedTexture->GetFrame(m_frame);
        if (frame && frame->HasTransform()) spec.transform = frame->GetTransform() * spec.transform;
        TDrawSpec& own = GetSpec();
        // The frame's registration point is lent as the origin only when the sprite has set none
        // of its own, as the texture does when it draws.
        if (!(own.flags & TDrawSpec::kUseOrigin)) {
            own.flags |= TDrawSpec::kUseOrigin;
            const TPoint registration = m_animatedTexture->GetRegistration(m_frame);
            own.origin = TVec2(static_cast<float>(registration.x), static_cast<float>(registration.y));
            originSet = true;
        }
        m_animatedTexture->SetFrame(m_frame);
    }
    const TRect bounds = TSprite::GetBounds(out, spec, depth);
    // The origin values stay; only the flag is taken back.
    if (originSet) GetSpec().flags &= ~TDrawSpec::kUseOrigin;
    return bounds;
}

bool TAnimatedSprite::HitTest(const TPoint& point, const TDrawSpec& parent, int32_t alphaThreshold,
                              int32_t depth) {
    if (m_animatedTexture) m_animatedTexture->SetFrame(m_frame);
    return TSprite::HitTest(point, parent, alphaThreshold, depth);
}

bool TAnimatedSprite::IsAnimating(int32_t depth) const {
    if (m_instance && m_instance->IsPlaying()) return true;
    // Depth 0 asks this sprite alone and 1 adds its children; a negative depth never meets this
    // test, so the search has no depth limit.
    if (depth == 0) return false;
    const auto& children = GetChildren();
    for (auto it = children.GetIterator(), end = children.GetEndIterator(); !it->Equals(*end); it->Next()) {
        const TSpritePtr& child = *it->Get();
        // A child of another class is passed over together with its own children.
        if (!child->IsKindOf(GetClassId())) continue;
        if (static_cast<const TAnimatedSprite&>(*child).IsAnimating(depth - 1)) return true;
    }
    return false;
}

}  // namespace QN50
