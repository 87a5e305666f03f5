// SPDX-License-Identifier: MIT
// The ".p3d" format: the schema's keys against the format's tables, what the parse accepts and refuses
// (required fields anywhere in the tree, malformed bytes, enum values out of range, the nesting and size
// limits), and the encodings readers rely on.
#include "engine/model/p3d_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/render/proto/p3dfile.pb.h"

namespace QN50 {
namespace {

using namespace QnProtoBuf;

// Runs ParseP3dFile and the generated protobuf classes on files made in memory. Input comes from
// two sources: Bytes spells out wire data by hand, while CompleteFile builds a tree that parses
// and Encode serializes it, even after a test has taken required fields out. Parse then hands the
// bytes over, and the tests compare the verdict and what the message holds afterwards. To read the
// byte lists, note that a key is the field number times eight plus the wire type, so 0x12 is field
// 2 as a length-delimited record.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The size travels with the pointer because the bytes may contain zeros, where a C string would
// end.
bool Parse(const std::string& bytes, P3dFile& out) {
    return ParseP3dFile(bytes.data(), bytes.size(), out);
}

void SetVec3(Vec3* v, float x, float y, float z) {
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
}

// Zeros are set explicitly as well: a component that was never set counts as missing, and a Vec4
// without w makes the parse refuse the file.
void SetVec4(Vec4* v, float x, float y, float z, float w) {
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
    v->set_w(w);
}

void SetIdentity(Mat4* m) {
    SetVec4(m->mutable_row1(), 1, 0, 0, 0);
    SetVec4(m->mutable_row2(), 0, 1, 0, 0);
    SetVec4(m->mutable_row3(), 0, 0, 1, 0);
    SetVec4(m->mutable_row4(), 0, 0, 0, 1);
}

// One vertex and one index that refers to it. Normal and uv are filled in completely because the
// required-field cases later remove a single component from each.
void FillMesh(Mesh* mesh, const char* name) {
    mesh->set_name(name);
    Vertex* vertex = mesh->add_vertices();
    SetVec3(vertex->mutable_position(), 1, 2, 3);
    SetVec3(vertex->mutable_normal(), 0, 0, 1);
    vertex->mutable_uv()->set_x(0.5f);
    vertex->mutable_uv()->set_y(0.25f);
    mesh->add_indices(0);
}

// A file with every message that has required fields, all of them present.
P3dFile CompleteFile() {
    // The required-field cases reach into this tree by index 0, so each list they touch needs an
    // entry here: animation, channel, rotation, camera, mesh, vertex, skin, bind matrix, model,
    // bone and part. Taking element 0 of an empty list would be out of bounds.
    P3dFile file;
    SkeletalAnimation* animation = file.add_animations();
    animation->set_name("walk");
    animation->set_length(2);
    SkeletalAnimation_AnimationChannel* channel = animation->add_channels();
    channel->set_node_id("n_root");
    SetVec4(channel->add_rotations()->mutable_value(), 0, 0, 0, 1);
    SetVec3(channel->add_translations(), 0, 0, 0);
    SetVec3(channel->add_scales(), 1, 1, 1);

    Camera* camera = file.add_cameras();
    camera->set_name("cam");
    SetIdentity(camera->mutable_matrix());

    FillMesh(file.add_meshes(), "tri");

    Skin* skin = file.add_skins();
    skin->set_name("skin");
    FillMesh(skin->mutable_mesh(), "skin_mesh");
    skin->add_bone_names("root");
    SetIdentity(skin->add_bind_matrices());
    skin->add_skin_data()->add_bone_indices(0);

    Model* model = file.add_models();
    model->set_name("m");
    SetIdentity(model->mutable_transform());
    Skeleton* skeleton = model->mutable_skeleton();
    skeleton->set_name("sk");
    Skeleton_Bone* bone = skeleton->add_bones();
    bone->set_name("root");
    bone->set_node_id("n_root");
    // The parent has to be written for a root bone. Left out, it would read as 0, which is the
    // index of this very bone.
    bone->set_parent(-1);
    SetVec3(bone->mutable_position(), 0, 1, 0);
    SetVec4(bone->mutable_rotation()->mutable_value(), 0, 0, 0, 1);
    Model_MeshData* part = model->add_parts();
    part->set_mesh_name("tri");
    part->mutable_effect()->mutable_abstract_effect()->set_depth_write(true);
    return file;
}

std::string Encode(const P3dFile& file) {
    std::string bytes;
    // The partial form skips the check for required fields that SerializeToString makes. The
    // refused cases need bytes with exactly such a field missing.
    EXPECT_TRUE(file.SerializePartialToString(&bytes));
    return bytes;
}

TEST(P3dFormat, EmptyAndUnknownContentParsesAsAnEmptyFile) {
    P3dFile file;
    // A null pointer is valid input as long as the size is 0.
    EXPECT_TRUE(ParseP3dFile(nullptr, 0, file)) << "a zero-byte file";
    EXPECT_EQ(file.ByteSizeLong(), 0u);

    // Field 15 as a varint, field 9 as a length-delimited record, field 12 as fixed32: all unknown.
    EXPECT_TRUE(Parse(Bytes({0x78, 0x05, 0x4A, 0x02, 0x01, 0x02, 0x65, 1, 2, 3, 4}), file));
    // 0x78 is 15 x 8 + 0, 0x4A is 9 x 8 + 2 and 0x65 is 12 x 8 + 5, so the wire type alone tells
    // the parser how much to skip. The list sizes are added up instead of asking for ByteSizeLong
    // because a message can carry unknown fields along in its size.
    EXPECT_EQ(file.animations_size() + file.cameras_size() + file.meshes_size() + file.skins_size() +
                  file.models_size(),
              0);

    ASSERT_TRUE(Parse(Encode(CompleteFile()), file)) << "every required field present";
    EXPECT_EQ(file.models(0).skeleton().bones(0).parent(), -1);
}

// One required field missing anywhere rejects the file as a whole; the messages without required fields
// of their own accept their defaults.
TEST(P3dFormat, RequiredFieldsAnywhereInTheTree) {
    // The change is applied to a fresh CompleteFile, and accepted is the verdict expected for the
    // result; what names the case when it fails.
    struct TCase {
        const char* what;
        std::function<void(P3dFile&)> change;
        bool accepted;
    };
    const TCase cases[] = {
        {"vertex without position",
         [](P3dFile& f) { f.mutable_meshes(0)->mutable_vertices(0)->clear_position(); }, false},
        {"Vec3 without z",
         [](P3dFile& f) { f.mutable_meshes(0)->mutable_vertices(0)->mutable_normal()->clear_z(); }, false},
        {"Vec2 without y",
         [](P3dFile& f) { f.mutable_meshes(0)->mutable_vertices(0)->mutable_uv()->clear_y(); }, false},
        {"Quat without value",
         [](P3dFile& f) {
             // The rotation itself stays present here and only its value goes. An incomplete
             // sub-message is refused even where leaving out the whole sub-message is allowed, as
             // the bone case further down shows.
             f.mutable_models(0)->mutable_skeleton()->mutable_bones(0)->mutable_rotation()->clear_value();
         },
         false},
        {"Vec4 without w",
         [](P3dFile& f) {
             f.mutable_animations(0)->mutable_channels(0)->mutable_rotations(0)->mutable_value()->clear_w();
         },
         false},
        {"mesh without name", [](P3dFile& f) { f.mutable_meshes(0)->clear_name(); }, false},
        {"skin without name", [](P3dFile& f) { f.mutable_skins(0)->clear_name(); }, false},
        {"skin without mesh", [](P3dFile& f) { f.mutable_skins(0)->clear_mesh(); }, false},
        {"name missing in a skin's mesh",
         [](P3dFile& f) { f.mutable_skins(0)->mutable_mesh()->clear_name(); }, false},
        {"skeleton without name", [](P3dFile& f) { f.mutable_models(0)->mutable_skeleton()->clear_name(); },
         false},
        {"bone without name",
         [](P3dFile& f) { f.mutable_models(0)->mutable_skeleton()->mutable_bones(0)->clear_name(); }, false},
        {"bone without node_id",
         [](P3dFile& f) { f.mutable_models(0)->mutable_skeleton()->mutable_bones(0)->clear_node_id(); },
         false},
        {"animation without name", [](P3dFile& f) { f.mutable_animations(0)->clear_name(); }, false},
        {"camera without name", [](P3dFile& f) { f.mutable_cameras(0)->clear_name(); }, false},
        {"part without mesh_name",
         [](P3dFile& f) { f.mutable_models(0)->mutable_parts(0)->clear_mesh_name(); }, false},
        {"Mat4 with three rows", [](P3dFile& f) { f.mutable_cameras(0)->mutable_matrix()->clear_row4(); },
         false},
        {"bind matrix with three rows",
         [](P3dFile& f) { f.mutable_skins(0)->mutable_bind_matrices(0)->clear_row2(); }, false},
        {"model without name", [](P3dFile& f) { f.mutable_models(0)->clear_name(); }, true},
        {"channel without node_id",
         [](P3dFile& f) { f.mutable_animations(0)->mutable_channels(0)->clear_node_id(); }, true},
        {"camera without matrix", [](P3dFile& f) { f.mutable_cameras(0)->clear_matrix(); }, true},
        {"bone without parent, position, rotation",
         [](P3dFile& f) {
             // With the sub-messages gone as a whole, the required fields inside them no longer
             // matter, so this bone passes although a rotation without its value does not.
             Skeleton_Bone* bone = f.mutable_models(0)->mutable_skeleton()->mutable_bones(0);
             bone->clear_parent();
             bone->clear_position();
             bone->clear_rotation();
         },
         true},
        {"empty material",
         [](P3dFile& f) {
             // Asking for the mutable material is enough to make it present, so an empty record is
             // written and the parser has to take it.
             f.mutable_models(0)->mutable_parts(0)->mutable_effect()->mutable_effect3d()->mutable_material();
         },
         true},
    };
    for (const TCase& test : cases) {
        // Building the file anew for each case keeps the changes from adding up, so a refusal can
        // be put down to the one field removed.
        P3dFile file = CompleteFile();
        test.change(file);
        P3dFile parsed;
        EXPECT_EQ(Parse(Encode(file), parsed), test.accepted) << test.what;
        if (!test.accepted) {
            // A parser can fill part of a message before it meets the missing field. On refusal
            // the caller must find the message empty, not half read.
            EXPECT_EQ(parsed.ByteSizeLong(), 0u) << test.what << ": nothing is kept";
        }
    }
}

TEST(P3dFormat, MalformedBytesAreRefused) {
    // Fields are written in number order, so the file ends with its model record. Dropping the
    // last byte leaves the lengths of the records around it reaching past the end.
    const std::string good = Encode(CompleteFile());
    // Accepted rows stand next to refused ones to mark the border. A varint may take ten bytes,
    // since 9 x 7 + 1 bits make up 64, but not eleven. Key 0x10 is field 2 as a varint; cameras
    // are length-delimited, so it is skipped as unknown and the camera after it is still read.
    struct TCase {
        const char* what;
        std::string bytes;
        bool accepted;
    };
    // The lengths are wrong in two ways. In the third row 0x12 0x05 promises five bytes and only
    // two follow. In the fourth the camera's three bytes are all there, but the name inside claims
    // five where one is left. The stray keys are 0x00, which names field 0, and 0x0C, which is
    // field 1 with the end-group type and has no group to close; both come with a well-formed
    // camera record, so only the key can cause the refusal.
    const TCase cases[] = {
        {"cut inside the last record", good.substr(0, good.size() - 1), false},
        {"cut after a key", Bytes({0x12}), false},
        {"length past the end", Bytes({0x12, 0x05, 0x0A, 0x01}), false},
        {"length past the enclosing record", Bytes({0x12, 0x03, 0x0A, 0x05, 0x61}), false},
        {"eleven-byte varint",
         Bytes({0x78, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), false},
        {"zero key before the end", Bytes({0x12, 0x03, 0x0A, 0x01, 0x61, 0x00, 0x12, 0x00}), false},
        {"end-group key before the end", Bytes({0x0C, 0x12, 0x03, 0x0A, 0x01, 0x61}), false},
        {"known field with another wire type", Bytes({0x10, 0x05, 0x12, 0x03, 0x0A, 0x01, 0x61}), true},
        {"ten-byte varint", Bytes({0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), true},
        {"camera record", Bytes({0x12, 0x03, 0x0A, 0x01, 0x61}), true},
    };
    for (const TCase& test : cases) {
        P3dFile file;
        EXPECT_EQ(Parse(test.bytes, file), test.accepted) << test.what;
    }
}

// Values outside an enum's range are dropped and read as its default, the same for a mesh's vertex and
// primitive types and for the effect modes; an index keeps all 32 bits; a bone's unknown field 4 is
// skipped; a negative parent is a ten-byte varint.
TEST(P3dFormat, FieldValuesAsReadersSeeThem) {
    // P3dFile.meshes { name "m" <field> } with the field given as bytes.
    auto meshWith = [](std::initializer_list<int> field) {
        // The name comes first because a mesh without one is refused, which would hide the result
        // for the field under test.
        std::string inner = Bytes({0x0A, 0x01, 'm'}) + Bytes(field);
        // The length is written as a single byte, which is a complete varint only up to 127. The
        // bodies used here are 5 and 11 bytes long; a longer field list needs a longer length
        // encoding.
        return Bytes({0x1A, static_cast<int>(inner.size())}) + inner;
    };
    struct TEnumCase {
        std::initializer_list<int> field;
        int vertexType, primitiveType;
    };
    // 0x18 is field 3, the vertex type, and 0x28 is field 5, the primitive type. {0x18, 0x05} is
    // out of range, so both getters return their default of 1, while {0x28, 0x06} is the highest
    // primitive type and is kept. Each row also shows that the other enum is left alone.
    const TEnumCase enums[] = {
        {{0x18, 0x00}, 1, 1}, {{0x18, 0x05}, 1, 1}, {{0x18, 0x02}, 2, 1}, {{0x18, 0x04}, 4, 1},
        {{0x28, 0x00}, 1, 1}, {{0x28, 0x07}, 1, 1}, {{0x28, 0x06}, 1, 6},
    };
    for (const TEnumCase& test : enums) {
        P3dFile file;
        ASSERT_TRUE(Parse(meshWith(test.field), file));
        EXPECT_EQ(file.meshes(0).vertex_type(), test.vertexType);
        EXPECT_EQ(file.meshes(0).primitive_type(), test.primitiveType);
    }

    // A packed index list holding 65537, and the unpacked form of one more index.
    P3dFile file;
    // 0x22 opens a packed list of four bytes: 0x81 0x80 0x04 is 1 + (4 << 14) = 65537, and 0x02 is
    // 2. 0x20 is the same field as a plain varint, and its 7 is appended to the list. 65537 needs
    // 17 bits, so an index cut to 16 bits would read as 1.
    ASSERT_TRUE(Parse(meshWith({0x22, 0x04, 0x81, 0x80, 0x04, 0x02, 0x20, 0x07}), file));
    ASSERT_EQ(file.meshes(0).indices_size(), 3);
    EXPECT_EQ(file.meshes(0).indices(0), 65537u);
    EXPECT_EQ(file.meshes(0).indices(1), 2u);
    EXPECT_EQ(file.meshes(0).indices(2), 7u);

    // A model whose skeleton's bone carries field 4 (unused) and no parent.
    const std::string bone = Bytes({0x0A, 0x01, 'b', 0x12, 0x01, 'n', 0x20, 0x09});
    // The records are built from the inside out because each length stands before its content: the
    // bone has 8 bytes, the skeleton 5 + 8 = 13 and the model 2 + 13 = 15.
    const std::string skeleton = Bytes({0x0A, 0x01, 's', 0x12, static_cast<int>(bone.size())}) + bone;
    const std::string model = Bytes({0x1A, static_cast<int>(skeleton.size())}) + skeleton;
    ASSERT_TRUE(Parse(Bytes({0x2A, static_cast<int>(model.size())}) + model, file));
    EXPECT_EQ(file.models(0).skeleton().bones(0).parent(), 0) << "no parent reads as the first bone";

    Skeleton_Bone root;
    root.set_parent(-1);
    std::string encoded;
    root.SerializePartialToString(&encoded);
    // An int32 is sign-extended to 64 bits before it is written, so -1 becomes nine bytes of 0xFF
    // and a final 0x01 after the key 0x18.
    EXPECT_EQ(encoded, Bytes({0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));

    Effect effect;
    // 0x0A 0x04 opens the abstract effect with four bytes: field 4, the blend mode, as 7, and
    // field 5, the cull mode, as 0. A dropped value does not fail the parse, so readers must be
    // ready to meet the unset modes.
    ASSERT_TRUE(effect.ParseFromString(Bytes({0x0A, 0x04, 0x20, 0x07, 0x28, 0x00})));
    EXPECT_FALSE(effect.abstract_effect().has_blend_mode()) << "blend mode 7 is dropped";
    EXPECT_EQ(effect.abstract_effect().blend_mode(), BLEND_UNSET);
    EXPECT_EQ(effect.abstract_effect().cull_mode(), CULL_UNSET);
}

// Each key of the format's tables is the first byte of a message holding that field alone.
TEST(P3dFormat, KeysMatchTheFormat) {
    // The encoding is a function because each row builds a message of another type; only the
    // resulting bytes have a common form.
    struct TCase {
        const char* field;
        std::function<std::string()> encode;
        int key;
    };
    // Partial serialization is needed here too, since many of these messages are incomplete: the
    // Quat row, for instance, holds a Vec4 without its w.
    auto encode = [](const google::protobuf::MessageLite& m) {
        std::string bytes;
        m.SerializePartialToString(&bytes);
        return bytes;
    };
    // clang-format off
    const TCase cases[] = {
        {"Vec2.y", [&] { Vec2 m; m.set_y(1); return encode(m); }, 0x15},
        {"Vec3.z", [&] { Vec3 m; m.set_z(1); return encode(m); }, 0x1D},
        {"Vec4.w", [&] { Vec4 m; m.set_w(1); return encode(m); }, 0x25},
        {"Quat.value", [&] { Quat m; m.mutable_value(); return encode(m); }, 0x0A},
        {"Mat3.row3", [&] { Mat3 m; m.mutable_row3(); return encode(m); }, 0x1A},
        {"Mat4.row4", [&] { Mat4 m; m.mutable_row4(); return encode(m); }, 0x22},
        {"Color.argb", [&] { Color m; m.set_argb(1); return encode(m); }, 0x08},
        {"Material.specular", [&] { Material m; m.mutable_specular(); return encode(m); }, 0x22},
        {"Material.power", [&] { Material m; m.set_power(1); return encode(m); }, 0x2D},
        {"Vertex.color", [&] { Vertex m; m.mutable_color(); return encode(m); }, 0x22},
        {"Mesh.vertex_type", [&] { Mesh m; m.set_vertex_type(VERTEX_COLOR_UV); return encode(m); }, 0x18},
        {"Mesh.indices", [&] { Mesh m; m.add_indices(1); return encode(m); }, 0x22},
        {"Mesh.primitive_type", [&] { Mesh m; m.set_primitive_type(PRIM_POINT_LIST); return encode(m); }, 0x28},
        {"Skin.skin_data", [&] { Skin m; m.add_skin_data(); return encode(m); }, 0x12},
        {"Skin.mesh", [&] { Skin m; m.mutable_mesh(); return encode(m); }, 0x1A},
        {"Skin.bone_names", [&] { Skin m; m.add_bone_names()->push_back('b'); return encode(m); }, 0x22},
        {"Skin.bind_matrices", [&] { Skin m; m.add_bind_matrices(); return encode(m); }, 0x2A},
        {"VertexSkinData.bone_indices", [&] { Skin_VertexSkinData m; m.add_bone_indices(1); return encode(m); }, 0x0A},
        {"VertexSkinData.weights", [&] { Skin_VertexSkinData m; m.add_weights(1); return encode(m); }, 0x12},
        {"Bone.node_id", [&] { Skeleton_Bone m; m.set_node_id("n"); return encode(m); }, 0x12},
        {"Bone.parent", [&] { Skeleton_Bone m; m.set_parent(1); return encode(m); }, 0x18},
        {"Bone.position", [&] { Skeleton_Bone m; m.mutable_position(); return encode(m); }, 0x2A},
        {"Bone.rotation", [&] { Skeleton_Bone m; m.mutable_rotation(); return encode(m); }, 0x32},
        {"Skeleton.bones", [&] { Skeleton m; m.add_bones(); return encode(m); }, 0x12},
        {"SkeletalAnimation.length", [&] { SkeletalAnimation m; m.set_length(1); return encode(m); }, 0x1D},
        {"AnimationChannel.rotations", [&] { SkeletalAnimation_AnimationChannel m; m.add_rotations(); return encode(m); }, 0x12},
        {"AnimationChannel.translations", [&] { SkeletalAnimation_AnimationChannel m; m.add_translations(); return encode(m); }, 0x1A},
        {"AnimationChannel.scales", [&] { SkeletalAnimation_AnimationChannel m; m.add_scales(); return encode(m); }, 0x22},
        {"Camera.matrix", [&] { Camera m; m.mutable_matrix(); return encode(m); }, 0x12},
        {"Model.parts", [&] { Model m; m.add_parts(); return encode(m); }, 0x12},
        {"Model.skeleton", [&] { Model m; m.mutable_skeleton(); return encode(m); }, 0x1A},
        {"Model.transform", [&] { Model m; m.mutable_transform(); return encode(m); }, 0x22},
        {"MeshData.part_flag", [&] { Model_MeshData m; m.set_part_flag(true); return encode(m); }, 0x10},
        {"MeshData.effect", [&] { Model_MeshData m; m.mutable_effect(); return encode(m); }, 0x1A},
        {"MeshData.node_id", [&] { Model_MeshData m; m.set_node_id("n"); return encode(m); }, 0x22},
        {"P3dFile.animations", [&] { P3dFile m; m.add_animations(); return encode(m); }, 0x0A},
        {"P3dFile.cameras", [&] { P3dFile m; m.add_cameras(); return encode(m); }, 0x12},
        {"P3dFile.meshes", [&] { P3dFile m; m.add_meshes(); return encode(m); }, 0x1A},
        {"P3dFile.skins", [&] { P3dFile m; m.add_skins(); return encode(m); }, 0x22},
        {"P3dFile.models", [&] { P3dFile m; m.add_models(); return encode(m); }, 0x2A},
        {"AbstractEffect.depth_test", [&] { AbstractEffect m; m.set_depth_test(true); return encode(m); }, 0x10},
        {"AbstractEffect.color_write", [&] { AbstractEffect m; m.set_color_write(true); return encode(m); }, 0x18},
        {"AbstractEffect.blend_mode", [&] { AbstractEffect m; m.set_blend_mode(BLEND_OPAQUE); return encode(m); }, 0x20},
        {"AbstractEffect.cull_mode", [&] { AbstractEffect m; m.set_cull_mode(CULL_CW); return encode(m); }, 0x28},
        {"BasicEffect.address_v", [&] { BasicEffect m; m.set_address_v(ADDRESS_WRAP); return encode(m); }, 0x18},
        {"BasicEffect.texture", [&] { BasicEffect m; m.set_texture("t"); return encode(m); }, 0x22},
        {"Effect3d.shade_mode", [&] { Effect3d m; m.set_shade_mode(SHADE_FLAT); return encode(m); }, 0x10},
        {"Effect3d.use_color", [&] { Effect3d m; m.set_use_color(true); return encode(m); }, 0x20},
        {"Effect3d.material", [&] { Effect3d m; m.mutable_material(); return encode(m); }, 0x2A},
        {"ToonShadingEffect.ramp_texture", [&] { ToonShadingEffect m; m.set_ramp_texture("r"); return encode(m); }, 0x12},
        {"ToonShadingEffect.material", [&] { ToonShadingEffect m; m.mutable_material(); return encode(m); }, 0x22},
        {"ToonShadingEffect.use_color", [&] { ToonShadingEffect m; m.set_use_color(true); return encode(m); }, 0x28},
        {"InkingEffect.effect3d", [&] { InkingEffect m; m.mutable_effect3d(); return encode(m); }, 0x0A},
        {"InkingEffect.width", [&] { InkingEffect m; m.set_width(3); return encode(m); }, 0x1D},
        {"Effect.effect2d", [&] { Effect m; m.mutable_effect2d(); return encode(m); }, 0x1A},
        {"Effect.inking_effect", [&] { Effect m; m.mutable_inking_effect(); return encode(m); }, 0x32},
        {"Effect.next", [&] { Effect m; m.mutable_next(); return encode(m); }, 0x3A},
    };
    // clang-format on
    for (const TCase& test : cases) {
        const std::string bytes = test.encode();
        ASSERT_FALSE(bytes.empty()) << test.field;
        // Field numbers up to 15 fit a one-byte key together with the wire type, so the first byte
        // is the whole key. Vec3.z is 3 x 8 + 5 = 0x1D and Effect.next is 7 x 8 + 2 = 0x3A. For
        // the repeated numbers, such as Mesh.indices at 0x22, wire type 2 also proves that they
        // are written packed.
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), test.key) << test.field;
    }
    EXPECT_EQ(Effect().GetTypeName(), "QnProtoBuf.Effect");
    // Generated C++ classes join nested names with an underscore, while the type name keeps the
    // dots of the schema.
    EXPECT_EQ(Skeleton_Bone().GetTypeName(), "QnProtoBuf.Skeleton.Bone");
    EXPECT_EQ(Mesh_VertexData().GetTypeName(), "QnProtoBuf.Mesh.VertexData");
}

// An effect chain of n passes in the one part of a model: P3dFile > Model > MeshData > Effect x n, the last
// pass holding an abstract part.
std::string ChainFile(int passes) {
    P3dFile file;
    Model_MeshData* part = file.add_models()->add_parts();
    // The mesh name is required in a part. Without it each chain would be refused whatever its
    // depth, and the limit would not be tested.
    part->set_mesh_name("m");
    Effect* effect = part->mutable_effect();
    // Counting starts at 1 because the part's own effect is the first pass; each round hangs one
    // more below it.
    for (int i = 1; i < passes; ++i) effect = effect->mutable_next();
    effect->mutable_abstract_effect()->set_color_write(true);
    return Encode(file);
}

TEST(P3dFormat, NestingIsLimitedTo64Levels) {
    P3dFile file;
    // Below the file lie the model, the part, n passes and the abstract part, which makes n + 3
    // levels. 61 passes reach 64 and are accepted; 62 make 65 and are refused.
    EXPECT_TRUE(Parse(ChainFile(61), file));
    EXPECT_FALSE(Parse(ChainFile(62), file));
    // The library alone would take both.
    EXPECT_TRUE(file.ParseFromString(ChainFile(62)));
}

TEST(P3dFormat, FilesAbove64MiBAreRefused) {
    P3dFile big;
    // The name alone is as long as the limit, so the keys and lengths around it push the file
    // over.
    big.add_cameras()->set_name(std::string(kP3dMaxFileBytes, 'c'));
    const std::string bytes = Encode(big);
    ASSERT_GT(bytes.size(), kP3dMaxFileBytes);
    P3dFile file;
    EXPECT_FALSE(Parse(bytes, file));
    // Just under the limit the same file is taken.
    big.mutable_cameras(0)->mutable_name()->resize(kP3dMaxFileBytes - 16);
    // The camera and its name each add a one-byte key and a four-byte length, 10 bytes in all, so
    // a name 16 bytes short of the limit leaves the file 6 bytes below it.
    EXPECT_TRUE(Parse(Encode(big), file));
    EXPECT_EQ(file.cameras(0).name().size(), kP3dMaxFileBytes - 16);
}

}  // namespace
}  // namespace QN50
