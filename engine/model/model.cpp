// SPDX-License-Identifier: MIT
#include "engine/model/model.h"

#include "engine/assets/asset_manager.h"
#include "engine/model/container_file.h"
#include "engine/model/p3d_convert.h"
#include "engine/model/skeletal_animation.h"
#include "engine/model/skeleton.h"
#include "engine/model/skin_mesh.h"
#include "engine/render/proto/model.pb.h"
#include "engine/render/renderer.h"

namespace QN50 {

namespace {

// Draws models part by part under a temporary world matrix, writes them to model-file messages and
// builds skinned models from such messages. Draw takes its part list from the caller, while a
// model's own list serves lookup and saving. A plain model draws each mesh directly; a skinned one
// first poses its skeleton and lets that draw the parts. When a model is built from a message, its
// meshes must already be registered with the asset manager, since parts refer to them by name.
template <class T, class F>
void ForEach(const TKvList<T>& list, F&& f) {
    auto it = list.GetIterator();
    auto end = list.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) f(*it->Get());
}

// Sets the world matrix for the parts and puts the previous one back at the end of the scope.
class TWorldScope {
public:
    explicit TWorldScope(const TMat4& world) : m_renderer(TRenderer::Get()) {
        if (!m_renderer) return;
        // The old matrix has to be read before the new one is set. Without a renderer the scope
        // does nothing, here or at its end.
        m_saved = m_renderer->GetWorldMatrix();
        m_renderer->SetWorldMatrix(world);
    }
    ~TWorldScope() {
        if (m_renderer) m_renderer->SetWorldMatrix(m_saved);
    }
    TWorldScope(const TWorldScope&) = delete;
    TWorldScope& operator=(const TWorldScope&) = delete;

    // Only the world matrix is put back at the end of the scope; the effect set last stays the
    // renderer's current one.
    void SetEffect(const TEffectPtr& effect) {
        if (m_renderer) m_renderer->SetEffect(effect);
    }

private:
    TRenderer* m_renderer;
    TMat4 m_saved;
};

}  // namespace

TModel::TModel(const TString& name) : m_name(name) {
    SetState(kLoaded);
}

TMat4 TModel::QueryMatrix() {
    return TMat4();
}

// ---- TModelImpl ----

TModelImpl::TModelImpl(const TString& name, const TKvList<TModelMeshData>& parts, const TMat4& transform)
    : TModel(name), m_transform(transform) {
    m_parts.Append(parts);
}

// There is nothing to read, so this only reports whether the model is in the loaded state.
bool TModelImpl::Load() {
    return GetState() == kLoaded;
}

const TMat4& TModelImpl::GetTransform() {
    if (GetState() == kNotLoaded) EnsureLoaded();
    return m_transform;
}

const TKvLinkList<TModel::TModelMeshData>& TModelImpl::GetParts() {
    if (GetState() == kNotLoaded) EnsureLoaded();
    return m_parts;
}

// The result points into the model's own list, not to a copy, so it must not be used after the
// model is gone. Parts without a mesh are passed over, and of several meshes with the same name
// the first wins.
const TModel::TModelMeshData* TModelImpl::FindPart(const TString& meshName) {
    if (GetState() == kNotLoaded) EnsureLoaded();
    auto it = m_parts.GetIterator();
    auto end = m_parts.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) {
        const TModelMeshData& part = *it->Get();
        if (part.mesh && part.mesh->GetName() == meshName) return &part;
    }
    return nullptr;
}

void TModelImpl::Draw(const TKvList<TModelMeshData>& parts, const TInstanceList&, const TMat4& world) {
    if (GetState() == kNotLoaded) EnsureLoaded();
    TWorldScope scope(world);
    ForEach(parts, [&](const TModelMeshData& part) {
        // Set before the mesh draws, as a mesh uses the renderer's current effect. It is set for a
        // part without an effect too, so that part does not inherit the one before it.
        scope.SetEffect(part.effect);
        if (part.mesh) part.mesh->Draw();
    });
}

void TModelImpl::SaveToP3d(QnProtoBuf::Model& message) {
    message.set_name(GetName().CStr());
    ToP3d(GetTransform(), *message.mutable_transform());
    ForEach(GetParts(), [&](const TModelMeshData& part) {
        QnProtoBuf::Model_MeshData& out = *message.add_parts();
        // A part without a mesh is still written, with an empty name, so the message has as many
        // parts as the model.
        out.set_mesh_name(part.mesh ? part.mesh->GetName().CStr() : "");
        out.set_part_flag(part.partFlag);
        out.set_node_id(part.nodeId.CStr());
        // Calling mutable_effect creates the field even if nothing is filled in, so it is left
        // untouched for a part without an effect; has_effect then tells the reader the difference.
        if (part.effect) part.effect->SaveToP3d(*out.mutable_effect());
    });
}

// ---- TSkinnedModel ----

TSkinnedModel::TSkinnedModel(const TString& name, const std::shared_ptr<TSkeleton>& skeleton,
                             const TKvList<TModelMeshData>& parts, const TMat4& transform)
    : TModelImpl(name, parts, transform),
      m_skeleton(skeleton ? std::make_shared<TSkeleton>(*skeleton) : nullptr) {
    SetState(kLoaded);
}

void TSkinnedModel::Draw(const TKvList<TModelMeshData>& parts, const TInstanceList& instances, const TMat4& world) {
    if (GetState() == kNotLoaded) EnsureLoaded();
    // Without a skeleton there is nothing to pose, and the parts are drawn as in a plain model,
    // ignoring instances and node ids.
    if (!m_skeleton) {
        TModelImpl::Draw(parts, instances, world);
        return;
    }
    // Both updates run once per draw, before the first part, so all parts show the same pose. They
    // change the skeleton this model owns, which is why two draws of one model must not overlap.
    m_skeleton->UpdatePose(instances);
    m_skeleton->UpdateWorldMatrices();
    TWorldScope scope(world);
    ForEach(parts, [&](const TModelMeshData& part) {
        scope.SetEffect(part.effect);
        m_skeleton->DrawPart(part.mesh, part.nodeId);
    });
}

TMat4 TSkinnedModel::QueryMatrix() {
    if (GetState() == kNotLoaded) EnsureLoaded();
    return TMat4();
}

void TSkinnedModel::SaveToP3d(QnProtoBuf::Model& message) {
    // The skeleton field is created only for a model that has one, so its presence in the message
    // carries meaning.
    if (m_skeleton) m_skeleton->SaveToP3d(*message.mutable_skeleton());
    TModelImpl::SaveToP3d(message);
}

// ---- model files ----

TModelPtr CreateSkinnedModelFromP3d(const TString& baseName, const QnProtoBuf::Model& message) {
    TSkeletonPtr skeleton = CreateSkeletonFromP3d(baseName, message.skeleton());
    TKvLinkList<TModel::TModelMeshData> parts;
    TAssetManager* manager = GetAssetManager();
    for (const auto& entry : message.parts()) {
        // Base "tank" and mesh name "hull" look up "tank<hull>", the key under which
        // CreateMeshFromP3d registers. Without an asset manager every lookup fails and the model
        // ends up with no parts.
        TAssetPtr asset = manager ? manager->FindAsset(baseName + "<" + FromP3d(entry.mesh_name()) + ">") : nullptr;
        // Models are registered under keys of the same form, so a name may lead to something that
        // is not a mesh. The cast below does no check of its own and relies on this one.
        if (!asset || !asset->IsKindOf(TMesh::GetClassId())) continue;
        TModel::TModelMeshData part;
        part.mesh = std::static_pointer_cast<TMesh>(asset);
        // Reading an absent message field yields a default message rather than null, so presence
        // is asked for first; otherwise such a part would get an effect built from defaults.
        if (entry.has_effect()) part.effect = TEffect::CreateFromP3d(baseName, entry.effect());
        part.partFlag = entry.part_flag();
        parts.PushBack(part);
    }
    TMat4 transform;
    FromP3d(message.transform(), transform);
    auto model = std::make_shared<TSkinnedModel>(FromP3d(message.name()), skeleton, parts, transform);
    if (manager) manager->RegisterAsset(baseName + "<" + model->GetName() + ">", model);
    return model;
}

TModelPtr CreateModelFromP3d(const TString&, const QnProtoBuf::Model&) {
    return nullptr;
}

void RegisterModelBuilders() {
    TP3dBuilders builders;
    builders.animation = [](const TString& base, const QnProtoBuf::SkeletalAnimation& message) -> TAnimationPtr {
        return CreateSkeletalAnimationFromP3d(base, message);
    };
    // The mesh builder returns a pointer to TMeshImpl, and the lambda's stated return type turns
    // it into the base pointer. The two model builders already return TModelPtr and are assigned
    // directly.
    builders.mesh = [](const TString& base, const QnProtoBuf::Mesh& message) -> TMeshPtr {
        return CreateMeshFromP3d(base, message);
    };
    builders.skin = [](const TString& base, const QnProtoBuf::Skin& message) -> TMeshPtr {
        return CreateSkinMeshFromP3d(base, message);
    };
    builders.skinnedModel = CreateSkinnedModelFromP3d;
    builders.model = CreateModelFromP3d;
    SetP3dBuilders(builders);
}

}  // namespace QN50
