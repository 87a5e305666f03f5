// SPDX-License-Identifier: MIT
// Particle systems drawn through the renderer on the recording device: one draw a system, the blend
// mode handed to the 2-D effect and given back, pools larger than one draw holds, and quads of six
// vertices with "brokenindexedverts", and frame-animated textures drawn one frame at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/render/animated_texture.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/lua_particle_system.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/base/base_test_support.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

std::vector<TColorVertex> VerticesOf(const TGfxCall& call) {
    std::vector<TColorVertex> vertices(call.vertices.size() / sizeof(TColorVertex));
    std::memcpy(vertices.data(), call.vertices.data(), vertices.size() * sizeof(TColorVertex));
    return vertices;
}

class ParticleDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        qntest::ForgetEngineBase();
        m_pair = CreateRecordingDevice(1024, 768, {});
        ASSERT_TRUE(m_pair.device);
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        m_renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        m_renderer->GetBackEnd()->SetScreenSize(1024, 768);
        m_renderer->PushViewport(m_renderer->GetViewport());
        m_renderer->SetOption("width", "1024");
        m_renderer->SetOption("height", "768");
        m_renderer->SetOption("initcache", "1");
        m_pair.system->Log().Clear();
    }
    void TearDown() override {
        TRenderer::Destroy();
        qntest::ForgetEngineBase();
    }

    // Draws the system at the origin in one frame's 2-D pass; the 2-D effect's blend mode while it drew.
    void DrawFrame(TLuaParticleSystem& system, const TVec3& origin) {
        ASSERT_TRUE(m_renderer->BeginDraw());
        ASSERT_TRUE(m_renderer->Begin2d());
        system.Draw(origin);
        m_blendAfterDraw = m_renderer->Get2dEffect()->GetBlendMode();
        m_renderer->End2d();
        m_renderer->EndDraw();
    }
    std::vector<TGfxCall> Draws(const char* name) { return m_pair.system->Log().Named(name); }

    test::TLogCapture m_log;
    TRecordingPair m_pair;
    TRenderer* m_renderer = nullptr;
    int32_t m_blendAfterDraw = -1;
};

TEST_F(ParticleDrawTest, OneIndexedDrawASystemAndTheBlendModeGivenBack) {
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load(R"(
        SetNumParticles(100)
        SetBlendMode(kBlendSubtractive)
        pPosition:Init(Vec2(fOpenCycle(0, 30, 3), 5))
        CreateParticles(3)
    )"));
    DrawFrame(system, TVec3(100, 200, 0));
    EXPECT_EQ(m_blendAfterDraw, 0);
    // The subtractive blend reached the device: the target darkened by the source colour.
    bool subtracted = false;
    for (const TGfxCall& call : m_pair.system->Log().Named("SetRenderState")) {
        subtracted = subtracted || (call.args[0] == D3DRS_DESTBLEND && call.args[1] == D3DBLEND_INVSRCCOLOR);
    }
    EXPECT_TRUE(subtracted);

    const std::vector<TGfxCall> draws = Draws("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[2], 12) << "vertices";
    EXPECT_EQ(draws[0].args[3], 6) << "triangles";
    const std::vector<TColorVertex> vertices = VerticesOf(draws[0]);
    ASSERT_EQ(vertices.size(), 12u);
    // Newest first: the third particle (x 20) comes first; untextured quads are 1 x 1 at scale 1, about
    // the position plus the origin shifted half a pixel up and left.
    EXPECT_FLOAT_EQ(vertices[0].position.x, 100 + 20 - 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(vertices[0].position.y, 200 + 5 - 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(vertices[3].position.x, 100 + 20 - 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(vertices[8].position.x, 100 + 0 - 0.5f - 0.5f);
    EXPECT_EQ(vertices[0].color, 0xFFFFFFFFu);
}

TEST_F(ParticleDrawTest, PoolsBeyondOneDrawAreDrawnInPieces) {
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("SetNumParticles(20000) CreateParticles(20000)"));
    ASSERT_EQ(system.GetParticleCount(), 20000);
    DrawFrame(system, TVec3(0, 0, 0));
    const std::vector<TGfxCall> draws = Draws("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[2], 4 * T2dParticleRenderer::kMaxQuadsPerDraw);
    EXPECT_EQ(draws[1].args[2], 4 * (20000 - T2dParticleRenderer::kMaxQuadsPerDraw));
    EXPECT_EQ(draws[0].args[3] + draws[1].args[3], 2 * 20000) << "every quad drawn";
    EXPECT_EQ(m_log.Count("dropped"), 0u);
}

TEST_F(ParticleDrawTest, BrokenIndexedVerticesDrawSixVerticesAQuadWithoutIndices) {
    SetConfig("brokenindexedverts", "1");
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("SetNumParticles(10) pPosition:Init(Vec2(4, 8)) CreateParticles(2)"));
    DrawFrame(system, TVec3(0, 0, 0));
    EXPECT_TRUE(Draws("DrawIndexedPrimitiveUP").empty());
    const std::vector<TGfxCall> draws = Draws("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<TColorVertex> vertices = VerticesOf(draws[0]);
    ASSERT_EQ(vertices.size(), 12u);
    // Corners 0, 1, 2, 1, 3, 2.
    const float expectedU[6] = {0, 1, 0, 1, 1, 0};
    const float expectedV[6] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(vertices[i].u, expectedU[i]);
        EXPECT_EQ(vertices[i].v, expectedV[i]);
    }
    EXPECT_FLOAT_EQ(vertices[4].position.x, 4 - 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(vertices[4].position.y, 8 - 0.5f + 0.5f);
}

// A frame animation in the asset folder for the particle renderer.
class AnimatedParticleDrawTest : public ParticleDrawTest {
protected:
    void SetUp() override {
        m_assets.Open();
        ParticleDrawTest::SetUp();
        RegisterAnimatedTextureAssets();
    }
    void TearDown() override {
        ParticleDrawTest::TearDown();
        m_assets.Close();
    }

    test::TTextureAssetFolder m_assets;
};

TEST_F(AnimatedParticleDrawTest, OneDrawPerFrameChangeWithTheFramesSizeAndRegistration) {
    // Two trimmed frames with their own registration points, too large to share an atlas page: every
    // frame change is a texture change the device sees as a draw of its own.
    struct TFrame {
        int32_t x, w, h, regX, regY;
    };
    const TFrame frames[2] = {{0, 1040, 1040, 20, 10}, {1040, 1100, 1060, 30, 40}};
    m_assets.WritePicture("burst.png", 2140, 1060, test::Picture(2140, 1060, 1, true));
    std::string xml = "<sequence name='burst'><img name='burst.png'/><framelist>";
    for (const TFrame& f : frames) {
        xml += "<frame x='" + std::to_string(f.x) + "' y='0' w='" + std::to_string(f.w) + "' h='" +
               std::to_string(f.h) + "' regx='" + std::to_string(f.regX) + "' regy='" +
               std::to_string(f.regY) + "'/>";
    }
    m_assets.WriteFile("burst.xml", xml + "</framelist></sequence>");
    auto burst = TAnimatedTexture::Get("burst.xml", true);
    ASSERT_TRUE(burst);
    ASSERT_EQ(burst->GetFrameCount(), 2);

    // pFrame as scripts leave it: fractions truncate, and values that are no frame (NaN, huge, below -1)
    // keep the frame shown before; frame -1 shows nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TParticle {
        float x, y, scale, frame;
        int32_t shown;  // the frame drawn, -1 for none
    };
    const TParticle particles[] = {
        {100, 100, 1, 0, 0},   {200, 100, 1, 0.7f, 0}, {100, 300, 2, 1, 1},
        {300, 300, 1, nan, 1}, {50, 60, 1, 1e30f, 1},  {400, 50, 1, 0, 0},
        {10, 10, 1, -1, -1},   {20, 20, 1, -5, -1},    {30, 30, 1, -1e30f, -1},
    };
    constexpr int32_t kCount = sizeof particles / sizeof particles[0];
    TParticleCollection collection;
    ASSERT_TRUE(collection.SetCapacity(kCount, T2dParticleRenderer::kRecordSize, nullptr));
    // Newest first: the last one added is drawn first.
    for (int32_t i = kCount - 1; i >= 0; --i) {
        float* record = collection.Add();
        const TParticle& p = particles[i];
        const float values[T2dParticleRenderer::kRecordSize] = {p.x, p.y, 0, -1, p.scale,
                                                                1,   1,   1, 1,  p.frame};
        std::memcpy(record, values, sizeof values);
    }
    T2dParticleRenderer renderer;
    renderer.SetTexture(burst);

    const TVec3 origin(8, 4, 0);
    ASSERT_TRUE(m_renderer->BeginDraw());
    ASSERT_TRUE(m_renderer->Begin2d());
    renderer.Render(origin, 1.0f, collection.GetLiveList(), collection.GetCapacity());
    m_renderer->End2d();
    m_renderer->EndDraw();

    const std::vector<TGfxCall> draws = Draws("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 3u) << "frames 0, 1, 0; nothing for frame -1";
    const int32_t groups[3][2] = {{0, 2}, {2, 5}, {5, 6}};
    for (int32_t d = 0; d < 3; ++d) {
        const std::vector<TColorVertex> vertices = VerticesOf(draws[static_cast<size_t>(d)]);
        ASSERT_EQ(vertices.size(), 4u * static_cast<size_t>(groups[d][1] - groups[d][0])) << "draw " << d;
        for (int32_t i = groups[d][0]; i < groups[d][1]; ++i) {
            const TParticle& p = particles[i];
            const TFrame& f = frames[p.shown];
            const TColorVertex* quad = &vertices[static_cast<size_t>(i - groups[d][0]) * 4];
            // The quad has the frame's size, and the frame's registration point lands where frame 0's
            // would: position + s * (registration of frame 0 - half the size of frame 0).
            EXPECT_FLOAT_EQ(quad[3].position.x - quad[0].position.x, p.scale * f.w) << "particle " << i;
            EXPECT_FLOAT_EQ(quad[3].position.y - quad[0].position.y, p.scale * f.h) << "particle " << i;
            const float anchorX = origin.x - 0.5f + p.x + p.scale * (frames[0].regX - frames[0].w / 2.0f);
            const float anchorY = origin.y - 0.5f + p.y + p.scale * (frames[0].regY - frames[0].h / 2.0f);
            EXPECT_FLOAT_EQ(quad[0].position.x + p.scale * f.regX, anchorX) << "particle " << i;
            EXPECT_FLOAT_EQ(quad[0].position.y + p.scale * f.regY, anchorY) << "particle " << i;
            EXPECT_EQ(quad[0].position.z, origin.z);
        }
    }
    EXPECT_EQ(burst->GetCurrentFrame(), -1) << "the last frame selected stays";
    EXPECT_EQ(renderer.GetSize().x, 0.0f) << "frame -1 has no size";
}

}  // namespace
}  // namespace QN50
