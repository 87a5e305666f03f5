// SPDX-License-Identifier: MIT
#include "shim/gfx/state_block.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace shim::gfx {
namespace {

// Checks the state kept in TGfxStateBlock without a device: the values SetDefaults fills in, the
// range checks and change reports of the setters, and the rules for lights. IsUsableLight is tried
// by itself before SetLight is given a light it refuses. PackColor is checked apart, on a table of
// formats. Each test that needs a state block makes its own, so nothing passes between them.
TEST(StateBlock, DefaultsAreThoseOfANewDevice) {
    TGfxStateBlock state;
    // The flag decides D3DRS_ZENABLE, and the size becomes both the viewport and the scissor
    // rectangle.
    state.SetDefaults(true, 640, 480);
    EXPECT_EQ(state.RenderState(D3DRS_ZENABLE), D3DZB_TRUE);
    EXPECT_EQ(state.RenderState(D3DRS_CULLMODE), D3DCULL_CCW);
    EXPECT_EQ(state.RenderState(D3DRS_SRCBLEND), D3DBLEND_ONE);
    EXPECT_EQ(state.RenderState(D3DRS_DESTBLEND), D3DBLEND_ZERO);
    EXPECT_EQ(state.RenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(state.RenderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
    EXPECT_EQ(state.StageState(0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    EXPECT_EQ(state.StageState(1, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(state.StageState(0, D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    EXPECT_EQ(state.SamplerState(3, D3DSAMP_ADDRESSU), D3DTADDRESS_WRAP);
    EXPECT_EQ(state.SamplerState(3, D3DSAMP_MINFILTER), D3DTEXF_POINT);
    EXPECT_EQ(state.viewport, (TGfxViewport{0, 0, 640, 480, 0.0f, 1.0f}));
    EXPECT_EQ(state.scissor, (TGfxRect{0, 0, 640, 480}));
    state.SetDefaults(false, 1, 1);
    EXPECT_EQ(state.RenderState(D3DRS_ZENABLE), D3DZB_FALSE);
}

TEST(StateBlock, OutOfRangeIndicesAreRefusedAndChangesReported) {
    TGfxStateBlock state;
    bool changed = false;
    // Each count is the first index past the end, so it is the smallest that must be refused.
    EXPECT_EQ(state.SetRenderState(kRenderStateCount, 1, &changed), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetTextureStageState(kMaxTextureStages, D3DTSS_COLOROP, 1, &changed), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetSamplerState(0, static_cast<TGfxSamplerStateType>(kSamplerStateCount), 1, &changed),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE, &changed), D3D_OK);
    EXPECT_TRUE(changed);
    // Setting the same value again succeeds but reports no change.
    EXPECT_EQ(state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE, &changed), D3D_OK);
    EXPECT_FALSE(changed);
}

TEST(StateBlock, LightsAreCheckedAndAnEnabledUnsetLightIsTheDefaultLight) {
    TGfxLight directional;
    TGfxLight noDirection;
    noDirection.Direction = {0, 0, 0};
    TGfxLight point;
    point.Type = D3DLIGHT_POINT;
    point.Range = 10;
    point.Attenuation0 = 1;
    TGfxLight noAttenuation = point;
    noAttenuation.Attenuation0 = 0;
    // FLT_MAX is too far: its square no longer fits a float.
    TGfxLight farPoint = point;
    farPoint.Range = FLT_MAX;
    TGfxLight spot = point;
    spot.Type = D3DLIGHT_SPOT;
    spot.Theta = 0.5f;
    spot.Phi = 1.0f;
    TGfxLight badSpot = spot;
    // The inner cone, 1.5, would be wider than the outer one, 1.0.
    badSpot.Theta = 1.5f;
    struct TCase {
        const TGfxLight* light;
        bool usable;
    };
    for (const TCase& c : {TCase{&directional, true}, TCase{&noDirection, false}, TCase{&point, true},
                           TCase{&noAttenuation, false}, TCase{&farPoint, false}, TCase{&spot, true},
                           TCase{&badSpot, false}}) {
        EXPECT_EQ(IsUsableLight(*c.light), c.usable);
    }

    TGfxStateBlock state;
    EXPECT_EQ(state.SetLight(2, noDirection), D3DERR_INVALIDCALL);
    // The refused light was not stored, so index 2 still has none.
    TGfxLight read;
    EXPECT_EQ(state.GetLight(2, &read), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.LightEnable(5, true), D3D_OK);
    ASSERT_EQ(state.GetLight(5, &read), D3D_OK);
    EXPECT_EQ(read, TGfxLight{});
    EXPECT_EQ(read.Diffuse, (TGfxColorValue{1, 1, 1, 0}));
}

TEST(StateBlock, ColoursPackIntoEachFormatKeepingTheTopBits) {
    struct TCase {
        TGfxFormat format;
        TGfxColor color;
        uint32_t pixel;
    };
    // Each channel keeps its top bits: for R5G6B5, 0xFF8040 gives 0xFF >> 3 = 0x1F, 0x80 >> 2 =
    // 0x20 and 0x40 >> 3 = 0x08. X8R8G8B8 gets 0xFF in its unused byte. Ten-bit red is 0xFF << 2 =
    // 0x3FC, its low bits left zero.
    const TCase cases[] = {
        {D3DFMT_A8R8G8B8, 0x80402010, 0x80402010},
        {D3DFMT_X8R8G8B8, 0x00402010, 0xFF402010},
        {D3DFMT_A8B8G8R8, 0x80402010, 0x80102040},
        {D3DFMT_R5G6B5, 0xFFFF8040, (0x1Fu << 11) | (0x20u << 5) | 0x08u},
        {D3DFMT_A1R5G5B5, 0x80FF0000, 0x8000u | (0x1Fu << 10)},
        {D3DFMT_A4R4G4B4, 0xF0E0D0C0, 0xFEDCu},
        {D3DFMT_A2R10G10B10, 0xFFFF0000, 0xC0000000u | (0x3FCu << 20)},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(PackColor(c.format, c.color), c.pixel) << "format " << c.format;
    }
}

}  // namespace
}  // namespace shim::gfx
