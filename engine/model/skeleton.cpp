// SPDX-License-Identifier: MIT
#include "engine/model/skeleton.h"

#include <cmath>

#include "engine/model/p3d_convert.h"
#include "engine/model/skeletal_animation.h"
#include "engine/model/skin_mesh.h"
#include "engine/render/animation.h"
#include "engine/render/proto/skeleton.pb.h"
#include "engine/render/renderer.h"

namespace QN50 {

// Poses a tree of bones from weighted animations and draws meshes with the result. UpdatePose
// blends the samples into each bone's local pose, UpdateWorldMatrices then chains the poses from
// parent to child, and DrawPart uses those world matrices, so the calls belong in that order. A
// bone no animation reaches falls back to its bind matrix. Bone matrices keep the translation in
// column 3, the transpose of what the renderer takes. The quaternion helpers here share one sign
// convention and expect unit quaternions.
TMat4 QuatToMatrix(const TVec4& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return TMat4(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y, 0,  //
                 2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x, 0,  //
                 2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0,  //
                 0, 0, 0, 1);
}

TVec4 MatrixToQuat(const TMat4& matrix) {
    TMat4 m = matrix;
    m.At(0, 3) = m.At(1, 3) = m.At(2, 3) = 0.0f;
    // A determinant away from 1 means the axes are scaled or mirrored, as with a uniform scale of
    // 2, which gives 8. The rows are then rebuilt at right angles and unit length from rows 0 and
    // 1. Row 2 is not read, so a mirrored matrix also ends as a proper rotation.
    if (std::fabs(m.Determinant() - 1.0f) > 0.01f) {
        TVec3 r0(m.rows[0]), r1(m.rows[1]);
        r0.Normalize();
        TVec3 r2 = Cross(r0, r1);
        r2.Normalize();
        r1 = Cross(r2, r0);
        for (int c = 0; c < 3; ++c) {
            m.At(0, c) = r0[c];
            m.At(1, c) = r1[c];
            m.At(2, c) = r2[c];
        }
    }
    const float t = m.At(0, 0) + m.At(1, 1) + m.At(2, 2);
    TVec4 q;
    if (t > 0.0f) {
        // For a rotation the trace is 4w² - 1, so s is 4w. The identity has trace 3, which gives s
        // = 4 and the quaternion (0, 0, 0, 1).
        const float s = 2.0f * std::sqrt(t + 1.0f);
        q = {(m.At(1, 2) - m.At(2, 1)) / s, (m.At(2, 0) - m.At(0, 2)) / s, (m.At(0, 1) - m.At(1, 0)) / s, s / 4};
    } else if (m.At(0, 0) > m.At(1, 1) && m.At(0, 0) > m.At(2, 2)) {
        // Here w is small, so the largest diagonal entry picks the component to divide by, which
        // keeps s well above zero. Half a turn about x has the diagonal (1, -1, -1), giving s = 4
        // and (1, 0, 0, 0).
        const float s = 2.0f * std::sqrt(1.0f + m.At(0, 0) - m.At(1, 1) - m.At(2, 2));
        q = {s / 4, (m.At(1, 0) + m.At(0, 1)) / s, (m.At(2, 0) + m.At(0, 2)) / s, (m.At(1, 2) - m.At(2, 1)) / s};
    } else if (m.At(1, 1) > m.At(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + m.At(1, 1) - m.At(0, 0) - m.At(2, 2));
        q = {(m.At(1, 0) + m.At(0, 1)) / s, s / 4, (m.At(2, 1) + m.At(1, 2)) / s, (m.At(2, 0) - m.At(0, 2)) / s};
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m.At(2, 2) - m.At(0, 0) - m.At(1, 1));
        q = {(m.At(2, 0) + m.At(0, 2)) / s, (m.At(2, 1) + m.At(1, 2)) / s, s / 4, (m.At(0, 1) - m.At(1, 0)) / s};
    }
    return q;
}

TVec4 Slerp(const TVec4& q0, const TVec4& q1, float t) {
    float d = Dot(q0, q1);
    // Rounding can push the dot product of unit quaternions slightly past 1, where acos would
    // return NaN.
    d = d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d;
    float sign = 1.0f;
    if (d < 0.0f) {
        // A quaternion and its negative are the same rotation, so q1 is flipped to take the
        // shorter arc: a dot product of -0.5 becomes 0.5, an angle of 60 degrees instead of 120.
        sign = -1.0f;
        d = -d;
    }
    // The threshold is the single-precision 0.99, compared in double.
    if (static_cast<double>(d) < static_cast<double>(0.99f)) {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        return q0 * (std::sin((1.0f - t) * theta) / sinTheta) + q1 * (sign * std::sin(t * theta) / sinTheta);
    }
    // Close to parallel the sine above nears zero and the division loses precision, so a straight
    // blend is used. It falls slightly short of unit length, hence the normalising.
    TVec4 result = q0 * (1.0f - t) + q1 * (sign * t);
    return result.Normalize();
}

// ---- TBone ----

TBone::TBone(const TString& name, const TString& nodeId, int32_t parent, const TMat4& bind)
    : m_bind(bind), m_name(name), m_nodeId(nodeId), m_parent(parent) {
    // A new bone has no pose, so its first world matrix comes from the bind matrix.
    ResetPose();
}

void TBone::ResetPose() {
    m_poseRotation = {kUnset, kUnset, kUnset, kUnset};
    m_poseTranslation = {kUnset, kUnset, kUnset};
    m_poseScale = {kUnset, kUnset, kUnset};
}

void TBone::SetPose(const TVec4& rotation, const TVec3& translation, const TVec3& scale) {
    m_poseRotation = rotation;
    m_poseTranslation = translation;
    m_poseScale = scale;
}

void TBone::UpdateWorldMatrix(const TBone* parent) {
    // A pose replaces the bind matrix completely, translation included; it is not an offset from
    // it.
    TMat4 local = m_bind;
    if (IsPoseSet()) {
        local = QuatToMatrix(m_poseRotation);
        // The animated scale applies only to bones with a parent; a root ignores it. It multiplies
        // columns 0 to 2, so the bone's own translation stays unscaled.
        if (parent) {
            for (int r = 0; r < 3; ++r) {
                local.At(r, 0) *= m_poseScale.x;
                local.At(r, 1) *= m_poseScale.y;
                local.At(r, 2) *= m_poseScale.z;
            }
        }
        local.At(0, 3) = m_poseTranslation.x;
        local.At(1, 3) = m_poseTranslation.y;
        local.At(2, 3) = m_poseTranslation.z;
    }
    // The parent's matrix stands on the left and is read as it is now, so the parent has to be
    // updated first.
    m_world = parent ? parent->m_world * local : local;
}

void TBone::SaveToP3d(QnProtoBuf::Skeleton_Bone& message) const {
    message.set_name(m_name.CStr());
    message.set_node_id(m_nodeId.CStr());
    // A parent of 0 is left unset, while a root's -1 is written. CreateBoneFromP3d reads the field
    // either way.
    if (m_parent != 0) message.set_parent(m_parent);
    ToP3d(TVec3(m_bind.At(0, 3), m_bind.At(1, 3), m_bind.At(2, 3)), *message.mutable_position());
    // The bind matrix is stored as position and rotation only, so a scale in it does not survive
    // saving.
    ToP3d(MatrixToQuat(m_bind), *message.mutable_rotation());
}

// ---- TSkeleton ----

TSkeleton::TSkeleton(const TString& name, std::vector<TBone> bones) : m_name(name), m_bones(std::move(bones)) {
    const int32_t count = static_cast<int32_t>(m_bones.size());
    for (int32_t i = 0; i < count; ++i) {
        TBone& bone = m_bones[static_cast<size_t>(i)];
        // Parents outside the list become -1, a root, which lets UpdateWorldMatrices index the
        // list without checks. With 3 bones, a parent of 3 or -2 is cut off this way.
        if (bone.m_parent < -1 || bone.m_parent >= count) bone.m_parent = -1;
        // When names or node ids repeat, the later bone replaces the earlier one in the lookup.
        m_byName[bone.m_name] = i;
        m_byNodeId[bone.m_nodeId] = i;
    }
    // Makes the world matrices usable straight away, in the bind pose.
    UpdateWorldMatrices();
}

int32_t TSkeleton::FindBone(const TString& name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? -1 : it->second;
}

int32_t TSkeleton::FindBoneByNodeId(const TString& nodeId) const {
    auto it = m_byNodeId.find(nodeId);
    return it == m_byNodeId.end() ? -1 : it->second;
}

void TSkeleton::UpdatePose(const TKvList<std::shared_ptr<TAnimationInstance>>& instances) {
    struct TSource {
        const T3dAnimation* animation;
        float time;
        float weight;
    };
    // The sources are gathered once before the bone loop, so an instance is updated once per list
    // entry and not once for each bone.
    std::vector<TSource> sources;
    auto it = instances.GetIterator();
    auto end = instances.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) {
        const std::shared_ptr<TAnimationInstance>& instance = *it->Get();
        // An instance of zero weight is skipped before Update, so this call does not update it
        // either.
        if (!instance || !instance->GetAnimation() || instance->GetBlendWeight() == 0.0f) continue;
        // Update comes before GetTime below, so the bones are sampled at the refreshed time.
        instance->Update();
        TAnimationPtr animation = instance->GetAnimation();
        if (TAnimationPtr referenced = animation->ResolveReference()) animation = referenced;
        // The kind is tested after the reference is resolved and before the static_cast, which is
        // valid only for a T3dAnimation.
        if (!animation->IsKindOf(T3dAnimation::GetClassId())) continue;
        sources.push_back({static_cast<const T3dAnimation*>(animation.get()), instance->GetTime(),
                           instance->GetBlendWeight()});
    }

    for (TBone& bone : m_bones) {
        TVec4 rotation;
        TVec3 translation, scale;
        float total = 0.0f;
        for (const TSource& source : sources) {
            TVec4 r;
            TVec3 t, s;
            // An animation without this bone adds neither values nor weight, so it does not pull
            // the bone towards zero.
            if (!source.animation->Sample(bone.m_nodeId, source.time, r, t, s)) continue;
            total += source.weight;
            rotation += r * source.weight;
            translation += t * source.weight;
            scale += s * source.weight;
        }
        if (total != 0.0f) {
            // Weights need not add up to 1: translations 0 and 4 with weights 1 and 3 give 12 / 4
            // = 3. The rotation needs no division, since normalising removes the common factor.
            bone.SetPose(rotation.Normalize(), translation * (1.0f / total), scale * (1.0f / total));
        } else {
            // Clears the pose of an earlier call, so a bone that is no longer animated returns to
            // its bind matrix. A total of zero also must not reach the division above.
            bone.ResetPose();
        }
    }
}

void TSkeleton::UpdateWorldMatrices() {
    // One pass in list order, so a parent has to stand before its children for them to use its new
    // matrix.
    for (TBone& bone : m_bones) {
        bone.UpdateWorldMatrix(bone.m_parent >= 0 ? &m_bones[static_cast<size_t>(bone.m_parent)] : nullptr);
    }
}

void TSkeleton::DrawPart(const TMeshPtr& mesh, const TString& nodeId) {
    if (!mesh) return;
    TRenderer* renderer = TRenderer::Get();
    bool moved = false;
    TMat4 world;
    if (renderer && !nodeId.IsEmpty()) {
        const int32_t bone = FindBoneByNodeId(nodeId);
        if (bone >= 0) {
            world = renderer->GetWorldMatrix();
            // The transpose turns the bone matrix into the renderer's layout. Standing on the
            // left, it moves the part first and the model's own world matrix follows. An unknown
            // node id leaves the world matrix alone.
            renderer->SetWorldMatrix(m_bones[static_cast<size_t>(bone)].m_world.Transpose() * world);
            moved = true;
        }
    }
    // Skinning takes a shared pointer to this skeleton, so the skeleton must itself be owned by a
    // shared_ptr. It runs before Draw so that the mesh is drawn in the current pose.
    if (mesh->IsKindOf(TSkinMesh::GetClassId())) static_cast<TSkinMesh&>(*mesh).Skin(shared_from_this());
    mesh->Draw();
    // Restored so that the next part starts from the model's matrix and not from this bone's.
    if (moved) renderer->SetWorldMatrix(world);
}

void TSkeleton::SaveToP3d(QnProtoBuf::Skeleton& message) const {
    message.set_name(m_name.CStr());
    for (const TBone& bone : m_bones) bone.SaveToP3d(*message.add_bones());
}

TBone CreateBoneFromP3d(const QnProtoBuf::Skeleton_Bone& message) {
    TVec4 rotation;
    FromP3d(message.rotation(), rotation);
    TVec3 position;
    FromP3d(message.position(), position);
    // An absent rotation reads as (0, 0, 0, 0), which QuatToMatrix turns into the identity, so
    // such a bone is only shifted by its position.
    TMat4 bind = QuatToMatrix(rotation);
    bind.At(0, 3) = position.x;
    bind.At(1, 3) = position.y;
    bind.At(2, 3) = position.z;
    return TBone(FromP3d(message.name()), FromP3d(message.node_id()), message.parent(), bind);
}

TSkeletonPtr CreateSkeletonFromP3d(const TString&, const QnProtoBuf::Skeleton& message) {
    std::vector<TBone> bones;
    bones.reserve(static_cast<size_t>(message.bones_size()));
    // The file's order is kept because parents are given as indices into this list.
    for (const auto& bone : message.bones()) bones.push_back(CreateBoneFromP3d(bone));
    return std::make_shared<TSkeleton>(FromP3d(message.name()), std::move(bones));
}

}  // namespace QN50
