// SPDX-License-Identifier: MIT
// Models drawn on the GL device (llvmpipe): skinned models at times of their animations (a ".p3d" arm and
// a COLLADA scene with a textured panel and a skinned bar, each against its golden image, with probes
// showing what moved) in the fixed square view; balls of any size framed by the fitted eye, an inked ball's
// outline, a toon ball's bands in its first frame, an unlit COLLADA material in front of another, and a
// COLLADA ground whose one group has more vertices than 16-bit indices reach, plain and skinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/model/container_file.h"
#include "engine/render/proto/p3dfile.pb.h"
#include "engine/render/codecs/image_codecs.h"
#include "tests/engine/model/model_test_support.h"
#include "tests/engine/render/renderer_gl_fixture.h"
#include "tests/engine/ui/golden_image.h"
#include "tools/dae_writer.h"
#include "tools/model_scene.h"

namespace QN50 {
namespace {

// A model `name` of one part: a ball of that radius about the origin (a UV sphere with outward normals,
// mesh `name`_mesh) drawn by the effect chain, hung on a skeleton of one bone.
void AddBall(QnProtoBuf::P3dFile& file, const std::string& name, float radius, const QnProtoBuf::Effect& effect) {
    constexpr int kRings = 16, kSegments = 24;
    constexpr float kPi = 3.14159265f;
    QnProtoBuf::Mesh& mesh = *file.add_meshes();
    mesh.set_name(name + "_mesh");
    for (int ring = 0; ring <= kRings; ++ring) {
        const float polar = kPi * static_cast<float>(ring) / kRings;
        for (int segment = 0; segment <= kSegments; ++segment) {
            const float azimuth = 2 * kPi * static_cast<float>(segment) / kSegments;
            const TVec3 n(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth));
            QnProtoBuf::Vertex& v = *mesh.add_vertices();
            v.mutable_position()->set_x(n.x * radius);
            v.mutable_position()->set_y(n.y * radius);
            v.mutable_position()->set_z(n.z * radius);
            v.mutable_normal()->set_x(n.x);
            v.mutable_normal()->set_y(n.y);
            v.mutable_normal()->set_z(n.z);
            v.mutable_uv()->set_x(static_cast<float>(segment) / kSegments);
            v.mutable_uv()->set_y(static_cast<float>(ring) / kRings);
        }
    }
    for (int ring = 0; ring < kRings; ++ring) {
        for (int segment = 0; segment < kSegments; ++segment) {
            const uint32_t a = ring * (kSegments + 1) + segment, b = a + 1, c = a + kSegments + 1, d = c + 1;
            for (uint32_t index : {a, c, b, b, c, d}) mesh.add_indices(index);
        }
    }
    QnProtoBuf::Model& model = *file.add_models();
    model.set_name(name);
    QnProtoBuf::Skeleton_Bone& bone = *model.mutable_skeleton()->add_bones();
    model.mutable_skeleton()->set_name("sk");
    bone.set_name("root");
    bone.set_node_id("n_root");
    bone.set_parent(-1);
    QnProtoBuf::Model_MeshData& part = *model.add_parts();
    part.set_mesh_name(name + "_mesh");
    part.set_part_flag(true);
    *part.mutable_effect() = effect;
}

// Drawn opaque, without culling; depth tested and written.
void SetStates(QnProtoBuf::Effect& effect, bool depthTest = true) {
    QnProtoBuf::AbstractEffect& states = *effect.mutable_abstract_effect();
    states.set_depth_test(depthTest);
    states.set_depth_write(depthTest);
    states.set_color_write(true);
    states.set_blend_mode(QnProtoBuf::BLEND_OPAQUE);
    states.set_cull_mode(QnProtoBuf::CULL_NONE);
}

// An unlit pass of one colour.
QnProtoBuf::Effect ColourPass(uint32_t argb) {
    QnProtoBuf::Effect effect;
    SetStates(effect);
    effect.mutable_basic_effect()->set_filter(QnProtoBuf::FILTER_LINEAR);
    QnProtoBuf::Effect3d& lit = *effect.mutable_effect3d();
    lit.set_shade_mode(QnProtoBuf::SHADE_GOURAUD);
    lit.mutable_material()->mutable_emissive()->set_argb(argb);
    lit.mutable_material()->mutable_diffuse()->set_argb(0xFFFFFFFFu);
    return effect;
}

class ModelGlTest : public test::RendererGlTest {
protected:
    void SetUp() override {
        test::RendererGlTest::SetUp();
        if (HasFatalFailure()) return;
        SetCurrentThreadIndex();
        m_manager = std::make_unique<TAssetManager>();
        RegisterModelAssets();
        m_bytes = test::P3dFixture("arm");
        RegisterMemoryFile("fixtures/arm.p3d", m_bytes.data(), m_bytes.size());
        m_scene = SourceFixture("dae/scene.dae");
        m_texture = SourceFixture("dae/textures/quad.png");
        RegisterMemoryFile("fixtures/scene.dae", m_scene.data(), m_scene.size());
        RegisterMemoryFile("fixtures/textures/quad.png", m_texture.data(), m_texture.size());
    }
    void TearDown() override {
        RegisterMemoryFile("fixtures/arm.p3d", nullptr, 0);
        RegisterMemoryFile("fixtures/scene.dae", nullptr, 0);
        RegisterMemoryFile("fixtures/textures/quad.png", nullptr, 0);
        for (const auto& file : m_files) RegisterMemoryFile(file.first.c_str(), nullptr, 0);
        ShutdownModelAssets();
        m_manager.reset();
        test::RendererGlTest::TearDown();
    }

    static std::string SourceFixture(const std::string& name) {
        const char* source = std::getenv("QN_SOURCE_DIR");
        std::ifstream in(std::string(source ? source : ".") + "/tests/fixtures/" + name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name;
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The picture of a model at `seconds` of an animation, on black.
    qntest::TestImage Still(float seconds, const char* modelName = "fixtures/arm<arm>",
                            const char* animationName = "fixtures/arm<wave>") {
        TModelPtr model;
        TAnimationPtr animation;
        EXPECT_TRUE(tools::FindModelAssets(modelName, animationName, model, animation));
        EXPECT_TRUE(animation);
        qntest::TestImage image(kSize, kSize, 0);
        if (!model) return image;
        image.pixels = CaptureFrame(kSize, [&] {
            R().FillRect(TRect(0, 0, kSize, kSize), TColor(0, 0, 0, 1), nullptr);
            tools::TStillView square;
            square.kind = tools::TStillView::kSquare;
            tools::DrawModelStill(*model, animation, seconds, square);
        });
        return image;
    }

    // The picture of a model without animation, on black, through the view; alpha set.
    qntest::TestImage View(const char* modelName, const tools::TStillView& view = {}) {
        TModelPtr model;
        TAnimationPtr none;
        EXPECT_TRUE(tools::FindModelAssets(modelName, "", model, none)) << modelName;
        qntest::TestImage image(kSize, kSize, 0);
        if (!model) return image;
        image.pixels = CaptureFrame(kSize, [&] {
            R().FillRect(TRect(0, 0, kSize, kSize), TColor(0, 0, 0, 1), nullptr);
            R().ClearDepthBuffer(1.0f);
            tools::DrawModelStill(*model, none, 0.0f, view);
        });
        for (uint32_t& pixel : image.pixels) pixel |= 0xFF000000u;
        return image;
    }

    // A file in memory for the test's lifetime.
    void AddFile(const std::string& name, std::string bytes) {
        m_files.push_back({name, std::move(bytes)});
        RegisterMemoryFile(name.c_str(), m_files.back().second.data(), m_files.back().second.size());
    }
    void AddPicture(const std::string& name, int32_t width, const std::vector<uint32_t>& pixels) {
        std::vector<uint8_t> png;
        ASSERT_TRUE(EncodePngImage(width, static_cast<int32_t>(pixels.size()) / width, width * 4,
                                   reinterpret_cast<const uint8_t*>(pixels.data()), &png));
        AddFile(name, std::string(png.begin(), png.end()));
    }

    std::vector<std::pair<std::string, std::string>> m_files;

    std::unique_ptr<TAssetManager> m_manager;
    std::string m_bytes;
    std::string m_scene;
    std::string m_texture;
};

TEST_F(ModelGlTest, TheArmMovesWithItsAnimation) {
    const qntest::TestImage start = Still(0.0f);
    const qntest::TestImage half = Still(0.5f);
    ASSERT_EQ(start.pixels.size(), static_cast<size_t>(kSize * kSize));
    ASSERT_EQ(half.pixels.size(), static_cast<size_t>(kSize * kSize));
    constexpr uint32_t kRed = 0xFFFF0000u, kBlack = 0xFF000000u;
    // The lower half stands still: the bar's middle column at y = -0.5 (pixel row 48).
    EXPECT_EQ(start.At(32, 48) | 0xFF000000u, kRed);
    EXPECT_EQ(half.At(32, 48) | 0xFF000000u, kRed);
    // The upper half stands upright at first (y = 0.6, row 12) and leans 67.5 degrees to the right at
    // 0.5 s, where (0.55, 0.23) is now red (column 49, row 25).
    EXPECT_EQ(start.At(32, 12) | 0xFF000000u, kRed);
    EXPECT_EQ(half.At(32, 12) | 0xFF000000u, kBlack);
    EXPECT_EQ(start.At(49, 25) | 0xFF000000u, kBlack);
    EXPECT_EQ(half.At(49, 25) | 0xFF000000u, kRed);

    qntest::TestImage opaque = half;
    for (uint32_t& pixel : opaque.pixels) pixel |= 0xFF000000u;
    EXPECT_TRUE(qntest::MatchesGolden(opaque, "model_arm_wave", 8, kSize * kSize / 100));
}

TEST_F(ModelGlTest, TheColladaSceneDrawsItsTexturedPanelAndBendsItsBar) {
    const char* scene = "fixtures/scene<Scene>";
    const char* bend = "fixtures/scene<animation>";
    const qntest::TestImage start = Still(0.0f, scene, bend);
    // Keys lie evenly at k x length / key count: of the two keys over 1 s the second stands at 0.5 s, so
    // 0.25 s is halfway between the upright and the 90-degree pose.
    const qntest::TestImage half = Still(0.25f, scene, bend);
    ASSERT_EQ(half.pixels.size(), static_cast<size_t>(kSize * kSize));
    // The panel: the 2 x 2 picture, nearest texels, mirrored across (red lime | lime red over blue yellow |
    // yellow blue), its top row at picture row 0.
    struct TProbe {
        int x, y;
        uint32_t color;
    };
    for (const TProbe& p : {TProbe{6, 25, 0xFFFF0000u}, TProbe{12, 25, 0xFF00FF00u}, TProbe{19, 25, 0xFF00FF00u},
                            TProbe{25, 25, 0xFFFF0000u}, TProbe{6, 38, 0xFF0000FFu}, TProbe{12, 38, 0xFFFFFF00u},
                            TProbe{19, 38, 0xFFFFFF00u}, TProbe{25, 38, 0xFF0000FFu}}) {
        EXPECT_EQ(half.At(p.x, p.y) | 0xFF000000u, p.color) << p.x << ", " << p.y;
        EXPECT_EQ(start.At(p.x, p.y) | 0xFF000000u, p.color) << p.x << ", " << p.y;
    }
    // The bar's lower half stands on the hip; its upper half stands upright at first and leans 45 degrees
    // to the left halfway, where (0.22, 0.28) is now green (column 39, row 23).
    constexpr uint32_t kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
    EXPECT_EQ(start.At(48, 50) | 0xFF000000u, kGreen);
    EXPECT_EQ(half.At(48, 50) | 0xFF000000u, kGreen);
    EXPECT_EQ(start.At(48, 18) | 0xFF000000u, kGreen);
    EXPECT_EQ(half.At(48, 18) | 0xFF000000u, kBlack);
    EXPECT_EQ(start.At(39, 23) | 0xFF000000u, kBlack);
    EXPECT_EQ(half.At(39, 23) | 0xFF000000u, kGreen);

    qntest::TestImage opaque = half;
    for (uint32_t& pixel : opaque.pixels) pixel |= 0xFF000000u;
    EXPECT_TRUE(qntest::MatchesGolden(opaque, "model_scene_bend", 8, kSize * kSize / 100));
}

TEST_F(ModelGlTest, TheFittedEyeFramesABallOfAnySize) {
    QnProtoBuf::P3dFile file;
    AddBall(file, "tiny", 0.001f, ColourPass(0xFF00FF00u));
    AddBall(file, "huge", 1000.0f, ColourPass(0xFF00FF00u));
    AddFile("fixtures/balls.p3d", test::Encode(file));
    const qntest::TestImage tiny = View("fixtures/balls<tiny>");
    const qntest::TestImage huge = View("fixtures/balls<huge>");
    ASSERT_EQ(tiny.pixels.size(), static_cast<size_t>(kSize * kSize));
    constexpr uint32_t kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
    // The corners of the ball's box just fit nine tenths of the view: the ball a disc of about 22 pixels'
    // radius in the middle (a sphere around the box would leave it 18).
    for (const qntest::TestImage* image : {&tiny, &huge}) {
        EXPECT_EQ(image->At(32, 32), kGreen);
        EXPECT_EQ(image->At(32 + 20, 32), kGreen);
        EXPECT_EQ(image->At(32, 32 - 20), kGreen);
        EXPECT_EQ(image->At(32 + 25, 32), kBlack);
        EXPECT_EQ(image->At(32, 32 + 25), kBlack);
    }
    size_t differing = 0;
    for (size_t i = 0; i < tiny.pixels.size(); ++i) differing += tiny.pixels[i] != huge.pixels[i] ? 1 : 0;
    EXPECT_LE(differing, tiny.pixels.size() / 100) << "the same picture at either size";

    // Looked at from above, along -y, the ball still fills the view.
    tools::TStillView above;
    above.direction = TVec3(0, -1, 0);
    const qntest::TestImage top = View("fixtures/balls<huge>", above);
    EXPECT_EQ(top.At(32, 32), kGreen);
    EXPECT_EQ(top.At(32 + 20, 32), kGreen);
    EXPECT_EQ(top.At(32 + 25, 32), kBlack);
}

TEST_F(ModelGlTest, ADocumentCameraPlacesTheEye) {
    QnProtoBuf::P3dFile file;
    AddBall(file, "ball", 1.0f, ColourPass(0xFF00FF00u));
    // Both ten units before the ball, one looking at it (along +z), one turned away.
    const auto camera = [&](const char* name, float turn) {
        QnProtoBuf::Camera& made = *file.add_cameras();
        made.set_name(name);
        QnProtoBuf::Mat4& m = *made.mutable_matrix();
        for (QnProtoBuf::Vec4* row : {m.mutable_row1(), m.mutable_row2(), m.mutable_row3(), m.mutable_row4()}) {
            row->set_x(0);
            row->set_y(0);
            row->set_z(0);
            row->set_w(0);
        }
        m.mutable_row1()->set_x(turn);
        m.mutable_row2()->set_y(1);
        m.mutable_row3()->set_z(turn);
        m.mutable_row4()->set_z(-10);
        m.mutable_row4()->set_w(1);
    };
    camera("front", 1.0f);
    camera("away", -1.0f);
    AddFile("fixtures/watched.p3d", test::Encode(file));
    tools::TStillView view;
    view.kind = tools::TStillView::kCamera;
    ASSERT_TRUE(tools::FindDocumentCamera("fixtures/watched<ball>", "front", view.camera));
    EXPECT_FALSE(tools::FindDocumentCamera("fixtures/watched<ball>", "side", view.camera));
    const qntest::TestImage front = View("fixtures/watched<ball>", view);
    ASSERT_EQ(front.pixels.size(), static_cast<size_t>(kSize * kSize));
    // At ten units the ball spans about a third of the 40-degree view.
    EXPECT_EQ(front.At(32, 32), 0xFF00FF00u);
    EXPECT_EQ(front.At(32 + 6, 32), 0xFF00FF00u);
    EXPECT_EQ(front.At(32 + 14, 32), 0xFF000000u);
    ASSERT_TRUE(tools::FindDocumentCamera("fixtures/watched<ball>", "away", view.camera));
    const qntest::TestImage away = View("fixtures/watched<ball>", view);
    EXPECT_EQ(std::count(away.pixels.begin(), away.pixels.end(), 0xFF000000u), static_cast<long>(away.pixels.size()));
}

TEST_F(ModelGlTest, AnInkedBallIsOutlinedAlongItsSilhouette) {
    QnProtoBuf::Effect effect = ColourPass(0xFF00FF00u);
    QnProtoBuf::Effect& ink = *effect.mutable_next();
    SetStates(ink, false);
    ink.mutable_inking_effect()->mutable_color()->set_argb(0xFFFF0000u);
    ink.mutable_inking_effect()->set_width(3.0f);
    QnProtoBuf::P3dFile file;
    AddBall(file, "ball", 5.0f, effect);
    AddFile("fixtures/inked.p3d", test::Encode(file));
    const qntest::TestImage image = View("fixtures/inked<ball>");
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(kSize * kSize));
    constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
    // Across a row near the middle (the equator is a seam between band segments): black, the ink band
    // where the disc's edge lies, then green to the middle.
    constexpr int32_t kRow = 30;
    int32_t first = 0;
    while (first < 32 && image.At(first, kRow) == kBlack) ++first;
    ASSERT_LT(first, 32);
    EXPECT_GT(first, 8) << "the ball fits";
    int32_t red = 0;
    while (first + red < 32 && image.At(first + red, kRow) == kRed) ++red;
    EXPECT_GE(red, 2) << "a band of the ink's width";
    EXPECT_LE(red, 4);
    for (int32_t x = first + red; x <= 32; ++x) EXPECT_EQ(image.At(x, kRow), kGreen) << "no ring inside, column " << x;
}

TEST_F(ModelGlTest, AToonBallShowsItsBandsInItsFirstFrame) {
    // A ramp of four bands from dark to bright, and a white surface. The ramp is not queued for loading by
    // its name, so only the pass can load it before it draws.
    const std::vector<uint32_t> bands = {0xFF200000u, 0xFF600000u, 0xFFA00000u, 0xFFFF0000u};
    AddPicture("fixtures/ramp.png", 4, bands);
    AddPicture("fixtures/white.png", 1, {0xFFFFFFFFu});
    QnProtoBuf::Effect effect;
    SetStates(effect);
    QnProtoBuf::ToonShadingEffect& toon = *effect.mutable_toon_shading_effect();
    toon.set_texture("fixtures/white.png");
    toon.set_ramp_texture("fixtures/ramp.png?noqueue");
    toon.mutable_material()->mutable_diffuse()->set_argb(0xFFFFFFFFu);
    QnProtoBuf::P3dFile file;
    AddBall(file, "ball", 1.0f, effect);
    AddFile("fixtures/toon.p3d", test::Encode(file));
    const qntest::TestImage image = View("fixtures/toon<ball>");
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(kSize * kSize));
    // The default light shines along the eye's direction: the middle faces it in full (the brightest band,
    // not the wrapped dark end), the rim faces away; the bands lie between.
    EXPECT_EQ(image.At(32, 32), bands.back());
    // Outwards from the middle the bands grow darker, each a band of the ramp.
    std::vector<uint32_t> outwards;
    for (int32_t x = 32; x < static_cast<int32_t>(kSize) && image.At(x, 32) != 0xFF000000u; ++x) {
        if (outwards.empty() || outwards.back() != image.At(x, 32)) outwards.push_back(image.At(x, 32));
    }
    ASSERT_GE(outwards.size(), 3u);
    for (size_t i = 0; i < outwards.size(); ++i) {
        const auto band = std::find(bands.begin(), bands.end(), outwards[i]);
        ASSERT_NE(band, bands.end()) << std::hex << outwards[i];
        if (i > 0) {
            EXPECT_LT(band, std::find(bands.begin(), bands.end(), outwards[i - 1])) << "darker outwards";
        }
    }
}

TEST_F(ModelGlTest, AnUnlitColladaMaterialDrawsOpaque) {
    // Two squares of constant shading, which has no diffuse colour: a red one in front, drawn first, over
    // a green one behind it. Drawn transparent, the front square would only cut a black hole.
    const auto geometry = [](const std::string& id, const std::string& z) {
        std::string positions;
        for (const char* corner : {"-0.5 -0.5 ", "0.5 -0.5 ", "-0.5 0.5 ", "0.5 0.5 "}) positions += corner + z + " ";
        return "<geometry id=\"" + id + "\"><mesh><source id=\"" + id + "-p\"><float_array id=\"" + id +
               "-a\" count=\"12\">" + positions + "</float_array><technique_common><accessor source=\"#" + id +
               "-a\" count=\"4\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
               "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
               "<vertices id=\"" + id + "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-p\"/></vertices>"
               "<triangles count=\"2\" material=\"" + id + "-m\"><input semantic=\"VERTEX\" source=\"#" + id +
               "-v\" offset=\"0\"/><p>0 1 2 2 1 3</p></triangles></mesh></geometry>";
    };
    const auto effect = [](const std::string& id, const std::string& color) {
        return "<effect id=\"" + id + "\"><profile_COMMON><technique><constant><emission><color>" + color +
               "</color></emission></constant></technique></profile_COMMON></effect>";
    };
    const std::string document =
        "<COLLADA version=\"1.4.1\"><library_geometries>" + geometry("front", "0.2") + geometry("back", "0.6") +
        "</library_geometries><library_effects>" + effect("red", "1 0 0 1") + effect("green", "0 1 0 1") +
        "</library_effects><library_materials><material id=\"front-m\"><instance_effect url=\"#red\"/></material>"
        "<material id=\"back-m\"><instance_effect url=\"#green\"/></material></library_materials>"
        "<library_visual_scenes><visual_scene id=\"Squares\"><node id=\"f\"><instance_geometry url=\"#front\"/>"
        "</node><node id=\"b\"><instance_geometry url=\"#back\"/></node></visual_scene></library_visual_scenes>"
        "<scene><instance_visual_scene url=\"#Squares\"/></scene></COLLADA>";
    AddFile("fixtures/squares.dae", document);
    tools::TStillView square;
    square.kind = tools::TStillView::kSquare;
    const qntest::TestImage image = View("fixtures/squares<Squares>", square);
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(kSize * kSize));
    EXPECT_EQ(image.At(32, 32), 0xFFFF0000u) << "the front square, opaque";
    EXPECT_EQ(image.At(4, 4), 0xFF000000u);
}

TEST_F(ModelGlTest, AGroupBeyond16BitIndicesDrawsWhole) {
    // A white ground of 109 x 107 quads and 3 more, its texture coordinates indexed per corner: one group
    // of 70,002 vertices, read as two meshes. Seen from above, 17 units over its middle.
    tools::TDaeGridOptions options;
    options.size = 109;
    options.cornerTexCoords = true;
    options.triangles = 23334;
    options.material = true;
    AddFile("fixtures/ground.dae", tools::WriteGridDocument(options));
    options.skinned = true;
    AddFile("fixtures/skinned.dae", tools::WriteGridDocument(options));
    constexpr float kMiddle = 109 * 0.1f / 2, kHeight = 17.0f;
    tools::TStillView view;
    view.kind = tools::TStillView::kCamera;
    view.camera = TMat4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, kMiddle, kHeight, kMiddle, 1);
    // The pixel a point of the ground (y = 0) falls on: x to the right, z up the picture.
    const auto pixel = [&](float x, float z) {
        const float scale = kSize / 2 / std::tan(tools::kStillFieldOfView * 3.14159265f / 360.0f) / kHeight;
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(kSize / 2 + (x - kMiddle) * scale),
                                           static_cast<int32_t>(kSize / 2 - (z - kMiddle) * scale));
    };
    const qntest::TestImage ground = View("fixtures/ground<Ground>", view);
    const qntest::TestImage skinned = View("fixtures/skinned<Ground>", view);
    ASSERT_EQ(ground.pixels.size(), static_cast<size_t>(kSize * kSize));
    constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
    struct TProbe {
        float x, z;
        uint32_t color;
        const char* what;
    };
    // Rows 0 to 99 come from the first mesh, rows 101 to 106 (z 10.1 to 10.7) from the second.
    for (const TProbe& p : {TProbe{5.45f, 2.0f, kWhite, "the first mesh"}, TProbe{1.0f, 9.0f, kWhite, "the first mesh"},
                            TProbe{5.45f, 10.45f, kWhite, "the second mesh"},
                            TProbe{9.5f, 10.45f, kWhite, "the second mesh"},
                            TProbe{5.45f, 11.4f, kBlack, "beyond the last row"},
                            TProbe{5.45f, -0.6f, kBlack, "before the first row"}}) {
        const auto [x, y] = pixel(p.x, p.z);
        EXPECT_EQ(ground.At(x, y), p.color) << p.what << " at " << x << ", " << y;
        EXPECT_EQ(skinned.At(x, y), p.color) << p.what << " at " << x << ", " << y << ", skinned";
    }
    // At rest the skinned ground lies where the plain one does.
    size_t differing = 0;
    for (size_t i = 0; i < ground.pixels.size(); ++i) differing += ground.pixels[i] != skinned.pixels[i] ? 1 : 0;
    EXPECT_LE(differing, ground.pixels.size() / 100);
}

}  // namespace
}  // namespace QN50
