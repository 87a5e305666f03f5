// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/animation.h"

namespace QnProtoBuf {
class SkeletalAnimation;
}

namespace QN50 {

// An animation that poses bones: sampled per bone by node id at a time in seconds.
class T3dAnimation : public TAnimation {
public:
    QN_CLASS_IDENTITY_EXACT(T3dAnimation, TAnimation, IsExactly);

    using TAnimation::TAnimation;

    // False (outputs untouched) when the animation has no channel for the node id.
    virtual bool Sample(const TString& nodeId, float time, TVec4& rotation, TVec3& translation,
                        TVec3& scale) const = 0;
    virtual float GetKeysPerSecond() const = 0;
};

// The keys of one animated bone; the three lists always have the same length, the key count.
struct TAnimationChannel {
    TString nodeId;
    std::vector<TVec4> rotations;
    std::vector<TVec3> translations;
    std::vector<TVec3> scales;
};

// Keys spread evenly over the length: key k of every channel lies at k x length / key count, where the
// key count is that of the first channel with at least two keys. Does not loop.
class TSkeletalAnimation : public T3dAnimation {
public:
    QN_CLASS_IDENTITY_EXACT(TSkeletalAnimation, T3dAnimation, IsExactly);

    // Complete (loaded) as made.
    TSkeletalAnimation(const TString& name, std::vector<TAnimationChannel> channels, float length);
    bool Load() override;

    float GetLength() const override { return m_length; }
    // The first channel of exactly that node id, at the time clamped to 0..length; a channel of one key
    // gives it, and so does every time while the length is not above 0.
    bool Sample(const TString& nodeId, float time, TVec4& rotation, TVec3& translation,
                TVec3& scale) const override;
    // 0 when there are not two keys or the length is not above 0.
    float GetKeysPerSecond() const override;
    int32_t GetKeyCount() const;
    const std::vector<TAnimationChannel>& GetChannels() const { return m_channels; }
    void SaveToP3d(QnProtoBuf::SkeletalAnimation& message) const;

private:
    std::vector<TAnimationChannel> m_channels;
    float m_length;
};

// Registered under baseName + "<" + name + ">". Channels without rotations are dropped; translations and
// scales a channel lacks repeat its last one (else zero and one).
std::shared_ptr<TSkeletalAnimation> CreateSkeletalAnimationFromP3d(const TString& baseName,
                                                                   const QnProtoBuf::SkeletalAnimation& message);

}  // namespace QN50
