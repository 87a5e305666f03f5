// SPDX-License-Identifier: MIT
// COLLADA documents: the hand-written fixtures (a cube, a skinned figure with two animations, a scene with a
// textured material and a static and a skinned part) loaded through the container on the loader thread;
// geometry, skin, skeleton, material and scene rules on small documents read directly; malformed documents
// that must fail with a status and build nothing from their broken parts.
#include "engine/model/dae_reader.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/model_effects.h"
#include "engine/model/p3d_convert.h"
#include "engine/model/skin_mesh.h"
#include "engine/render/proto/skin.pb.h"
#include "engine/render/renderer.h"
#include "tests/engine/model/model_test_support.h"
#include "tools/dae_writer.h"

namespace QN50 {
namespace {

// Finds the fixture below QN_SOURCE_DIR, or below the current folder when that variable is not
// set. The file is opened in binary mode so that its bytes reach the reader unchanged. A missing
// file records a failure but does not stop the test: the caller then goes on with an empty string.
std::string DaeFixture(const std::string& name) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/tests/fixtures/dae/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "fixture " << name;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Copies a list into a vector so that a test can index it and compare it whole. The list's
// iterators are reached through pointers, so the loop ends on Equals and not on a comparison of
// the pointers themselves. An empty list gives an empty vector.
template <class T>
std::vector<T> Items(const TKvList<T>& list) {
    std::vector<T> items;
    auto it = list.GetIterator();
    auto end = list.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) items.push_back(*it->Get());
    return items;
}

// Keeps the order of the list and its duplicates. The tests rely on both: two meshes made from one
// geometry have to show up as the same name twice, and a skin after the mesh it wraps.
template <class T>
std::vector<std::string> Names(const TKvList<std::shared_ptr<T>>& list) {
    std::vector<std::string> names;
    for (const auto& item : Items(list)) names.push_back(item->GetName().CStr());
    return names;
}

bool SameColor(const TColor& a, const TColor& b) {
    return !(a != b);
}

// The text with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // A text that is not found fails the test here. Without this a malformed-document case whose
    // pattern no longer matches would quietly hand the reader a valid document.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The tolerance is absolute and inclusive. A NaN on either side makes the comparison false, so a
// broken computation fails instead of passing by chance.
bool Near(float a, float b, float tolerance = 1e-5f) {
    return std::fabs(a - b) <= tolerance;
}

bool Near(const TVec3& a, const TVec3& b, float tolerance = 1e-5f) {
    return Near(a.x, b.x, tolerance) && Near(a.y, b.y, tolerance) && Near(a.z, b.z, tolerance);
}

// Sixteen separate comparisons with the same absolute tolerance, for translations as well as
// rotation terms. The matrices compared with it here have elements of about one or less, where
// 1e-5 is tight enough to tell them apart.
bool Near(const TMat4& a, const TMat4& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!Near(a.At(r, c), b.At(r, c), tolerance)) return false;
        }
    }
    return true;
}

// ---- small documents ----

// A source of float values read through an accessor with these params ("" for a param without a name).
std::string Source(const std::string& id, const std::string& values, const std::vector<std::string>& params,
                   const std::string& type = "float") {
    // The array's count is taken from the values themselves, split at white space, so a caller
    // cannot get it wrong by accident. The accessor's count is that number divided by the stride:
    // "0 0 0 1 0 0" with X, Y and Z has 6 values, a stride of 3 and 2 elements. A float4x4 source
    // has a stride of 16 whatever its params are. Other types need at least one param, because the
    // stride is a divisor.
    std::istringstream in(values);
    int32_t count = 0;
    for (std::string word; in >> word;) ++count;
    const int32_t stride = type == "float4x4" ? 16 : static_cast<int32_t>(params.size());
    std::string xml = "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\" count=\"" +
                      std::to_string(count) + "\">" + values + "</float_array><technique_common><accessor source=\"#" +
                      id + "-a\" count=\"" + std::to_string(count / stride) + "\" stride=\"" +
                      std::to_string(stride) + "\">";
    for (const std::string& name : params) {
        xml += name.empty() ? "<param type=\"" + type + "\"/>" : "<param name=\"" + name + "\" type=\"" + type + "\"/>";
    }
    return xml + "</accessor></technique_common></source>";
}

// The ids pos and verts are fixed because Group points its VERTEX input at verts. The default
// values are the four corners of a unit square, so position indices 0 to 3 are valid and 4 is the
// first one out of range.
std::string Positions(const std::string& values = "0 0 0  1 0 0  0 1 0  1 1 0") {
    return Source("pos", values, {"X", "Y", "Z"}) +
           "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>";
}

// The VERTEX input has offset 0, so the extra inputs bring offsets from 1 up and the p list
// interleaves them: with one more input, "0 0 1 0 2 0" is the corners (0,0), (1,0) and (2,0). The
// count is written as given and not compared with the list, which lets the malformed cases state a
// count that does not fit.
std::string Group(const std::string& element, int32_t count, const std::string& inputs, const std::string& p,
                  const std::string& material = "") {
    std::string xml = "<" + element + " count=\"" + std::to_string(count) + "\"";
    if (!material.empty()) xml += " material=\"" + material + "\"";
    return xml + "><input semantic=\"VERTEX\" source=\"#verts\" offset=\"0\"/>" + inputs + "<p>" + p + "</p></" +
           element + ">";
}

// The optional asset text goes in front of the body. Most small documents leave it out and so
// state no unit of length.
std::string Document(const std::string& body, const std::string& asset = "") {
    return "<COLLADA version=\"1.4.1\">" + asset + body + "</COLLADA>";
}

// The default id g is the one that the skins and scene nodes in these tests refer to as #g, and it
// becomes the name of the mesh.
std::string Geometry(const std::string& mesh, const std::string& id = "g") {
    return "<library_geometries><geometry id=\"" + id + "\"><mesh>" + mesh + "</mesh></geometry></library_geometries>";
}

// A visual scene "vs" named by the scene, of these nodes.
std::string Scene(const std::string& nodes) {
    return "<library_visual_scenes><visual_scene id=\"vs\">" + nodes +
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/></scene>";
}

// Gives the tests two ways into the reader. Read parses a text and hands its root straight to the
// document reader, which fills a TContainerContents that the test can look into even after a
// failure. Load adds the bytes as an asset and asks for the container, so that naming,
// registration and the loading state are covered too.
class ColladaTest : public test::ModelAssetTest {
protected:
    // Reads a document directly on this thread, under the container name d/doc.
    bool Read(const std::string& xml, TContainerContents& out, const char* name = "d/doc") {
        // The parser gets a writable copy and not the caller's const text. The copy is declared
        // before the document, so it lives until the reader has returned and the document is gone.
        std::string text = xml;
        pugi::xml_document document;
        std::string error;
        // The text has to be well-formed XML even in the malformed cases: a parse error is a test
        // failure here. Those cases are therefore about what the document says and not about its
        // syntax.
        EXPECT_TRUE(ParseDaeText(text.data(), text.size(), document, error)) << error << "\n" << xml;
        if (!document.document_element()) return false;
        // The result tells whether the document was read without a fault. The contents are filled
        // as reading goes on, so on false they still hold what was built, and the malformed cases
        // count it.
        return ReadColladaDocument(document.document_element(), name, "", out);
    }

    // The first mesh a document builds, as a static mesh.
    std::shared_ptr<TMeshImpl> FirstMesh(const TContainerContents& contents) {
        // Gives null both for an empty list and for a first mesh that is not a TMeshImpl. The
        // callers assert on the result before they use it.
        if (contents.meshes.IsEmpty()) return nullptr;
        return std::dynamic_pointer_cast<TMeshImpl>(contents.meshes.GetFirst());
    }

    // The bytes are added before the container is asked for, under the very name it is looked up
    // by. Callers look at the state straight after this, so loading has to be over by the time Get
    // returns.
    TContainerFilePtr Load(const std::string& name, const std::string& bytes) {
        AddAsset(name, bytes);
        TContainerFilePtr container = TContainerFile::Get(TString(name.c_str()), true);
        EXPECT_TRUE(container);
        return container;
    }
};

// ---- the fixtures through the container ----

TEST_F(ColladaTest, CubeOfTwoGroupsInCentimetres) {
    TContainerFilePtr container = Load("d/cube.dae", DaeFixture("cube.dae"));
    ASSERT_EQ(container->GetState(), TAsset::kLoaded);
    // One geometry with two groups gives two meshes, and both carry the geometry's name. The names
    // in the manager must still be unique, which is what the next expectations follow up.
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"box", "box"}));
    // Registered under the geometry id without the container's name, made unique by "_".
    std::vector<TMeshPtr> meshes = Items(container->GetMeshes());
    EXPECT_EQ(Manager().FindAsset("box"), meshes[0]);
    EXPECT_EQ(Manager().FindAsset("box_"), meshes[1]);
    EXPECT_EQ(container->FindAsset("box"), meshes[0]);
    EXPECT_EQ(Manager().FindAsset("d/cube<box>"), meshes[1]) << "the child name of both: the later registration";

    for (const TMeshPtr& mesh : meshes) {
        // Three faces of four corners, each corner one (position, normal, texture) triple used twice or once.
        ASSERT_EQ(mesh->GetVertexCount(), 12);
        // Each face is a square cut into two triangles: 3 faces of 2 triangles with 3 corners are
        // 18 indices, while the 4 corners of a face are shared and give 12 vertices.
        ASSERT_EQ(mesh->GetIndexCount(), 18);
        const TNormalVertex* v = mesh->GetNormalVertices();
        ASSERT_TRUE(v);
        for (int32_t i = 0; i < 12; ++i) {
            // The document's unit is the centimetre. If the reader ignored it, the coordinates
            // would come out a hundred times too large.
            EXPECT_TRUE(Near(std::fabs(v[i].position.x), 0.5f) && Near(std::fabs(v[i].position.z), 0.5f))
                << "positions in metres";
            EXPECT_TRUE(Near(v[i].normal.Length(), 1.0f)) << "normals as given";
            EXPECT_TRUE(Near(v[i].v, 1.0f) || Near(v[i].v, 0.25f)) << "v = 1 - t";
        }
    }
    const TNormalVertex& first = meshes[0]->GetNormalVertices()[0];
    EXPECT_TRUE(Near(first.position, TVec3(-0.5f, -0.5f, -0.5f)));
    EXPECT_TRUE(Near(first.normal, TVec3(0, 0, -1)));
    EXPECT_TRUE(Near(first.u, 0.0f) && Near(first.v, 1.0f));
    const uint16_t* indices = meshes[0]->GetIndices();
    // Vertices are numbered in the order in which the index list first names them. The first
    // square is therefore 0 to 3, and its two triangles meet along the diagonal from 0 to 2.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    ASSERT_EQ(Names(container->GetModels()), (std::vector<std::string>{"Scene"}));
    TModelPtr model = container->FindModel("Scene");
    std::vector<TModel::TModelMeshData> parts = Items(model->GetParts());
    ASSERT_EQ(parts.size(), 2u);
    for (size_t i = 0; i < parts.size(); ++i) {
        // The parts come in the order of the meshes although both have the same name, so the
        // comparison is by pointer.
        EXPECT_EQ(parts[i].mesh, meshes[i]);
        EXPECT_STREQ(parts[i].nodeId.CStr(), "cube");
        EXPECT_FALSE(parts[i].effect) << "no material library";
    }
    EXPECT_TRUE(Near(model->GetTransform(), TMat4())) << "node transforms do not move the parts";
}

TEST_F(ColladaTest, SkinnedFigureWithTwoAnimations) {
    // The same figure is loaded in metres and in centimetres. Everything that is a length has to
    // shrink with the unit: positions, bind matrices, bones and animation keys. Rotations, weights
    // and scale factors must stay as they are. A unit applied in one place and forgotten in
    // another shows up in the second round.
    for (const char* unit : {"1", "0.01"}) {
        SCOPED_TRACE(unit);
        const float scale = std::stof(unit);
        std::string text = DaeFixture("skinned.dae");
        // Nine is the length of the text meter="1", quotes included. For the first unit this puts
        // the same text back.
        text.replace(text.find("meter=\"1\""), 9, std::string("meter=\"") + unit + "\"");
        // Each round needs its own container name, because the first container is still registered
        // when the second one is loaded.
        const std::string name = std::string("d/figure") + (scale == 1.0f ? "1" : "2") + ".dae";
        TContainerFilePtr container = Load(name, text);
        ASSERT_EQ(container->GetState(), TAsset::kLoaded);

        EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"body", "bodySkin"}));
        auto skin = std::dynamic_pointer_cast<TSkinMesh>(container->FindMesh("bodySkin"));
        ASSERT_TRUE(skin);
        EXPECT_EQ(skin->GetInnerMesh(), container->FindMesh("body"));
        // Bottom row on the hip, middle row on both (equal weights list the higher joint first), top row on
        // the spine; vertex 2 is made from position 3, vertex 4 from position 5.
        const std::vector<TBoneRecord>& records = skin->GetBoneRecords();
        ASSERT_EQ(records.size(), 6u);
        const uint16_t none = TBoneRecord::kNoBone;
        // Records are stored per vertex of the mesh and not per position of the document. Slots
        // without an influence hold kNoBone and weight 0, and come last.
        EXPECT_EQ(records[0].bones, (std::array<uint16_t, 4>{0, none, none, none}));
        EXPECT_EQ(records[0].weights, (std::array<float, 4>{1, 0, 0, 0}));
        EXPECT_EQ(records[2].bones, (std::array<uint16_t, 4>{1, 0, none, none}));
        EXPECT_EQ(records[2].weights, (std::array<float, 4>{0.5f, 0.5f, 0, 0}));
        EXPECT_EQ(records[4].bones, (std::array<uint16_t, 4>{1, none, none, none}));
        EXPECT_EQ(skin->GetBoneNames(), (std::vector<TString>{"Hip", "Spine"}));
        QnProtoBuf::Skin saved;
        skin->SaveToP3d(saved);
        ASSERT_EQ(saved.bind_matrices_size(), 2);
        TMat4 spineBind;
        FromP3d(saved.bind_matrices(1), spineBind);
        // Row 1, column 3 is the translation along y. The spine joint sits one document unit up,
        // so its inverse bind matrix moves it down by that much, while the bone's own matrix,
        // checked further down, moves it up.
        EXPECT_TRUE(Near(spineBind.At(1, 3), -scale)) << "the joint's bind position follows the unit";

        // The skeleton from the common root: bones by sid, a node without one is NOT_A_BONE.
        auto model = std::dynamic_pointer_cast<TSkinnedModel>(container->FindModel("Figure"));
        ASSERT_TRUE(model);
        ASSERT_TRUE(model->GetSkeleton());
        const std::vector<TBone>& bones = model->GetSkeleton()->GetBones();
        ASSERT_EQ(bones.size(), 3u);
        EXPECT_STREQ(model->GetSkeleton()->GetName().CStr(), "Hip");
        const char* expected[3][2] = {{"Hip", "hip"}, {"Spine", "spine"}, {"NOT_A_BONE", "head"}};
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_STREQ(bones[i].GetName().CStr(), expected[i][0]);
            EXPECT_STREQ(bones[i].GetNodeId().CStr(), expected[i][1]);
            // The three bones form a chain, listed from the root down: the parents are -1 for the
            // root, then 0 and 1. The node without a sid keeps its place in the chain.
            EXPECT_EQ(bones[i].GetParent(), i - 1);
        }
        EXPECT_TRUE(Near(bones[1].GetBindMatrix().At(1, 3), scale));
        // In the rest pose the skin leaves every vertex where the mesh has it.
        std::vector<TModel::TModelMeshData> parts = Items(model->GetParts());
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].mesh, skin);
        EXPECT_STREQ(parts[0].nodeId.CStr(), "figure");
        // The pose is a copy, so skinning works on a skeleton of its own and not on the one that
        // belongs to the model.
        auto pose = std::make_shared<TSkeleton>(*model->GetSkeleton());
        skin->Skin(pose);
        for (int32_t i = 0; i < 6; ++i) {
            // At rest each bone's placement and its inverse bind matrix cancel out, so the
            // vertices must not move. This holds in the centimetre round only if both were scaled
            // by the same factor.
            EXPECT_TRUE(Near(skin->GetNormalVertices()[i].position, skin->GetInnerMesh()->GetNormalVertices()[i].position));
        }
        // Vertices come in the order the index list first names their positions: 0 1 3 2 5 4.
        EXPECT_TRUE(Near(skin->GetInnerMesh()->GetNormalVertices()[4].position, TVec3(0.1f, 2, 0) * scale));

        // One animation per library, both named "animation"; keys decomposed into rotation, translation and
        // scale; targets naming a matrix element or another transform are not read.
        std::vector<TAnimationPtr> animations = Items(container->GetAnimations());
        ASSERT_EQ(animations.size(), 2u);
        auto bend = std::dynamic_pointer_cast<TSkeletalAnimation>(animations[0]);
        auto stretch = std::dynamic_pointer_cast<TSkeletalAnimation>(animations[1]);
        ASSERT_TRUE(bend && stretch);
        EXPECT_STREQ(bend->GetName().CStr(), "animation");
        EXPECT_STREQ(stretch->GetName().CStr(), "animation");
        EXPECT_FLOAT_EQ(bend->GetLength(), 1.0f);
        EXPECT_FLOAT_EQ(stretch->GetLength(), 2.0f);
        ASSERT_EQ(bend->GetChannels().size(), 1u);
        ASSERT_EQ(stretch->GetChannels().size(), 1u);
        const TAnimationChannel& turn = bend->GetChannels()[0];
        EXPECT_STREQ(turn.nodeId.CStr(), "spine");
        ASSERT_EQ(turn.rotations.size(), 3u);
        // The sine and the cosine of 45 degrees are both the square root of 0.5, so the expected
        // matrix is a turn of 45 degrees about z.
        const float c = std::sqrt(0.5f);
        // The quaternion is turned back into a matrix for the comparison, because a quaternion and
        // its negative stand for the same rotation.
        TMat4 rotated = QuatToMatrix(turn.rotations[1]);
        EXPECT_TRUE(Near(rotated, TMat4(c, -c, 0, 0, c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1e-5f))
            << "the key's rotation comes back from its quaternion";
        EXPECT_TRUE(Near(turn.translations[1], TVec3(0, scale, 0)));
        EXPECT_TRUE(Near(turn.scales[1], TVec3(1, 1, 1)));
        const TAnimationChannel& grow = stretch->GetChannels()[0];
        EXPECT_TRUE(Near(grow.translations[1], TVec3(0, 1.5f * scale, 0)));
        // A scale factor is a ratio, so it is 2 in both rounds while the translation above follows
        // the unit.
        EXPECT_TRUE(Near(grow.scales[1], TVec3(2, 1, 1)));
        // A w of 1 is no rotation at all: the stretch along x must be taken out of the matrix
        // before the rotation is read from it, or it would leak into the quaternion.
        EXPECT_TRUE(Near(grow.rotations[1].w, 1.0f));
    }
}

TEST_F(ColladaTest, SceneWithATexturedMaterialAndAStaticAndASkinnedPart) {
    // The picture has to be there before the document is loaded, since the material looks up its
    // texture during the load. It is expected in the textures folder beside the document.
    AddAsset("d/textures/quad.png", DaeFixture("textures/quad.png"));
    TContainerFilePtr container = Load("d/scene.dae", DaeFixture("scene.dae"));
    ASSERT_EQ(container->GetState(), TAsset::kLoaded);
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"panel", "bar", "barSkin"}));
    auto model = std::dynamic_pointer_cast<TSkinnedModel>(container->FindModel("Scene"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->GetSkeleton());
    EXPECT_EQ(model->GetSkeleton()->GetBones().size(), 2u);
    std::vector<TModel::TModelMeshData> parts = Items(model->GetParts());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].mesh, container->FindMesh("panel"));
    // A part is known by the id of the node that places it. The skinned part points to the skin
    // and not to the mesh inside it, although both are in the container's list.
    EXPECT_STREQ(parts[0].nodeId.CStr(), "panel");
    EXPECT_EQ(parts[1].mesh, container->FindMesh("barSkin"));
    EXPECT_STREQ(parts[1].nodeId.CStr(), "bar");

    // The blinn material: white diffuse under the sampler's texture, nearest filtering, mirrored across,
    // Gouraud shading, no culling. The material names an effect defined after it.
    auto panel = std::dynamic_pointer_cast<T3dEffect>(parts[0].effect);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->GetTexture());
    EXPECT_STREQ(panel->GetTexture()->GetName().CStr(), "d/textures/quad.png");
    EXPECT_TRUE(SameColor(panel->GetMaterial().diffuse, TColor(1, 1, 1, 1)));
    EXPECT_TRUE(SameColor(panel->GetMaterial().emissive, TColor(1, 1, 1, 1)));
    EXPECT_TRUE(SameColor(panel->GetMaterial().specular, TColor(0.5f, 0.5f, 0.5f, 1)));
    EXPECT_FLOAT_EQ(panel->GetMaterial().power, 20.0f);
    EXPECT_EQ(panel->GetFilter(), 0);
    EXPECT_EQ(panel->GetAddressU(), 2);
    EXPECT_EQ(panel->GetAddressV(), 1);
    EXPECT_EQ(panel->GetShadeMode(), 2);
    EXPECT_EQ(panel->GetCullMode(), 1);
    auto bar = std::dynamic_pointer_cast<T3dEffect>(parts[1].effect);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->GetTexture());
    EXPECT_TRUE(SameColor(bar->GetMaterial().diffuse, TColor(0.5f, 0.5f, 0.5f, 1)));
    EXPECT_TRUE(SameColor(bar->GetMaterial().emissive, TColor(0, 1, 0, 1)));

    // Inside the manager a child is called by the container's name without its extension, followed
    // by the child's name in angle brackets.
    EXPECT_EQ(Manager().FindAsset("d/scene<Scene>"), model);
    EXPECT_EQ(Manager().FindAsset("d/scene<animation>"), container->FindAnimation("animation"));
}

// ---- geometry rules ----

TEST_F(ColladaTest, GeometryRules) {
    const std::string normals = Source("n", "0 0 1", {"X", "Y", "Z"});
    const std::string colors3 = Source("c", "1 0 0", {"R", "G", "B"});
    const std::string colors4 = Source("c", "1 0 0 0.5", {"R", "G", "B", "A"});
    // Each case is the inside of one mesh element and a check on the first mesh it gives. Unless a
    // case is about them, normals, colours or texture coordinates are simply absent.
    struct TCase {
        const char* name;
        std::string mesh;
        std::function<void(TMeshImpl&)> check;
    };
    // The unnamed param is the least obvious case. With the params X, none and Z the second
    // element, 4 5 6, gives 4 and 6, and these fill the position from the front: the result is (4,
    // 6, 0), so Z lands in y. The remaining component stays 0. Likewise, the accessor in the case
    // after it names its source instead of the array and still gets that source's values.
    const std::vector<TCase> cases = {
        {"normals win over colours",
         Positions() + normals + colors3 +
             Group("triangles", 1,
                   "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/><input semantic=\"COLOR\" source=\"#c\" "
                   "offset=\"1\"/>",
                   "0 0 0 1 0 0 2 0 0"),
         [](TMeshImpl& m) {
             ASSERT_TRUE(m.HasNormalVertices());
             EXPECT_EQ(m.GetNormalVertices()[0].normal, TVec3(0, 0, 1));
         }},
        {"colours without alpha are opaque",
         Positions() + colors3 +
             Group("triangles", 1, "<input semantic=\"COLOR\" source=\"#c\" offset=\"1\"/>", "0 0 1 0 2 0"),
         [](TMeshImpl& m) {
             ASSERT_TRUE(m.GetColorVertices());
             // The colour is packed with alpha in the top byte, then red, green and blue. Three
             // components of 1 0 0 therefore give FF for the alpha that was left out and FF for
             // red.
             EXPECT_EQ(m.GetColorVertices()[0].color, 0xFFFF0000u);
         }},
        {"a fourth colour component is the alpha",
         Positions() + colors4 +
             Group("triangles", 1, "<input semantic=\"COLOR\" source=\"#c\" offset=\"1\"/>", "0 0 1 0 2 0"),
         [](TMeshImpl& m) {
             ASSERT_TRUE(m.GetColorVertices());
             // An alpha of 0.5 is 127.5 out of 255 and is cut down to 127, which is 7F. A
             // conversion that rounds would give 80.
             EXPECT_EQ(m.GetColorVertices()[0].color, 0x7FFF0000u);
         }},
        {"texture coordinates of set 1 are not used",
         Positions() + Source("t", "0.25 0.5", {"S", "T"}) +
             Group("triangles", 1, "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\" set=\"1\"/>",
                   "0 0 1 0 2 0"),
         [](TMeshImpl& m) {
             EXPECT_EQ(m.GetNormalVertices()[0].u, 0.0f);
             // Without usable coordinates v is plainly 0. The turn to 1 - t applies to a T that
             // was read, otherwise this would be 1.
             EXPECT_EQ(m.GetNormalVertices()[0].v, 0.0f);
         }},
        {"S and T give v = 1 - T",
         Positions() + Source("t", "0.25 0.75", {"S", "T"}) +
             Group("triangles", 1, "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/>", "0 0 1 0 2 0"),
         [](TMeshImpl& m) {
             EXPECT_EQ(m.GetNormalVertices()[0].u, 0.25f);
             // Quarters are exact in binary, so 1 - 0.75 can be compared with 0.25 without a
             // tolerance.
             EXPECT_EQ(m.GetNormalVertices()[0].v, 0.25f);
         }},
        {"S alone gives v = 0",
         Positions() + Source("t", "0.25", {"S"}) +
             Group("triangles", 1, "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/>", "0 0 1 0 2 0"),
         [](TMeshImpl& m) {
             EXPECT_EQ(m.GetNormalVertices()[0].u, 0.25f);
             // There is no T to turn over, so v stays 0 and does not become 1 - 0.
             EXPECT_EQ(m.GetNormalVertices()[0].v, 0.0f);
         }},
        {"an unnamed param skips its value",
         Source("pos", "1 2 3  4 5 6  7 8 9", {"X", "", "Z"}) +
             "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>" +
             Group("triangles", 1, "", "0 1 2"),
         [](TMeshImpl& m) { EXPECT_EQ(m.GetNormalVertices()[1].position, TVec3(4, 6, 0)); }},
        {"an accessor reads its own source's array",
         "<source id=\"pos\"><float_array id=\"x\" count=\"9\">1 2 3 4 5 6 7 8 9</float_array><technique_common>"
         "<accessor source=\"#pos\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
         "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
         "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>" +
             Group("triangles", 1, "", "0 1 2"),
         [](TMeshImpl& m) { EXPECT_EQ(m.GetNormalVertices()[2].position, TVec3(7, 8, 9)); }},
        {"lists broken across lines",
         Positions("0 0 0\n\t1 0 0\r\n 0 1 0\n1 1 0\n") + Group("triangles", 2, "", "0 1 2\n\t2 1\n 3"),
         [](TMeshImpl& m) {
             // Tabs, carriage returns and line feeds separate numbers just as spaces do. The
             // triangles 0 1 2 and 2 1 3 share an edge, so 6 indices need 4 vertices.
             EXPECT_EQ(m.GetVertexCount(), 4);
             EXPECT_EQ(m.GetIndexCount(), 6);
             EXPECT_EQ(m.GetNormalVertices()[3].position, TVec3(1, 1, 0));
         }},
        {"repeated triples share a vertex",
         Positions() + Group("triangles", 2, "", "0 1 2 2 1 0"),
         [](TMeshImpl& m) {
             // The second triangle is the first one backwards. Its corners reuse the 3 vertices,
             // and the turned order has to survive in the indices.
             EXPECT_EQ(m.GetVertexCount(), 3);
             EXPECT_EQ(std::vector<uint16_t>(m.GetIndices(), m.GetIndices() + 6),
                       (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
         }},
        {"strips read whole vertices of their first list", Positions() + Group("tristrips", 1, "", "0 1 2 3"),
         [](TMeshImpl& m) {
             // For strips and fans the count attribute is the number of p lists and not of
             // triangles, hence 1 here. The four corners stay four indices: the strip is passed on
             // as a strip and not unrolled into a triangle list.
             EXPECT_EQ(m.GetPrimitiveType(), TRenderer::kTriangleStrip);
             EXPECT_EQ(m.GetIndexCount(), 4);
         }},
        {"fans", Positions() + Group("trifans", 1, "", "0 1 3 2"),
         [](TMeshImpl& m) {
             EXPECT_EQ(m.GetPrimitiveType(), TRenderer::kTriangleFan);
             EXPECT_EQ(m.GetIndexCount(), 4);
         }},
        {"lines", Positions() + Group("lines", 2, "", "0 1 2 3"),
         [](TMeshImpl& m) {
             // For separate lines the count is the number of lines: 2 lines of 2 corners are 4
             // indices.
             EXPECT_EQ(m.GetPrimitiveType(), TRenderer::kLineList);
             EXPECT_EQ(m.GetIndexCount(), 4);
         }},
        {"line strips", Positions() + Group("linestrip", 1, "", "0 1 3"),
         [](TMeshImpl& m) {
             EXPECT_EQ(m.GetPrimitiveType(), TRenderer::kLineStrip);
             EXPECT_EQ(m.GetIndexCount(), 3);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TContainerContents out;
        EXPECT_TRUE(Read(Document(Geometry(c.mesh)), out));
        std::shared_ptr<TMeshImpl> mesh = FirstMesh(out);
        ASSERT_TRUE(mesh);
        // A fatal assertion inside a check ends that check alone, and the loop goes on with the
        // next case. The trace above tells which case a failure belongs to.
        c.check(*mesh);
    }
}

// ---- groups beyond 16-bit indices ----

// The primitives a list of corners draws, each the tuple of its corners in drawing order (a strip's odd
// triangles turned, as the renderer turns them; a line's third corner -1).
using TPrimitive = std::array<int32_t, 3>;
// Turns an index list back into what is drawn, so that meshes cut in different places can be
// compared with the group they came from. Corners left over at the end that do not complete a
// primitive are dropped. The loop conditions add to the index instead of subtracting from n,
// because n is unsigned and an empty list would wrap around.
std::vector<TPrimitive> Primitives(int32_t type, const std::vector<int32_t>& c) {
    std::vector<TPrimitive> out;
    const size_t n = c.size();
    switch (type) {
        case TRenderer::kTriangleList:
            for (size_t i = 0; i + 2 < n; i += 3) out.push_back({c[i], c[i + 1], c[i + 2]});
            break;
        case TRenderer::kLineList:
            for (size_t i = 0; i + 1 < n; i += 2) out.push_back({c[i], c[i + 1], -1});
            break;
        case TRenderer::kTriangleStrip:
            for (size_t k = 0; k + 2 < n; ++k) {
                // In a strip 0 1 2 3 the first triangle is (0, 1, 2) and the second is (2, 1, 3),
                // with its first two corners swapped. A mesh that took up a strip at an odd corner
                // without correcting for it would have the opposite winding from there on, and the
                // comparison would show it.
                out.push_back(k % 2 ? TPrimitive{c[k + 1], c[k], c[k + 2]} : TPrimitive{c[k], c[k + 1], c[k + 2]});
            }
            break;
        case TRenderer::kTriangleFan:
            // All triangles of a fan meet in its first corner: 0 1 3 2 gives (0, 1, 3) and (0, 3,
            // 2). A fan that is cut has to begin each further mesh with that same corner.
            for (size_t k = 1; k + 1 < n; ++k) out.push_back({c[0], c[k], c[k + 1]});
            break;
        case TRenderer::kLineStrip:
            for (size_t k = 0; k + 1 < n; ++k) out.push_back({c[k], c[k + 1], -1});
            break;
    }
    return out;
}

TEST_F(ColladaTest, AGroupBeyond16BitIndicesIsReadAsSeveralMeshes) {
    struct TCase {
        const char* element;
        int32_t type;
        // The group's corners, each a position index (position i lies at x = i).
        std::vector<int32_t> corners;
        size_t meshes;
    };
    // Corners that each name a position of their own, the quickest way past the limit: 70002
    // corners are 70002 different vertices, more than the 65536 that a 16-bit index can reach.
    const auto distinct = [](size_t n) {
        std::vector<int32_t> corners(n);
        for (size_t i = 0; i < n; ++i) corners[i] = static_cast<int32_t>(i);
        return corners;
    };
    // A strip whose fourth corner repeats its first: the 65537th distinct vertex comes at an odd corner.
    std::vector<int32_t> strip = distinct(140001);
    // With corner 3 repeating position 0, corner i is the i-th distinct vertex from corner 4 on,
    // so the 65537th is met at corner 65537. Without the repeat it would be corner 65536, an even
    // one, and the harder cut would go untested. About 140000 vertices are more than twice 65536,
    // so three meshes are needed.
    strip[3] = 0;
    // Triangles whose corners are made again and again by later ones: shared vertices stay shared.
    std::vector<int32_t> shared = distinct(80001);
    // Each seventh corner goes back to a position about half as far along: corner 7 names position
    // 3, which corner 3 has used already. Far more than 65536 different positions remain, so the
    // group is still cut, and a vertex used on both sides of a cut has to exist in both meshes.
    for (size_t i = 0; i < shared.size(); i += 7) shared[i] = static_cast<int32_t>(i / 2);
    const std::vector<TCase> cases = {
        {"triangles", TRenderer::kTriangleList, distinct(70002), 2},
        {"triangles", TRenderer::kTriangleList, shared, 2},
        {"lines", TRenderer::kLineList, distinct(70002), 2},
        {"tristrips", TRenderer::kTriangleStrip, strip, 3},
        {"trifans", TRenderer::kTriangleFan, distinct(70001), 2},
        {"linestrip", TRenderer::kLineStrip, distinct(70001), 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.element + std::string(" of ") + std::to_string(c.corners.size()) + " corners");
        // One more than the highest index used, so that all the corners are in range. Positions
        // that no corner names may be among them and must not turn up as vertices.
        const int32_t positions = *std::max_element(c.corners.begin(), c.corners.end()) + 1;
        std::string values, p;
        for (int32_t i = 0; i < positions; ++i) values += std::to_string(i) + " 0 0 ";
        for (int32_t corner : c.corners) p += std::to_string(corner) + " ";
        const int32_t perPrimitive = c.type == TRenderer::kTriangleList ? 3 : c.type == TRenderer::kLineList ? 2 : 0;
        // Lists of triangles or lines state how many primitives they hold, for example 70002 / 3 =
        // 23334. Strips and fans state the number of their p lists, which is one.
        const int32_t count = perPrimitive ? static_cast<int32_t>(c.corners.size()) / perPrimitive : 1;
        TContainerContents out;
        ASSERT_TRUE(Read(Document(Geometry(Positions(values) + Group(c.element, count, "", p))), out));
        ASSERT_EQ(out.meshes.GetCount(), c.meshes);
        std::vector<TPrimitive> drawn;
        // The name expected in the manager, growing by one underscore per mesh, while the name
        // stored in the mesh itself remains g.
        std::string registered = "g";
        for (const TMeshPtr& item : Items(out.meshes)) {
            auto mesh = std::dynamic_pointer_cast<TMeshImpl>(item);
            ASSERT_TRUE(mesh);
            EXPECT_EQ(std::string(mesh->GetName().CStr()), "g");
            // Each registered as the meshes of one geometry are: the name, then with one more "_" each.
            EXPECT_EQ(Manager().FindAsset(registered.c_str()), item);
            registered += "_";
            EXPECT_EQ(mesh->GetPrimitiveType(), c.type);
            EXPECT_LE(mesh->GetVertexCount(), 65536);
            // Every vertex a mesh holds is drawn, and no two hold one position.
            std::vector<int32_t> corners;
            std::vector<bool> used(static_cast<size_t>(mesh->GetVertexCount()));
            std::vector<int32_t> seen;
            for (int32_t i = 0; i < mesh->GetIndexCount(); ++i) {
                const uint16_t index = mesh->GetIndices()[i];
                // This check comes before the index is used for the flags and the vertices below,
                // where a wrong one would read or write out of bounds.
                if (index >= mesh->GetVertexCount()) FAIL() << "index " << index << " beyond the vertices";
                used[index] = true;
                // The position's x is its number in the document, so the corner can be read back
                // from the vertex. A float holds whole numbers exactly up to 2^24, far above the
                // 140000 or so used here.
                corners.push_back(static_cast<int32_t>(mesh->GetNormalVertices()[index].position.x));
            }
            EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
            for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
                seen.push_back(static_cast<int32_t>(mesh->GetNormalVertices()[v].position.x));
            }
            std::sort(seen.begin(), seen.end());
            // After sorting, equal numbers lie next to each other, so finding no such pair means
            // that a mesh holds each position once.
            EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
            const std::vector<TPrimitive> primitives = Primitives(c.type, corners);
            drawn.insert(drawn.end(), primitives.begin(), primitives.end());
        }
        // Together the meshes draw the group's primitives, each once, in order and winding.
        EXPECT_TRUE(drawn == Primitives(c.type, c.corners));
        // Cutting a group is not a fault, so the read above succeeds, but the log names the
        // geometry, the element and the number of meshes.
        EXPECT_NE(LogText().find("Collada document d/doc: geometry g: a <" + std::string(c.element) +
                                 "> group of more than 65536 distinct vertices is drawn as " +
                                 std::to_string(c.meshes) + " meshes"),
                  std::string::npos)
            << LogText();
    }
}

TEST_F(ColladaTest, ASkinnedGroupBeyond16BitIndicesKeepsEachVertexsInfluences) {
    // The ground a common exporter writes: texture coordinates indexed per corner, every corner a vertex
    // of its own, 70,002 of them in the one group; its rows blend from the first joint to the second.
    tools::TDaeGridOptions options;
    options.size = 109;
    options.skinned = true;
    options.cornerTexCoords = true;
    // 23334 triangles of 3 corners are the 70002 vertices that take the group over the limit.
    options.triangles = 23334;
    options.material = true;
    TContainerFilePtr container = Load("d/ground.dae", tools::WriteGridDocument(options));
    ASSERT_EQ(container->GetState(), TAsset::kLoaded) << LogText();
    // Both halves of the geometry come first, then one skin for each half. A skin shares its
    // vertex numbering with one mesh, so the cut has to be carried through to the skins.
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"tile0", "tile0", "skin0", "skin0"}));
    ASSERT_EQ(container->GetModels().GetCount(), 1u);
    const std::vector<TModel::TModelMeshData> parts = Items(container->GetModels().GetFirst()->GetParts());
    ASSERT_EQ(parts.size(), 2u);
    int32_t indices = 0;
    for (const TModel::TModelMeshData& part : parts) {
        auto skin = std::dynamic_pointer_cast<TSkinMesh>(part.mesh);
        ASSERT_TRUE(skin);
        EXPECT_TRUE(part.effect) << "both parts draw";
        ASSERT_EQ(skin->GetBoneNames().size(), 2u);
        EXPECT_EQ(std::string(skin->GetBoneNames()[1].CStr()), "J1");
        const std::shared_ptr<TMeshImpl>& inner = skin->GetInnerMesh();
        ASSERT_TRUE(inner);
        EXPECT_LE(inner->GetVertexCount(), 65536);
        indices += inner->GetIndexCount();
        ASSERT_EQ(skin->GetBoneRecords().size(), static_cast<size_t>(inner->GetVertexCount()));
        // Every vertex's record is its own position's: row r of the ground weighs r / 109 on the second joint.
        for (int32_t q = 0; q < inner->GetVertexCount(); ++q) {
            // The rows of the ground are 0.1 apart in z, so this gives back the row number.
            // Rounding removes the small error left by the division.
            const float row = std::round(inner->GetNormalVertices()[q].position.z / 0.1f);
            const TBoneRecord& record = skin->GetBoneRecords()[static_cast<size_t>(q)];
            float first = 0.0f, second = 0.0f;
            // Influences are sorted by weight, so the same joint can be in the first slot of one
            // vertex and the second of another. The weights are therefore gathered by joint
            // number. The loop ends at the first empty slot.
            for (size_t k = 0; k < 4 && record.bones[k] != TBoneRecord::kNoBone; ++k) {
                (record.bones[k] == 0 ? first : second) += record.weights[k];
            }
            // Neighbouring rows differ by 1/109, about 0.009, which is well above the tolerance. A
            // vertex that was given the record of another row would be noticed, as happens when
            // the second mesh looks up its influences with the first one's numbering.
            ASSERT_NEAR(second, row / 109.0f, 1e-3f) << "vertex " << q;
            ASSERT_NEAR(first, 1.0f - row / 109.0f, 1e-3f) << "vertex " << q;
        }
    }
    // The triangles share no edge between the meshes that would have to be repeated, so the two
    // index counts add up to exactly the corners of the document.
    EXPECT_EQ(indices, 70002) << "every corner drawn once";
    EXPECT_NE(LogText().find("Collada document d/ground: geometry tile0: a <triangles> group of more than 65536 "
                             "distinct vertices is drawn as 2 meshes"),
              std::string::npos)
        << LogText();
}

// ---- skins ----

// A triangle of three positions skinned to six joints: position 0 has the influences under test.
std::string SkinDocument(const std::string& weights, const std::string& vcount, const std::string& v,
                         const std::string& count = "count=\"3\"", const std::string& joints = "A B C D E F") {
    // Each of the six joints gets the identity as its inverse bind matrix, so a joint does not
    // move the triangle by itself. The six matrices are one source of 96 numbers.
    const std::string binds = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
    std::string allBinds;
    for (int i = 0; i < 6; ++i) allBinds += binds;
    // The vcount text gives the number of influences for each position, and v holds a joint index
    // and a weight index for each influence. With "3 0 0" and "2 0 0 1 1 2", position 0 has joint
    // 2 with weight 0, joint 0 with weight 1 and joint 1 with weight 2. The count argument is the
    // entire attribute, so that a case can leave it out. The number of joints is fixed at six
    // whatever names are passed.
    return Document(
        Geometry(Positions("0 0 0  1 0 0  0 1 0") + Group("triangles", 1, "", "0 1 2")) +
        "<library_controllers><controller id=\"k\"><skin source=\"#g\">"
        "<source id=\"j\"><Name_array id=\"j-a\" count=\"6\">" + joints +
        "</Name_array><technique_common><accessor source=\"#j-a\" count=\"6\"><param name=\"JOINT\" "
        "type=\"name\"/></accessor></technique_common></source>" +
        Source("b", allBinds, {"TRANSFORM"}, "float4x4") + Source("w", weights, {"WEIGHT"}) +
        "<joints><input semantic=\"JOINT\" source=\"#j\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#b\"/>"
        "</joints><vertex_weights " + count +
        "><input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" "
        "offset=\"1\"/><vcount>" + vcount + "</vcount><v>" + v +
        "</v></vertex_weights></skin></controller></library_controllers>" +
        Scene("<node id=\"root\" sid=\"A\"/><node id=\"n\"><instance_controller url=\"#k\"><skeleton>#root</skeleton>"
              "</instance_controller></node>"));
}

TEST_F(ColladaTest, InfluencesAreSortedCutToFourAndRenormalised) {
    const uint16_t none = TBoneRecord::kNoBone;
    struct TCase {
        const char* name;
        std::string document;
        // What vertex 0 should hold. A kNoBone with a weight above 0 is not an empty slot: it is
        // the bind shape, the vertex as it stands without a joint. A vertex without usable
        // influences therefore has kNoBone first with the full weight of 1.
        std::array<uint16_t, 4> bones;
        std::array<float, 4> weights;
    };
    // With six influences the two lightest, 0.1 and 0.2, go. The rest add up to 1.8 and are
    // divided by it, so 0.6 becomes one third and the sum is 1 again. At equal weights "3 0 5 0"
    // puts joint 5 before 3, and -1 comes before joint 4. Weights that add up to 0 cannot be
    // divided by their sum and are replaced by the bind shape. Without a count attribute the
    // influences listed are not used at all.
    const std::vector<TCase> cases = {
        {"heaviest first", SkinDocument("0.5 0.3 0.2", "3 0 0", "2 0 0 1 1 2"), {2, 0, 1, none}, {0.5f, 0.3f, 0.2f, 0}},
        {"six influences keep the four heaviest",
         SkinDocument("0.1 0.2 0.3 0.4 0.5 0.6", "6 0 0", "0 0 1 1 2 2 3 3 4 4 5 5"),
         {5, 4, 3, 2},
         {0.6f / 1.8f, 0.5f / 1.8f, 0.4f / 1.8f, 0.3f / 1.8f}},
        {"equal weights: the higher joint first", SkinDocument("0.5", "2 0 0", "3 0 5 0"), {5, 3, none, none},
         {0.5f, 0.5f, 0, 0}},
        {"the bind shape (-1) ranks above every joint", SkinDocument("0.5", "2 0 0", "4 0 -1 0"),
         {none, 4, none, none}, {0.5f, 0.5f, 0, 0}},
        {"no influences", SkinDocument("0.5", "0 1 1", "1 0 1 0"), {none, none, none, none}, {1, 0, 0, 0}},
        {"no vcount entry", SkinDocument("0.5", "", ""), {none, none, none, none}, {1, 0, 0, 0}},
        {"vertex weights without a count", SkinDocument("0.5", "1 1 1", "1 0 1 0 1 0", ""), {none, none, none, none},
         {1, 0, 0, 0}},
        {"weights that add up to nothing", SkinDocument("0 0", "2 0 0", "1 0 2 1"), {none, none, none, none},
         {1, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TContainerContents out;
        EXPECT_TRUE(Read(c.document, out));
        // The document gives the plain mesh and then the skin built on it, so the skin is the last
        // one.
        auto skin = std::dynamic_pointer_cast<TSkinMesh>(Items(out.meshes).back());
        ASSERT_TRUE(skin);
        // The triangle's index list starts with 0, so vertex 0 is position 0, the one that carries
        // the influences under test.
        const TBoneRecord& record = skin->GetBoneRecords()[0];
        EXPECT_EQ(record.bones, c.bones);
        // The cut weights are quotients, so they are compared to within a few units in the last
        // place and not bit by bit.
        for (size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(record.weights[k], c.weights[k]) << k;
    }
}

// ---- skeletons and scenes ----

TEST_F(ColladaTest, SkeletonRootsAndSceneParts) {
    // The group names the material symbol sym. The scenes in the first half define no such
    // material, the document at the end does.
    const std::string mesh = Positions() + Group("triangles", 1, "", "0 1 2", "sym");
    // The skin has a single joint, B, and an influence for the first position alone. Where the
    // skeleton begins does not depend on that joint: in the second case below the first bone is A,
    // which has no B under it. It follows from the skeleton elements of the scene.
    const std::string skin = "<library_controllers><controller id=\"k\"><skin source=\"#g\">" +
                             std::string("<source id=\"j\"><Name_array id=\"j-a\" count=\"1\">B</Name_array>"
                                         "<technique_common><accessor source=\"#j-a\" count=\"1\"><param "
                                         "name=\"JOINT\" type=\"name\"/></accessor></technique_common></source>") +
                             Source("b", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", {"TRANSFORM"}, "float4x4") +
                             Source("w", "1", {"WEIGHT"}) +
                             "<joints><input semantic=\"JOINT\" source=\"#j\"/><input semantic=\"INV_BIND_MATRIX\" "
                             "source=\"#b\"/></joints><vertex_weights count=\"1\"><input semantic=\"JOINT\" "
                             "source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/>"
                             "<vcount>1</vcount><v>0 0</v></vertex_weights></skin></controller></library_controllers>";
    // root > (a > a1, b), and a node with a matrix but no id whose child has one.
    const std::string skeleton =
        "<node id=\"root\" sid=\"Root\"><node id=\"a\" sid=\"A\"><node id=\"a1\" sid=\"A1\"/></node>"
        "<node id=\"b\" sid=\"B\"/><node><matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix><node id=\"lost\"/></node>"
        "</node>";
    const auto instance = [](const std::string& skeletons) {
        return "<instance_controller url=\"#k\">" + skeletons + "</instance_controller>";
    };
    struct TCase {
        const char* name;
        std::string nodes;
        // The name of bone 0, which is the root that was chosen, since bones are listed from the
        // root down.
        const char* firstBone;
        size_t parts;
    };
    // In the first case a1 has the ancestors a and root while b has root, so they meet at root. In
    // the second, a is itself an ancestor of a1, so a is the root for both parts. In the fourth, p
    // and q meet at a node that has no id, and the search goes on upwards to top. The last case
    // depends on document order, because both nodes have the same id.
    const std::vector<TCase> cases = {
        {"siblings meet at their parent",
         skeleton + "<node id=\"f\">" + instance("<skeleton>#a1</skeleton><skeleton>#b</skeleton>") + "</node>",
         "Root", 1},
        {"a node and its descendant: the node",
         skeleton + "<node id=\"f\">" + instance("<skeleton>#a</skeleton>") + instance("<skeleton>#a1</skeleton>") +
             "</node>",
         "A", 2},
        {"a skinned and a static part", skeleton + "<node id=\"f\">" + instance("<skeleton>#b</skeleton>") +
                                            "<instance_geometry url=\"#g\"/></node>",
         "B", 2},
        {"nodes meeting below a node without an id: its nearest ancestor with one",
         "<node id=\"top\" sid=\"Top\"><node><node id=\"p\" sid=\"P\"/><node id=\"q\" sid=\"Q\"/></node></node>"
         "<node id=\"f\">" + instance("<skeleton>#p</skeleton><skeleton>#q</skeleton>") + "</node>",
         "Top", 1},
        {"an id given twice: the first node of it",
         "<node id=\"twice\" sid=\"First\"/><node id=\"other\"><node id=\"twice\" sid=\"Second\"/></node>"
         "<node id=\"f\">" + instance("<skeleton>#twice</skeleton>") + "</node>",
         "First", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TContainerContents out;
        EXPECT_TRUE(Read(Document(Geometry(mesh) + skin + Scene(c.nodes)), out));
        ASSERT_EQ(out.models.GetCount(), 1u);
        auto model = std::dynamic_pointer_cast<TSkinnedModel>(out.models.GetFirst());
        ASSERT_TRUE(model && model->GetSkeleton());
        EXPECT_STREQ(model->GetSkeleton()->GetBones()[0].GetName().CStr(), c.firstBone);
        EXPECT_EQ(model->GetParts().GetCount(), c.parts);
        // A node without an id cuts off what is below it: neither that node nor its child may
        // become a bone. The skeletons that start at root would have reached lost otherwise.
        for (const TBone& bone : model->GetSkeleton()->GetBones()) {
            EXPECT_STRNE(bone.GetNodeId().CStr(), "lost") << "below a node without an id";
        }
    }

    // A node without bind_material looks its parts' materials up by their symbols; a scene that no scene
    // element names gives no model; two scene elements naming one visual scene give two models.
    const std::string effects =
        "<library_effects><effect id=\"e\"><profile_COMMON><technique><constant><emission><color>1 0 0 1</color>"
        "</emission></constant></technique></profile_COMMON></effect></library_effects>"
        "<library_materials><material id=\"sym\"><instance_effect url=\"#e\"/></material></library_materials>";
    TContainerContents out;
    // The geometry's symbol sym is also the id of a material here, and the nodes have no
    // bind_material, so the symbol is taken as the id. The scene called unused is defined but not
    // named by a scene element, while vs is named twice.
    EXPECT_TRUE(Read(Document(Geometry(mesh) + effects +
                              "<library_visual_scenes><visual_scene id=\"unused\"><node id=\"x\"><instance_geometry "
                              "url=\"#g\"/></node></visual_scene><visual_scene id=\"vs\"><node id=\"y\">"
                              "<instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>"
                              "<scene><instance_visual_scene url=\"#vs\"/></scene><scene><instance_visual_scene "
                              "url=\"#vs\"/></scene>"),
                     out));
    EXPECT_EQ(Names(out.models), (std::vector<std::string>{"vs", "vs"}));
    auto effect = std::dynamic_pointer_cast<T3dEffect>(out.models.GetFirst()->GetParts().GetFirst().effect);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->GetShadeMode(), 1) << "constant shading is flat";
    EXPECT_TRUE(SameColor(effect->GetMaterial().emissive, TColor(1, 0, 0, 1)));
    // The model is a TSkinnedModel even when nothing in it is skinned. The missing skeleton is
    // what tells the two kinds apart, so code that uses one has to test for null.
    auto unskinned = std::dynamic_pointer_cast<TSkinnedModel>(out.models.GetFirst());
    ASSERT_TRUE(unskinned);
    EXPECT_FALSE(unskinned->GetSkeleton()) << "static parts only: no skeleton";
}

// ---- materials ----

TEST_F(ColladaTest, MaterialsAndEffects) {
    // Both images of the document lie elsewhere, one in a maps folder and one under a Windows
    // path. Just the file name a.png is taken from either, and it is looked for in the textures
    // folder beside the document.
    AddAsset("d/textures/a.png", DaeFixture("textures/quad.png"));
    const std::string mesh = Positions() + Group("triangles", 1, "", "0 1 2", "m");
    // An effect whose profile is given in the case, a material "m" of it, images a.png twice.
    const auto document = [&](const std::string& profile, const std::string& material = "") {
        return Document(Geometry(mesh) +
                        "<library_images><image id=\"i1\"><init_from>maps/a.png</init_from></image>"
                        "<image id=\"i2\"><init_from>C:\\other\\a.png</init_from></image></library_images>"
                        "<library_effects><effect id=\"e\"><profile_COMMON>" + profile +
                        "</profile_COMMON></effect></library_effects><library_materials><material id=\"m\">" +
                        (material.empty() ? std::string("<instance_effect url=\"#e\"/>") : material) +
                        "</material></library_materials>" + Scene("<node id=\"n\"><instance_geometry url=\"#g\"/></node>"));
    };
    // The sid is the name by which a texture element refers to the sampler. The cases use this to
    // point at one that does not exist.
    const auto sampler = [](const std::string& sid, const std::string& body) {
        return "<newparam sid=\"" + sid + "\"><sampler2D>" + body + "</sampler2D></newparam>";
    };
    const auto textured = [](const std::string& samplerSid) {
        return "<technique><phong><diffuse><texture texture=\"" + samplerSid +
               "\" texcoord=\"t\"/></diffuse></phong></technique>";
    };
    struct TCase {
        const char* name;
        std::string document;
        bool hasEffect;
        const char* texture;  // the texture's name, or null for none
        // Filter 0 is nearest and 1 is linear. Address 0 is clamp or border, 1 is wrap and 2 is
        // mirror, with U taken from wrap_s and V from wrap_t. A sampler that leaves a setting out
        // gets 1. All three are -1 when no sampler was found, so nothing has been set.
        int32_t filter, addressU, addressV;
    };
    // There are two different ways to have no texture. An unknown sampler leaves filter and
    // addressing unset, while a known sampler without a picture still applies its modes, as with
    // BORDER giving 0, 1 beside it. The last three cases have no effect at all, and their numbers
    // are not looked at.
    const std::vector<TCase> cases = {
        {"mirror across, wrap along, linear mip-maps filter",
         document(sampler("s", "<source>i1</source><wrap_s>MIRROR</wrap_s><magfilter>LINEAR_MIPMAP_LINEAR</magfilter>") +
                  textured("s")),
         true, "d/textures/a.png", 1, 2, 1},
        {"a surface sid stands for its image",
         document("<newparam sid=\"surf\"><surface type=\"2D\"><init_from>i2</init_from></surface></newparam>" +
                  sampler("s", "<source>surf</source><wrap_t>CLAMP</wrap_t><magfilter>NEAREST</magfilter>") +
                  textured("s")),
         true, "d/textures/a.png", 0, 1, 0},
        {"names and modes without the white space around them",
         document(sampler("s", "<source>\n  i1\n</source><wrap_s> MIRROR\t</wrap_s>"
                               "<magfilter>\n NEAREST\n</magfilter>") +
                  textured("s")),
         true, "d/textures/a.png", 0, 2, 1},
        {"an unknown sampler", document(textured("nothing")), true, nullptr, -1, -1, -1},
        {"a sampler without a source", document(sampler("s", "<wrap_s>BORDER</wrap_s>") + textured("s")), true,
         nullptr, 1, 0, 1},
        {"a surface without an image",
         document("<newparam sid=\"surf\"><surface type=\"2D\"/></newparam>" +
                  sampler("s", "<source>surf</source>") + textured("s")),
         true, nullptr, 1, 1, 1},
        {"a profile without a technique", document(""), false, nullptr, 0, 0, 0},
        {"a technique without a shading model", document("<technique><unknown/></technique>"), false, nullptr, 0, 0, 0},
        {"a material without an effect", document(textured("s"), "<name>none</name>"), false, nullptr, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TContainerContents out;
        EXPECT_TRUE(Read(c.document, out));
        ASSERT_EQ(out.models.GetCount(), 1u);
        TEffectPtr effect = out.models.GetFirst()->GetParts().GetFirst().effect;
        // A material that cannot be made into an effect does not cost the model its part: the part
        // is there with a null effect, and the document still reads as good.
        ASSERT_EQ(static_cast<bool>(effect), c.hasEffect);
        if (!effect) continue;
        auto lit = std::dynamic_pointer_cast<T3dEffect>(effect);
        ASSERT_TRUE(lit);
        // A diffuse given as a texture counts as white, so that the picture's colours come through
        // unchanged. This is also the value when the texture could not be found.
        EXPECT_TRUE(SameColor(lit->GetMaterial().diffuse, TColor(1, 1, 1, 1)));
        EXPECT_EQ(lit->GetCullMode(), 1);
        if (c.texture) {
            ASSERT_TRUE(lit->GetTexture());
            EXPECT_STREQ(lit->GetTexture()->GetName().CStr(), c.texture);
        } else {
            EXPECT_FALSE(lit->GetTexture());
        }
        EXPECT_EQ(lit->GetFilter(), c.filter);
        EXPECT_EQ(lit->GetAddressU(), c.addressU);
        EXPECT_EQ(lit->GetAddressV(), c.addressV);
    }
}

TEST_F(ColladaTest, ShadingWithoutADiffuseColourIsOpaque) {
    const std::string mesh = Positions() + Group("triangles", 1, "", "0 1 2", "m");
    const auto document = [&](const std::string& technique) {
        return Document(Geometry(mesh) + "<library_effects><effect id=\"e\"><profile_COMMON><technique>" + technique +
                        "</technique></profile_COMMON></effect></library_effects><library_materials><material "
                        "id=\"m\"><instance_effect url=\"#e\"/></material></library_materials>" +
                        Scene("<node id=\"n\"><instance_geometry url=\"#g\"/></node>"));
    };
    struct TCase {
        const char* name;
        std::string technique;
        TColor diffuse;
        int32_t shadeMode;
    };
    // A missing diffuse becomes black with an alpha of 1, not an all-zero colour, which would make
    // the surface fully transparent. A param in place of a colour is not looked up and gives the
    // same black. An alpha that the document does state is kept, as the 0.2 shows. Shade mode 1 is
    // flat, for constant, and 2 is Gouraud, for the other models.
    const std::vector<TCase> cases = {
        {"constant shading has no diffuse colour",
         "<constant><emission><color>1 0 0 1</color></emission></constant>", TColor(0, 0, 0, 1), 1},
        {"lambert without one", "<lambert><emission><color>0 1 0 1</color></emission></lambert>", TColor(0, 0, 0, 1),
         2},
        {"a diffuse parameter instead of a colour", "<phong><diffuse><param ref=\"c\"/></diffuse></phong>",
         TColor(0, 0, 0, 1), 2},
        {"a diffuse colour is kept, alpha and all", "<blinn><diffuse><color>0.5 0.5 0.5 0.2</color></diffuse></blinn>",
         TColor(0.5f, 0.5f, 0.5f, 0.2f), 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TContainerContents out;
        EXPECT_TRUE(Read(document(c.technique), out));
        ASSERT_EQ(out.models.GetCount(), 1u);
        auto effect = std::dynamic_pointer_cast<T3dEffect>(out.models.GetFirst()->GetParts().GetFirst().effect);
        ASSERT_TRUE(effect);
        EXPECT_TRUE(SameColor(effect->GetMaterial().diffuse, c.diffuse));
        EXPECT_EQ(effect->GetShadeMode(), c.shadeMode);
    }
}

// ---- what is left out ----

TEST_F(ColladaTest, WhatTheReaderLeavesOutIsLoggedOncePerDocumentWithItsCount) {
    const std::string polygons = "<input semantic=\"VERTEX\" source=\"#verts\" offset=\"0\"/>";
    const std::string times = Source("t", "0 1", {"TIME"});
    // Input and output both name the time source. That is enough here, since the channels that use
    // this sampler aim at single components and are left out before its values matter.
    const std::string sampler =
        "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#t\"/>"
        "</sampler>";
    const std::string document = Document(
        Geometry(Positions() + "<polylist count=\"1\">" + polygons + "<vcount>3</vcount><p>0 1 2</p></polylist>" +
                 "<polylist count=\"1\">" + polygons + "<vcount>3</vcount><p>1 2 3</p></polylist>" +
                 "<polygons count=\"1\">" + polygons + "<p>0 1 2</p></polygons>") +
        "<library_cameras><camera id=\"c\"/></library_cameras>"
        "<library_lights><light id=\"sun\"/><light id=\"lamp\"/></library_lights>"
        "<library_controllers><controller id=\"blend\"><morph source=\"#g\"/></controller></library_controllers>" +
        Scene("<node id=\"root\" sid=\"R\"/><node id=\"n\"><instance_node url=\"#root\"/><instance_controller "
              "url=\"#blend\"><skeleton>#root</skeleton></instance_controller></node>") +
        "<library_animations><animation id=\"a\">" + times + sampler +
        "<channel source=\"#s\" target=\"n/translate.X\"/><channel source=\"#s\" target=\"n/rotateZ.ANGLE\"/>"
        "<animation id=\"a1\"><animation id=\"a2\"/></animation></animation></library_animations>");
    TContainerContents out;
    // Leaving something out is not a fault. The read succeeds although the one geometry yields no
    // mesh and the animation no channel.
    EXPECT_TRUE(Read(document, out)) << "nothing read was malformed";
    EXPECT_TRUE(out.meshes.IsEmpty()) << "polygons are not read";
    const std::string log = LogText();
    // Steps on by one character after each hit, so repeated lines are all counted. It searches the
    // copy of the log taken above, which later reads in this test do not add to.
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Collada document d/doc: 2 <polylist> element(s) left out: polygon lists are not read; "
                    "triangulate the geometry when exporting\n"),
              1u)
        << log;
    for (const char* line : {"d/doc: 1 <polygons> element(s) left out", "d/doc: 1 <camera> element(s) left out",
                             "d/doc: 2 <light> element(s) left out: lights are not read",
                             "d/doc: 1 <morph> controller(s) left out", "d/doc: 1 <instance_node> element(s) left out",
                             "d/doc: 2 nested <animation> element(s) left out",
                             "d/doc: 2 animation <channel> element(s) left out"}) {
        EXPECT_EQ(count(line), 1u) << line << "\n" << log;
    }
    // The polylist line and the seven in the loop make eight. A ninth would mean that something
    // was reported twice or that an unexpected element was left out.
    EXPECT_EQ(count("Collada document"), 8u) << log;

    // Bones take their matrix alone.
    const std::string bones = Replaced(SkinDocument("0.5", "1 0 0", "0 0"), "<node id=\"root\" sid=\"A\"/>",
                                       "<node id=\"root\" sid=\"A\"><translate>0 1 0</translate><rotate>0 0 1 90"
                                       "</rotate><node id=\"tip\" sid=\"B\"><scale>2 2 2</scale></node></node>");
    TContainerContents skinned;
    // The three transforms are the translate and rotate on the root and the scale on the tip. The
    // document has a name of its own so that its line can be told from those of the first one.
    EXPECT_TRUE(Read(bones, skinned, "d/bones"));
    EXPECT_NE(LogText().find("Collada document d/bones: 3 bone transform(s) left out (<translate>, <rotate>, <scale>, "
                             "<lookat>, <skew>): bones take their rest pose from <matrix> alone"),
              std::string::npos)
        << LogText();

    // Parts without an effect are kept but draw nothing: the cube has no materials.
    TContainerFilePtr cube = Load("d/cube.dae", DaeFixture("cube.dae"));
    EXPECT_NE(LogText().find("Collada document d/cube: 2 model part(s) without an effect: kept, but they show "
                             "nothing"),
              std::string::npos)
        << LogText();
    // A document read whole logs nothing.
    AddAsset("d/textures/quad.png", DaeFixture("textures/quad.png"));
    TContainerFilePtr scene = Load("d/scene.dae", DaeFixture("scene.dae"));
    // This depends on the texture being added first: without it the missing picture would be
    // logged under this name.
    EXPECT_EQ(LogText().find("d/scene"), std::string::npos) << LogText();
}

TEST_F(ColladaTest, ATextureNotFoundIsLoggedWithTheFolderLookedIn) {
    const std::string mesh = Positions() + Group("triangles", 1, "", "0 1 2", "m");
    const std::string document = Document(
        Geometry(mesh) +
        "<library_images><image id=\"i1\"><init_from>maps/missing.png</init_from></image><image id=\"i2\"><init_from>"
        "C:\\elsewhere\\missing.png</init_from></image><image id=\"i3\"><init_from>found.png</init_from></image>"
        "</library_images><library_effects><effect id=\"e\"><profile_COMMON><technique><lambert/></technique>"
        "</profile_COMMON></effect></library_effects><library_materials><material id=\"m\"><instance_effect "
        "url=\"#e\"/></material></library_materials>" +
        Scene("<node id=\"n\"><instance_geometry url=\"#g\"/></node>"));
    // The document is called models/ship, so its pictures are looked for in models/textures.
    AddAsset("models/textures/found.png", DaeFixture("textures/quad.png"));
    TContainerContents out;
    // The material uses none of the three images, so the lookup goes by the image library and not
    // by what the effects need. Two of the images come down to the same file name, missing.png. A
    // missing picture does not make the read fail.
    EXPECT_TRUE(Read(document, out, "models/ship"));
    const std::string log = LogText();
    const std::string line = "Collada document models/ship: texture missing.png not found in models/textures";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The second search starts one character after the first hit and has to find nothing.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "once for both images of the file";
    EXPECT_EQ(log.find("found.png not found"), std::string::npos) << log;
}

// ---- malformed documents ----

TEST_F(ColladaTest, MalformedDocumentsFailCleanly) {
    const std::string tri = Group("triangles", 1, "", "0 1 2");
    const std::string binds = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
    // Three times but two matrices, so the last key has no value. The target is a whole transform,
    // which is read, so the channel is not just left out.
    const std::string animation =
        "<library_animations><animation>" + Source("t", "0 1 2", {"TIME"}) +
        Source("m", binds + binds, {"TRANSFORM"}, "float4x4") +
        "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#m\"/></sampler>"
        "<channel source=\"#s\" target=\"root/transform\"/></animation></library_animations>";
    struct TCase {
        const char* name;
        std::string document;
        size_t meshes;  // built before or beside the fault
    };
    // The mesh counts show how far reading got. A fault in the geometry itself gives 0, one in a
    // skin or an animation leaves the finished mesh, 1, and a bad node matrix comes after the skin
    // was built, 2. Indices are tried at the first invalid value: 4 for four positions, 6 for six
    // joints, 1 for one weight, and -2 because -1 means the bind shape. The array that claims
    // 2000000000 values fails the document, yet the valid source after it still gives a mesh.
    const std::vector<TCase> cases = {
        {"a group of count 0", Document(Geometry(Positions() + Group("triangles", 0, "", "0 1 2"))), 0},
        {"an index list behind a comment: the group has no text",
         Document(Geometry(Positions() + Group("triangles", 1, "", "<!-- corners -->0 1 2"))), 0},
        {"a group without p",
         Document(Geometry(Positions() + "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#verts\"/>"
                                         "</triangles>")),
         0},
        {"a group without inputs",
         Document(Geometry(Positions() + "<triangles count=\"1\"><p>0 1 2</p></triangles>")), 0},
        {"a group without a VERTEX input",
         Document(Geometry(Positions() + "<triangles count=\"1\"><input semantic=\"NORMAL\" source=\"#pos\"/>"
                                         "<p>0 1 2</p></triangles>")),
         0},
        {"a mesh without positions", Document(Geometry(Source("pos", "0 0 0", {"X", "Y", "Z"}) + tri)), 0},
        {"an index beyond the positions", Document(Geometry(Positions() + Group("triangles", 1, "", "0 1 4"))), 0},
        {"a negative index", Document(Geometry(Positions() + Group("triangles", 1, "", "0 -1 2"))), 0},
        {"an index list shorter than its count", Document(Geometry(Positions() + Group("triangles", 2, "", "0 1 2"))),
         0},
        {"an offset beyond the inputs",
         Document(Geometry(Positions() + Group("triangles", 1, "<input semantic=\"NORMAL\" source=\"#pos\" offset=\"2\"/>",
                                               "0 0 1 1 2 2"))),
         0},
        {"a negative set",
         Document(Geometry(Positions() + Group("triangles", 1, "<input semantic=\"TEXCOORD\" source=\"#pos\" offset=\"1\" "
                                                              "set=\"-1\"/>",
                                               "0 0 1 1 2 2"))),
         0},
        {"a texture index beyond its source",
         Document(Geometry(Positions() + Source("t", "0 0", {"S", "T"}) +
                           Group("triangles", 1, "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/>", "0 0 1 1 2 0"))),
         0},
        {"a float array shorter than its count",
         Document(Geometry("<source id=\"pos\"><float_array id=\"a\" count=\"9\">0 0 0 1</float_array>"
                           "<technique_common><accessor source=\"#a\" count=\"3\" stride=\"3\"><param name=\"X\" "
                           "type=\"float\"/></accessor></technique_common></source>"
                           "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>" + tri)),
         0},
        {"a float array of a count out of all proportion",
         Document(Geometry("<source id=\"pos\"><float_array id=\"a\" count=\"2000000000\">0 0 0</float_array>"
                           "</source>" + Positions() + tri)),
         1},
        {"an accessor of an unknown array",
         Document(Geometry("<source id=\"pos\"><technique_common><accessor source=\"#nothing\" count=\"3\"/>"
                           "</technique_common></source><vertices id=\"verts\"><input semantic=\"POSITION\" "
                           "source=\"#pos\"/></vertices>" + tri)),
         0},
        {"an accessor beyond its array",
         Document(Geometry(Replaced(Source("pos", "0 0 0 1 0 0", {"X", "Y", "Z"}), "count=\"2\"", "count=\"3\"") +
                           "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>" + tri)),
         0},
        {"a name array with fewer names than its count",
         Document(Geometry(Positions() + tri) +
                  "<library_animations><animation><source id=\"names\"><Name_array id=\"na\" count=\"3\">a b</Name_array>"
                  "</source></animation></library_animations>"),
         1},
        {"an inverse-bind source of fewer than 16 values a matrix",
         Replaced(SkinDocument("0.5", "1 0 0", "0 0"), "float4x4", "float3x3"),
         1},
        {"a v list shorter than the vcounts", SkinDocument("0.5", "2 1 0", "0 0 1 0"), 1},
        {"a joint index beyond the joints", SkinDocument("0.5", "1 0 0", "6 0"), 1},
        {"a joint index below -1", SkinDocument("0.5", "1 0 0", "-2 0"), 1},
        {"a weight index beyond the weights", SkinDocument("0.5", "1 0 0", "0 1"), 1},
        {"a negative vcount", SkinDocument("0.5", "-1 0 0", "0 0"), 1},
        {"a skin without joints",
         [&] {
             std::string d = SkinDocument("0.5", "1 0 0", "0 0");
             const size_t from = d.find("<joints>");
             // Nine is the length of the closing tag, so the joints element goes as a whole, while
             // the sources it referred to stay in the document.
             return d.erase(from, d.find("</joints>") + 9 - from);
         }(),
         1},
        {"a bind shape matrix of too few numbers",
         [&] {
             std::string d = SkinDocument("0.5", "1 0 0", "0 0");
             // A bind shape matrix needs 16 numbers. The short one is put in front of the first
             // source of the skin.
             return d.insert(d.find("<source id=\"j\">"), "<bind_shape_matrix>1 0 0</bind_shape_matrix>");
         }(),
         1},
        {"an animation with fewer matrices than times",
         Document(Geometry(Positions() + tri) + animation), 1},
        {"a node matrix of too few numbers",
         Replaced(SkinDocument("0.5", "1 0 0", "0 0"), "<node id=\"root\" sid=\"A\"/>",
                  "<node id=\"root\" sid=\"A\"><matrix>1 2</matrix></node>"),
         2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TContainerContents out;
        EXPECT_FALSE(Read(c.document, out));
        EXPECT_EQ(out.meshes.GetCount(), c.meshes);
        // Holds for the animation case as well: a channel with a key missing gives no animation at
        // all, not a shorter one.
        EXPECT_TRUE(out.animations.IsEmpty());
    }

    // Through the container: the document fails, and what was read stays registered.
    const auto shortV = std::find_if(cases.begin(), cases.end(), [](const TCase& c) {
        // The case is picked by its name, so cases can be added or moved freely. If it is renamed,
        // the assertion below stops the test before the end of the list is dereferenced.
        return std::string(c.name) == "a v list shorter than the vcounts";
    });
    ASSERT_NE(shortV, cases.end());
    TContainerFilePtr container = Load("d/bad.dae", shortV->document);
    EXPECT_EQ(container->GetState(), TAsset::kFailed);
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"g"}));
    // The container has failed, but the mesh can still be found through the manager under the
    // container's name, so code that uses these assets cannot take their presence as a sign of a
    // complete document.
    EXPECT_TRUE(Manager().FindAsset("d/bad<g>"));
}

}  // namespace
}  // namespace QN50
