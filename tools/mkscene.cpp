// SPDX-License-Identifier: MIT
// Builds a scene file, and the store beside it, from a scene description:
//   mkscene DESCRIPTION.xml SCENE.zpv [STORE.zps]
// The store is written when the description has a <store>; by default beside the scene, with ".zps" for
// the scene's ".zpv".
#include "player/scene/file_util.h"
#include "tools/scene_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: mkscene DESCRIPTION.xml SCENE.zpv [STORE.zps]\n");
        return 2;
    }
    const std::string description = argv[1], scenePath = argv[2];
    std::string xml, error;
    if (!zp::ReadWholeFile(description, size_t{64} << 20, xml)) {
        std::fprintf(stderr, "mkscene: %s cannot be read\n", description.c_str());
        return 1;
    }
    zp::tools::TSceneDesc scene;
    const std::string base = std::filesystem::path(description).parent_path().string();
    if (!zp::tools::ParseSceneDescription(xml, base.empty() ? "." : base, scene, error)) {
        std::fprintf(stderr, "mkscene: %s: %s\n", description.c_str(), error.c_str());
        return 1;
    }
    std::string bytes;
    if (!zp::tools::EncodeScene(scene, bytes, error)) {
        std::fprintf(stderr, "mkscene: %s: %s\n", description.c_str(), error.c_str());
        return 1;
    }
    if (!zp::WriteFileAtomic(scenePath, bytes)) {
        std::fprintf(stderr, "mkscene: %s cannot be written\n", scenePath.c_str());
        return 1;
    }
    if (scene.HasStore) {
        std::string storePath =
            argc == 4 ? argv[3] : std::filesystem::path(scenePath).replace_extension(".zps").string();
        std::string store;
        if (!zp::tools::EncodeStoreFiles(scene.Store, store, error)) {
            std::fprintf(stderr, "mkscene: %s\n", error.c_str());
            return 1;
        }
        if (!zp::WriteFileAtomic(storePath, store)) {
            std::fprintf(stderr, "mkscene: %s cannot be written\n", storePath.c_str());
            return 1;
        }
    }
    return 0;
}
