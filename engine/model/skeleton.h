// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/list.h"
#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/model/mesh.h"

namespace QnProtoBuf {
class Skeleton;
class Skeleton_Bone;
}  // namespace QnProtoBuf

namespace QN50 {

class TAnimationInstance;

// Bone matrices act on column vectors: the translation sits in the last column (At(0..2, 3)) and a child's
// world matrix is parent world x local. The renderer's matrices are the transpose.

// The rotation matrix of the quaternion (x, y, z, w), translation zero.
TMat4 QuatToMatrix(const TVec4& q);
// The quaternion of a matrix's rotation; a matrix whose determinant is not within 0.01 of 1 has its 3 x 3
// block made orthonormal by rows first. Not normalised.
TVec4 MatrixToQuat(const TMat4& m);
// Spherical interpolation along the shorter arc; a normalised linear blend when the two are close.
TVec4 Slerp(const TVec4& q0, const TVec4& q1, float t);

// One joint of a skeleton: its rest transform relative to its parent, the current pose and the world
// matrix computed from them.
class TBone {
public:
    // The pose's translation x holds this while no animation poses the bone (it then stands in its bind
    // matrix).
    static constexpr float kUnset = -3.4028235e38f;

    TBone(const TString& name, const TString& nodeId, int32_t parent, const TMat4& bind);

    const TMat4& GetWorldMatrix() const { return m_world; }
    const TMat4& GetBindMatrix() const { return m_bind; }
    const TString& GetName() const { return m_name; }
    const TString& GetNodeId() const { return m_nodeId; }
    int32_t GetParent() const { return m_parent; }

    bool IsPoseSet() const { return m_poseTranslation.x != kUnset; }
    void ResetPose();
    void SetPose(const TVec4& rotation, const TVec3& translation, const TVec3& scale);
    const TVec4& GetPoseRotation() const { return m_poseRotation; }
    const TVec3& GetPoseTranslation() const { return m_poseTranslation; }
    const TVec3& GetPoseScale() const { return m_poseScale; }

    // From the pose (or the bind matrix while unset); a root (no parent) is not scaled.
    void UpdateWorldMatrix(const TBone* parent);
    // "parent" only when it is not 0.
    void SaveToP3d(QnProtoBuf::Skeleton_Bone& message) const;

private:
    friend class TSkeleton;

    TMat4 m_world;
    TVec4 m_poseRotation;
    TVec3 m_poseTranslation;
    TVec3 m_poseScale;
    TMat4 m_bind;
    TString m_name;
    TString m_nodeId;
    int32_t m_parent;
};

// The bones of a skinned model in one list, parents first; bones are found by name (skinned meshes) and
// by node id (animation channels, model parts). Owned by one model and used on its drawing thread.
class TSkeleton : public std::enable_shared_from_this<TSkeleton> {
public:
    // Stands in the bind pose. A parent index outside the list counts as a root.
    TSkeleton(const TString& name, std::vector<TBone> bones);
    TSkeleton(const TSkeleton& other) = default;
    TSkeleton& operator=(const TSkeleton&) = delete;
    virtual ~TSkeleton() = default;

    const TString& GetName() const { return m_name; }
    const std::vector<TBone>& GetBones() const { return m_bones; }
    std::vector<TBone>& GetBones() { return m_bones; }
    // -1 when no bone has it; the later of two bones of one name or node id.
    int32_t FindBone(const TString& name) const;
    int32_t FindBoneByNodeId(const TString& nodeId) const;

    // Updates the instances of skeletal animations with a non-zero blend weight, then poses every bone from
    // the weighted sum of their samples; a bone no animation samples returns to its bind matrix.
    void UpdatePose(const TKvList<std::shared_ptr<TAnimationInstance>>& instances);
    // One forward pass over the list.
    void UpdateWorldMatrices();
    // Draws the mesh under the world matrix of the bone the node id names (the renderer's world matrix
    // as it is when none does); a skinned mesh is deformed by this skeleton first.
    void DrawPart(const TMeshPtr& mesh, const TString& nodeId);
    void SaveToP3d(QnProtoBuf::Skeleton& message) const;

private:
    TString m_name;
    std::vector<TBone> m_bones;
    std::map<TString, int32_t> m_byName;
    std::map<TString, int32_t> m_byNodeId;
};

using TSkeletonPtr = std::shared_ptr<TSkeleton>;

TBone CreateBoneFromP3d(const QnProtoBuf::Skeleton_Bone& message);
TSkeletonPtr CreateSkeletonFromP3d(const TString& baseName, const QnProtoBuf::Skeleton& message);

}  // namespace QN50
