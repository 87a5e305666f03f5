// SPDX-License-Identifier: MIT
// A skinned model from a ".p3d" fixture drawn on the GL device (llvmpipe) at two times of its animation:
// the picture at 0.5 s against its golden image, and probes showing that the arm has moved.
#include <gtest/gtest.h>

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
    }
    void TearDown() override {
        RegisterMemoryFile("fixtures/arm.p3d", nullptr, 0);
        ShutdownModelAssets();
        m_manager.reset();
        test::RendererGlTest::TearDown();
    }

    // The picture of the arm at `seconds` of "wave", on black.
    qntest::TestImage Still(float seconds) {
        TModelPtr model;
        TAnimationPtr animation;
        EXPECT_TRUE(tools::FindModelAssets("fixtures/arm<arm>", "fixtures/arm<wave>", model, animation));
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

}  // namespace
}  // namespace QN50
