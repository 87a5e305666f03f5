// SPDX-License-Identifier: MIT
// The back end drawing on the GL device (llvmpipe), read back pixel by pixel: every blend mode with both
// write switches, textured, lit and per-pixel lit effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/effect.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/vertex_set.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace QN50 {
namespace {

using namespace shim::gfx;
using shim::gfx::test::ColorNear;

struct TRgba {
    double r, g, b, a;
};

TRgba Unpack(uint32_t c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

uint32_t Pack(const TRgba& c) {
    const auto byte = [](double v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// What a quad of colour s drawn over the pixel d leaves, worked out by hand for each mode from what the
// mode means: an untextured stage passes the vertex colour; opaque and subtractive draws carry alpha 1.
TRgba ExpectedBlend(int mode, bool colorWrite, bool alphaWrite, TRgba s, const TRgba& d) {
    if (mode == kBlendOpaque || mode == kBlendSubtractive) s.a = 1.0;
    const auto each = [](const TRgba& x, auto f) { return TRgba{f(x.r, 0), f(x.g, 1), f(x.b, 2), 0}; };
    const double sc[3] = {s.r, s.g, s.b};
    const double dc[3] = {d.r, d.g, d.b};
    TRgba out;
    if (!colorWrite) {
        out = d;
    } else {
        switch (mode) {
            case kBlendNormal:
            case kBlendAlphaWeighted:
                out = each(s, [&](double, int i) { return sc[i] * s.a + dc[i] * (1 - s.a); });
                break;
            case kBlendOpaque:
            case kBlendCopy:
                out = s;
                break;
            case kBlendAdditiveAlpha:
                out = each(s, [&](double, int i) { return sc[i] * s.a + dc[i]; });
                break;
            case kBlendSubtractive:
                out = each(s, [&](double, int i) { return dc[i] * (1 - sc[i]); });
                break;
            case kBlendMultiplicative:
                out = each(s, [&](double, int i) { return dc[i] * sc[i]; });
                break;
        }
    }
    // Alpha: the modes that keep the channels together treat it like a colour; the others (and every
    // draw that keeps the target's colour) replace it or keep it as the alpha switch says.
    const bool together = colorWrite && mode <= kBlendMultiplicative;
    if (!together) {
        out.a = !alphaWrite ? d.a : (colorWrite && mode == kBlendAlphaWeighted) ? s.a + d.a * d.a : s.a;
    } else {
        switch (mode) {
            case kBlendNormal:
                out.a = s.a * s.a + d.a * (1 - s.a);
                break;
            case kBlendOpaque:
                out.a = s.a;
                break;
            case kBlendAdditiveAlpha:
                out.a = s.a * s.a + d.a;
                break;
            case kBlendSubtractive:
                out.a = d.a * (1 - s.a);
                break;
            case kBlendMultiplicative:
                out.a = d.a * s.a;
                break;
        }
    }
    return out;
}

class BackEndPixelTest : public shim::gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        m_backEnd.SetDeviceSource(MakeDeviceSource(m_system, m_device));
    }

    // The 2-D projection over a w x h target, as the back end makes it from its drawing area.
    void Begin2d(uint32_t width = kSize, uint32_t height = kSize) {
        m_backEnd.Begin2d();
        m_backEnd.SetProjectionMatrix(
            TMat4::Orthographic(0.5f, width + 0.5f, height + 0.5f, 0.5f, 0.0f, 1.0f));
    }

    // A quad from (x0, y0) to (x1, y1) in pixels, in the effect's states.
    void DrawQuad(TEffect& effect, float x0, float y0, float x1, float y1, uint32_t color) {
        m_backEnd.SetTexture(effect.GetTexture());
        effect.Apply(m_backEnd, nullptr);
        const TVec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const TVec2 tex[2] = {{0, 0}, {1, 1}};
        TColorVertex quad[4];
        const TColor32 packed(color);
        TVertexSet::BuildQuadNoTransform(quad, corners, tex, packed.GetAlpha() / 255.0f, TColor(packed));
        for (TColorVertex& v : quad) v.color = color;  // exactly the bytes given
        TVertexSet set;
        set.Init2dVertices(quad, 4);
        m_backEnd.DrawVertices(D3DPT_TRIANGLEFAN, set);
    }

    // A quad over the whole viewport at depth 0.5 facing the viewer (normal -z), for the 3-D paths.
    void DrawLitQuad() {
        const TNormalVertex quad[4] = {{{-1, 1, 0.5f}, {0, 0, -1}, 0, 0},
                                       {{1, 1, 0.5f}, {0, 0, -1}, 1, 0},
                                       {{1, -1, 0.5f}, {0, 0, -1}, 1, 1},
                                       {{-1, -1, 0.5f}, {0, 0, -1}, 0, 1}};
        TVertexSet set;
        set.InitNormalVertices(quad, 4);
        m_backEnd.DrawVertices(D3DPT_TRIANGLEFAN, set);
    }

    std::shared_ptr<TTexture> Texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
        return std::make_shared<test::TFakeTexture>(MakeTexture(width, height, pixels), width, height);
    }

    test::TLogCapture m_log;
    TRendererImpl m_backEnd;
};

TEST_F(BackEndPixelTest, EveryBlendModeWithBothWriteSwitches) {
    const uint32_t target = 0x80336699;  // half-transparent blue-grey
    const uint32_t source = 0x80CC9933;  // half-transparent orange
    std::shared_ptr<IGfxSurface> surface = UseTargetTexture(kSize, kSize);
    ASSERT_TRUE(surface);
    std::shared_ptr<T2dEffect> effect = T2dEffect::Create();
    ASSERT_TRUE(m_backEnd.BeginDraw());
    Begin2d();
    struct TCell {
        int mode;
        bool colorWrite, alphaWrite;
        int x, y;
    };
    std::vector<TCell> cells;
    for (int mode = 0; mode <= 6; ++mode) {
        for (int switches = 0; switches < 4; ++switches) {
            cells.push_back({mode, (switches & 1) == 0, (switches & 2) == 0, mode * 8, switches * 8});
        }
    }
    // The target is laid down with the copy mode, then each cell gets its quad.
    effect->SetBlendMode(kBlendCopy);
    DrawQuad(*effect, 0, 0, kSize, kSize, target);
    for (const TCell& cell : cells) {
        effect->SetBlendMode(cell.mode);
        effect->SetColorWrite(cell.colorWrite);
        effect->SetAlphaWrite(cell.alphaWrite);
        DrawQuad(*effect, static_cast<float>(cell.x), static_cast<float>(cell.y), cell.x + 8.0f,
                 cell.y + 8.0f, source);
    }
    m_backEnd.EndDraw();

    const std::vector<uint32_t> pixels = ReadTarget(surface);
    for (const TCell& cell : cells) {
        SCOPED_TRACE(::testing::Message() << "mode " << cell.mode << ", colour write " << cell.colorWrite
                                          << ", alpha write " << cell.alphaWrite);
        const uint32_t expected =
            Pack(ExpectedBlend(cell.mode, cell.colorWrite, cell.alphaWrite, Unpack(source), Unpack(target)));
        EXPECT_TRUE(ColorNear(pixels[(cell.y + 4) * kSize + cell.x + 4], expected, 2));
    }
    EXPECT_TRUE(ColorNear(pixels[60 * kSize + 60], target, 0)) << "outside every cell";
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(BackEndPixelTest, TexturedQuadsAreTintedByTheVertexColourAndFilteredAsTheEffectSays) {
    std::shared_ptr<IGfxSurface> surface = UseTargetTexture(kSize, kSize);
    ASSERT_TRUE(surface);
    const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::shared_ptr<T2dEffect> effect = T2dEffect::Create();
    effect->SetTexture(Texture(2, 2, texels));
    effect->SetFilter(0);
    effect->SetBlendMode(kBlendOpaque);
    ASSERT_TRUE(m_backEnd.BeginDraw());
    Begin2d();
    DrawQuad(*effect, 0, 0, 32, 32, 0xFFFFFFFF);
    DrawQuad(*effect, 32, 0, 64, 32, 0xFF808080);  // half the brightness
    m_backEnd.End2d();
    m_backEnd.EndDraw();

    const std::vector<uint32_t> pixels = ReadTarget(surface);
    // Point filtering: each texel is a 16 x 16 block.
    EXPECT_TRUE(ColorNear(pixels[8 * kSize + 8], 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(pixels[8 * kSize + 24], 0xFF00FF00, 0));
    EXPECT_TRUE(ColorNear(pixels[24 * kSize + 8], 0xFF0000FF, 0));
    EXPECT_TRUE(ColorNear(pixels[24 * kSize + 24], 0xFFFFFFFF, 0));
    EXPECT_TRUE(ColorNear(pixels[15 * kSize + 15], 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(pixels[8 * kSize + 40], 0xFF800000, 1));
    EXPECT_TRUE(ColorNear(pixels[24 * kSize + 56], 0xFF808080, 1));
}

TEST_F(BackEndPixelTest, LitAndUnlitEffects) {
    // The back buffer has a depth buffer for the 3-D defaults.
    TBasicEffect lit;
    lit.SetDefaults();
    lit.SetBlendMode(kBlendOpaque);
    TMaterial material;
    material.diffuse = TColor(1.0f, 0.5f, 0.25f, 1.0f);
    m_backEnd.SetMaterial(material);
    m_backEnd.SetShadeMode(TRenderState::kShadeGouraud);
    struct TCase {
        TVec3 direction;
        float lit;  // cosine between the normal and the way to the light
    };
    for (const TCase& c : {TCase{{0, 0, 1}, 1.0f}, TCase{{0, -0.6f, 0.8f}, 0.8f}, TCase{{0, 0, -1}, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << "light direction z " << c.direction.z);
        TLight light;
        light.direction = c.direction;
        m_backEnd.SetLight(0, light);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0),
                  D3D_OK);
        ASSERT_TRUE(m_backEnd.BeginDraw());
        m_backEnd.Begin3d();
        lit.Apply(m_backEnd, nullptr);
        DrawLitQuad();
        m_backEnd.EndDraw();
        const uint32_t expected = MakeColor(255, static_cast<uint32_t>(std::lround(255 * c.lit)),
                                            static_cast<uint32_t>(std::lround(127.5 * c.lit)),
                                            static_cast<uint32_t>(std::lround(63.75 * c.lit)));
        EXPECT_TRUE(ColorNear(ReadBackBuffer()[32 * kSize + 32], expected, 2, false));
    }

    // An unlit (coloured) mesh keeps its vertex colours whatever the lights.
    TColorVertex quad[4] = {{{-1, 1, 0.5f}, 0xFF20A060, 0, 0},
                            {{1, 1, 0.5f}, 0xFF20A060, 1, 0},
                            {{1, -1, 0.5f}, 0xFF20A060, 1, 1},
                            {{-1, -1, 0.5f}, 0xFF20A060, 0, 1}};
    TVertexSet set;
    set.InitColorVertices(quad, 4);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_TRUE(m_backEnd.BeginDraw());
    lit.Apply(m_backEnd, nullptr);
    m_backEnd.DrawVertices(D3DPT_TRIANGLEFAN, set);
    m_backEnd.EndDraw();
    EXPECT_TRUE(ColorNear(ReadBackBuffer()[32 * kSize + 32], 0xFF20A060, 0, false));

    // Counter-clockwise culling (the 3-D default) hides a quad wound the other way.
    std::reverse(std::begin(quad), std::end(quad));
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_TRUE(m_backEnd.BeginDraw());
    m_backEnd.DrawVertices(D3DPT_TRIANGLEFAN, set);
    m_backEnd.EndDraw();
    EXPECT_TRUE(ColorNear(ReadBackBuffer()[32 * kSize + 32], 0xFF0000FF, 0, false));
}

TEST_F(BackEndPixelTest, PerPixelLightingShadesFromTheRampByTheLightAngle) {
    TBasicEffect toon;
    toon.SetDefaults();
    toon.SetBlendMode(kBlendOpaque);
    toon.SetTexture(Texture(1, 1, {0xFFCCCCCC}));
    TMaterial material;
    material.diffuse = TColor(1.0f, 0.5f, 0.25f, 1.0f);
    m_backEnd.SetMaterial(material);
    m_backEnd.SetShadeMode(TRenderState::kShadePerPixel);
    const auto shade = [&] {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0),
                  D3D_OK);
        EXPECT_TRUE(m_backEnd.BeginDraw());
        m_backEnd.Begin3d();
        m_backEnd.SetTexture(toon.GetTexture());
        toon.Apply(m_backEnd, nullptr);
        DrawLitQuad();
        m_backEnd.EndDraw();
        return ReadBackBuffer()[32 * kSize + 32];
    };
    // No light pending: a default white light shines along +z, straight onto the quad.
    m_backEnd.SetSecondaryTexture(Texture(1, 1, {0xFFFFFFFF}));
    EXPECT_TRUE(ColorNear(shade(), MakeColor(255, 204, 102, 51), 3, false));

    // A ramp dark on its left half and bright on its right: the lit fraction picks the column.
    m_backEnd.SetSecondaryTexture(Texture(2, 2, {0xFF404040, 0xFFFFFFFF, 0xFF404040, 0xFFFFFFFF}));
    TLight light;
    light.diffuse = TColor(1, 1, 1, 1);
    light.direction = TVec3(0, -0.6614378f, 0.75f);
    m_backEnd.SetLight(0, light);
    EXPECT_TRUE(ColorNear(shade(), MakeColor(255, 204, 102, 51), 3, false));
    light.direction = TVec3(0, -0.9682458f, 0.25f);
    m_backEnd.SetLight(0, light);
    EXPECT_TRUE(ColorNear(shade(), MakeColor(255, 51, 26, 13), 3, false));

    // Back to the fixed-function path: stage 0 holds the surface again, and the quad is lit as usual.
    m_backEnd.SetShadeMode(TRenderState::kShadeGouraud);
    light.direction = TVec3(0, 0, 1);
    m_backEnd.SetLight(0, light);
    EXPECT_TRUE(ColorNear(shade(), MakeColor(255, 204, 102, 51), 3, false));
    EXPECT_TRUE(m_log.Lines().empty());
}

}  // namespace
}  // namespace QN50
