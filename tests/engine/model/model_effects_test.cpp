// SPDX-License-Identifier: MIT
// The 3-D passes of model parts on the recording device: what reaches the device after a pass applied,
// the inking pass's outline in place of the mesh, and the passes read from and written to model files.
#include "engine/model/model_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/draw_cache.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/effect_p3d.h"
#include "engine/render/proto/effect.pb.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// Each test gets a new recording device and renderer. No frame is opened here, because
// DrawTriangle opens and closes one for each draw.
class ModelEffects : public ::testing::Test {
protected:
    void SetUp() override {
        m_pair = CreateRecordingDevice(64, 64);
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        m_renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        m_renderer->GetBackEnd()->SetScreenSize(64, 64);
        m_renderer->PushViewport(m_renderer->GetViewport());
        m_renderer->SetOption("initcache", "1");
        // Makes the pass classes known to the loader, which the test that reads passes from a
        // message relies on.
        RegisterModelEffects();
    }
    void TearDown() override {
        // The registrations are not part of the renderer and would outlive it, so each one is
        // taken back by hand. A class newly added to RegisterModelEffects needs its line here too.
        RegisterP3dPassClass(EP3dPassClass::kInking, nullptr);
        RegisterP3dPassClass(EP3dPassClass::kToonShading, nullptr);
        RegisterP3dPassClass(EP3dPassClass::k3d, nullptr);
        TRenderer::Destroy();
    }

    // A triangle in the middle of the 64 x 64 target whose first corner faces away (so that its outline
    // crosses it), drawn with the effect.
    void DrawTriangle(const TEffectPtr& effect) {
        static const TNormalVertex vertices[3] = {
            {{-0.5f, -0.5f, 0.5f}, {0, 0, 1}, 0, 0}, {{0, 0.5f, 0.5f}, {0, 0, -1}, 0, 0},
            {{0.5f, -0.5f, 0.5f}, {0, 0, -1}, 0, 0}};
        static const uint16_t indices[3] = {0, 1, 2};
        TVertexSet set;
        set.InitNormalVertices(vertices, 3);
        ASSERT_TRUE(m_renderer->BeginDraw());
        ASSERT_TRUE(m_renderer->Begin3d());
        m_renderer->SetEffect(effect);
        m_renderer->DrawIndexedVertices(TRenderer::kTriangleList, set, indices, 3);
        // Draws collect in the cache. Flushing inside the 3-D part ensures that the device has
        // them, with their states, before a test looks.
        m_renderer->GetData()->GetDrawCache().Flush();
        m_renderer->End3d();
        m_renderer->EndDraw();
    }

    uint32_t RenderState(TGfxRenderStateType state) {
        uint32_t value = 0;
        m_pair.device->GetRenderState(state, &value);
        return value;
    }
    bool LightEnabled(uint32_t index) {
        bool enabled = false;
        m_pair.device->GetLightEnable(index, &enabled);
        return enabled;
    }

    TRecordingPair m_pair;
    TRenderer* m_renderer = nullptr;
};

TEST_F(ModelEffects, ThreeDimensionalPassesReachTheDevice) {
    // The defaults matter to callers who set nothing: shade mode 2 reaches the device as Gouraud
    // further down, and 1 as flat.
    auto effect = T3dEffect::Create();
    EXPECT_EQ(effect->GetShadeMode(), 2);
    EXPECT_EQ(effect->GetCullMode(), 3);
    EXPECT_TRUE(effect->GetDepthTest() && effect->GetDepthWrite());
    EXPECT_FALSE(effect->CheckChanged()) << "new passes are not marked";
    TMaterial material;
    material.emissive = TColor(1, 0, 0, 1);
    effect->SetMaterial(material);
    DrawTriangle(effect);
    TGfxMaterial device{};
    m_pair.device->GetMaterial(&device);
    EXPECT_EQ(device.Emissive.r, 1.0f);
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), static_cast<uint32_t>(D3DSHADE_GOURAUD));
    EXPECT_FALSE(LightEnabled(0)) << "no light slot is enabled";

    // Two enabled slots become lights 0 and 1; flat shading reaches the device.
    TLight light;
    light.diffuse = TColor(0, 1, 0, 1);
    // Slots 1 and 3 are set while 0 and 2 stay empty. The device gets the lights packed without
    // gaps, so a slot number is not a device light number.
    effect->SetLight(1, light);
    effect->SetLight(3, light);
    effect->SetShadeMode(1);
    DrawTriangle(effect);
    EXPECT_TRUE(LightEnabled(0));
    EXPECT_TRUE(LightEnabled(1));
    EXPECT_FALSE(LightEnabled(2));
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), static_cast<uint32_t>(D3DSHADE_FLAT));

    // Without a texture of its own the toon pass must still draw, and drawing must leave its cull
    // mode at 3.
    auto toon = TToonShadingEffect::Create();
    EXPECT_FALSE(toon->GetTexture());
    DrawTriangle(toon);
    EXPECT_EQ(toon->GetCullMode(), 3);
}

// The inking pass draws the outline bands in its ink colour instead of the mesh, without culling, and
// reads its material and colour once.
TEST_F(ModelEffects, InkingDrawsTheOutlineOnly) {
    auto ink = TInkingEffect::Create();
    EXPECT_EQ(ink->GetWidth(), 3.0f);
    // With identity view and projection the vertices are clip coordinates already: x from -0.5 to
    // 0.5 covers pixels 16 to 48 of the 64, so the outline has room inside the target.
    m_renderer->SetViewMatrix(TMat4());
    m_renderer->SetProjectionMatrix(TMat4());
    // Drops the calls made during setup, so what is found below comes from the inking pass.
    m_pair.system->Log().Clear();
    DrawTriangle(ink);
    // Asking also clears the mark, so the same question after the second draw tells about that
    // draw only.
    EXPECT_TRUE(ink->CheckChanged()) << "the first apply stores the ink";
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_NONE));
    // The bands may reach the device by either of the two calls, so both are gathered before they
    // are checked.
    std::vector<TGfxCall> draws = m_pair.system->Log().Named("DrawPrimitiveUP");
    for (const TGfxCall& call : m_pair.system->Log().Named("DrawIndexedPrimitiveUP")) draws.push_back(call);
    ASSERT_FALSE(draws.empty()) << "the bands";
    for (const TGfxCall& call : draws) {
        // The last argument of both calls is the vertex stride in bytes, which tells the coloured
        // band vertices from the mesh's larger ones with normals.
        ASSERT_EQ(call.args.back(), 24) << "bands are 24-byte vertices; the mesh is never drawn";
        TColorVertex first;
        std::memcpy(&first, call.vertices.data(), sizeof(first));
        EXPECT_EQ(first.color, 0xFF000000u) << "opaque black";
    }
    DrawTriangle(ink);
    EXPECT_FALSE(ink->CheckChanged()) << "the same ink again changes nothing";

    // A coloured vertex set has no outline.
    m_pair.system->Log().Clear();
    // Bands are built from the vertex normals, and this layout has none. The pass has to return
    // without drawing, and without touching the null indices.
    static const TColorVertex coloured[3] = {};
    TVertexSet set;
    set.InitColorVertices(coloured, 3);
    ink->Draw(m_renderer->GetData(), TRenderer::kTriangleList, set, nullptr, 0);
    m_renderer->GetData()->GetDrawCache().Flush();
    EXPECT_TRUE(m_pair.system->Log().Named("DrawPrimitiveUP").empty());
}

TEST_F(ModelEffects, TheToonRampIsLookedUpClamped) {
    // At full light the lookup reaches the ramp's far edge, which a wrapping lookup would blend with its
    // dark start.
    m_renderer->SetViewMatrix(TMat4());
    m_renderer->SetProjectionMatrix(TMat4());
    DrawTriangle(TToonShadingEffect::Create());
    for (TGfxSamplerStateType state : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV}) {
        // Sampler 2 holds the ramp. Both directions are checked, since each has its own address
        // mode on the device.
        uint32_t mode = 0;
        m_pair.device->GetSamplerState(2, state, &mode);
        EXPECT_EQ(mode, static_cast<uint32_t>(D3DTADDRESS_CLAMP)) << state;
    }
}

TEST_F(ModelEffects, PassesFromModelFiles) {
    QnProtoBuf::Effect message;
    // This message carries inking settings and general 3-D settings together. They load as one
    // inking pass that takes its shade mode from the 3-D part, not as two passes.
    message.mutable_inking_effect()->set_width(2.5f);
    message.mutable_inking_effect()->mutable_color()->set_argb(0xFF0000FFu);
    message.mutable_effect3d()->set_shade_mode(QnProtoBuf::SHADE_FLAT);
    message.mutable_next()->mutable_effect3d()->mutable_material()->mutable_emissive()->set_argb(0xFF808080u);
    message.mutable_next()->mutable_next()->mutable_toon_shading_effect()->set_use_color(true);
    TEffectPtr chain = TEffect::CreateFromP3d("dir/f", message);
    ASSERT_TRUE(chain);
    // Has to stop the test on a mismatch, because the cast on the next line trusts the class name.
    ASSERT_STREQ(chain->GetClassName(), "TInkingEffect");
    auto& ink = static_cast<TInkingEffect&>(*chain);
    EXPECT_EQ(ink.GetWidth(), 2.5f);
    EXPECT_EQ(ink.GetInkColor().b, 1.0f);
    EXPECT_EQ(ink.GetShadeMode(), 1);
    ASSERT_TRUE(chain->GetNextEffect());
    auto& pass = static_cast<T3dEffect&>(*chain->GetNextEffect());
    EXPECT_STREQ(pass.GetClassName(), "T3dEffect");
    // A loaded pass keeps "unset" as -1 instead of falling back to the 2 of a newly created one,
    // and saving turns it back into the unset value.
    EXPECT_EQ(pass.GetShadeMode(), -1) << "unset in the file";
    // Each colour byte is divided by 255, so 0x80 becomes 128 / 255, about 0.502.
    EXPECT_NEAR(pass.GetMaterial().emissive.r, 128.0f / 255.0f, 1e-6f);
    ASSERT_TRUE(pass.GetNextEffect());
    EXPECT_STREQ(pass.GetNextEffect()->GetClassName(), "TToonShadingEffect");

    QnProtoBuf::Effect back;
    chain->SaveToP3d(back);
    EXPECT_EQ(back.inking_effect().width(), 2.5f);
    EXPECT_EQ(back.effect3d().shade_mode(), QnProtoBuf::SHADE_FLAT);
    EXPECT_EQ(back.next().effect3d().shade_mode(), QnProtoBuf::SHADE_UNSET);
    EXPECT_EQ(back.next().effect3d().material().emissive().argb(), 0xFF808080u);
    EXPECT_TRUE(back.next().next().toon_shading_effect().use_color());

    QnProtoBuf::Effect noInk;
    noInk.mutable_effect3d()->set_shade_mode(QnProtoBuf::SHADE_GOURAUD);
    // Touching the field makes it present though empty, and presence alone selects the inking
    // pass. The width then reads 0 from the message, not the 3 that Create gives.
    noInk.mutable_inking_effect();
    TEffectPtr plain = TEffect::CreateFromP3d("dir/f", noInk);
    ASSERT_STREQ(plain->GetClassName(), "TInkingEffect");
    EXPECT_EQ(static_cast<TInkingEffect&>(*plain).GetWidth(), 0.0f) << "a message without a width";
}

}  // namespace
}  // namespace QN50
