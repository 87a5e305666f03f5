// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/model/mesh.h"

namespace QnProtoBuf {
class Skin;
}

namespace QN50 {

class TSkeleton;

// Up to four bone influences of one vertex, used in order up to the first weight of exactly 0. The
// default names no bone (65535) with weight 1.
struct TBoneRecord {
    static constexpr uint16_t kNoBone = 0xFFFF;
    std::array<uint16_t, 4> bones{kNoBone, kNoBone, kNoBone, kNoBone};
    std::array<float, 4> weights{1.0f, 0.0f, 0.0f, 0.0f};
};

// A mesh whose vertices follow the bones of a skeleton, deformed on the processor into a private copy of
// the inner static mesh's vertices before each draw. The skin has its own bone list (a name and a bind
// matrix per bone), matched to the drawing skeleton's bones by name; the match is cached per skeleton
// name. Influences naming no skin bone, skin bones the skeleton lacks and vertices without a record do not
// move their vertices.
class TSkinMesh : public TMesh {
public:
    QN_CLASS_IDENTITY(TSkinMesh, TMesh);

    TSkinMesh(const TString& name, std::shared_ptr<TMeshImpl> inner, std::vector<TBoneRecord> records,
              const std::vector<TMat4>& bindMatrices, std::vector<TString> boneNames);

    bool Load() override;

    // The skinned copy, or the inner mesh before the first skinning.
    void Draw() override;
    const uint16_t* GetIndices() override { return m_inner->GetIndices(); }
    int32_t GetIndexCount() override { return m_inner->GetIndexCount(); }
    // Make the skinned copy when there is none.
    TNormalVertex* GetNormalVertices() override;
    TColorVertex* GetColorVertices() override;
    int32_t GetVertexCount() override { return m_inner->GetVertexCount(); }
    void SaveToP3d(QnProtoBuf::Skin& message) const;
    using TMesh::SaveToP3d;

    // Deforms the copy to the skeleton's current bone world matrices.
    void Skin(const std::shared_ptr<TSkeleton>& skeleton);

    const std::shared_ptr<TMeshImpl>& GetInnerMesh() const { return m_inner; }
    const std::vector<TBoneRecord>& GetBoneRecords() const { return m_records; }
    const std::vector<TString>& GetBoneNames() const { return m_boneNames; }
    // Of skin bone i after the last skinning.
    const TMat4& GetSkinMatrix(size_t i) const { return m_skinBones[i].skin; }

private:
    struct TSkinBone {
        TMat4 bind;
        TMat4 skin;
        TMat4 normal;
    };

    void CreateSkinnedVertices();
    void UpdateBoneMatrices(const TSkeleton& skeleton);
    const TSkinBone* Bone(uint16_t index) const;

    std::shared_ptr<TMeshImpl> m_inner;
    std::vector<TBoneRecord> m_records;
    std::vector<TNormalVertex> m_skinnedNormal;
    std::vector<TColorVertex> m_skinnedColor;
    std::vector<TSkinBone> m_skinBones;
    std::map<TString, std::vector<int32_t>> m_boneTables;
    std::vector<TString> m_boneNames;
};

// Registered under baseName + "<" + name + ">" (its inner mesh under its own name); null when the inner
// mesh is refused.
std::shared_ptr<TSkinMesh> CreateSkinMeshFromP3d(const TString& baseName, const QnProtoBuf::Skin& message);

}  // namespace QN50
