// SPDX-License-Identifier: MIT
// p3d_dump: loads a 3-D container by asset name and prints what it holds, with counts, sizes and bounds.
//
//   p3d_dump ASSET_FOLDER NAME
//
// NAME is an asset name below ASSET_FOLDER as the engine takes it ("models/tree", "models/tree.p3d",
// "models/tree.dae"). Prints the file's size and state; each camera with its matrix; each mesh with its
// vertex and index counts, bytes, primitive type and the box its vertices fill (a skinned mesh also with
// its bones); each model with its parts, skeleton and the box of its parts' meshes as stored (not posed,
// not hung on bones); each animation with its channels, keys and length. What the engine logged while
// loading (what a COLLADA document left out, textures not found) follows on stderr.
// Exit status: 0 when the container loaded and holds something, 1 when it failed or holds nothing (each
// said on stderr), 2 on wrong arguments.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/model/container_file.h"
#include "engine/model/skeletal_animation.h"
#include "engine/model/skeleton.h"
#include "engine/model/skin_mesh.h"
#include "engine/render/renderer.h"
#include "tools/tool_log.h"

using namespace QN50;

namespace {

// The box a set of points fills.
struct TBounds {
    TVec3 low, high;
    bool any = false;

    void Add(const TVec3& p) {
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], p[k]) : p[k];
            high[k] = any ? std::max(high[k], p[k]) : p[k];
        }
        any = true;
    }
    void Add(const TBounds& other) {
        if (!other.any) return;
        Add(other.low);
        Add(other.high);
    }
    std::string Text() const {
        if (!any) return "no vertices";
        char text[200];
        std::snprintf(text, sizeof(text), "bounds (%g, %g, %g)..(%g, %g, %g), size %g x %g x %g", low.x, low.y, low.z,
                      high.x, high.y, high.z, high.x - low.x, high.y - low.y, high.z - low.z);
        return text;
    }
};

template <class T, class F>
void ForEach(const TKvList<T>& list, F&& visit) {
    for (auto it = list.GetIterator(), end = list.GetEndIterator(); !it->Equals(*end); it->Next()) visit(*it->Get());
}

const char* PrimitiveName(int32_t type) {
    switch (type) {
        case TRenderer::kPointList: return "point list";
        case TRenderer::kLineList: return "line list";
        case TRenderer::kLineStrip: return "line strip";
        case TRenderer::kTriangleList: return "triangle list";
        case TRenderer::kTriangleStrip: return "triangle strip";
        case TRenderer::kTriangleFan: return "triangle fan";
        default: return "unknown primitive";
    }
}

// The mesh's vertices as stored (a skinned mesh's inner mesh: its rest pose).
TBounds MeshBounds(TMesh& mesh) {
    TMesh* stored = &mesh;
    if (mesh.IsKindOf(TSkinMesh::GetClassId()) && static_cast<TSkinMesh&>(mesh).GetInnerMesh()) {
        stored = static_cast<TSkinMesh&>(mesh).GetInnerMesh().get();
    }
    TBounds bounds;
    const int32_t count = stored->GetVertexCount();
    if (const TNormalVertex* v = stored->GetNormalVertices()) {
        for (int32_t i = 0; i < count; ++i) bounds.Add(v[i].position);
    } else if (const TColorVertex* c = stored->GetColorVertices()) {
        for (int32_t i = 0; i < count; ++i) bounds.Add(c[i].position);
    }
    return bounds;
}

void PrintMesh(TMesh& mesh) {
    TMesh* stored = &mesh;
    std::string bones;
    if (mesh.IsKindOf(TSkinMesh::GetClassId())) {
        auto& skin = static_cast<TSkinMesh&>(mesh);
        if (skin.GetInnerMesh()) stored = skin.GetInnerMesh().get();
        bones = ", " + std::to_string(skin.GetBoneNames().size()) + " bones";
    }
    const bool colored = stored->GetColorVertices() != nullptr;
    const size_t vertexBytes = colored ? sizeof(TColorVertex) : sizeof(TNormalVertex);
    const int32_t vertices = stored->GetVertexCount();
    const int32_t indices = stored->GetIndexCount();
    const auto* impl = dynamic_cast<TMeshImpl*>(stored);
    std::printf("  %s (%s): %d vertices of %zu bytes (%s), %d indices, %s; %zu bytes%s; %s\n", mesh.GetName().CStr(),
                mesh.GetClassName(), vertices, vertexBytes, colored ? "position, colour, uv" : "position, normal, uv",
                indices, impl ? PrimitiveName(impl->GetPrimitiveType()) : "unknown primitive",
                static_cast<size_t>(vertices) * vertexBytes + static_cast<size_t>(indices) * sizeof(uint16_t),
                bones.c_str(), MeshBounds(mesh).Text().c_str());
}

void PrintModel(TModel& model) {
    TBounds bounds;
    const size_t parts = model.GetParts().GetCount();
    std::string skeleton = "no skeleton";
    if (model.IsKindOf(TSkinnedModel::GetClassId())) {
        if (const TSkeletonPtr& bones = static_cast<TSkinnedModel&>(model).GetSkeleton()) {
            skeleton = "skeleton " + std::string(bones->GetName().CStr()) + " of " +
                       std::to_string(bones->GetBones().size()) + " bones";
        }
    }
    ForEach(model.GetParts(), [&](const TModel::TModelMeshData& part) {
        if (part.mesh) bounds.Add(MeshBounds(*part.mesh));
    });
    std::printf("  %s (%s): %zu parts, %s; %s\n", model.GetName().CStr(), model.GetClassName(), parts,
                skeleton.c_str(), bounds.Text().c_str());
    ForEach(model.GetParts(), [&](const TModel::TModelMeshData& part) {
        std::string passes;
        for (TEffectPtr pass = part.effect; pass; pass = pass->GetNextEffect()) {
            passes += (passes.empty() ? "" : " + ") + std::string(pass->GetClassName());
        }
        std::printf("    part %s%s%s: %s\n", part.mesh ? part.mesh->GetName().CStr() : "(no mesh)",
                    part.nodeId.IsEmpty() ? "" : " on node ", part.nodeId.CStr(),
                    passes.empty() ? "no effect (not drawn)" : passes.c_str());
    });
}

void PrintAnimation(TAnimation& animation) {
    std::printf("  %s (%s): %.3g s", animation.GetName().CStr(), animation.GetClassName(), animation.GetLength());
    if (animation.IsKindOf(TSkeletalAnimation::GetClassId())) {
        const auto& skeletal = static_cast<TSkeletalAnimation&>(animation);
        std::printf(", %zu channels, %d keys, %g keys per second", skeletal.GetChannels().size(),
                    skeletal.GetKeyCount(), skeletal.GetKeysPerSecond());
    }
    std::printf("\n");
}

int64_t FileSize(const TString& name) {
    TFile file;
    const int32_t options = name.FindChar('?');
    return file.Open(options >= 0 ? name.Substr(0, options) : name, kFileRead) ? file.Length() : -1;
}

int Dump(const char* name) {
    TAssetManager manager;
    RegisterModelAssets();
    TAssetPtr asset = manager.LoadAsset(name, true);
    if (!asset || !asset->IsKindOf(TContainerFile::GetClassId())) {
        std::fprintf(stderr, "p3d_dump: %s is no 3-D container\n", name);
        return 1;
    }
    auto container = std::static_pointer_cast<TContainerFile>(asset);
    const bool loaded = container->GetState() == TAsset::kLoaded;
    std::printf("%s: %s, %s, %lld bytes\n", name, container->GetClassName(), loaded ? "loaded" : "failed",
                static_cast<long long>(FileSize(container->GetFileName())));

    const TKvLinkList<TCameraPtr>& cameras = container->GetCameras();
    std::printf("cameras: %zu\n", cameras.GetCount());
    ForEach(cameras, [](const TCameraPtr& camera) {
        std::printf("  %s\n", camera->GetName().CStr());
        for (const TVec4& row : camera->GetMatrix().rows) std::printf("    %g %g %g %g\n", row.x, row.y, row.z, row.w);
    });
    std::printf("meshes: %zu\n", container->GetMeshes().GetCount());
    ForEach(container->GetMeshes(), [](const TMeshPtr& mesh) { PrintMesh(*mesh); });
    std::printf("models: %zu\n", container->GetModels().GetCount());
    ForEach(container->GetModels(), [](const TModelPtr& model) { PrintModel(*model); });
    std::printf("animations: %zu\n", container->GetAnimations().GetCount());
    ForEach(container->GetAnimations(), [](const TAnimationPtr& animation) { PrintAnimation(*animation); });
    if (!loaded) {
        std::fprintf(stderr, "p3d_dump: %s failed to load (the lists above hold what was read of it)\n", name);
        return 1;
    }
    if (cameras.IsEmpty() && container->GetMeshes().IsEmpty() && container->GetModels().IsEmpty() &&
        container->GetAnimations().IsEmpty()) {
        std::fprintf(stderr, "p3d_dump: %s holds nothing\n", name);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: p3d_dump ASSET_FOLDER NAME\n");
        return 2;
    }
    SetCurrentThreadIndex();
    tools::TToolLog log("p3d_dump");
    ScanFolder(argv[1], "");
    const int status = Dump(argv[2]);
    ShutdownModelAssets();
    return status;
}
