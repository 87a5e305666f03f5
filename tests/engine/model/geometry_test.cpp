// SPDX-License-Identifier: MIT
// Meshes, skeletons, skeletal animation, skinned meshes and models: what they build from model files, what
// they write back, and what they hand the renderer (the recording device; a pass that draws by itself
// records the world matrix and the vertices of every draw).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/math.h"
#include "engine/model/mesh.h"
#include "engine/model/model.h"
#include "engine/model/skeletal_animation.h"
#include "engine/model/skeleton.h"
#include "engine/model/skin_mesh.h"
#include "engine/render/animation.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/proto/p3dfile.pb.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/model/model_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// Compares each component by absolute difference, with the bound itself still accepted. A NaN
// component fails the check, since it compares false with everything.
bool NearVec(const TVec3& a, const TVec3& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// The same rotation can be stored as q or as -q, and this check tells the two apart. A caller that
// only cares about the rotation has to try both signs.
bool NearQuat(const TVec4& a, const TVec4& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
}

// Compares all sixteen elements, so a bone matrix whose translation landed in the last row instead
// of the last column fails too.
bool NearMat(const TMat4& a, const TMat4& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(a.At(r, c) - b.At(r, c)) > tolerance) return false;
        }
    }
    return true;
}

// A bone matrix (translation in the last column).
TMat4 Translation(float x, float y, float z) {
    // Starts from the default matrix, which is the identity, so only the last column has to be
    // filled. The renderer's matrices keep the translation in the last row instead, which is why a
    // test that hands one of these to the renderer transposes it first.
    TMat4 m;
    m.At(0, 3) = x;
    m.At(1, 3) = y;
    m.At(2, 3) = z;
    return m;
}

// Sets the position alone. Normal, colour and texture coordinates stay absent from the message, so
// a later presence check shows what the mesh code wrote and not what was given here.
void AddVertex(QnProtoBuf::Mesh& mesh, float x, float y, float z) {
    QnProtoBuf::Vertex& v = *mesh.add_vertices();
    v.mutable_position()->set_x(x);
    v.mutable_position()->set_y(y);
    v.mutable_position()->set_z(z);
}

// An instance at a fixed time with a blend weight.
class TFixedInstance : public TAnimationInstance {
public:
    // The base class wants a clock, but GetTime below is overridden to return the stored time, so
    // sampling does not depend on how long the test runs.
    TFixedInstance(TAnimationPtr animation, float time, float weight)
        : TAnimationInstance(std::move(animation), TClock::Create()), m_time(time) {
        SetBlendWeight(weight);
    }
    float GetTime() const override { return m_time; }

private:
    float m_time;
};

// Builds one key per translation, each with the identity rotation and unit scale, so a sampled
// translation shows the timing and blending by itself. The three lists stay equally long.
std::shared_ptr<TSkeletalAnimation> OneChannel(const TString& nodeId, std::vector<TVec3> translations,
                                               float length) {
    TAnimationChannel channel;
    channel.nodeId = nodeId;
    for (const TVec3& t : translations) {
        channel.rotations.push_back(kQuatIdentity);
        channel.translations.push_back(t);
        channel.scales.push_back({1, 1, 1});
    }
    return std::make_shared<TSkeletalAnimation>("a", std::vector<TAnimationChannel>{channel}, length);
}

// ---- meshes ----

TEST(Mesh, NormalsAreGeneratedOnlyWhereMissing) {
    // Two triangles sharing the edge 1-2, one in the plane z = 0, one folded up along the edge.
    std::vector<TNormalVertex> vertices(5);
    vertices[0].position = {0, 0, 0};
    vertices[1].position = {1, 0, 0};
    vertices[2].position = {0, 1, 0};
    vertices[3].position = {1, 1, 1};
    vertices[4].position = {5, 5, 5};  // used by no triangle
    // Both triangles run round in the same sense: the shared edge is walked 1 to 2 in the first
    // and 2 to 1 in the second. Their normals therefore add up at the shared vertices instead of
    // working against each other.
    TMeshImpl list("m", vertices, {0, 1, 2, 2, 1, 3}, TRenderer::kTriangleList);
    const TNormalVertex* out = list.GetNormalVertices();
    const TVec3 a(0, 0, 1);
    // Face normals weigh by area: the folded face is the larger.
    const TVec3 face = Cross(vertices[1].position - vertices[2].position, vertices[3].position - vertices[2].position);
    // Traced: (1, -1, 0) x (1, 0, 1) = (-1, -1, 1), of length about 1.73, while the flat face
    // gives (0, 0, 1) of length 1. Vertex 3 belongs to the folded face alone, so it gets this
    // vector normalised.
    TVec3 b = face;
    b.Normalize();
    // The folded normal goes in at its full length: (0, 0, 1) + (-1, -1, 1) = (-1, -1, 2),
    // normalised afterwards. Adding two unit normals would weigh the faces equally and give
    // another direction.
    TVec3 shared = a + face;
    shared.Normalize();
    EXPECT_TRUE(NearVec(out[0].normal, a));
    EXPECT_TRUE(NearVec(out[1].normal, shared));
    EXPECT_TRUE(NearVec(out[2].normal, shared));
    EXPECT_TRUE(NearVec(out[3].normal, b));
    EXPECT_EQ(out[4].normal, kVec3Zero) << "a vertex no triangle uses keeps its zero normal";

    // A strip of the same two faces: the second triangle turns, so both normals still face +z where flat.
    std::vector<TNormalVertex> flat(4);
    flat[0].position = {0, 0, 0};
    flat[1].position = {1, 0, 0};
    flat[2].position = {0, 1, 0};
    flat[3].position = {1, 1, 0};
    // Its length is about 0.57, so a pass that normalised every vertex would change it. The
    // fractions are exact in binary, which allows the comparison without a tolerance.
    flat[3].normal = {0.5f, 0.25f, 0.125f};  // its own: kept bit for bit
    // The strip holds the triangles 0 1 2 and 1 2 3. Taken in that order the second faces -z, and
    // as both have the same area, the normals at vertices 1 and 2 would cancel to zero. Swapping
    // the winding of the second triangle prevents that.
    TMeshImpl strip("s", flat, {0, 1, 2, 3}, TRenderer::kTriangleStrip);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(NearVec(strip.GetNormalVertices()[i].normal, {0, 0, 1})) << i;
    EXPECT_EQ(strip.GetNormalVertices()[3].normal, TVec3(0.5f, 0.25f, 0.125f));

    // Uses the same vertices as the strip, so only the primitive type can explain the missing
    // normals.
    TMeshImpl lines("l", flat, {0, 1, 2, 3}, TRenderer::kLineList);
    EXPECT_EQ(lines.GetNormalVertices()[0].normal, kVec3Zero) << "lines get no normals";
}

TEST(Mesh, ModelFileMeshesAndTheirRefusals) {
    // Has to exist before the refused meshes below are built, because the test counts the messages
    // they log.
    test::TLogCapture log;
    // No vertex type is set. The mesh still takes the layout with normals, as the saved type shows
    // further down.
    QnProtoBuf::Mesh normal;
    normal.set_name("n");
    for (int i = 0; i < 3; ++i) AddVertex(normal, float(i), float(i * i), 0);
    normal.mutable_vertices(1)->mutable_color()->set_argb(0xFF00FF00u);  // not part of the layout
    normal.mutable_vertices(2)->mutable_uv()->set_x(0.5f);
    // 65537 is 0x10001, and its low 16 bits are 1. The range check must work on the shortened
    // index, otherwise this mesh of three vertices would be refused.
    for (uint32_t index : {0u, 65537u, 2u}) normal.add_indices(index);  // 65537 addresses vertex 1
    auto mesh = CreateMeshFromP3d("dir/f", normal);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(std::vector<uint16_t>(mesh->GetIndices(), mesh->GetIndices() + 3), (std::vector<uint16_t>{0, 1, 2}));
    // A mesh holds one vertex layout; the getter of the other layout returns null, so callers can
    // use it to tell the two apart.
    EXPECT_FALSE(mesh->GetColorVertices());
    QnProtoBuf::Mesh back;
    mesh->SaveToP3d(back);
    EXPECT_EQ(back.name(), "n");
    EXPECT_EQ(back.vertex_type(), QnProtoBuf::VERTEX_NORMAL_UV);
    EXPECT_FALSE(back.vertices(1).has_color()) << "only the fields of the layout";
    EXPECT_EQ(back.vertices(2).uv().x(), 0.5f);
    EXPECT_EQ(back.primitive_type(), QnProtoBuf::PRIM_TRIANGLE_LIST);

    // The same vertices in the other layout: now the colour of vertex 1 counts, and the normal
    // added to it is the field that must not survive saving.
    QnProtoBuf::Mesh colour = normal;
    colour.set_vertex_type(QnProtoBuf::VERTEX_COLOR_UV);
    colour.mutable_vertices(1)->mutable_normal()->set_x(1);
    auto coloured = CreateMeshFromP3d("dir/f", colour);
    ASSERT_TRUE(coloured);
    EXPECT_FALSE(coloured->GetNormalVertices());
    EXPECT_EQ(coloured->GetVertexCount(), 3);
    EXPECT_EQ(coloured->GetColorVertices()[1].color, 0xFF00FF00u);
    // Starts again from an empty message, so the vertex count and the missing normal below belong
    // to this save alone.
    back.Clear();
    coloured->SaveToP3d(back);
    EXPECT_EQ(back.vertex_type(), QnProtoBuf::VERTEX_COLOR_UV);
    EXPECT_EQ(back.vertices_size(), 3);
    EXPECT_FALSE(back.vertices(1).has_normal());

    QnProtoBuf::Mesh unknown = normal;
    unknown.set_vertex_type(QnProtoBuf::VERTEX_TYPE_3);
    EXPECT_FALSE(CreateMeshFromP3d("dir/f", unknown));
    EXPECT_EQ(log.Count("TMeshImpl : Attempt to create a mesh with unknown vertex type 3"), 1u);
    QnProtoBuf::Mesh empty;
    empty.set_name("e");
    EXPECT_FALSE(CreateMeshFromP3d("dir/f", empty)) << "no vertices, no mesh";
    // Three vertices allow the indices 0 to 2, so 3 is the smallest index that must be refused.
    // This guards the upper edge of the check exactly.
    QnProtoBuf::Mesh beyond = normal;
    beyond.set_indices(2, 3);
    EXPECT_FALSE(CreateMeshFromP3d("dir/f", beyond)) << "an index past the vertices is refused";
    EXPECT_EQ(log.Count("TMeshImpl : mesh n has index 3 beyond its 3 vertices"), 1u);

    // Vertices without indices still make a mesh, unlike indices without vertices. The index
    // getter then returns null, so callers must test it before reading.
    QnProtoBuf::Mesh noIndices = normal;
    noIndices.clear_indices();
    auto bare = CreateMeshFromP3d("dir/f", noIndices);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetIndices(), nullptr);
    bare->Draw();  // nothing to draw, no renderer needed
}

// ---- skeletons and animation ----

TEST(Skeleton, QuaternionsMatricesAndSlerp) {
    // The identity, a third of a turn about the diagonal, a quarter turn about y, and three
    // rotations at or near a half turn. In those last three w is at or near 0, where a conversion
    // that divides by w breaks down and has to work from another component.
    const TVec4 quats[] = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0.7071068f, 0, 0.7071068f},
                           {1, 0, 0, 0}, {0, 0, 0.9950042f, 0.0998334f}, {0.6f, 0, 0.8f, 0}};
    for (const TVec4& q : quats) {
        const TVec4 back = MatrixToQuat(QuatToMatrix(q));
        EXPECT_TRUE(NearQuat(back, q, 1e-5f) || NearQuat(back, -q, 1e-5f)) << q.x << " " << q.y << " " << q.z;
        // Where w is well above zero the sign is fixed as well: the result must come back with a
        // positive w. Near a half turn either sign is accepted, because rounding alone may decide
        // it.
        if (q.w > 0.5f) {
            EXPECT_TRUE(NearQuat(back, q, 1e-5f));
        }
    }
    // A scaled rotation is made orthonormal before it is read.
    TMat4 scaled = QuatToMatrix(quats[2]);
    // Stretches the first row to three times its length. Read as it stands, the matrix would no
    // longer give the quarter turn about y that it was built from.
    for (int c = 0; c < 3; ++c) scaled.At(0, c) *= 3;
    EXPECT_TRUE(NearQuat(MatrixToQuat(scaled), quats[2], 1e-5f));

    // Sine and cosine of 45 degrees, so b is a quarter turn about z: a quaternion holds half the
    // angle of its rotation.
    const float h = std::sqrt(0.5f);
    const TVec4 a(0, 0, 0, 1), b(0, 0, h, h);
    // Halfway between no turn and 90 degrees is 45 degrees. Its half angle is 22.5 degrees, or
    // 0.3926991 radians.
    const TVec4 eighth(0, 0, std::sin(0.3926991f), std::cos(0.3926991f));
    EXPECT_TRUE(NearQuat(Slerp(a, b, 0.5f), eighth));
    // -b is the same rotation as b, but its dot product with a is negative. Without flipping a
    // sign first, the blend would go the long way round.
    EXPECT_TRUE(NearQuat(Slerp(a, -b, 0.5f), eighth)) << "the shorter arc";
    // Equal quaternions have no angle between them, and the usual formula divides by the sine of
    // that angle. The linear path avoids dividing by zero.
    EXPECT_TRUE(NearQuat(Slerp(a, a, 0.3f), a)) << "close quaternions blend linearly, normalised";
}

TEST(Skeleton, BindPoseBlendsAndScale) {
    // Each bone has a name, a node id, the index of its parent and a bind matrix relative to that
    // parent. Animation channels find their bone by the node id, not by the name.
    std::vector<TBone> bones = {TBone("root", "n0", -1, Translation(1, 0, 0)),
                                TBone("child", "n1", 0, Translation(0, 2, 0)),
                                TBone("grand", "n2", 1, QuatToMatrix({0, 0, 0.7071068f, 0.7071068f})),
                                TBone("stray", "n3", 7, Translation(0, 0, 5))};  // parent out of range
    auto skeleton = std::make_shared<TSkeleton>("sk", bones);
    // Refers to the skeleton's own bones, so the checks after each update read the new state
    // without fetching the list again.
    const auto& b = skeleton->GetBones();
    // A world matrix is the parent's world times the bone's own matrix: (1, 0, 0) from the root
    // plus (0, 2, 0) from the child. The bind pose is ready after construction, before any update
    // call.
    EXPECT_TRUE(NearMat(b[1].GetWorldMatrix(), Translation(1, 2, 0)));
    EXPECT_TRUE(NearMat(b[2].GetWorldMatrix(), Translation(1, 2, 0) * bones[2].GetBindMatrix()));
    EXPECT_EQ(b[3].GetParent(), -1) << "taken as a root";
    EXPECT_TRUE(NearMat(b[3].GetWorldMatrix(), Translation(0, 0, 5)));

    // Weights 1 and 3 over translations (0, 0, 0) and (4, 0, 0) of the child give (3, 0, 0).
    TKvLinkList<std::shared_ptr<TAnimationInstance>> instances;
    instances.PushBack(std::make_shared<TFixedInstance>(OneChannel("n1", {{0, 0, 0}}, 1), 0.0f, 1.0f));
    instances.PushBack(std::make_shared<TFixedInstance>(OneChannel("n1", {{4, 0, 0}}, 1), 0.0f, 3.0f));
    // A weight of zero takes no part: (1 * 0 + 3 * 4) / 4 = 3. If this instance counted at all,
    // its 99 would show at once.
    instances.PushBack(std::make_shared<TFixedInstance>(OneChannel("n1", {{99, 0, 0}}, 1), 0.0f, 0.0f));
    // Only the local poses change here. World matrices follow in UpdateWorldMatrices, so the two
    // calls belong together in this order.
    skeleton->UpdatePose(instances);
    EXPECT_TRUE(NearVec(b[1].GetPoseTranslation(), {3, 0, 0}));
    EXPECT_FALSE(b[0].IsPoseSet()) << "a bone no animation samples stands in its bind matrix";
    skeleton->UpdateWorldMatrices();
    // The sampled pose replaces the child's bind matrix instead of adding to it: (1, 0, 0) of the
    // root plus (3, 0, 0), with nothing left of the bind translation (0, 2, 0).
    EXPECT_TRUE(NearMat(b[1].GetWorldMatrix(), Translation(4, 0, 0)));

    // A posed root ignores its scale, a posed child applies it.
    TAnimationChannel root{"n0", {kQuatIdentity}, {{0, 0, 0}}, {{2, 2, 2}}};
    TAnimationChannel child{"n1", {kQuatIdentity}, {{1, 0, 0}}, {{2, 3, 4}}};
    instances.Clear();
    instances.PushBack(std::make_shared<TFixedInstance>(
        std::make_shared<TSkeletalAnimation>("s", std::vector<TAnimationChannel>{root, child}, 1), 0.0f, 1.0f));
    skeleton->UpdatePose(instances);
    skeleton->UpdateWorldMatrices();
    // The root's scale of 2 is dropped, and its zero translation replaces the (1, 0, 0) of its
    // bind matrix, which leaves the identity.
    EXPECT_TRUE(NearMat(b[0].GetWorldMatrix(), TMat4()));
    // As the root is the identity, this is the child's local matrix alone: the scale sits on the
    // diagonal and the translation is not multiplied by it.
    TMat4 expected = Translation(1, 0, 0);
    expected.At(0, 0) = 2;
    expected.At(1, 1) = 3;
    expected.At(2, 2) = 4;
    EXPECT_TRUE(NearMat(b[1].GetWorldMatrix(), expected));

    // An empty list must clear the poses of the previous update. Otherwise the bones would stay
    // frozen in the last animated pose.
    instances.Clear();
    skeleton->UpdatePose(instances);
    skeleton->UpdateWorldMatrices();
    EXPECT_TRUE(NearMat(b[1].GetWorldMatrix(), Translation(1, 2, 0))) << "no instance: the bind pose again";
}

TEST(Skeleton, ModelFileRoundTrip) {
    QnProtoBuf::Skeleton message;
    message.set_name("sk");
    QnProtoBuf::Skeleton_Bone& root = *message.add_bones();
    root.set_name("root");
    root.set_node_id("n0");
    // A root has to say -1 explicitly: an absent parent reads as 0 and would hang the bone on bone
    // 0.
    root.set_parent(-1);
    root.mutable_position()->set_x(1);
    QnProtoBuf::Skeleton_Bone& child = *message.add_bones();
    child.set_name("child");
    child.set_node_id("n1");
    child.mutable_position()->set_y(2);
    const float h = std::sqrt(0.5f);
    // Only z and w are set, and the absent x and y read as 0, which gives a quarter turn about z.
    child.mutable_rotation()->mutable_value()->set_z(h);
    child.mutable_rotation()->mutable_value()->set_w(h);
    TSkeletonPtr skeleton = CreateSkeletonFromP3d("dir/f", message);
    ASSERT_EQ(skeleton->GetBones().size(), 2u);
    EXPECT_EQ(skeleton->GetBones()[1].GetParent(), 0) << "an absent parent reads 0";
    EXPECT_TRUE(NearMat(skeleton->GetBones()[0].GetBindMatrix(), Translation(1, 0, 0)))
        << "an absent rotation gives the identity block";
    EXPECT_EQ(skeleton->FindBone("child"), 1);
    EXPECT_EQ(skeleton->FindBoneByNodeId("n0"), 0);
    EXPECT_EQ(skeleton->FindBone("Child"), -1);

    QnProtoBuf::Skeleton back;
    skeleton->SaveToP3d(back);
    EXPECT_EQ(back.name(), "sk");
    EXPECT_TRUE(back.bones(0).has_parent());
    // The -1 must be written out. If it were left out like parent 0, loading the file again would
    // make the root a child of bone 0.
    EXPECT_EQ(back.bones(0).parent(), -1);
    EXPECT_FALSE(back.bones(1).has_parent()) << "parent 0 is left out";
    EXPECT_EQ(back.bones(1).position().y(), 2.0f);
    EXPECT_NEAR(back.bones(1).rotation().value().z(), h, 1e-6f);
    EXPECT_NEAR(back.bones(1).rotation().value().w(), h, 1e-6f);
}

TEST(SkeletalAnimation, SamplingTable) {
    std::vector<TVec3> keys;
    for (int k = 0; k < 5; ++k) keys.push_back({float(k) * 10, 0, 0});
    auto animation = OneChannel("n", keys, 2.0f);
    // The rate is the key count over the length, 5 / 2 = 2.5 keys per second, and not the four
    // gaps over the length. Changing this would shift the timing of every animation.
    EXPECT_EQ(animation->GetKeyCount(), 5);
    EXPECT_FLOAT_EQ(animation->GetKeysPerSecond(), 2.5f);
    // Time by 2.5 gives the place between keys: 0.2 s is 0.5, halfway from 0 to 10, hence 5. At
    // 1.6 s the last key, 4, is reached and held up to the end at 2 s. Times past the end or below
    // zero hold the last or the first key.
    const std::pair<float, float> table[] = {{0.8f, 20}, {1.0f, 25}, {0.2f, 5}, {1.6f, 40},
                                             {5.0f, 40}, {-1.0f, 0}, {0.0f, 0}, {2.0f, 40}};
    for (const auto& [time, x] : table) {
        TVec4 r;
        TVec3 t, s;
        ASSERT_TRUE(animation->Sample("n", time, r, t, s));
        EXPECT_NEAR(t.x, x, 1e-4f) << "t = " << time;
        EXPECT_TRUE(NearQuat(r, kQuatIdentity));
    }
    // Filled with a value no rotation here has, so an unwanted write by the failing call is
    // noticed.
    TVec4 r(9, 9, 9, 9);
    TVec3 t, s;
    EXPECT_FALSE(animation->Sample("N", 1, r, t, s)) << "letter case counts";
    EXPECT_EQ(r.x, 9.0f) << "outputs untouched";

    // A channel of 3 keys timed by an earlier channel of 5 holds its key 2 from 2/5 of the length on;
    // the first of two channels of one node id is used.
    TAnimationChannel five{"a", std::vector<TVec4>(5, kQuatIdentity), std::vector<TVec3>(5), std::vector<TVec3>(5)};
    TAnimationChannel three{"b", std::vector<TVec4>(3, kQuatIdentity), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                            std::vector<TVec3>(3)};
    // Were this second channel "b" picked, x would read 7 instead of 2.
    TAnimationChannel shadow{"b", {kQuatIdentity}, {{7, 7, 7}}, {{1, 1, 1}}};
    TSkeletalAnimation mixed("m", {five, three, shadow}, 2.0f);
    // At 0.8 s the shared rate of 2.5 gives 0.8 * 2.5 = 2, the last key of the short channel. With
    // a rate from its own three keys it would stand at 1.2. The later times run past its end and
    // must not read beyond the list.
    for (float time : {0.8f, 1.3f, 2.0f}) {
        ASSERT_TRUE(mixed.Sample("b", time, r, t, s));
        EXPECT_NEAR(t.x, 2.0f, 1e-5f) << time;
    }

    // One key everywhere, or no length: key 0 at every time.
    auto single = OneChannel("n", {{3, 0, 0}}, 2.0f);
    EXPECT_EQ(single->GetKeyCount(), 0);
    EXPECT_EQ(single->GetKeysPerSecond(), 0.0f);
    // Two keys over no length: dividing by the length would have no usable result, so the rate is
    // 0 and the second key, x = 4, is never reached.
    auto still = OneChannel("n", {{3, 0, 0}, {4, 0, 0}}, 0.0f);
    EXPECT_EQ(still->GetKeysPerSecond(), 0.0f);
    for (const auto& a : {single, still}) {
        ASSERT_TRUE(a->Sample("n", 1.5f, r, t, s));
        EXPECT_EQ(t.x, 3.0f);
    }
}

TEST(SkeletalAnimation, ModelFileChannels) {
    QnProtoBuf::SkeletalAnimation message;
    message.set_name("walk");
    message.set_length(2);
    auto* full = message.add_channels();
    full->set_node_id("n");
    for (int k = 0; k < 3; ++k) {
        full->add_rotations()->mutable_value()->set_w(1);
        full->add_translations()->set_x(float(k));
        // Scale z grows as 1, 2, 3 while x and y stay at 1, so a sample between two keys also
        // shows that scales are interpolated.
        auto* scale = full->add_scales();
        scale->set_x(1);
        scale->set_y(1);
        scale->set_z(float(k + 1));
    }
    auto* shortLists = message.add_channels();  // fewer translations and scales than rotations
    shortLists->set_node_id("s");
    for (int k = 0; k < 3; ++k) shortLists->add_rotations()->mutable_value()->set_w(1);
    shortLists->add_translations()->set_x(5);
    message.add_channels()->set_node_id("empty");  // no rotations: dropped

    auto animation = CreateSkeletalAnimationFromP3d("dir/f", message);
    ASSERT_EQ(animation->GetChannels().size(), 2u);
    const TAnimationChannel& s = animation->GetChannels()[1];
    // The rotations set the number of keys, and the shorter lists are filled up to it. Sampling
    // can then use one index for all three lists.
    ASSERT_EQ(s.translations.size(), 3u);
    EXPECT_EQ(s.translations[2], TVec3(5, 0, 0)) << "the last given translation repeats";
    EXPECT_EQ(s.scales[1], TVec3(1, 1, 1)) << "no scale given: one";
    TVec4 r;
    TVec3 t, sc;
    EXPECT_FALSE(animation->Sample("empty", 0, r, t, sc));
    // This is the very end of the length, where the filled-up keys are read.
    ASSERT_TRUE(animation->Sample("s", 2, r, t, sc));
    EXPECT_EQ(t, TVec3(5, 0, 0));

    QnProtoBuf::SkeletalAnimation back;
    animation->SaveToP3d(back);
    EXPECT_EQ(back.length(), 2.0f);
    ASSERT_EQ(back.channels_size(), 2);
    // The file gave no scales for this channel, so these three are the filled-in ones: saving
    // writes the lists as held in memory.
    EXPECT_EQ(back.channels(1).scales_size(), 3);
    auto again = CreateSkeletalAnimationFromP3d("dir/f", back);
    // Three keys over 2 s make 1.5 keys per second, so 1.0 s stands at 1.5: x lies halfway between
    // 1 and 2, and scale z halfway between 2 and 3. Length and key count must both survive the
    // save for this to hold.
    ASSERT_TRUE(again->Sample("n", 1.0f, r, t, sc));
    EXPECT_NEAR(t.x, 1.5f, 1e-5f) << "the same timing";
    EXPECT_NEAR(sc.z, 2.5f, 1e-5f);
}

// ---- drawing on the recording device ----

// Records the world matrix and the vertices of every draw it is the pass of.
class TRecordingPass : public TEffect {
public:
    // A copy of one draw. Either the normal or the colour list is filled, depending on the layout
    // of the set, and the other stays empty.
    struct TDraw {
        TMat4 world;
        int32_t type;
        std::vector<TNormalVertex> normal;
        std::vector<TColorVertex> colour;
        std::vector<uint16_t> indices;
    };
    // The base still applies its settings first. The false result goes with a pass that draws by
    // itself through Draw below.
    bool Apply(TRendererImpl& backEnd, TRendererData* data) override {
        TEffect::Apply(backEnd, data);
        return false;
    }
    void Draw(TRendererData*, int32_t type, const TVertexSet& set, const uint16_t* indices, int32_t count) override {
        // The world matrix is read at the moment of the draw. Models put the earlier matrix back
        // when they finish, so reading it afterwards would give the wrong one.
        TDraw draw{TRenderer::Get()->GetWorldMatrix(), type, {}, {}, {}};
        if (set.GetFormat() == TVertexSet::kNormal) {
            const auto* v = static_cast<const TNormalVertex*>(set.GetVertices());
            draw.normal.assign(v, v + set.GetCount());
        } else {
            const auto* v = static_cast<const TColorVertex*>(set.GetVertices());
            draw.colour.assign(v, v + set.GetCount());
        }
        // Draws without indices pass null, in which case the list stays empty and the count is not
        // used for it.
        if (indices) draw.indices.assign(indices, indices + count);
        draws.push_back(draw);
    }
    std::vector<TDraw> draws;
};

class ModelDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // The formats are chosen from the recording system, and the back end gets its device and
        // size, before the first BeginDraw. The frame and its 3-D part then stay open for the
        // whole test body.
        m_pair = CreateRecordingDevice(64, 64);
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        m_renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        m_renderer->GetBackEnd()->SetScreenSize(64, 64);
        m_renderer->PushViewport(m_renderer->GetViewport());
        m_renderer->SetOption("initcache", "1");
        ASSERT_TRUE(m_renderer->BeginDraw());
        ASSERT_TRUE(m_renderer->Begin3d());
    }
    void TearDown() override {
        // Closes in the reverse order of SetUp. The renderer is shared by the process, so it is
        // destroyed last to keep its device and state from reaching the next test.
        m_renderer->End3d();
        m_renderer->EndDraw();
        TRenderer::Destroy();
    }

    // The offset x doubles as a mark: the first vertex of a recorded draw tells which mesh it came
    // from.
    static std::shared_ptr<TMeshImpl> Triangle(const TString& name, float x) {
        std::vector<TNormalVertex> v(3);
        v[0].position = {x, 0, 0};
        v[1].position = {x + 1, 0, 0};
        v[2].position = {x, 1, 0};
        return std::make_shared<TMeshImpl>(name, v, std::vector<uint16_t>{0, 1, 2}, TRenderer::kTriangleList);
    }

    TRecordingPair m_pair;
    TRenderer* m_renderer = nullptr;
};

TEST_F(ModelDrawing, PartsDrawInOrderUnderTheWorldMatrix) {
    auto pass = std::make_shared<TRecordingPass>();
    auto a = Triangle("a", 0), b = Triangle("b", 5);
    TKvLinkList<TModel::TModelMeshData> parts;
    // Mesh a is used by two parts, so the draw order and the lookup by name both have to cope with
    // a repeat. Only the middle part carries the flag.
    for (const auto& mesh : {a, b, a}) parts.PushBack({mesh, "", pass, mesh == b});
    TModelImpl model("m", parts, Translation(9, 9, 9));
    // Two parts use a mesh named "a"; the lookup returns the first of them.
    EXPECT_EQ(model.FindPart("a"), &model.GetParts().GetFirst());
    EXPECT_FALSE(model.FindPart("c"));
    // The model was given a transform of (9, 9, 9), but this query answers with the identity. The
    // transform is only kept and written back when saving.
    EXPECT_TRUE(NearMat(model.QueryMatrix(), TMat4()));

    // Transposed because the renderer expects the translation in the last row.
    const TMat4 before = Translation(0, 0, 1).Transpose();
    m_renderer->SetWorldMatrix(before);
    // A scale of 2 with the translation (1, 2, 3) in the last row, unlike both the earlier world
    // matrix and the model's transform, so a mix-up of the three cannot pass.
    const TMat4 world = TMat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1);
    model.Draw(model.GetParts(), TKvLinkList<std::shared_ptr<TAnimationInstance>>(), world);
    ASSERT_EQ(pass->draws.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(NearMat(pass->draws[i].world, world)) << "the model's transform is not applied";
        EXPECT_EQ(pass->draws[i].normal[0].position.x, i == 1 ? 5.0f : 0.0f) << "a, b, a";
    }
    // Drawing must put back the world matrix that was set before, since the caller goes on drawing
    // with it.
    EXPECT_TRUE(NearMat(m_renderer->GetWorldMatrix(), before));

    QnProtoBuf::Model saved;
    model.SaveToP3d(saved);
    ASSERT_EQ(saved.parts_size(), 3);
    EXPECT_TRUE(saved.parts(1).part_flag());
    EXPECT_FALSE(saved.parts(0).part_flag());
    EXPECT_TRUE(saved.parts(0).has_node_id()) << "written even when empty";
    EXPECT_TRUE(saved.parts(0).has_effect());
    // The saved transform keeps the translation in the last column: 9 stands in row 1 as w, and
    // row 4 starts with 0.
    EXPECT_EQ(saved.transform().row4().x(), 0.0f);
    EXPECT_EQ(saved.transform().row1().w(), 9.0f);
}

// A part on a bone translated by (1, 2, 3) draws under that translation, then the renderer's world.
TEST_F(ModelDrawing, PartsHangOnBones) {
    auto pass = std::make_shared<TRecordingPass>();
    TKvLinkList<TModel::TModelMeshData> parts;
    parts.PushBack({Triangle("a", 0), "n_arm", pass, true});
    parts.PushBack({Triangle("b", 0), "n_none", pass, true});
    // The root stands at the identity, so the arm's world matrix is its own translation. With no
    // animation instances, the draw uses the bind pose.
    auto skeleton = std::make_shared<TSkeleton>(
        "sk", std::vector<TBone>{TBone("root", "n_root", -1, TMat4()), TBone("arm", "n_arm", 0, Translation(1, 2, 3))});
    TSkinnedModel model("m", skeleton, parts, TMat4());
    // A quarter turn about z and a shift by (10, 0, 0). The turn is there to make the order of
    // multiplication visible.
    const TMat4 world = TMat4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1);
    model.Draw(model.GetParts(), TKvLinkList<std::shared_ptr<TAnimationInstance>>(), world);
    ASSERT_EQ(pass->draws.size(), 2u);
    const TVec3 p = pass->draws[0].world.TransformPoint({0, 0, 0});
    // Bone first, then world: (1, 2, 3) turns to (-2, 1, 3) and shifts to (8, 1, 3). In the wrong
    // order the origin would end at (11, 2, 3).
    EXPECT_TRUE(NearVec(p, world.TransformPoint({1, 2, 3})));
    EXPECT_TRUE(NearMat(pass->draws[1].world, world)) << "a node id naming no bone";
    EXPECT_TRUE(NearMat(m_renderer->GetWorldMatrix(), TMat4()));

    QnProtoBuf::Model saved;
    model.SaveToP3d(saved);
    EXPECT_EQ(saved.skeleton().bones_size(), 2);
    EXPECT_EQ(saved.parts(0).node_id(), "n_arm");
    // A skinned model may have no skeleton at all; saving then leaves the field out instead of
    // writing an empty one.
    TSkinnedModel bare("b", nullptr, parts, TMat4());
    saved.Clear();
    bare.SaveToP3d(saved);
    EXPECT_FALSE(saved.has_skeleton());
}

// Skinned meshes: weighted positions and normals, the end of the influences at a zero weight, the rest
// pose, the undeformed draw before the first skinning and the bone tables kept per skeleton name.
TEST_F(ModelDrawing, SkinningBlends) {
    // All five vertices start out alike, so any difference afterwards comes from their bone
    // records.
    std::vector<TNormalVertex> v(5);
    for (auto& vertex : v) {
        vertex.position = {1, 0, 0};
        vertex.normal = {0, 1, 0};
    }
    auto inner = std::make_shared<TMeshImpl>("inner", v, std::vector<uint16_t>{0, 1, 2, 2, 3, 4},
                                             TRenderer::kTriangleList);
    // A record lists up to four bones with their weights. The indices point into the skin's list
    // of bone names, not into the skeleton: 0 is "up" and 1 is "turn".
    std::vector<TBoneRecord> records(4);
    records[0] = {{0, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0, 0, 0}};
    records[1] = {{0, 1, 0xFFFF, 0xFFFF}, {0.5f, 0.5f, 0, 0}};
    records[2] = {{1, 0, 1, 1}, {1, 0, 1, 1}};    // the zero in slot 1 ends the influences
    records[3] = {{7, 0xFFFF, 0, 0}, {0.5f, 0, 0, 0}};  // no such skin bone: unmoved, weighted
    // vertex 4 has no record: copied unchanged
    auto skin = std::make_shared<TSkinMesh>("skin", inner, records, std::vector<TMat4>{TMat4(), TMat4()},
                                            std::vector<TString>{"up", "turn"});
    auto pass = std::make_shared<TRecordingPass>();
    // A mesh draws with the renderer's current effect, so the recording pass has to be set before
    // the first Draw.
    m_renderer->SetEffect(pass);
    skin->Draw();
    ASSERT_EQ(pass->draws.size(), 1u);
    EXPECT_EQ(pass->draws[0].normal[0].position, TVec3(1, 0, 0)) << "the inner mesh before any skinning";

    // "up" moves by (0, 0, 2); "turn" turns 90 degrees about z.
    const TMat4 turn = QuatToMatrix({0, 0, std::sqrt(0.5f), std::sqrt(0.5f)});
    // The bones stand in the opposite order to the skin's names, so using a skin index directly on
    // the skeleton would pick the wrong bone. The table made here maps 0 to 1 and 1 to 0.
    auto skeleton = std::make_shared<TSkeleton>(
        "sk", std::vector<TBone>{TBone("turn", "n1", -1, turn), TBone("up", "n0", -1, Translation(0, 0, 2))});
    skin->Skin(skeleton);
    // This pointer is also read after the second Skin call below, so skinning has to write into
    // the same vertex buffer each time.
    const TNormalVertex* out = skin->GetNormalVertices();
    const TVec3 turned = turn.TransformPointColumn({1, 0, 0});
    const TVec3 turnedNormal = turn.TransformPointColumn({0, 1, 0});
    EXPECT_TRUE(NearVec(out[0].position, {1, 0, 2}));
    // The translation of "up" moves the position but must leave the normal alone.
    EXPECT_TRUE(NearVec(out[0].normal, {0, 1, 0}));
    // Half of (1, 0, 2) plus half of the turned (0, 1, 0) gives (0.5, 0.5, 1).
    EXPECT_TRUE(NearVec(out[1].position, (TVec3(1, 0, 2) + turned) * 0.5f));
    // The blended normal is brought back to unit length: (0, 1, 0) + (-1, 0, 0) is normalised to
    // about (-0.71, 0.71, 0).
    TVec3 halfway = TVec3(0, 1, 0) + turnedNormal;
    EXPECT_TRUE(NearVec(out[1].normal, halfway.Normalize()));
    // Counting the last two slots, which also have weight 1, would give three times this vector.
    EXPECT_TRUE(NearVec(out[2].position, turned));
    // Skin bone 7 does not exist, so the identity stands in for it, and the weight 0.5 halves the
    // position. Weights are not scaled up to a sum of 1.
    EXPECT_TRUE(NearVec(out[3].position, {0.5f, 0, 0}));
    EXPECT_EQ(out[4].position, TVec3(1, 0, 0));

    skin->Draw();
    ASSERT_EQ(pass->draws.size(), 2u);
    EXPECT_TRUE(NearVec(pass->draws[1].normal[0].position, {1, 0, 2})) << "the skinned copy is drawn";
    EXPECT_EQ(pass->draws[1].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 4}));

    // Another skeleton of the same name keeps the first one's table, checked against its own bones.
    auto small = std::make_shared<TSkeleton>("sk", std::vector<TBone>{TBone("up", "n0", -1, Translation(0, 0, 4))});
    skin->Skin(small);
    EXPECT_TRUE(NearVec(out[0].position, {1, 0, 0})) << "table entry 1 is beyond its bones: identity";
    EXPECT_TRUE(NearVec(out[2].position, {1, 0, 4})) << "table entry 0 is its bone 0";

    // With binds that undo the rest pose, the rest pose leaves the vertices where they are.
    auto rest = std::make_shared<TSkinMesh>("rest", inner, records,
                                            std::vector<TMat4>{Translation(0, 0, -2), turn.Inverse()},
                                            std::vector<TString>{"up", "turn"});
    rest->Skin(std::make_shared<TSkeleton>(*skeleton));
    // Stops before vertex 3, whose single weight of 0.5 shrinks it even when no bone moves.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(NearVec(rest->GetNormalVertices()[i].position, {1, 0, 0})) << i;
}

TEST(SkinMesh, ModelFileSkins) {
    QnProtoBuf::Skin message;
    message.set_name("skin");
    QnProtoBuf::Mesh& mesh = *message.mutable_mesh();
    mesh.set_name("skin_mesh");
    for (int i = 0; i < 4; ++i) AddVertex(mesh, float(i), 0, 0);
    auto* one = message.add_skin_data();  // one influence of weight 1
    one->add_bone_indices(1);
    one->add_weights(1);
    auto* many = message.add_skin_data();  // six entries: four used
    for (int k = 0; k < 6; ++k) {
        // The added bit lies above the low 16, so 0x10003 must be stored as bone 3.
        many->add_bone_indices(uint32_t(k) | 0x10000u);
        many->add_weights(0.25f);
    }
    auto* unweighted = message.add_skin_data();  // a bone without a weight ends the influences
    unweighted->add_bone_indices(0);
    unweighted->add_bone_indices(1);
    unweighted->add_weights(0.5f);
    message.add_bone_names("a");
    message.add_bind_matrices();

    auto skin = CreateSkinMeshFromP3d("dir/f", message);
    ASSERT_TRUE(skin);
    const auto& r = skin->GetBoneRecords();
    // Four vertices but three entries of skin data: the records are not filled up, and a vertex
    // without one is copied unchanged when skinning.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].bones[3], 3) << "low 16 bits";
    EXPECT_EQ(r[1].weights[3], 0.25f);
    EXPECT_EQ(r[2].weights[1], 0.0f);

    QnProtoBuf::Skin back;
    skin->SaveToP3d(back);
    // Saving writes the influences up to the first zero weight, so unused slots do not appear in
    // the file.
    EXPECT_EQ(back.skin_data(0).weights_size(), 1);
    // The fifth and sixth entries were dropped on loading and do not come back.
    EXPECT_EQ(back.skin_data(1).bone_indices_size(), 4);
    // Two bones were given with one weight. The second bone has weight 0 in memory, so it ends the
    // list and is lost in the round trip.
    EXPECT_EQ(back.skin_data(2).bone_indices_size(), 1);
    EXPECT_EQ(back.mesh().name(), "skin_mesh");
    EXPECT_EQ(back.bone_names(0), "a");
    EXPECT_EQ(back.bind_matrices_size(), 1);

    // The message stays complete apart from the vertices, so the refusal comes from the inner
    // mesh, which cannot be built without them.
    message.mutable_mesh()->clear_vertices();
    EXPECT_FALSE(CreateSkinMeshFromP3d("dir/f", message)) << "no inner mesh, no skin";
}

}  // namespace
}  // namespace QN50
