// SPDX-License-Identifier: MIT
// Particle systems drawn through the renderer on the recording device: one draw a system, the blend
// mode handed to the 2-D effect and given back, pools larger than one draw holds, and quads of six
// vertices with "brokenindexedverts".
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/settings.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/lua_particle_system.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/render_test_support.h"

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
    void TearDown() override { TRenderer::Destroy(); }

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

}  // namespace
}  // namespace QN50
