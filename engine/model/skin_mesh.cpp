// SPDX-License-Identifier: MIT
#include "engine/model/skin_mesh.h"

#include <algorithm>

#include "engine/assets/asset_manager.h"
#include "engine/model/p3d_convert.h"
#include "engine/model/skeleton.h"
#include "engine/render/proto/skin.pb.h"
#include "engine/render/renderer.h"

namespace QN50 {

// Deforms a static mesh on the processor and converts the skin to and from its protobuf message.
// Skin() makes a private vertex copy on first use, refreshes the matrices of the skin bones from
// the skeleton, then recomputes positions and normals from the inner mesh's own vertices, so
// repeated calls do not accumulate. Draw() submits that copy with the inner mesh's indices, so
// world matrices must be current before Skin(), and Skin() must precede Draw() for a pose to show.
// The constructor needs a non-null inner mesh and cuts surplus records, which lets the skinning
// loops index vertices by record number.
TSkinMesh::TSkinMesh(const TString& name, std::shared_ptr<TMeshImpl> inner, std::vector<TBoneRecord> records,
                     const std::vector<TMat4>& bindMatrices, std::vector<TString> boneNames)
    : TMesh(name), m_inner(std::move(inner)), m_records(std::move(records)), m_boneNames(std::move(boneNames)) {
    m_skinBones.reserve(bindMatrices.size());
    for (const TMat4& bind : bindMatrices) m_skinBones.push_back({bind, TMat4(), TMat4()});
    // Records beyond the vertices have nothing to move.
    if (m_records.size() > static_cast<size_t>(m_inner->GetVertexCount())) {
        m_records.resize(static_cast<size_t>(m_inner->GetVertexCount()));
    }
}

// Reads nothing itself: the data arrives through the constructor, so this only reports the state.
bool TSkinMesh::Load() {
    return GetState() == kLoaded;
}

// Fills at most one of the two copies, and normal vertices win when the inner mesh offers both.
// Later calls return at once, so the copy keeps its last deformation. The whole vertex is copied
// because Skin() rewrites only position and normal; the other fields must already be right.
void TSkinMesh::CreateSkinnedVertices() {
    if (!m_skinnedNormal.empty() || !m_skinnedColor.empty()) return;
    const int32_t count = m_inner->GetVertexCount();
    if (TNormalVertex* source = m_inner->GetNormalVertices()) {
        m_skinnedNormal.assign(source, source + count);
    } else if (TColorVertex* source = m_inner->GetColorVertices()) {
        m_skinnedColor.assign(source, source + count);
    }
}

TNormalVertex* TSkinMesh::GetNormalVertices() {
    CreateSkinnedVertices();
    return m_skinnedNormal.empty() ? nullptr : m_skinnedNormal.data();
}

TColorVertex* TSkinMesh::GetColorVertices() {
    CreateSkinnedVertices();
    return m_skinnedColor.empty() ? nullptr : m_skinnedColor.data();
}

// Must run before the vertex loops, which read the matrices it leaves in m_skinBones. The name
// lookup happens once per skeleton name; the matrices are recomputed on every call.
void TSkinMesh::UpdateBoneMatrices(const TSkeleton& skeleton) {
    auto table = m_boneTables.find(skeleton.GetName());
    if (table == m_boneTables.end()) {
        std::vector<int32_t> entries;
        entries.reserve(m_boneNames.size());
        for (const TString& name : m_boneNames) entries.push_back(skeleton.FindBone(name));
        table = m_boneTables.emplace(skeleton.GetName(), std::move(entries)).first;
    }
    // A table made for another skeleton of the same name is checked against this one's bones.
    const std::vector<TBone>& bones = skeleton.GetBones();
    for (size_t i = 0; i < m_skinBones.size(); ++i) {
        TSkinBone& bone = m_skinBones[i];
        // There may be fewer names than bind matrices; a skin bone without a name counts as
        // unmatched.
        const int32_t index = i < table->second.size() ? table->second[i] : -1;
        if (index < 0 || static_cast<size_t>(index) >= bones.size()) {
            bone.skin = TMat4();
            bone.normal = TMat4();
            continue;
        }
        // The bind matrix applies first and takes the vertex into the bone's space, then the world
        // matrix carries it to the posed place. Swapping the factors would break this, as these
        // matrices act on column vectors.
        bone.skin = bones[static_cast<size_t>(index)].GetWorldMatrix() * bone.bind;
        // The inverse transpose keeps normals perpendicular to the surface under uneven scale. It
        // also moves the translation out of the last column, so transforming a normal like a point
        // adds no offset.
        bone.normal = bone.skin.Inverse().Transpose();
    }
}

// Null for an index outside the list, including 65535; callers then use the source vertex
// unchanged.
const TSkinMesh::TSkinBone* TSkinMesh::Bone(uint16_t index) const {
    return index < m_skinBones.size() ? &m_skinBones[index] : nullptr;
}

void TSkinMesh::Skin(const std::shared_ptr<TSkeleton>& skeleton) {
    if (!skeleton) return;
    CreateSkinnedVertices();
    UpdateBoneMatrices(*skeleton);
    const size_t count = m_records.size();
    if (!m_skinnedNormal.empty()) {
        const TNormalVertex* source = m_inner->GetNormalVertices();
        for (size_t v = 0; v < count; ++v) {
            const TBoneRecord& record = m_records[v];
            TVec3 position, normal;
            // The first zero weight ends the list, so later weights are ignored. Weights are used
            // as stored, without rescaling to a sum of 1: bones putting x at 4 and 8 with weights
            // 0.75 and 0.25 give 3 + 2 = 5.
            for (size_t s = 0; s < 4 && record.weights[s] != 0.0f; ++s) {
                const float w = record.weights[s];
                const TSkinBone* bone = Bone(record.bones[s]);
                TVec3 n = bone ? bone->normal.TransformPointColumn(source[v].normal) : source[v].normal;
                position += (bone ? bone->skin.TransformPointColumn(source[v].position) : source[v].position) * w;
                // Normalised before weighting, so a bone's scale does not change its share in the
                // blend; the sum is normalised again below.
                normal += n.Normalize() * w;
            }
            m_skinnedNormal[v].position = position;
            m_skinnedNormal[v].normal = normal.Normalize();
        }
    } else if (!m_skinnedColor.empty()) {
        const TColorVertex* source = m_inner->GetColorVertices();
        for (size_t v = 0; v < count; ++v) {
            const TBoneRecord& record = m_records[v];
            TVec3 position;
            for (size_t s = 0; s < 4 && record.weights[s] != 0.0f; ++s) {
                const TSkinBone* bone = Bone(record.bones[s]);
                position += (bone ? bone->skin.TransformPointColumn(source[v].position) : source[v].position) *
                            record.weights[s];
            }
            m_skinnedColor[v].position = position;
        }
    }
}

void TSkinMesh::Draw() {
    TRenderer* renderer = TRenderer::Get();
    const int32_t indexCount = m_inner->GetIndexCount();
    // Both copies are empty before the first skinning, and also when the inner mesh offers neither
    // vertex kind.
    if (m_skinnedNormal.empty() && m_skinnedColor.empty()) {
        m_inner->Draw();
        return;
    }
    if (!renderer || indexCount == 0) return;
    TVertexSet set;
    if (!m_skinnedNormal.empty()) {
        set.InitNormalVertices(m_skinnedNormal.data(), GetVertexCount());
    } else {
        set.InitColorVertices(m_skinnedColor.data(), GetVertexCount());
    }
    renderer->DrawIndexedVertices(m_inner->GetPrimitiveType(), set, m_inner->GetIndices(), indexCount);
}

void TSkinMesh::SaveToP3d(QnProtoBuf::Skin& message) const {
    message.set_name(GetName().CStr());
    for (const TBoneRecord& record : m_records) {
        QnProtoBuf::Skin_VertexSkinData& data = *message.add_skin_data();
        // Stops at the first zero weight like the skinning loop, so a vertex with two influences
        // writes two pairs and reads back the same.
        for (size_t s = 0; s < 4 && record.weights[s] != 0.0f; ++s) {
            data.add_bone_indices(record.bones[s]);
            data.add_weights(record.weights[s]);
        }
    }
    m_inner->SaveToP3d(*message.mutable_mesh());
    for (const TString& name : m_boneNames) message.add_bone_names(name.CStr());
    // Only the bind matrix is stored; the skin and normal matrices are derived again by the next
    // Skin().
    for (const TSkinBone& bone : m_skinBones) ToP3d(bone.bind, *message.add_bind_matrices());
}

std::shared_ptr<TSkinMesh> CreateSkinMeshFromP3d(const TString& baseName, const QnProtoBuf::Skin& message) {
    std::vector<TBoneRecord> records;
    records.reserve(static_cast<size_t>(message.skin_data_size()));
    for (const auto& data : message.skin_data()) {
        TBoneRecord record;
        // Entries pair up by position, four at most; a bone without a weight ends the influences.
        const int32_t paired = std::min({data.bone_indices_size(), data.weights_size(), 4});
        for (int32_t k = 0; k < paired; ++k) {
            // Keeps the low 16 bits, so a stored 65535 remains the index that names no bone.
            record.bones[static_cast<size_t>(k)] = static_cast<uint16_t>(data.bone_indices(k) & 0xFFFFu);
            record.weights[static_cast<size_t>(k)] = data.weights(k);
        }
        if (paired < 4 && data.bone_indices_size() > paired) record.weights[static_cast<size_t>(paired)] = 0.0f;
        records.push_back(record);
    }
    std::shared_ptr<TMeshImpl> inner = CreateMeshFromP3d(baseName, message.mesh());
    // Checked before the skin is built because the constructor asks the inner mesh for its vertex
    // count.
    if (!inner) return nullptr;

    std::vector<TString> names;
    for (const std::string& name : message.bone_names()) names.push_back(FromP3d(name));
    std::vector<TMat4> binds(static_cast<size_t>(message.bind_matrices_size()));
    for (int32_t i = 0; i < message.bind_matrices_size(); ++i) {
        FromP3d(message.bind_matrices(i), binds[static_cast<size_t>(i)]);
    }
    auto skin = std::make_shared<TSkinMesh>(FromP3d(message.name()), std::move(inner), std::move(records), binds,
                                            std::move(names));
    // Without an asset manager the skin is still returned, just not registered.
    if (TAssetManager* manager = GetAssetManager()) {
        manager->RegisterAsset(baseName + "<" + skin->GetName() + ">", skin);
    }
    return skin;
}

}  // namespace QN50
