// SPDX-License-Identifier: MIT
// Container files on the real loader thread: how a name makes a container, base names, the P3D load with
// its build order and refusals, finding objects and parts through the asset manager, waiting for a load,
// and the COLLADA entry up to the reader.
#include "engine/model/container_file.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/proto/p3dfile.pb.h"
#include "tests/engine/assets/test_asset.h"
#include "tests/engine/model/model_test_support.h"

namespace QN50 {
namespace {

using test::Encode;
using test::P3dFixture;

template <class T>
std::vector<std::string> Names(const TKvLinkList<std::shared_ptr<T>>& list) {
    std::vector<std::string> names;
    auto it = list.GetIterator();
    auto end = list.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) names.push_back((*it->Get())->GetName().CStr());
    return names;
}

// What the stand-in builders were called with, in order ("mesh dir/s tri").
std::mutex g_callsLock;
std::vector<std::string> g_calls;
test::TGate* g_gate = nullptr;

void Called(const char* kind, const TString& base, const std::string& name) {
    if (g_gate) g_gate->Pass();
    std::lock_guard<std::mutex> lock(g_callsLock);
    g_calls.push_back(std::string(kind) + " " + base.CStr() + " " + name);
}

TString NameOf(const std::string& name) {
    return TString(name.data(), static_cast<int32_t>(name.size()));
}

class TTestAnimation : public TAnimation {
public:
    using TAnimation::TAnimation;
    float GetLength() const override { return 1.0f; }
};

// Stand-ins for the object builders: each makes an object of the message's name; the plain-model builder,
// like the real one, makes nothing.
// A mesh that holds nothing, made without the mesh builder.
TMeshPtr StandInMesh(const TString& name) {
    return std::make_shared<TMeshImpl>(name, std::vector<TColorVertex>(), std::vector<uint16_t>(), 4);
}

TP3dBuilders StandInBuilders() {
    TP3dBuilders builders;
    builders.animation = [](const TString& base, const QnProtoBuf::SkeletalAnimation& m) -> TAnimationPtr {
        Called("animation", base, m.name());
        return std::make_shared<TTestAnimation>(NameOf(m.name()));
    };
    builders.mesh = [](const TString& base, const QnProtoBuf::Mesh& m) -> TMeshPtr {
        Called("mesh", base, m.name());
        return StandInMesh(NameOf(m.name()));
    };
    builders.skin = [](const TString& base, const QnProtoBuf::Skin& m) -> TMeshPtr {
        Called("skin", base, m.name());
        return StandInMesh(NameOf(m.name()));
    };
    builders.skinnedModel = [](const TString& base, const QnProtoBuf::Model& m) -> TModelPtr {
        Called("skinned model", base, m.name());
        return std::make_shared<TModelImpl>(NameOf(m.name()), TKvLinkList<TModel::TModelMeshData>(), TMat4());
    };
    builders.model = [](const TString& base, const QnProtoBuf::Model& m) -> TModelPtr {
        Called("model", base, m.name());
        return nullptr;
    };
    return builders;
}

class ContainerTest : public test::ModelAssetTest {
protected:
    void SetUp() override {
        test::ModelAssetTest::SetUp();
        g_calls.clear();
        g_gate = nullptr;
    }
};

TEST_F(ContainerTest, TheNameChoosesTheFormat) {
    struct TCase {
        const char* name;
        const char* className;  // null: no container
    };
    const TCase cases[] = {
        {"a/b.p3d", "TP3dFile"},
        {"a/b.dae", "TDaeFile"},
        {"a/b.p3d.dae", "TP3dFile"},  // ".p3d" is looked for first
        {"a/b.p3d?lod=1", "TP3dFile"},
        {"a/b.DAE", nullptr},      // letter case counts: the asset manager finds no such file
        {"a/b.daex", "TDaeFile"},  // anywhere in the name
    };
    for (const TCase& test : cases) {
        TContainerFilePtr container = TContainerFile::Get(test.name, false);
        if (!test.className) {
            EXPECT_FALSE(container) << test.name;
            continue;
        }
        ASSERT_TRUE(container) << test.name;
        EXPECT_STREQ(container->GetClassName(), test.className);
        EXPECT_TRUE(container->IsKindOf(TContainerFileImpl::GetClassId()));
        EXPECT_EQ(container->GetFileName(), TString(test.name));
        EXPECT_EQ(Manager().FindAsset(test.name), container) << "registered under the name";
        EXPECT_EQ(TContainerFile::Get(test.name, false), container) << "and found there again";
    }
    EXPECT_NE(LogText().find("Failed to find assetName a/b.DAE with any standard extension"),
              std::string::npos);
}

TEST_F(ContainerTest, BaseNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"models/tree.p3d", "models/tree"}, {"dir/f.dae", "dir/f"},    {"dir/f", "dir/f"},
        {"dir/f.p3d?lod=1", "dir/f"},       {"a/b.p3d.dae", "a/b"},    {"dir/f.P3D", "dir/f.P3D"},
        {"dir/f.dae.p3d", "dir/f.dae"},     {"dir/f.p3d<x>", "dir/f"}, {"x.p3d/f", "x.p3d/f"},
    };
    for (const auto& [file, base] : cases) EXPECT_EQ(TP3dFile(file).GetBaseName(), TString(base)) << file;
}

TEST_F(ContainerTest, ZeroByteFileLoadsEmpty) {
    AddAsset("z.p3d", "");
    TContainerFilePtr container = TContainerFile::Get("z.p3d", true);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetState(), TAsset::kLoaded);
    EXPECT_TRUE(container->GetCameras().IsEmpty() && container->GetMeshes().IsEmpty() &&
                container->GetModels().IsEmpty() && container->GetAnimations().IsEmpty());
}

TEST_F(ContainerTest, RefusedFilesFailQuietlyWithNothingBuilt) {
    SetP3dBuilders(StandInBuilders());
    AddAsset("bad/cut.p3d", P3dFixture("scene").substr(0, 100));
    AddAsset("bad/zero_key.p3d", P3dFixture("cameras") + std::string(1, '\0') + P3dFixture("cameras"));
    AddAsset("bad/required.p3d", P3dFixture("camera_without_name"));
    for (const char* name : {"bad/cut.p3d", "bad/zero_key.p3d", "bad/required.p3d", "bad/missing.p3d"}) {
        TContainerFilePtr container = TContainerFile::Get(name, true);
        ASSERT_TRUE(container) << name;
        EXPECT_EQ(container->GetState(), TAsset::kFailed) << name;
        EXPECT_TRUE(container->GetCameras().IsEmpty()) << name;
        EXPECT_TRUE(container->GetModels().IsEmpty()) << name;
    }
    EXPECT_TRUE(g_calls.empty()) << "no builder ran";
    EXPECT_EQ(LogText(), "");
}

// The cameras of a file, found through the container and selected through the asset manager; they are
// not registered with it themselves.
TEST_F(ContainerTest, CamerasAndTheirSelection) {
    AddAsset("dir/f.p3d", P3dFixture("cameras"));
    TAssetPtr asset = Manager().LoadAsset("dir/f<cam>");
    ASSERT_TRUE(asset);
    ASSERT_TRUE(asset->IsKindOf(TCamera::GetClassId()));
    auto camera = std::static_pointer_cast<TCamera>(asset);
    EXPECT_EQ(camera->GetMatrix().At(0, 1), 2.0f) << "the first camera of the name";
    EXPECT_EQ(camera->GetMatrix().At(3, 0), -13.0f);

    TContainerFilePtr container = TContainerFile::Get("dir/f.p3d", false);
    ASSERT_TRUE(container);
    EXPECT_EQ(Names(container->GetCameras()), (std::vector<std::string>{"cam", "bare", "cam"}));
    EXPECT_EQ(container->FindCamera("cam"), camera);
    EXPECT_EQ(container->FindAsset("cam"), camera);
    EXPECT_FALSE(container->FindCamera("Cam")) << "letter case counts";
    EXPECT_FALSE(container->FindAsset("dir/f<cam>")) << "the finders take bare names";
    EXPECT_EQ(container->FindCamera("bare")->GetMatrix().At(0, 0), 0.0f);

    EXPECT_FALSE(Manager().FindAsset("dir/f<bare>")) << "cameras are not registered by the container";
    EXPECT_EQ(Manager().LoadAsset("dir/f.p3d<bare>"), container->FindCamera("bare"));
    EXPECT_FALSE(Manager().LoadAsset("dir/f<nothing>"));
}

// Animations, cameras, meshes, skins and models are built in that order, each in file order, by the
// registered builders with the container's base name; a model goes to the skinned-model builder only
// with a skeleton, and what a builder refuses is left out.
TEST_F(ContainerTest, ObjectsAreBuiltInTheirOrder) {
    SetP3dBuilders(StandInBuilders());
    AddAsset("dir/s.p3d", P3dFixture("scene"));
    TContainerFilePtr container = TContainerFile::Get("dir/s.p3d?opt", true);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetState(), TAsset::kLoaded);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"animation dir/s walk", "animation dir/s x",
                                                 "mesh dir/s tri", "mesh dir/s x", "skin dir/s skin",
                                                 "skinned model dir/s x", "model dir/s loose"}));
    EXPECT_EQ(Names(container->GetAnimations()), (std::vector<std::string>{"walk", "x"}));
    EXPECT_EQ(Names(container->GetCameras()), (std::vector<std::string>{"x", "cam"}));
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"tri", "x", "skin"}));
    EXPECT_EQ(Names(container->GetModels()), (std::vector<std::string>{"x"}));
    EXPECT_FALSE(container->FindModel("loose"));
    EXPECT_FALSE(container->FindMesh("Tri"));
    EXPECT_TRUE(container->FindAsset("x")->IsKindOf(TCamera::GetClassId())) << "a camera wins";
    EXPECT_EQ(container->FindAnimation("walk")->GetName(), TString("walk"));
}

TEST_F(ContainerTest, FindAssetPrefersMeshesToModelsToAnimations) {
    SetP3dBuilders(StandInBuilders());
    QnProtoBuf::P3dFile file;
    file.add_meshes()->set_name("y");
    for (const char* name : {"y", "z"}) {
        QnProtoBuf::Model* model = file.add_models();
        model->set_name(name);
        model->mutable_skeleton()->set_name("sk");
        file.add_animations()->set_name(name);
    }
    file.add_animations()->set_name("w");
    AddAsset("p.p3d", Encode(file));
    TContainerFilePtr container = TContainerFile::Get("p.p3d", true);
    EXPECT_TRUE(container->FindAsset("y")->IsKindOf(TMesh::GetClassId()));
    EXPECT_TRUE(container->FindAsset("z")->IsKindOf(TModel::GetClassId()));
    EXPECT_TRUE(container->FindAsset("w")->IsKindOf(TAnimation::GetClassId()));
    EXPECT_FALSE(container->FindAsset("v"));
    // Animation references resolve through the container.
    auto reference = std::make_shared<TAnimationReference>("p.p3d<w>", container);
    EXPECT_EQ(reference->Resolve(), container->FindAnimation("w"));
}

// A caller that asks a container still loading for its lists waits for the load to finish.
TEST_F(ContainerTest, ListsWaitForTheLoad) {
    test::TGate gate;
    g_gate = &gate;
    SetP3dBuilders(StandInBuilders());
    AddAsset("dir/s.p3d", P3dFixture("scene"));
    TContainerFilePtr container = TContainerFile::Get("dir/s.p3d", false);
    ASSERT_TRUE(gate.WaitForArrival()) << "the load is held at its first builder";
    EXPECT_EQ(container->GetState(), TAsset::kNotLoaded);

    std::atomic<bool> done{false};
    size_t models = 0;
    std::thread reader([&] {
        models = container->GetModels().GetCount();
        done = true;
    });
    EXPECT_FALSE(done.load()) << "the reader cannot be done while the load is held";
    gate.Open();
    reader.join();
    EXPECT_EQ(models, 1u);
    EXPECT_EQ(container->GetState(), TAsset::kLoaded);
}

// A name without either extension reaches the asset manager; a container it returns has been loaded
// already and is handed back as it is, not queued again.
TAssetPtr LoadedContainerFactory(const TString& name) {
    auto container = std::make_shared<TP3dFile>(name);
    container->LoadNow();
    return container;
}

TEST_F(ContainerTest, ContainersFromTheAssetManagerAreNotLoadedAgain) {
    RegisterAssetFactory("mdl", LoadedContainerFactory);
    RegisterAssetFactory(
        "txt", [](const TString& name) -> TAssetPtr { return std::make_shared<test::TTestAsset>(name); });
    AddAsset("m.mdl", P3dFixture("cameras"));
    AddAsset("t.txt", "x");

    TContainerFilePtr container = TContainerFile::Get("m.mdl", false);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->GetState(), TAsset::kLoaded);
    EXPECT_EQ(container->GetCameras().GetCount(), 3u) << "loaded once";
    EXPECT_EQ(TContainerFile::Get("m.mdl", false), container);

    EXPECT_FALSE(TContainerFile::Get("t.txt", false)) << "an asset that is no container";
    RegisterAssetFactory("mdl", nullptr);
    RegisterAssetFactory("txt", nullptr);
}

// The builders of the model layer: a camera beats the model of its name, built objects are cached under
// their child names (cameras are not), a model's parts are the meshes of its file and a model without a
// skeleton is not built.
TEST_F(ContainerTest, TheModelLayerBuildsAndCachesTheObjects) {
    AddAsset("dir/f.p3d", P3dFixture("scene"));
    TContainerFilePtr container = TContainerFile::Get("dir/f.p3d", true);
    ASSERT_TRUE(container);
    TAssetPtr walk = Manager().FindAsset("dir/f<walk>");
    ASSERT_TRUE(walk) << "cached under its child name";
    EXPECT_STREQ(walk->GetClassName(), "TSkeletalAnimation");
    EXPECT_EQ(walk, container->FindAnimation("walk"));
    EXPECT_FALSE(Manager().FindAsset("dir/f<cam>")) << "cameras are not cached";
    EXPECT_TRUE(container->FindAsset("cam"));
    EXPECT_TRUE(container->FindAsset("x")->IsKindOf(TCamera::GetClassId())) << "a camera beats the model x";
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"tri", "skin"}))
        << "a mesh without vertices is not built";
    EXPECT_EQ(Names(container->GetModels()), (std::vector<std::string>{"x"}));
    TModelPtr model = container->FindModel("x");
    ASSERT_TRUE(model);
    EXPECT_STREQ(model->GetClassName(), "TSkinnedModel");
    ASSERT_EQ(model->GetParts().GetCount(), 1u);
    EXPECT_EQ(model->GetParts().GetFirst().mesh, container->FindMesh("tri"));
    EXPECT_TRUE(model->GetParts().GetFirst().nodeId.IsEmpty());
    EXPECT_TRUE(model->GetParts().GetFirst().effect) << "the 2-D pass of the fixture";
    EXPECT_TRUE(Manager().FindAsset("dir/f<skin_mesh>")) << "a skin's inner mesh is registered too";
}

// ---- COLLADA: the document checks before the reader ----

std::vector<std::string> g_readerBases;

bool StandInReader(const pugi::xml_node& root, const TString& base, const TString& textureFolder,
                   TContainerContents& out) {
    g_readerBases.push_back(std::string(base.CStr()) + "|" + textureFolder.CStr() + "|" + root.name());
    out.cameras.PushBack(CreateCamera("eye"));
    out.meshes.PushBack(StandInMesh("box"));
    return std::string(root.attribute("result").value()) != "fail";
}

TEST_F(ContainerTest, ColladaDocumentsAreCheckedBeforeTheReader) {
    AddAsset("d/empty.dae", "<?xml version=\"1.0\"?>\n");
    AddAsset("d/other.dae", "<scene/>");
    AddAsset("d/broken.dae", "<COLLADA><asset></COLLADA>");
    AddAsset("d/good.dae", "<COLLADA version=\"1.4.1\"/>");
    AddAsset("d/failing.dae", "<COLLADA result=\"fail\"/>");
    std::string deep = "<COLLADA><library_visual_scenes><visual_scene>";
    for (int i = 0; i < 100000; ++i) deep += "<node>";
    AddAsset("d/deep.dae", deep);

    SetDaeReader(nullptr);
    EXPECT_EQ(TContainerFile::Get("d/good.dae?first", true)->GetState(), TAsset::kFailed) << "no reader yet";
    EXPECT_NE(LogText().find("ERROR: Collada File d/good.dae?first cannot be read"), std::string::npos);
    SetDaeReader(StandInReader);
    struct TCase {
        const char* name;
        int state;
        const char* log;  // expected in the log, or null
    };
    const TCase cases[] = {
        {"d/empty.dae", TAsset::kFailed, "ERROR: Collada File d/empty.dae has no root element."},
        {"d/other.dae", TAsset::kFailed, "ERROR: Collada File d/other.dae missing 'COLLADA' element."},
        {"d/broken.dae", TAsset::kFailed, "ERROR: Collada File d/broken.dae is not well-formed XML"},
        {"d/missing.dae", TAsset::kFailed, nullptr},
        {"d/good.dae?x", TAsset::kLoaded, nullptr},
        {"d/failing.dae", TAsset::kFailed, nullptr},
        {"d/deep.dae", TAsset::kFailed, "XML document d/deep.dae nests elements deeper than 256 levels"},
    };
    for (const TCase& test : cases) {
        TContainerFilePtr container = TContainerFile::Get(test.name, true);
        ASSERT_TRUE(container) << test.name;
        EXPECT_EQ(container->GetState(), test.state) << test.name;
        if (test.log) {
            EXPECT_NE(LogText().find(test.log), std::string::npos) << test.log;
        }
    }
    EXPECT_EQ(g_readerBases, (std::vector<std::string>{"d/good||COLLADA", "d/failing||COLLADA"}));

    // What the reader built is in the lists and registered under child names, also after a failure.
    const std::pair<const char*, const char*> read[] = {{"d/good.dae?x", "d/good"},
                                                        {"d/failing.dae", "d/failing"}};
    for (const auto& [name, base] : read) {
        TContainerFilePtr container = TContainerFile::Get(name, false);
        EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"box"}));
        EXPECT_EQ(Manager().FindAsset(TString(base) + "<box>"), container->FindMesh("box"));
        EXPECT_EQ(Manager().FindAsset(TString(base) + "<eye>"), container->FindCamera("eye"));
    }
}

}  // namespace
}  // namespace QN50
