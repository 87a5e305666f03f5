// SPDX-License-Identifier: MIT
// Drawing through the back end: vertex formats, primitive counts, wireframe, and the per-pixel (toon)
// lighting path of format-0 vertices.
#include <cstring>

#include "engine/base/log.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/vertex_set.h"

namespace QN50 {

using namespace shim::gfx;

namespace {

// kScreen positions are already in screen space (XYZRHW), so the device neither transforms nor
// lights them, while the other layouts go through the matrices. An unlisted format falls to the
// unlit coloured layout, but both draw methods turn such a set away through IsDrawableFormat
// before it gets here.
uint32_t FormatFvf(int32_t format) {
    switch (format) {
        case TVertexSet::kNormal:
            return D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
        case TVertexSet::kScreen:
            return D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
        default:
            return D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    }
}

// This is a range test, so it relies on kNormal being the lowest and kScreen the highest format
// constant. A new format numbered outside that range would be silently refused by both draw
// methods.
bool IsDrawableFormat(int32_t format) {
    return format >= TVertexSet::kNormal && format <= TVertexSet::kScreen;
}

void PutVector(float* registers, const TVec4& v) {
    registers[0] = v.x;
    registers[1] = v.y;
    registers[2] = v.z;
    registers[3] = v.w;
}

}  // namespace

int32_t TRendererImpl::GetVertexSize(int32_t format) {
    return VertexSize(format);
}

// Left-over vertices are dropped by the integer division: 8 vertices as a triangle list give 2
// triangles. Strips and fans can go to zero or below (1 vertex as a line strip gives 0, an empty
// triangle fan gives -2), so callers must test for a result above zero before casting it to
// unsigned.
int32_t TRendererImpl::PrimitiveCount(int32_t type, int32_t count) {
    switch (type) {
        case D3DPT_LINELIST:
            return count / 2;
        case D3DPT_LINESTRIP:
            return count - 1;
        case D3DPT_TRIANGLELIST:
            return count / 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return count - 2;
        default:
            return count;
    }
}

// The order is fixed: PrepareDraw sets the states and shaders, the draw follows, and FinishDraw
// undoes a one-draw wireframe. A set that cannot be drawn is dropped without a message.
void TRendererImpl::DrawVertices(int32_t type, const TVertexSet& set) {
    const int32_t primitives = PrimitiveCount(type, set.GetCount());
    // A stream too short for one primitive would make the device read a count that wrapped around.
    if (m_lost || primitives <= 0 || set.GetVertices() == nullptr || !IsDrawableFormat(set.GetFormat()))
        return;
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) return;
    PrepareDraw(*device, set.GetFormat());
    const HRESULT hr =
        device->DrawPrimitiveUP(static_cast<TGfxPrimitiveType>(type), static_cast<uint32_t>(primitives),
                                set.GetVertices(), static_cast<uint32_t>(VertexSize(set.GetFormat())));
    ReportDraw(hr, __LINE__);
    FinishDraw(*device);
}

// Primitives are counted from the indices, not from the vertices: 6 indices over a 4-vertex set
// make 2 triangles of a list. The vertex count goes to the device only as the range the indices
// may reach, and the index values themselves are not checked here.
void TRendererImpl::DrawIndexedVertices(int32_t type, const TVertexSet& set, const uint16_t* indices,
                                        int32_t indexCount) {
    const int32_t primitives = PrimitiveCount(type, indexCount);
    if (m_lost || primitives <= 0 || indices == nullptr || set.GetVertices() == nullptr ||
        set.GetCount() <= 0 || !IsDrawableFormat(set.GetFormat())) {
        return;
    }
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) return;
    PrepareDraw(*device, set.GetFormat());
    const HRESULT hr = device->DrawIndexedPrimitiveUP(
        static_cast<TGfxPrimitiveType>(type), 0, static_cast<uint32_t>(set.GetCount()),
        static_cast<uint32_t>(primitives), indices, D3DFMT_INDEX16, set.GetVertices(),
        static_cast<uint32_t>(VertexSize(set.GetFormat())));
    ReportDraw(hr, __LINE__);
    FinishDraw(*device);
}

// Both draw methods call this before FinishDraw and it does not stop them, so a failed draw still
// gets its fill mode put back.
void TRendererImpl::ReportDraw(HRESULT hr, int line) const {
    if (Succeeded(hr)) return;
    // Drawing without video memory is only noted; the platform's notice is for resources.
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        Log("DrawVertices out of video memory");
        return;
    }
    Report(hr, line);
}

// Apply runs first because the choice below reads m_applied. Lighting is then set for every draw,
// since sets with and without normals may alternate and each needs the opposite value.
void TRendererImpl::PrepareDraw(IGfxDevice& device, int32_t format) {
    Apply(device);
    if (format != TVertexSet::kNormal) {
        SetRenderState(device, D3DRS_LIGHTING, 0);
        SetVertexFormat(device, format);
        return;
    }
    SetRenderState(device, D3DRS_LIGHTING, 1);
    switch (m_applied.shadeMode) {
        case TRenderState::kUnknown:
        case TRenderState::kShadeFlat:
        case TRenderState::kShadeGouraud:
            SetVertexFormat(device, format);
            break;
        case TRenderState::kShadePerPixel:
            SetupPerPixelLighting(device);
            break;
        // The remaining modes draw as wireframe. For kShadeWireframeOnce, FinishDraw sets the
        // solid fill again after the draw.
        default:
            SetWireframe(device, true);
            SetVertexFormat(device, format);
            break;
    }
}

void TRendererImpl::FinishDraw(IGfxDevice& device) {
    // Shade mode 4 is wireframe for one draw; mode 0 keeps it.
    if (m_applied.shadeMode == TRenderState::kShadeWireframeOnce) SetWireframe(device, false);
}

// A per-pixel draw leaves its shaders and vertex declaration on the device. Null shaders bring
// back the fixed pipeline, and setting the FVF replaces the declaration; without this, the next
// plain draw would run through the toon shaders.
void TRendererImpl::SetVertexFormat(IGfxDevice& device, int32_t format) {
    Sent(device.SetPixelShader(nullptr), __LINE__);
    Sent(device.SetVertexShader(nullptr), __LINE__);
    Sent(device.SetFVF(FormatFvf(format)), __LINE__);
}

void TRendererImpl::SetWireframe(IGfxDevice& device, bool on) {
    SetRenderState(device, D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    SetRenderState(device, D3DRS_ANTIALIASEDLINEENABLE, on ? 1 : 0);
}

// Sets everything a toon draw needs: shaders, constants, vertex declaration, samplers and three
// textures. A step that fails is reported through Sent and the rest still run, so the draw goes
// ahead with whatever could be set.
void TRendererImpl::SetupPerPixelLighting(IGfxDevice& device) {
    std::shared_ptr<IGfxVertexShader> vertexShader;
    std::shared_ptr<IGfxPixelShader> pixelShader;
    if (Sent(device.CreateVertexShader(TGfxShaderProgram::ToonVertex, &vertexShader), __LINE__)) {
        Sent(device.SetVertexShader(vertexShader), __LINE__);
    }
    if (Sent(device.CreatePixelShader(TGfxShaderProgram::ToonPixel, &pixelShader), __LINE__)) {
        Sent(device.SetPixelShader(pixelShader), __LINE__);
    }
    const uint32_t filter = m_pending.filter == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    SetSamplerState(device, 0, D3DSAMP_MAGFILTER, filter);
    SetSamplerState(device, 0, D3DSAMP_MINFILTER, filter);
    SetSamplerState(device, 0, D3DSAMP_MIPFILTER, filter);

    // Only the first light shades; with none pending a default light (white, along +z) stands in.
    const TLight light = m_pending.lights.empty() ? TLight() : m_pending.lights.front();
    const TMat4 world = GetWorldMatrix();
    // Vectors are rows here, so the matrices multiply from world to projection. Transposing puts
    // each column of the product into one register, which lets a shader get each output component
    // from a single dot product.
    const TMat4 transform = (world * GetViewMatrix() * GetProjectionMatrix()).Transpose();
    const TMat4 inverseWorld = world.Inverse();
    // The light's direction is the way it travels, so it is negated to point back at the light:
    // the default light along +z gives (0, 0, -1) with w 1.
    const TVec4 towardsLight(-light.direction, 1.0f);
    float vertexConstants[9 * 4];
    for (int i = 0; i < 4; ++i) PutVector(&vertexConstants[i * 4], transform.rows[i]);
    for (int i = 0; i < 3; ++i) PutVector(&vertexConstants[(4 + i) * 4], inverseWorld.rows[i]);
    PutVector(&vertexConstants[7 * 4], towardsLight);
    PutVector(&vertexConstants[8 * 4], towardsLight);
    // The nine registers are 0 to 3 for the transposed transform, 4 to 6 for three rows of the
    // inverse world matrix, and 7 and 8 both for the light vector. The layout is a contract with
    // the toon vertex shader and must change together with it.
    Sent(device.SetVertexShaderConstantF(0, vertexConstants, 9), __LINE__);
    const TColor& diffuse = m_pending.material.diffuse;
    // These land in pixel registers 2 and 3. The material's own alpha is not used: its place is
    // taken by the constant 0.4.
    float pixelConstants[2 * 4] = {diffuse.r,       diffuse.g,       diffuse.b,       0.4f,
                                   light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a};
    Sent(device.SetPixelShaderConstantF(2, pixelConstants, 2), __LINE__);

    // Offsets follow from the sizes: three floats take 12 bytes, so the normal starts at 12 and
    // the texture coordinates at 24, and the vertex ends at 32. They must match the memory layout
    // of the format-0 vertex.
    static const TGfxVertexElement kNormalVertex[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        kDeclEnd,
    };
    std::shared_ptr<IGfxVertexDeclaration> declaration;
    if (Sent(device.CreateVertexDeclaration(kNormalVertex, &declaration), __LINE__)) {
        Sent(device.SetVertexDeclaration(declaration), __LINE__);
    }

    // Stage 3 carries the surface texture, stage 2 the shading ramp, stage 0 the normalisation cube map.
    SetTextureStageState(device, 3, D3DTSS_COLORARG1, D3DTA_CURRENT);
    SetTextureStageState(device, 3, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageState(device, 3, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    SetTextureStageState(device, 3, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetTextureStageState(device, 3, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetSamplerState(device, 3, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SetSamplerState(device, 3, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    SetSamplerState(device, 3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSamplerState(device, 3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetSamplerState(device, 3, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    // The ramp is looked up by a lit intensity from 0 to 1: at full light a wrapping lookup would blend in
    // its dark end.
    SetSamplerState(device, 2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSamplerState(device, 2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    SetDeviceTexture(device, 3, m_pending.texture);
    SetDeviceTexture(device, 2, m_pending.secondTexture);
    // The cube map goes straight to the device instead of through SetDeviceTexture, so the flag
    // below records that stage 0 no longer holds the texture set by the usual path.
    Sent(device.SetTexture(0, m_normalisationCubeMap), __LINE__);
    m_stage0Overridden = true;
}

}  // namespace QN50
