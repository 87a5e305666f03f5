// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/list.h"
#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/model/mesh.h"
#include "engine/render/effect.h"

namespace QnProtoBuf {
class Model;
}

namespace QN50 {

class TAnimationInstance;
class TSkeleton;

// A model asset: a named list of parts, each a mesh with an optional effect chain, drawn together. Models
// are made complete (state loaded) by their container's load; they are never read from a file of their
// own.
class TModel : public TAsset {
public:
    // One part: the mesh, the node id of the bone it hangs on (empty: none), its effect chain (may be
    // empty) and the file's part flag, which is kept and written back.
    struct TModelMeshData {
        TMeshPtr mesh;
        TString nodeId;
        TEffectPtr effect;
        bool partFlag = true;

        // Lists of parts sort by mesh name (a part without a mesh first).
        friend bool operator<(const TModelMeshData& a, const TModelMeshData& b) {
            if (!a.mesh || !b.mesh) return !a.mesh && b.mesh;
            return a.mesh->GetName() < b.mesh->GetName();
        }
    };
    using TInstanceList = TKvList<std::shared_ptr<TAnimationInstance>>;

    QN_CLASS_IDENTITY(TModel, TAsset);

    explicit TModel(const TString& name);

    virtual const TMat4& GetTransform() = 0;
    virtual const TKvLinkList<TModelMeshData>& GetParts() = 0;
    // The first part whose mesh bears exactly that name; null when none does.
    virtual const TModelMeshData* FindPart(const TString& meshName) = 0;
    // Draws the parts under the world matrix, each with its effect as the renderer's current effect; the
    // renderer's world matrix is left as it was. The model's own transform is not applied.
    virtual void Draw(const TKvList<TModelMeshData>& parts, const TInstanceList& instances, const TMat4& world) = 0;
    // The identity.
    virtual TMat4 QueryMatrix();
    virtual void SaveToP3d(QnProtoBuf::Model& message) = 0;

    // The model's own name (the container knows it as base name + "<" + name + ">").
    const TString& GetName() const { return m_name; }

private:
    TString m_name;
};

using TModelPtr = std::shared_ptr<TModel>;

// A model with its parts and a transform.
class TModelImpl : public TModel {
public:
    QN_CLASS_IDENTITY(TModelImpl, TModel);

    TModelImpl(const TString& name, const TKvList<TModelMeshData>& parts, const TMat4& transform);

    bool Load() override;

    const TMat4& GetTransform() override;
    const TKvLinkList<TModelMeshData>& GetParts() override;
    const TModelMeshData* FindPart(const TString& meshName) override;
    void Draw(const TKvList<TModelMeshData>& parts, const TInstanceList& instances, const TMat4& world) override;
    // Name, transform and every part (node ids included, even empty ones).
    void SaveToP3d(QnProtoBuf::Model& message) override;

private:
    TKvLinkList<TModelMeshData> m_parts;
    TMat4 m_transform;
};

// A model with a skeleton of its own (a copy of the one it is given), posed from the playing animation
// instances at every draw; parts hang on bones and skinned meshes follow them. One drawing thread at a
// time.
class TSkinnedModel : public TModelImpl {
public:
    QN_CLASS_IDENTITY(TSkinnedModel, TModelImpl);

    TSkinnedModel(const TString& name, const std::shared_ptr<TSkeleton>& skeleton,
                  const TKvList<TModelMeshData>& parts, const TMat4& transform);

    void Draw(const TKvList<TModelMeshData>& parts, const TInstanceList& instances, const TMat4& world) override;
    TMat4 QueryMatrix() override;
    // The skeleton first, when there is one.
    void SaveToP3d(QnProtoBuf::Model& message) override;

    const std::shared_ptr<TSkeleton>& GetSkeleton() const { return m_skeleton; }

private:
    std::shared_ptr<TSkeleton> m_skeleton;
};

// A model of a file message with a skeleton, registered under baseName + "<" + name + ">". Parts are the
// meshes and skins of the same file registered before it; a part naming none is left out. Parts do not
// hang on bones (node ids are not read).
TModelPtr CreateSkinnedModelFromP3d(const TString& baseName, const QnProtoBuf::Model& message);
// A message without a skeleton builds no model.
TModelPtr CreateModelFromP3d(const TString& baseName, const QnProtoBuf::Model& message);

// Hands the container the builders of meshes, skins, skeletal animations and models, and the renderer's
// effect reader the 3-D pass classes.
void RegisterModelBuilders();

}  // namespace QN50
