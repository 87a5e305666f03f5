// SPDX-License-Identifier: MIT
// What the GL device draws: blending, scissor, clears, culling and textured quads, read back pixel by
// pixel.
#include <algorithm>
#include <cmath>
#include <functional>

#include "shim/gfx/gl/gl_system.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace shim::gfx::test {
namespace {

// Checks drawing by rendering small quads and triangles and comparing the pixels read back with
// values worked out on the CPU. For blending, BlendTable turns a mode and two write switches into
// render states, and Reference computes the blend equation from the same states through Unpack,
// Factor and Pack, so device and expectation share one input. The other tests trace rectangles,
// depths or texels by hand. Setup2d comes before the states a test changes, because it would
// overwrite many of them.
struct TRgba {
    double r, g, b, a;  // 0..1
};

TRgba Unpack(uint32_t c) {
    // Packed colours hold alpha in the top byte, then red, green and blue.
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

uint32_t Pack(const TRgba& c) {
    auto channel = [](double v) {
        // Clamped before rounding, because additive blending can exceed 1: without it, 1.2 would
        // become 306 and spill into the next channel.
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// A blend factor as the device defines it, for one channel (alpha channel when `alpha`).
double Factor(uint32_t factor, const TRgba& src, const TRgba& dst, int channel, bool alpha) {
    // Indexed by channel, so for channel 3 the colour factors use the source alpha.
    const double s[4] = {src.r, src.g, src.b, src.a};
    switch (factor) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 1;
        case D3DBLEND_SRCCOLOR:
            return s[channel];
        case D3DBLEND_INVSRCCOLOR:
            return 1 - s[channel];
        case D3DBLEND_SRCALPHA:
            return src.a;
        case D3DBLEND_INVSRCALPHA:
            return 1 - src.a;
        case D3DBLEND_DESTALPHA:
            return dst.a;
        case D3DBLEND_SRCALPHASAT:
            // For colour this is the smaller of source alpha and the room left in the target's
            // alpha; for alpha it is defined as 1.
            return alpha ? 1.0 : std::min(src.a, 1 - dst.a);
    }
    // A factor without a case fails the test instead of quietly comparing against a wrong value.
    ADD_FAILURE() << "factor " << factor << " not in the reference";
    return 0;
}

// The render states one row of the renderer's blend table sends, by mode and the two write switches.
struct TBlendStates {
    bool enable;
    uint32_t src, dst;
    // When false, the two alpha factors below are ignored and alpha blends with src and dst.
    bool separate;
    uint32_t srcAlpha, dstAlpha;
    bool alphaFromFactor;  // stage-0 alpha is the texture factor (255) rather than the vertex alpha
};

// Modes 0 to 5 have their own rows and any other value takes the last one. The alpha switch has an
// effect only in rows with separate alpha factors; in the others alpha follows the colour factors.
TBlendStates BlendTable(int mode, bool colorWrite, bool alphaWrite) {
    // Write switches are expressed as factors: one and zero replace the target's alpha, zero and
    // one keep it.
    const uint32_t srcAlpha = alphaWrite ? D3DBLEND_ONE : D3DBLEND_ZERO;
    const uint32_t dstAlpha = alphaWrite ? D3DBLEND_ZERO : D3DBLEND_ONE;
    const bool fromFactor = mode == 1 || mode == 3;
    // Zero and one keep the target's colour in every mode, and separate factors still let alpha be
    // written.
    if (!colorWrite) return {true, D3DBLEND_ZERO, D3DBLEND_ONE, true, srcAlpha, dstAlpha, fromFactor};
    switch (mode) {
        case 0:
            // Source red 200 at alpha 128 over red 40 gives 200 x 0.502 + 40 x 0.498, which is
            // 120.
            return {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, srcAlpha, dstAlpha, false};
        case 1:
            // Blending is off, so the source replaces the target and its factors do not matter.
            return {false, D3DBLEND_ONE, D3DBLEND_ZERO, false, srcAlpha, dstAlpha, true};
        case 2:
            // Adds the weighted source to the full target: red becomes 200 x 0.502 + 40 = 140.
            return {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false, srcAlpha, dstAlpha, false};
        case 3:
            // Darkens the target by the source colour: red 40 x (1 - 200/255) is 9. Source alpha
            // is 1 here, so the target's alpha becomes 0.
            return {true, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, srcAlpha, dstAlpha, true};
        case 4:
            // Multiplies the target by the source: red 40 x 200/255 is 31.
            return {true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, false, srcAlpha, dstAlpha, false};
        case 5:
            // Copies the colour as it is, while alpha is copied or kept according to the switch.
            return {true, D3DBLEND_ONE, D3DBLEND_ZERO, true, srcAlpha, dstAlpha, false};
        default:
            // Colour blends as in mode 0, but alpha accumulates: source alpha x 1 plus target
            // alpha squared. With 128 over 96 that is 0.502 + 0.142 = 0.644, stored as 164.
            return {true,
                    D3DBLEND_SRCALPHA,
                    D3DBLEND_INVSRCALPHA,
                    true,
                    alphaWrite ? static_cast<uint32_t>(D3DBLEND_SRCALPHASAT) : D3DBLEND_ZERO,
                    alphaWrite ? static_cast<uint32_t>(D3DBLEND_DESTALPHA) : D3DBLEND_ONE,
                    false};
    }
}

uint32_t Reference(const TBlendStates& states, uint32_t source, uint32_t target) {
    TRgba src = Unpack(source);
    // Done before the factors are evaluated, since source alpha also feeds the colour factors.
    if (states.alphaFromFactor) src.a = 1.0;
    const TRgba dst = Unpack(target);
    if (!states.enable) return Pack(src);
    const double s[4] = {src.r, src.g, src.b, src.a};
    const double d[4] = {dst.r, dst.g, dst.b, dst.a};
    double out[4];
    for (int channel = 0; channel < 4; ++channel) {
        const bool alpha = channel == 3;
        // Only the alpha channel can take the separate factors, and only when they are switched
        // on.
        const uint32_t sf = alpha && states.separate ? states.srcAlpha : states.src;
        const uint32_t df = alpha && states.separate ? states.dstAlpha : states.dst;
        out[channel] = s[channel] * Factor(sf, src, dst, channel, alpha) +
                       d[channel] * Factor(df, src, dst, channel, alpha);
    }
    return Pack({out[0], out[1], out[2], out[3]});
}

TEST_F(GlDeviceTest, EveryBlendModeWithColourAndAlphaWriteMatchesTheBlendEquation) {
    // A texture target with an alpha channel is needed; the back buffer's X8R8G8B8 format stores
    // none to compare.
    std::shared_ptr<IGfxSurface> surface = UseTargetTexture(16, 16);
    ASSERT_TRUE(surface);
    // Gives the texture factor an alpha of 255, matching the 1.0 that Reference puts in for modes
    // 1 and 3.
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);

    // The four channels differ in both colours, so swapped channels cannot go unnoticed.
    const uint32_t source = MakeColor(128, 200, 100, 50);
    const uint32_t background = MakeColor(96, 40, 180, 220);
    for (int mode = 0; mode <= 6; ++mode) {
        for (int variant = 0; variant < 4; ++variant) {
            // Bit 0 of the variant is the colour switch and bit 1 the alpha switch, giving 28
            // combinations with the seven modes.
            const bool colorWrite = (variant & 1) != 0, alphaWrite = (variant & 2) != 0;
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " colour write " << colorWrite
                                              << " alpha write " << alphaWrite);
            const TBlendStates states = BlendTable(mode, colorWrite, alphaWrite);
            // The states carry over from one iteration to the next, so each of them is sent again
            // even where this row does not use it.
            m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, states.enable);
            m_device->SetRenderState(D3DRS_SRCBLEND, states.src);
            m_device->SetRenderState(D3DRS_DESTBLEND, states.dst);
            m_device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, states.separate);
            m_device->SetRenderState(D3DRS_SRCBLENDALPHA, states.srcAlpha);
            m_device->SetRenderState(D3DRS_DESTBLENDALPHA, states.dstAlpha);
            if (states.alphaFromFactor) {
                m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
                m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            } else if (mode == 5 && colorWrite) {
                // Selects the texture's alpha although no texture is bound; the expected value
                // requires the vertex alpha to come through instead.
                m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            } else {
                m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            }
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
            ASSERT_EQ(m_device->BeginScene(), D3D_OK);
            DrawQuad(0, 0, 16, 16, source);
            ASSERT_EQ(m_device->EndScene(), D3D_OK);
            const std::vector<uint32_t> pixels = ReadTarget(surface);
            // One pixel in the middle is enough for a flat quad. The tolerance of 1 allows for
            // rounding on the GPU.
            EXPECT_TRUE(ColorNear(pixels[8 * 16 + 8], Reference(states, source, background), 1));
        }
    }
}

TEST_F(GlDeviceTest, SourceAlphaBlendingBlendsEveryDrawWhoseAlphaIsNotOneEverywhere) {
    const uint32_t background = 0xFF204060;
    struct TCase {
        const char* name;
        TGfxFormat format;  // of a 1 x 1 texture, or D3DFMT_UNKNOWN for none
        uint32_t texel;
        uint32_t corners[4];  // vertex colours: top left, top right, bottom right, bottom left
        int x, y;             // the pixel looked at
        uint32_t expected;
    };
    // The expected colour of a blended case comes from row 0 of the table, the same factors the
    // loop sets.
    const auto blend = [&](uint32_t source) {
        return Reference(BlendTable(0, true, true), source, background);
    };
    // Covers alpha coming from the texture, from the vertices, from both opaque and from a single
    // corner; an opaque texture format does not by itself make a draw opaque. The X8R8G8B8 texel
    // has 0 in its top byte and must still count as fully opaque. In the last case pixel (15, 15)
    // has its centre 15.5/16 of the way to the transparent corner, so about 1/32 of the source
    // remains: red moves by 5 from the background, within the tolerance of 8.
    const TCase cases[] = {
        {"an opaque texture, opaque vertices",
         D3DFMT_X8R8G8B8,
         0x00C08040,
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         8,
         8,
         0xFFC08040},
        {"an opaque texture, half-transparent vertices",
         D3DFMT_X8R8G8B8,
         0x00C08040,
         {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF},
         8,
         8,
         blend(0x80C08040)},
        {"a half-transparent texture, opaque vertices",
         D3DFMT_A8R8G8B8,
         0x80C08040,
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         8,
         8,
         blend(0x80C08040)},
        {"no texture, opaque vertices",
         D3DFMT_UNKNOWN,
         0,
         {0xFF10E010, 0xFF10E010, 0xFF10E010, 0xFF10E010},
         8,
         8,
         0xFF10E010},
        {"no texture, transparent vertices",
         D3DFMT_UNKNOWN,
         0,
         {0x4010E010, 0x4010E010, 0x4010E010, 0x4010E010},
         8,
         8,
         blend(0x4010E010)},
        {"an opaque texture, one transparent corner",
         D3DFMT_X8R8G8B8,
         0x00C08040,
         {0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF},
         15,
         15,
         background},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Called first in each round, as it resets the vertex format, filters and stage operations
        // but not blending or the texture.
        Setup2d();
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
        m_device->SetTexture(0,
                             c.format == D3DFMT_UNKNOWN ? nullptr : MakeTexture(1, 1, {c.texel}, c.format));
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        // Built by hand because DrawQuad gives its four corners one colour.
        const TColorVertex quad[4] = {{0, 0, 0.1f, c.corners[0], 0, 0},
                                      {16, 0, 0.1f, c.corners[1], 1, 0},
                                      {16, 16, 0.1f, c.corners[2], 1, 1},
                                      {0, 16, 0.1f, c.corners[3], 0, 1}};
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TColorVertex)), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        m_device->SetTexture(0, nullptr);
        EXPECT_TRUE(ColorNear(ReadBackBuffer()[c.y * kSize + c.x], c.expected, 8, false));
    }
}

TEST_F(GlDeviceTest, ScissorLimitsDrawsAndClears) {
    Setup2d();
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    // The rectangle is left, top, right, bottom with the last two exclusive: columns 10 to 29 and
    // rows 12 to 39. It is enabled only after the first clear, which has to cover the whole
    // target.
    m_device->SetScissorRect(TGfxRect{10, 12, 30, 40});
    m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(0, 0, kSize, kSize, 0xFFFF0000);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // The test stays enabled, so this clear may touch only columns 40 to 49 of rows 0 to 7.
    // Neither rectangle is symmetric about the middle row, so a mix-up with GL's bottom-up rows
    // would show.
    m_device->SetScissorRect(TGfxRect{40, 0, 50, 8});
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);

    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            uint32_t expected = 0xFF000000;
            if (x >= 10 && x < 30 && y >= 12 && y < 40) expected = 0xFFFF0000;
            if (x >= 40 && x < 50 && y < 8) expected = 0xFF00FF00;
            ASSERT_EQ(pixels[y * kSize + x], expected) << "at " << x << ", " << y;
        }
    }
}

TEST_F(GlDeviceTest, ClearCoversOnlyTheViewportAndItsRectangles) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // Position (8, 4) and size 16 x 20, so columns 8 to 23 and rows 4 to 23. The clear before it
    // ran under the full viewport and sets the black surroundings.
    ASSERT_EQ(m_device->SetViewport(TGfxViewport{8, 4, 16, 20, 0.0f, 1.0f}), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    // Both rectangles reach outside the viewport. What is left of them is columns 8 to 11 by rows
    // 4 to 11, and the 4 x 4 block from (20, 20).
    const TGfxRect rects[2] = {{0, 0, 12, 12}, {20, 20, 64, 64}};
    ASSERT_EQ(m_device->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);

    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            uint32_t expected = 0xFF000000;
            const bool inViewport = x >= 8 && x < 24 && y >= 4 && y < 24;
            if (inViewport) expected = 0xFF0000FF;
            if (inViewport && ((x < 12 && y < 12) || (x >= 20 && y >= 20))) expected = 0xFFFFFFFF;
            ASSERT_EQ(pixels[y * kSize + x], expected) << "at " << x << ", " << y;
        }
    }
}

TEST_F(GlDeviceTest, DepthRunsFromZeroToOneAsGiven) {
    Setup2d();
    // Setup2d switches depth off, so these two have to follow it.
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    auto quad = [this](float z, uint32_t color) { DrawQuadAtDepth(0, 0, 16, 16, z, color); };
    // A depth of 0.4 is nearer than a cleared 0.5 (it would not be if depth were GL's -1..1 halved).
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // Against the cleared 0.5 the quad at 0.6 fails and the one at 0.4 passes and writes its
    // depth. The third, at 0.45, is then behind 0.4 and fails, so green remains; without depth
    // writes it would be blue.
    quad(0.6f, 0xFFFF0000);
    quad(0.4f, 0xFF00FF00);
    quad(0.45f, 0xFF0000FF);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_EQ(ReadBackBuffer()[8 * kSize + 8], 0xFF00FF00u);
    // The viewport's depth range maps 0..1 into MinZ..MaxZ: 0.4 lands at 0.7, behind the cleared 0.5.
    ASSERT_EQ(m_device->SetViewport(TGfxViewport{0, 0, kSize, kSize, 0.5f, 1.0f}), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    quad(0.4f, 0xFF00FF00);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // Black means that the quad was rejected; the clear depth itself is not mapped through the
    // viewport range.
    EXPECT_EQ(ReadBackBuffer()[8 * kSize + 8], 0xFF000000u);
}

TEST_F(GlDeviceTest, DepthClearsTakeEffectInTheOrderGivenWhateverDrawsComeBetween) {
    Setup2d();
    auto quad = [this](float x0, float x1, float z, uint32_t color) {
        DrawQuadAtDepth(x0, 0, x1, kSize, z, color);
    };
    // Columns 0 to 31 over the full height.
    const TGfxRect left{0, 0, kSize / 2, kSize};
    struct TCase {
        const char* name;
        // Runs with depth testing and writing off; a case that needs them turns them on itself,
        // and the loop sets both again afterwards.
        std::function<void()> clears;
        uint32_t leftColor, rightColor;  // after a quad at depth 0.5, tested against the buffer
    };
    const TCase cases[] = {
        {"a whole clear, then a clear of the left half",
         [&] {
             // Leaves 0.2 on the left and 1.0 on the right, so the quad at 0.5 is hidden on the
             // left and visible on the right. In the opposite order it would be visible on both
             // sides.
             EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
             EXPECT_EQ(m_device->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 0.2f, 0), D3D_OK);
         },
         0xFF000000, 0xFF00FF00},
        {"a whole clear, a draw without depth, a whole clear",
         [&] {
             EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.2f, 0), D3D_OK);
             EXPECT_EQ(m_device->BeginScene(), D3D_OK);
             // Black on black with depth off, so it changes neither the picture nor the depth. It
             // only separates the two clears, of which the second has to win.
             quad(0, kSize, 0.9f, 0xFF000000);
             EXPECT_EQ(m_device->EndScene(), D3D_OK);
             EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
         },
         0xFF00FF00, 0xFF00FF00},
        {"a whole clear, a depth-written draw on the left, then nothing",
         [&] {
             EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
             m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
             m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
             EXPECT_EQ(m_device->BeginScene(), D3D_OK);
             // Writes 0.3 over the cleared 1.0 on the left half, which then hides the quad at 0.5
             // there.
             quad(0, kSize / 2, 0.3f, 0xFF000000);
             EXPECT_EQ(m_device->EndScene(), D3D_OK);
         },
         0xFF000000, 0xFF00FF00},
    };
    // Left over from before: everything nearer than any quad below.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0), D3D_OK);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears colour only, so that the depth left by the previous round is still there when the
        // case starts.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        c.clears();
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        // The probing quad is tested against the depth buffer but does not change it.
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        quad(0, kSize, 0.5f, 0xFF00FF00);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        // Column 8 is in the left half and column 56 in the right.
        EXPECT_EQ(pixels[8 * kSize + 8], c.leftColor);
        EXPECT_EQ(pixels[8 * kSize + kSize - 8], c.rightColor);
    }
}

TEST_F(GlDeviceTest, CullingFollowsTheWindingOnScreen) {
    Setup2d();
    // (0,0) (16,0) (0,16) runs clockwise on a screen whose y grows downwards; the second one the other way.
    const TColorVertex clockwise[3] = {
        {0, 0, 0.1f, 0xFFFFFFFF, 0, 0}, {16, 0, 0.1f, 0xFFFFFFFF, 0, 0}, {0, 16, 0.1f, 0xFFFFFFFF, 0, 0}};
    // Goes down first and then to the upper right, which is counter-clockwise on screen.
    const TColorVertex counter[3] = {
        {32, 0, 0.1f, 0xFFFFFFFF, 0, 0}, {32, 16, 0.1f, 0xFFFFFFFF, 0, 0}, {48, 0, 0.1f, 0xFFFFFFFF, 0, 0}};
    struct TCase {
        uint32_t cull;
        bool clockwiseDrawn, counterDrawn;
    };
    // The cull mode names the winding that is thrown away, so D3DCULL_CW leaves the
    // counter-clockwise triangle.
    for (const TCase& c :
         {TCase{D3DCULL_NONE, true, true}, TCase{D3DCULL_CW, false, true}, TCase{D3DCULL_CCW, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "cull mode " << c.cull);
        m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(TColorVertex)), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(TColorVertex)), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        // Pixel (4, 4) lies inside the first triangle and (36, 4) at the same place in the second,
        // away from their slanted edges.
        EXPECT_EQ(pixels[4 * kSize + 4] == 0xFFFFFFFF, c.clockwiseDrawn);
        EXPECT_EQ(pixels[4 * kSize + 36] == 0xFFFFFFFF, c.counterDrawn);
    }
}

TEST_F(GlDeviceTest, FlatShadingTakesTheFirstVertexOfEachTriangle) {
    Setup2d();
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Two triangles of one list sharing their corners in a different order: flat shading must colour each
    // with its own first vertex, Gouraud shading blends all three.
    const TColorVertex list[6] = {{0, 0, 0.1f, 0xFFFF0000, 0, 0},  {40, 0, 0.1f, 0xFF00FF00, 0, 0},
                                  {0, 40, 0.1f, 0xFF0000FF, 0, 0}, {40, 40, 0.1f, 0xFF00FF00, 0, 0},
                                  {40, 0, 0.1f, 0xFF0000FF, 0, 0}, {0, 40, 0.1f, 0xFFFF0000, 0, 0}};
    // Draws the same list with the given shade mode and returns the whole back buffer, so the two
    // results differ by shading alone.
    const auto draw = [&](uint32_t shade) {
        m_device->SetRenderState(D3DRS_SHADEMODE, shade);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(TColorVertex)), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBackBuffer();
    };
    // The first vertices are red and green. GL takes the last vertex of a triangle by default,
    // which would give blue and red instead.
    const std::vector<uint32_t> flat = draw(D3DSHADE_FLAT);
    // The shared edge runs along x + y = 40. These points are on the near side of it, those of the
    // next loop on the far side.
    for (const auto& [x, y] : {std::pair{3, 3}, std::pair{30, 3}, std::pair{3, 30}}) {
        EXPECT_EQ(flat[y * kSize + x], 0xFFFF0000u) << "first triangle at " << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair{37, 37}, std::pair{37, 12}, std::pair{12, 37}}) {
        EXPECT_EQ(flat[y * kSize + x], 0xFF00FF00u) << "second triangle at " << x << ", " << y;
    }
    const std::vector<uint32_t> smooth = draw(D3DSHADE_GOURAUD);
    // Pixel (3, 30) lies close to the blue corner and (37, 37) near the green one but not on it,
    // so interpolation must change both colours.
    EXPECT_NE(smooth[30 * kSize + 3], 0xFFFF0000u);
    EXPECT_NE(smooth[37 * kSize + 37], 0xFF00FF00u);
}

// A 4 x 4 texture of distinct colours, drawn 8 pixels per texel from (8, 8): every pixel of the span
// must show its own texel and nothing may spill over the edges.
class GlTexturedQuadTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the code below would use a null device.
        if (HasFatalFailure()) return;
        // Red rises by 16 per texel, so no two are equal; texel 5 is (80, 175, 229).
        for (uint32_t i = 0; i < 16; ++i)
            m_texels.push_back(MakeColor(255, 16 * i, 255 - 16 * i, (i * 97) & 0xFF));
        m_texture = MakeTexture(4, 4, m_texels);
        Setup2d();
        m_device->SetTexture(0, m_texture);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    }
    // Call after EndScene. Pixel (20, 33), for example, is in column (20 - 8) / 8 = 1 and row (33
    // - 8) / 8 = 3, so it must show texel 13. Outside the 32 x 32 square the clear colour has to
    // remain.
    void Check() {
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                uint32_t expected = 0xFF000000;
                if (x >= 8 && x < 40 && y >= 8 && y < 40)
                    expected = m_texels[((y - 8) / 8) * 4 + (x - 8) / 8];
                ASSERT_EQ(pixels[y * kSize + x], expected) << "at " << x << ", " << y;
            }
        }
    }
    std::vector<uint32_t> m_texels;
    std::shared_ptr<IGfxTexture> m_texture;
};

TEST_F(GlTexturedQuadTest, Format2QuadCoversExactlyItsPixels) {
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(8, 8, 40, 40, 0xFFFFFFFF);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    Check();
}

TEST_F(GlTexturedQuadTest, Format1QuadMovedByTheWorldTransformCoversExactlyItsPixels) {
    // World and view offsets add up to (8, 8), which puts the quad from 0 to 32 on the expected
    // square. The parts are unequal, so losing either matrix moves the picture.
    m_device->SetTransform(D3DTS_WORLD, Translation(6, 2, 0));
    m_device->SetTransform(D3DTS_VIEW, Translation(2, 6, 0));
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(0, 0, 32, 32, 0xFFFFFFFF);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    Check();
}

TEST_F(GlTexturedQuadTest, Format3PretransformedQuadCoversExactlyItsPixels) {
    // Pretransformed vertices ignore transforms and the viewport; pixel centres sit on integers.
    ASSERT_EQ(m_device->SetViewport(TGfxViewport{0, 0, 4, 4, 0.0f, 1.0f}), D3D_OK);
    // Were this offset or the 4 x 4 viewport applied, the quad would be moved off the target or
    // cut down.
    m_device->SetTransform(D3DTS_WORLD, Translation(100, 100, 0));
    ASSERT_EQ(m_device->SetFVF(kFvfScreen), D3D_OK);
    // The edges at 7.5 and 39.5 enclose pixel centres 8 to 39. The same rhw at each corner means
    // no perspective.
    const TScreenVertex quad[4] = {{7.5f, 7.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0, 0},
                                   {39.5f, 7.5f, 0.5f, 0.5f, 0xFFFFFFFF, 1, 0},
                                   {39.5f, 39.5f, 0.5f, 0.5f, 0xFFFFFFFF, 1, 1},
                                   {7.5f, 39.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0, 1}};
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TScreenVertex)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    Check();
}

TEST_F(GlTexturedQuadTest, IndexedDrawsReadTheirVerticesThroughTheIndices) {
    const TColorVertex quad[4] = {{8, 8, 0.1f, 0xFFFFFFFF, 0, 0},
                                  {40, 8, 0.1f, 0xFFFFFFFF, 1, 0},
                                  {8, 40, 0.1f, 0xFFFFFFFF, 0, 1},
                                  {40, 40, 0.1f, 0xFFFFFFFF, 1, 1}};
    // The vertices are stored row by row rather than around the edge, so the triangles 0-1-2 and
    // 1-3-2 fill the square only if the indices are followed.
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad,
                                               sizeof(TColorVertex)),
              D3D_OK);
    // An index outside the named vertex range is refused rather than read.
    const uint16_t bad[3] = {0, 1, 4};
    // Vertices 0 to 3 are named, so index 4 is one too far. The refusal must also leave the scene
    // usable and the picture as it was, which Check confirms.
    EXPECT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, bad, D3DFMT_INDEX16, quad,
                                               sizeof(TColorVertex)),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    Check();
}

// A filtered draw that lays its texture on the target unscaled, by whole pixels, shows each texel as it is
// (and may sample it as the nearest texel); any other mapping keeps filtering between texels.
TEST_F(GlDeviceTest, FilteredDrawsSampleTexelsExactlyWhereTheyMapOneToOne) {
    constexpr uint32_t kTexels = 16;
    const std::vector<uint32_t> texels = Pattern(kTexels, kTexels, 7);
    std::shared_ptr<IGfxTexture> texture = MakeTexture(kTexels, kTexels, texels);
    // The u range is a parameter so that the mirrored case can run it from 1 to 0.
    const auto quad = [](float x0, float y0, float x1, float y1, float u0 = 0, float u1 = 1) {
        return std::vector<TColorVertex>{{x0, y0, 0.1f, 0xFFFFFFFF, u0, 0},
                                         {x1, y0, 0.1f, 0xFFFFFFFF, u1, 0},
                                         {x1, y1, 0.1f, 0xFFFFFFFF, u1, 1},
                                         {x0, y1, 0.1f, 0xFFFFFFFF, u0, 1}};
    };
    // Covers pixels 8 to 23. Different rhw values on the left and right give a perspective mapping
    // although the outline stays the same.
    const auto screenQuad = [](float rhw0, float rhw1) {
        return std::vector<TScreenVertex>{{7.5f, 7.5f, 0.5f, rhw0, 0xFFFFFFFF, 0, 0},
                                          {23.5f, 7.5f, 0.5f, rhw1, 0xFFFFFFFF, 1, 0},
                                          {23.5f, 23.5f, 0.5f, rhw1, 0xFFFFFFFF, 1, 1},
                                          {7.5f, 23.5f, 0.5f, rhw0, 0xFFFFFFFF, 0, 1}};
    };
    const auto fan = [this](const auto& vertices) {
        return m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices.data(), sizeof(vertices[0]));
    };
    // Quads as an indexed triangle list, as batched sprites are drawn.
    const auto list = [this](std::vector<TColorVertex> vertices) {
        std::vector<uint16_t> indices;
        for (uint16_t q = 0; q < vertices.size() / 4; ++q) {
            // Six indices for each group of four vertices; the second quad gets 4, 5, 6, 4, 6, 7.
            for (uint16_t corner : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(q * 4 + corner));
        }
        return m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(vertices.size()),
                                                static_cast<uint32_t>(indices.size() / 3), indices.data(),
                                                D3DFMT_INDEX16, vertices.data(), sizeof(TColorVertex));
    };
    const auto joined = [](std::vector<TColorVertex> a, const std::vector<TColorVertex>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct TCase {
        const char* name;
        bool oneToOne;
        std::function<HRESULT()> draw;
        TGfxMatrix world = TGfxMatrix::Identity();
        uint32_t fvf = kFvfColor;
    };
    const TGfxMatrix identity = TGfxMatrix::Identity();
    // The one-to-one cases place the texture at (8, 8), where the loop looks for it. The others
    // break the mapping by a half-pixel offset, a scale, a reversed direction or perspective. In a
    // batch one scaled quad, 20 pixels wide for 16 texels, is enough to keep filtering for the
    // whole draw.
    const TCase cases[] = {
        {"a quad of the texture's size", true, [&] { return fan(quad(8, 8, 24, 24)); }},
        {"moved by whole pixels", true, [&] { return fan(quad(0, 0, 16, 16)); }, Translation(8, 8, 0)},
        {"pretransformed", true, [&] { return fan(screenQuad(0.5f, 0.5f)); }, identity, kFvfScreen},
        {"batched quads at whole pixels", true,
         [&] { return list(joined(quad(8, 8, 24, 24), quad(40, 30, 56, 46))); }},
        {"half a pixel off", false, [&] { return fan(quad(8.5f, 8, 24.5f, 24)); }},
        {"scaled up", false, [&] { return fan(quad(8, 8, 40, 40)); }},
        {"mirrored", false, [&] { return fan(quad(8, 8, 24, 24, 1, 0)); }},
        {"one quad of a batch scaled", false,
         [&] { return list(joined(quad(8, 8, 24, 24), quad(40, 30, 60, 46))); }},
        {"pretransformed with perspective", false, [&] { return fan(screenQuad(0.5f, 0.25f)); }, identity,
         kFvfScreen},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Setup2d();
        // These calls follow Setup2d because it selects its own vertex format, an identity world
        // matrix and point filtering.
        m_device->SetFVF(c.fvf);
        m_device->SetTransform(D3DTS_WORLD, c.world);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetTexture(0, texture);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(c.draw(), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        // Asked after the draw, since the choice depends on the geometry drawn and not just on the
        // sampler states, which request linear filtering in each case.
        EXPECT_EQ(GlTextureFiltered(*texture), !c.oneToOne);
        // Filtered colours depend on the GPU's interpolation, so those cases check only the filter
        // choice.
        if (!c.oneToOne) continue;
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        for (uint32_t y = 0; y < kTexels; ++y) {
            for (uint32_t x = 0; x < kTexels; ++x)
                ASSERT_EQ(pixels[(y + 8) * kSize + x + 8], texels[y * kTexels + x])
                    << "texel " << x << ", " << y;
        }
    }
}

TEST_F(GlDeviceTest, UntexturedStagePassesTheVertexColourAndAlphaThrough) {
    std::shared_ptr<IGfxSurface> surface = UseTargetTexture(8, 8);
    ASSERT_TRUE(surface);
    // The copy mode of the renderer: source replaces colour and alpha, stage alpha from the texture.
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    m_device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    // The first alpha argument is still the texture from Setup2d and none is bound, so the vertex
    // alpha has to take its place.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // Fully transparent black must still replace the white clear colour, because the factors are
    // one and zero. The second quad then overwrites the top left 4 x 4 pixels.
    DrawQuad(0, 0, 8, 8, 0x00000000);
    DrawQuad(0, 0, 4, 4, MakeColor(0x40, 0x12, 0x34, 0x56));
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const std::vector<uint32_t> pixels = ReadTarget(surface);
    // Pixel (1, 1) is inside the small quad; (6, 6) was reached only by the large one. Both are
    // compared exactly, alpha included.
    EXPECT_EQ(pixels[1 * 8 + 1], MakeColor(0x40, 0x12, 0x34, 0x56));
    EXPECT_EQ(pixels[6 * 8 + 6], 0x00000000u);
}

TEST_F(GlDeviceTest, RepeatedDrawWithTheSameStatesSendsNoGlState) {
    Setup2d();
    std::shared_ptr<IGfxTexture> texture =
        MakeTexture(2, 2, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF});
    m_device->SetTexture(0, texture);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
    // Read after the first draw, which may have to send the states set above.
    const uint64_t afterFirst = GlStateChangeCount(*m_device);
    // Position and vertex alpha differ from the first draw, but these are vertex data and must not
    // cause a state change.
    DrawQuad(16, 16, 32, 32, 0x80FFFFFF);
    EXPECT_EQ(GlStateChangeCount(*m_device), afterFirst);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DrawQuad(16, 16, 32, 32, 0x80FFFFFF);
    // One changed render state must cost exactly one change in GL, so the other states may not be
    // sent again with it.
    EXPECT_EQ(GlStateChangeCount(*m_device), afterFirst + 1);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
}

}  // namespace
}  // namespace shim::gfx::test
