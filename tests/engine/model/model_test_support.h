// SPDX-License-Identifier: MIT
#pragma once

// What the model tests share: a temporary asset folder with an asset manager and the container factories,
// the ".p3d" fixtures the build encodes from tests/fixtures/p3d, and P3D bytes made in code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/model/container_file.h"
#include "engine/render/proto/p3dfile.pb.h"
#include "tests/engine/files/file_test_support.h"

namespace QN50::test {

// The bytes of a fixture encoded by the build ("cameras" for tests/fixtures/p3d/cameras.txtpb).
inline std::string P3dFixture(const std::string& name) {
    const char* binary = std::getenv("QN_BINARY_DIR");
    std::ifstream in(std::string(binary ? binary : ".") + "/tests/fixtures/p3d/" + name + ".p3d",
                     std::ios::binary);
    EXPECT_TRUE(in.good()) << "fixture " << name;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string Encode(const QnProtoBuf::P3dFile& file) {
    std::string bytes;
    EXPECT_TRUE(file.SerializeToString(&bytes));
    return bytes;
}

// Each test in a temporary folder of its own whose "assets" folder the file index holds, with an asset
// manager (its loader thread made on first need) and the ".p3d" and ".dae" factories.
class ModelAssetTest : public qntest::TempTree {
protected:
    void SetUp() override {
        qntest::TempTree::SetUp();
        SetCurrentThreadIndex();
        m_manager = std::make_unique<TAssetManager>();
        RegisterModelAssets();
    }
    void TearDown() override {
        SetP3dBuilders(TP3dBuilders());
        SetDaeReader(nullptr);
        m_manager.reset();
        qntest::TempTree::TearDown();
    }

    // Writes files below "assets" and indexes the folder again.
    void AddAsset(const std::string& name, const std::string& bytes) {
        Write("assets/" + name, bytes);
        ScanFolder("assets", "");
    }

    TAssetManager& Manager() { return *m_manager; }

    std::unique_ptr<TAssetManager> m_manager;
};

}  // namespace QN50::test
