// SPDX-License-Identifier: MIT
// p3d_dump: loads a 3-D container by asset name and prints what it holds.
//
//   p3d_dump ASSET_FOLDER NAME
//
// NAME is an asset name below ASSET_FOLDER as the engine takes it ("models/tree", "models/tree.p3d",
// "models/tree.dae"). Prints each camera with its matrix, then the meshes, models and animations by name.
// Exit status: 0 when the container loaded, 1 when it failed, 2 on wrong arguments.
#include <cstdio>

#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/model/container_file.h"

using namespace QN50;

namespace {

template <class T>
void PrintNames(const char* kind, const TKvLinkList<std::shared_ptr<T>>& list) {
    std::printf("%s: %zu\n", kind, list.GetCount());
    auto it = list.GetIterator();
    auto end = list.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) {
        const std::shared_ptr<T>& object = *it->Get();
        std::printf("  %s (%s)\n", object->GetName().CStr(), object->GetClassName());
    }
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
    std::printf("%s: %s, %s\n", name, container->GetClassName(), loaded ? "loaded" : "failed");

    const TKvLinkList<TCameraPtr>& cameras = container->GetCameras();
    std::printf("cameras: %zu\n", cameras.GetCount());
    auto it = cameras.GetIterator();
    auto end = cameras.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) {
        const TCameraPtr& camera = *it->Get();
        std::printf("  %s\n", camera->GetName().CStr());
        for (const TVec4& row : camera->GetMatrix().rows) {
            std::printf("    %g %g %g %g\n", row.x, row.y, row.z, row.w);
        }
    }
    PrintNames("meshes", container->GetMeshes());
    PrintNames("models", container->GetModels());
    PrintNames("animations", container->GetAnimations());
    return loaded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: p3d_dump ASSET_FOLDER NAME\n");
        return 2;
    }
    SetCurrentThreadIndex();
    ScanFolder(argv[1], "");
    const int status = Dump(argv[2]);
    ShutdownModelAssets();
    return status;
}
