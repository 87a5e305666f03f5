// SPDX-License-Identifier: MIT
// Skinned models drawn on the GL device (llvmpipe) at times of their animations: a ".p3d" arm and a COLLADA
// scene with a textured panel and a skinned bar, each against its golden image, with probes showing what
// moved.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/model/container_file.h"
#include "tests/engine/model/model_test_support.h"
#include "tests/engine/render/renderer_gl_fixture.h"
#include "tests/engine/ui/golden_image.h"
#include "tools/model_scene.h"

namespace QN50 {
namespace {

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
            tools::DrawModelStill(*model, animation, seconds);
        });
        return image;
    }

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

}  // namespace
}  // namespace QN50
