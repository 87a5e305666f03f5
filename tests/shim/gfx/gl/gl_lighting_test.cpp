// SPDX-License-Identifier: MIT
// Lit drawing on the GL device: fixed-function lights and material, and the toon lighting programs.
#include <cmath>

#include "tests/shim/gfx/gl/gl_fixture.h"

namespace shim::gfx::test {
namespace {

// A quad filling the viewport, facing the viewer (normal towards -z).
void DrawLitQuad(IGfxDevice& device, float nz) {
    // The corners are already at the clip-space limits, so the quad fills the viewport as long as
    // the transform in use is the identity. The fixed-function draws here set no matrices and rely
    // on the device's initial ones.
    const TLitVertex quad[4] = {{-1, 1, 0.5f, 0, 0, nz, 0, 0},
                                {1, 1, 0.5f, 0, 0, nz, 1, 0},
                                {1, -1, 0.5f, 0, 0, nz, 1, 1},
                                {-1, -1, 0.5f, 0, 0, nz, 0, 1}};
    EXPECT_EQ(device.DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TLitVertex)), D3D_OK);
}

// Draws the same quad under three light directions and compares the centre pixel with diffuse
// material times cosine. A light direction points the way the light travels, so it is negated
// before the dot product with the normal (0, 0, -1): direction (0, -0.6, 0.8) gives 0.8, and (0,
// 0, -1) gives -1, which counts as 0.
TEST_F(GlDeviceTest, DirectionalLightLightsTheMaterialByTheAngleToTheNormal) {
    ASSERT_EQ(m_device->SetFVF(kFvfLit), D3D_OK);
    m_device->SetRenderState(D3DRS_LIGHTING, 1);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    TGfxMaterial material;
    // Only the diffuse parts are set. The last case expects black, so the ambient and emissive
    // defaults must add nothing.
    material.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    m_device->SetMaterial(material);
    struct TCase {
        TGfxVector direction;
        float lit;  // cosine between the normal and the way to the light
    };
    for (const TCase& c : {TCase{{0, 0, 1}, 1.0f}, TCase{{0, -0.6f, 0.8f}, 0.8f}, TCase{{0, 0, -1}, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << "light direction z " << c.direction.z);
        TGfxLight light;
        light.Direction = c.direction;
        light.Diffuse = {1, 1, 1, 1};
        ASSERT_EQ(m_device->SetLight(0, light), D3D_OK);
        ASSERT_EQ(m_device->LightEnable(0, true), D3D_OK);
        // Cleared to blue, which none of the cases expects, so a quad that was not drawn fails
        // even where the expected colour is black.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        DrawLitQuad(*m_device, -1.0f);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        // At 0.8 this is red 204, green 102 and blue 51. Alpha is left out of the comparison.
        const uint32_t expected = MakeColor(255, static_cast<uint32_t>(std::lround(255 * c.lit)),
                                            static_cast<uint32_t>(std::lround(127.5 * c.lit)),
                                            static_cast<uint32_t>(std::lround(63.75 * c.lit)));
        EXPECT_TRUE(ColorNear(ReadBackBuffer()[32 * kSize + 32], expected, 2, false));
    }
}

TEST_F(GlDeviceTest, ToonProgramsMultiplyLightMaterialSurfaceAndRamp) {
    // The offsets 0, 12 and 24 follow TLitVertex: three floats of position, three of normal, two
    // of texture coordinates.
    const TGfxVertexElement elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          kDeclEnd};
    std::shared_ptr<IGfxVertexDeclaration> declaration;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    ASSERT_EQ(m_device->SetVertexDeclaration(declaration), D3D_OK);
    std::shared_ptr<IGfxVertexShader> vertexShader;
    std::shared_ptr<IGfxPixelShader> pixelShader;
    ASSERT_EQ(m_device->CreateVertexShader(TGfxShaderProgram::ToonVertex, &vertexShader), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(TGfxShaderProgram::ToonPixel, &pixelShader), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(vertexShader), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(pixelShader), D3D_OK);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    // Position transform and world-normal rows identity; the way to the light is -z.
    const float vertexConstants[9][4] = {{1, 0, 0, 0}, {0, 1, 0, 0},  {0, 0, 1, 0},
                                         {0, 0, 0, 1}, {1, 0, 0, 0},  {0, 1, 0, 0},
                                         {0, 0, 1, 0}, {0, 0, -1, 1}, {0, 0, -1, 1}};
    // The rows are contiguous, so a pointer to the first one uploads registers 0 to 8 in one call.
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, vertexConstants[0], 9), D3D_OK);
    const float material[4] = {1.0f, 0.5f, 1.0f, 0.4f};
    const float light[4] = {1.0f, 1.0f, 0.5f, 1.0f};
    // The pixel program reads the material from register 2 and the light from register 3. Their
    // channels differ, so a missing factor changes the result.
    ASSERT_EQ(m_device->SetPixelShaderConstantF(2, material, 1), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShaderConstantF(3, light, 1), D3D_OK);

    // Ramp: dark where the surface turns away, white where it faces the light.
    std::shared_ptr<IGfxTexture> ramp = MakeTexture(2, 2, {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF});
    std::shared_ptr<IGfxTexture> surface = MakeTexture(1, 1, {0xFF808080});
    // The ramp goes to stage 2 and the surface to stage 3. The ramp's other two texels are red and
    // green, so a lookup that is right along one axis only shows up as a colour.
    m_device->SetTexture(2, ramp);
    m_device->SetTexture(3, surface);
    // Clamping keeps a coordinate of 1 on the white texel instead of wrapping round to the dark
    // side.
    m_device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawLitQuad(*m_device, -1.0f);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // light x material x surface x ramp = (1, 0.5, 0.5) x 0.5
    EXPECT_TRUE(ColorNear(ReadBackBuffer()[32 * kSize + 32], MakeColor(255, 128, 64, 64), 2, false));

    // No clear in between: the black expected here has to overwrite the lit colour of the first
    // draw. The reversed normal faces away from the light and selects the black ramp texel.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawLitQuad(*m_device, 1.0f);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_TRUE(ColorNear(ReadBackBuffer()[32 * kSize + 32], MakeColor(255, 0, 0, 0), 2, false));

    // Without the pixel program the draw falls back to fixed function.
    ASSERT_EQ(m_device->SetPixelShader(nullptr), D3D_OK);
    // Fixed function samples stage 0, so the surface is bound there as well. These vertices carry
    // no colour and count as white, which leaves the texel 0x808080 unchanged even though the
    // vertex program is still set.
    m_device->SetTexture(0, surface);
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawLitQuad(*m_device, -1.0f);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_TRUE(ColorNear(ReadBackBuffer()[32 * kSize + 32], 0xFF808080, 1, false));
}

}  // namespace
}  // namespace shim::gfx::test
