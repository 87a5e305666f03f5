// SPDX-License-Identifier: MIT
// Particles drawn through the renderer on the GL device (llvmpipe) and read back through the capture
// path: three hand-placed particles land on the pixels their records give, particles of a frame animation
// show their frames aligned on their registration points, and the effect
// tests/fixtures/fx/sparkle.lua, run as an owner runs it, draws the frame of tests/golden/fx_sparkle.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/animated_texture.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/lua_particle_system.h"
#include "engine/render/particle_collection.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// Largest difference of the red, green and blue bytes (the captured alpha is the target's, not drawn).
int32_t ColorDistance(uint32_t a, uint32_t b) {
    int32_t worst = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t d =
            static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        worst = std::max(worst, std::abs(d));
    }
    return worst;
}

// The pixels further than `tolerance` from the expected ones, the first few reported.
size_t CountWrongPixels(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected,
                        int32_t width, int32_t tolerance) {
    EXPECT_EQ(actual.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (ColorDistance(actual[i], expected[i]) > tolerance && ++wrong <= 5) {
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << std::hex << actual[i]
                          << " instead of " << expected[i];
        }
    }
    return wrong;
}

class ParticlePixelTest : public shim::gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        m_assets.Open();
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        BackEnd().SetDeviceSource(MakeDeviceSource(m_system, m_device));
        BackEnd().SetScreenSize(kSize, kSize);
        R().PushViewport(R().GetViewport());
        R().PushClipRect(TRect(0, 0, kSize, kSize));
        R().SetOption("width", TString::FormatPrintf("%d", kSize));
        R().SetOption("height", TString::FormatPrintf("%d", kSize));
        R().SetOption("initcache", "1");
    }
    void TearDown() override {
        TRenderer::Destroy();
        m_assets.Close();
        GlDeviceTest::TearDown();
    }

    TRenderer& R() { return *m_renderer; }
    TRendererImpl& BackEnd() { return *m_renderer->GetBackEnd(); }

    // One frame on black: `draw` runs in a 2-D pass; what the capture texture received at the frame end.
    std::vector<uint32_t> CaptureFrame(const std::function<void()>& draw) {
        TTexturePtr capture = TTexture::Create(kSize, kSize, true, TTexture::kPlain);
        EXPECT_TRUE(capture);
        if (!capture) return {};
        EXPECT_TRUE(R().BeginDraw());
        R().FillRect(TRect(0, 0, kSize, kSize), TColor(0, 0, 0, 1), nullptr);
        EXPECT_TRUE(R().Begin2d());
        draw();
        R().End2d();
        R().SetCaptureTexture(capture);
        R().EndDraw();
        return QN50::test::ReadTexturePixels(capture);
    }

    QN50::test::TTextureAssetFolder m_assets;
    TRenderer* m_renderer = nullptr;
};

void Paint(std::vector<uint32_t>& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
           uint32_t color) {
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) picture[static_cast<size_t>(y) * 64 + x] = color;
    }
}

TEST_F(ParticlePixelTest, ThreeParticlesCoverThePixelsTheirRecordsGive) {
    // A white 16 x 8 texture: the quads are 16 x 8 pixels at scale 1, tinted by the particle colour.
    TTexturePtr texture = TTexture::Create(16, 8, true, TTexture::kPlain);
    ASSERT_TRUE(texture);
    uint32_t* texels = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(texture->Lock(&texels, &pitch, TTexture::kLockWrite));
    for (int32_t y = 0; y < 8; ++y) std::fill_n(texels + y * pitch, 16, 0xFFFFFFFFu);
    texture->Unlock();

    T2dParticleRenderer renderer;
    renderer.SetTexture(texture);
    TParticleCollection particles;
    ASSERT_TRUE(particles.SetCapacity(3, T2dParticleRenderer::kRecordSize, nullptr));
    // position, up, scale, colour, frame; relative to the draw origin (8, 4).
    const float records[3][10] = {
        {8, 8, 0, -1, 1, 1, 0, 0, 1, 0},       // upright, red
        {40, 12, 1, 0, 1, 0, 1, 0, 1, 0},      // turned: its top edge points to +x, green
        {24, 44, 0, -1, 2, 0, 0, 1, 0.5f, 0},  // twice the size, blue at half alpha
    };
    for (const auto& record : records) std::copy_n(record, 10, particles.Add());

    const std::vector<uint32_t> pixels =
        CaptureFrame([&] { renderer.Render(TVec3(8, 4, 0), 1.0f, particles.GetLiveList(), 3); });
    // The draw origin moves half a pixel up and left, and the 2-D pass maps pixel coordinates half a
    // pixel further: a quad from x = 8 to 24 covers the pixel columns 7 to 22, as on the original device.
    std::vector<uint32_t> expected(64 * 64, 0xFF000000);
    Paint(expected, 7, 7, 23, 15, 0xFFFF0000);
    Paint(expected, 43, 7, 51, 23, 0xFF00FF00);
    Paint(expected, 15, 39, 47, 55, 0xFF000080);
    EXPECT_EQ(CountWrongPixels(pixels, expected, 64, 1), 0u);
    EXPECT_EQ(R().Get2dEffect()->GetBlendMode(), 0);
}

TEST_F(ParticlePixelTest, FrameAnimatedParticlesShowTheirFramesOnTheirRegistrationPoints) {
    // Frame 0 is 4 x 4 and red with its registration point at (1, 1), frame 1 is 8 x 6 and green with it
    // at (2, 4).
    std::vector<uint32_t> sheet(12 * 6, 0xFF00FF00);
    for (int32_t y = 0; y < 6; ++y) std::fill_n(&sheet[static_cast<size_t>(y) * 12], 4, 0xFFFF0000u);
    m_assets.WritePicture("spark.png", 12, 6, sheet);
    m_assets.WriteFile("spark.xml",
                       "<sequence name='spark'><img name='spark.png'/><framelist>"
                       "<frame x='0' y='0' w='4' h='4' regx='1' regy='1'/>"
                       "<frame x='4' y='0' w='8' h='6' regx='2' regy='4'/></framelist></sequence>");
    RegisterAnimatedTextureAssets();
    auto spark = TAnimatedTexture::Get("spark.xml", true);
    ASSERT_TRUE(spark);

    T2dParticleRenderer renderer;
    renderer.SetTexture(spark);
    TParticleCollection particles;
    ASSERT_TRUE(particles.SetCapacity(3, T2dParticleRenderer::kRecordSize, nullptr));
    const float records[3][10] = {
        {20, 45, 0, -1, 1, 1, 1, 1, 1, 0},
        {40, 20, 0, -1, 1, 1, 1, 1, 1, 1},
        {20, 20, 0, -1, 1, 1, 1, 1, 1, 0},
    };
    for (const auto& record : records) std::copy_n(record, 10, particles.Add());
    const std::vector<uint32_t> pixels =
        CaptureFrame([&] { renderer.Render(TVec3(0, 0, 0), 1.0f, particles.GetLiveList(), 3); });
    ASSERT_EQ(pixels.size(), 64u * 64u);

    // A frame's registration point lands where frame 0's would: its top-left pixel is the position plus
    // frame 0's registration point less half of frame 0's size, less its own registration point, one
    // pixel up and left as every particle quad. The half-pixel origin samples the quad's first row and
    // column between texels, where the atlas page's neighbours bleed in; those are left out.
    struct TPlaced {
        int32_t left, top, width, height;
        uint32_t color;
    };
    const TPlaced placed[3] = {
        {20 + 1 - 2 - 1 - 1, 20 + 1 - 2 - 1 - 1, 4, 4, 0xFFFF0000},
        {40 + 1 - 2 - 2 - 1, 20 + 1 - 2 - 4 - 1, 8, 6, 0xFF00FF00},
        {20 + 1 - 2 - 1 - 1, 45 + 1 - 2 - 1 - 1, 4, 4, 0xFFFF0000},
    };
    size_t wrong = 0;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            uint32_t expected = 0xFF000000;
            bool edge = false;
            for (const TPlaced& p : placed) {
                if (x < p.left || y < p.top || x >= p.left + p.width || y >= p.top + p.height) continue;
                expected = p.color;
                edge = x == p.left || y == p.top;
            }
            const uint32_t actual = pixels[static_cast<size_t>(y) * 64 + x];
            if (!edge && ColorDistance(actual, expected) > 1 && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual << " instead of "
                              << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(ParticlePixelTest, AnEffectFromFxDrawsItsGoldenFrame) {
    const std::filesystem::path source(std::getenv("QN_SOURCE_DIR"));
    const std::filesystem::path fixtures = source / "tests" / "fixtures";
    std::filesystem::create_directories("assets/fx");
    for (const char* name : {"sparkle.lua", "spark.png"}) {
        std::filesystem::copy_file(fixtures / "fx" / name, std::filesystem::path("assets/fx") / name);
    }
    ScanFolder("assets", TString());

    TLuaParticleSystem effect;
    ASSERT_TRUE(effect.Load("fx/sparkle.lua"));
    // Half a second at 20 frames a second: both rings are out, the first one turning orange.
    for (int32_t frame = 0; frame < 10; ++frame) effect.Update(50);
    EXPECT_EQ(effect.GetParticleCount(), 24);
    const std::vector<uint32_t> pixels = CaptureFrame([&] { EXPECT_TRUE(effect.Draw(TVec3(32, 32, 0))); });
    ASSERT_EQ(pixels.size(), 64u * 64u);

    // Rasterisers may round a blended edge differently: a few steps of colour.
    qntest::TestImage frame(64, 64, 0);
    frame.pixels = pixels;
    EXPECT_TRUE(qntest::MatchesGolden(frame, "fx_sparkle", 6, 0));

    // The effect ends itself once its sparks have gone.
    for (int32_t frame = 0; frame < 40 && !effect.IsDone(); ++frame) effect.Update(50);
    EXPECT_TRUE(effect.IsDone());
    EXPECT_EQ(effect.GetParticleCount(), 0);
}

}  // namespace
}  // namespace QN50
