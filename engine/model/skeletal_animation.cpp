// SPDX-License-Identifier: MIT
#include "engine/model/skeletal_animation.h"

#include <algorithm>

#include "engine/assets/asset_manager.h"
#include "engine/model/p3d_convert.h"
#include "engine/model/skeleton.h"
#include "engine/render/proto/skeletalanimation.pb.h"

namespace QN50 {

// Holds keyed bone poses and samples them at a time in seconds. CreateSkeletalAnimationFromP3d
// builds the channels, pads their three key lists to one length and registers the finished
// animation; Sample and SaveToP3d then use one key index for all three lists and rely on that
// padding. One key rate, taken from the first channel with two or more keys, serves every channel.
// The object is marked loaded here because its data arrives complete.
TSkeletalAnimation::TSkeletalAnimation(const TString& name, std::vector<TAnimationChannel> channels, float length)
    : T3dAnimation(name), m_channels(std::move(channels)), m_length(length) {
    SetState(kLoaded);
}

bool TSkeletalAnimation::Load() {
    // There is nothing to fetch, so this only reports whether the state set by the constructor
    // still holds.
    return GetState() == kLoaded;
}

int32_t TSkeletalAnimation::GetKeyCount() const {
    for (const TAnimationChannel& channel : m_channels) {
        // One-key channels are constant and say nothing about the rate: channels of 1, 30 and 10
        // keys give 30.
        if (channel.rotations.size() >= 2) return static_cast<int32_t>(channel.rotations.size());
    }
    return 0;
}

float TSkeletalAnimation::GetKeysPerSecond() const {
    // Written as a negated test so that a NaN length also gives 0 instead of reaching the
    // division.
    if (!(m_length > 0.0f)) return 0.0f;
    return static_cast<float>(static_cast<long double>(GetKeyCount()) / static_cast<long double>(m_length));
}

bool TSkeletalAnimation::Sample(const TString& nodeId, float time, TVec4& rotation, TVec3& translation,
                                TVec3& scale) const {
    float t = time;
    // The negated tests also catch NaN: a NaN time becomes the length, and a NaN or negative
    // length then becomes 0. With length 2, time 5 gives 2 and time -1 gives 0.
    if (!(t < m_length)) t = m_length;
    if (!(t > 0.0f)) t = 0.0f;
    const auto channel = std::find_if(m_channels.begin(), m_channels.end(),
                                      [&](const TAnimationChannel& c) { return c.nodeId == nodeId; });
    if (channel == m_channels.end()) return false;

    const size_t n = channel->rotations.size();
    const auto write = [&](size_t k) {
        rotation = channel->rotations[k];
        translation = channel->translations[k];
        scale = channel->scales[k];
    };
    // Key 0 must exist here, so a channel needs at least one key; the file reader drops empty
    // ones.
    if (n < 2) {
        write(0);
        return true;
    }
    const long double x = static_cast<long double>(GetKeysPerSecond()) * static_cast<long double>(t);
    // With 4 keys over 2 seconds the rate is 2, so time 0.75 gives x = 1.5: keys 1 and 2, blended
    // half and half. Time 2 gives x = 4, cut to key 3. A channel shorter than the one that set the
    // rate holds its last key in the same way.
    const size_t i0 = std::min(static_cast<size_t>(static_cast<uint32_t>(x)), n - 1);
    const size_t i1 = std::min(i0 + 1, n - 1);
    if (i0 == i1) {
        write(i0);
        return true;
    }
    const float f = static_cast<float>(x - static_cast<long double>(i0));
    rotation = Slerp(channel->rotations[i0], channel->rotations[i1], f);
    translation = channel->translations[i0] * (1.0f - f) + channel->translations[i1] * f;
    scale = channel->scales[i0] * (1.0f - f) + channel->scales[i1] * f;
    return true;
}

void TSkeletalAnimation::SaveToP3d(QnProtoBuf::SkeletalAnimation& message) const {
    message.set_name(GetName().CStr());
    message.set_length(m_length);
    for (const TAnimationChannel& channel : m_channels) {
        QnProtoBuf::SkeletalAnimation_AnimationChannel& out = *message.add_channels();
        out.set_node_id(channel.nodeId.CStr());
        for (size_t k = 0; k < channel.rotations.size(); ++k) {
            ToP3d(channel.rotations[k], *out.add_rotations());
            ToP3d(channel.translations[k], *out.add_translations());
            ToP3d(channel.scales[k], *out.add_scales());
        }
    }
}

std::shared_ptr<TSkeletalAnimation> CreateSkeletalAnimationFromP3d(const TString& baseName,
                                                                   const QnProtoBuf::SkeletalAnimation& message) {
    std::vector<TAnimationChannel> channels;
    for (const auto& in : message.channels()) {
        const int32_t keys = in.rotations_size();
        // Rotations alone decide the key count. Translations or scales beyond it are ignored.
        if (keys == 0) continue;
        TAnimationChannel channel;
        channel.nodeId = FromP3d(in.node_id());
        channel.rotations.resize(static_cast<size_t>(keys));
        channel.translations.resize(static_cast<size_t>(keys));
        channel.scales.resize(static_cast<size_t>(keys), TVec3(1, 1, 1));
        for (int32_t k = 0; k < keys; ++k) {
            const size_t at = static_cast<size_t>(k);
            FromP3d(in.rotations(k), channel.rotations[at]);
            if (k < in.translations_size()) {
                FromP3d(in.translations(k), channel.translations[at]);
            } else if (k > 0) {
                // With 4 rotations and 2 translations, keys 2 and 3 repeat translation 1. Key 0
                // has nothing to repeat and keeps the value from the resize above.
                channel.translations[at] = channel.translations[at - 1];
            }
            if (k < in.scales_size()) {
                FromP3d(in.scales(k), channel.scales[at]);
            } else if (k > 0) {
                channel.scales[at] = channel.scales[at - 1];
            }
        }
        channels.push_back(std::move(channel));
    }
    auto animation = std::make_shared<TSkeletalAnimation>(FromP3d(message.name()), std::move(channels),
                                                          message.length());
    // Without an asset manager the animation is still returned, just not registered. For base name
    // "a" and animation "walk" the key is "a<walk>".
    if (TAssetManager* manager = GetAssetManager()) {
        manager->RegisterAsset(baseName + "<" + animation->GetName() + ">", animation);
    }
    return animation;
}

}  // namespace QN50
