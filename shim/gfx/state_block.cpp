// SPDX-License-Identifier: MIT
#include "shim/gfx/state_block.h"

#include <cfloat>
#include <cmath>

namespace shim::gfx {

// Keeps device state as plain arrays indexed by state number, plus three matrices and a sparse map
// of lights, and converts packed colours to surface pixels. SetDefaults rewrites every field, and
// the constructor calls it with a zero-sized target, so viewport and scissor start empty until
// real sizes are given. The setters that can refuse a call check before they write, so a refusal
// leaves the block as it was. Lights pass through IsUsableLight before SetLight stores them.
void TGfxStateBlock::SetDefaults(bool autoDepth, uint32_t targetWidth, uint32_t targetHeight) {
    // Zero means off for states such as alpha blending, alpha test and scissor test, which stay as
    // filled here. Enumerations such as cull mode, blend factor and compare function start at 1,
    // so those need a real value below.
    m_render.fill(0);
    m_render[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    m_render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_render[D3DRS_ZWRITEENABLE] = 1;
    m_render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_render[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_render[D3DRS_CLIPPING] = 1;
    m_render[D3DRS_LIGHTING] = 1;
    m_render[D3DRS_COLORVERTEX] = 1;
    m_render[D3DRS_LOCALVIEWER] = 1;
    m_render[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    m_render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    m_render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        uint32_t* s = m_stage[stage];
        for (uint32_t i = 0; i < kTextureStageStateCount; ++i) s[i] = 0;
        // Only stage 0 is active at first. Zero is not a listed operation, so the later stages are
        // given D3DTOP_DISABLE explicitly.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the coordinate set of its own number; the zero fill alone would point
        // them all at set 0.
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler) {
        uint32_t* s = m_sampler[sampler];
        for (uint32_t i = 0; i < kSamplerStateCount; ++i) s[i] = 0;
        s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    m_world = m_view = m_projection = TGfxMatrix::Identity();
    // Drops the enable flags along with the lights, so GetLight and GetLightEnable fail for an
    // index until it is set again.
    m_lights.clear();
    material = TGfxMaterial{};
    viewport = TGfxViewport{0, 0, targetWidth, targetHeight, 0.0f, 1.0f};
    scissor = TGfxRect{0, 0, static_cast<int32_t>(targetWidth), static_cast<int32_t>(targetHeight)};
    fvf = 0;
}

// Any number below 256 is accepted, listed or not, and the value itself is not checked. The
// comparison must come before the store, or *changed would always be false; on failure *changed is
// not written.
HRESULT TGfxStateBlock::SetRenderState(uint32_t state, uint32_t value, bool* changed) {
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    *changed = m_render[state] != value;
    m_render[state] = value;
    return D3D_OK;
}

HRESULT TGfxStateBlock::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value, bool* changed) {
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
    *changed = m_stage[stage][type] != value;
    m_stage[stage][type] = value;
    return D3D_OK;
}

HRESULT TGfxStateBlock::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value, bool* changed) {
    if (sampler >= kMaxSamplers || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    *changed = m_sampler[sampler][type] != value;
    m_sampler[sampler][type] = value;
    return D3D_OK;
}

HRESULT TGfxStateBlock::SetTransform(uint32_t state, const TGfxMatrix& matrix) {
    switch (state) {
        case D3DTS_WORLD:
            m_world = matrix;
            return D3D_OK;
        case D3DTS_VIEW:
            m_view = matrix;
            return D3D_OK;
        case D3DTS_PROJECTION:
            m_projection = matrix;
            return D3D_OK;
        default:
            return D3DERR_INVALIDCALL;
    }
}

HRESULT TGfxStateBlock::GetTransform(uint32_t state, TGfxMatrix* matrix) const {
    if (matrix == nullptr) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD:
            *matrix = m_world;
            return D3D_OK;
        case D3DTS_VIEW:
            *matrix = m_view;
            return D3D_OK;
        case D3DTS_PROJECTION:
            *matrix = m_projection;
            return D3D_OK;
        default:
            return D3DERR_INVALIDCALL;
    }
}

HRESULT TGfxStateBlock::SetLight(uint32_t index, const TGfxLight& light) {
    if (!IsUsableLight(light)) return D3DERR_INVALIDCALL;
    // Replaces only the light in an existing slot, so its enabled flag survives; a new slot starts
    // disabled.
    m_lights[index].light = light;
    return D3D_OK;
}

HRESULT TGfxStateBlock::GetLight(uint32_t index, TGfxLight* light) const {
    // A lookup must not add a slot, so an index that was never set fails here.
    auto it = m_lights.find(index);
    if (it == m_lights.end() || light == nullptr) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT TGfxStateBlock::LightEnable(uint32_t index, bool enable) {
    // That default is directional along +z, which IsUsableLight accepts, so enabling an index
    // before SetLight still leaves a valid light.
    m_lights[index].enabled = enable;  // a new slot starts as the default light
    return D3D_OK;
}

HRESULT TGfxStateBlock::GetLightEnable(uint32_t index, bool* enable) const {
    auto it = m_lights.find(index);
    if (it == m_lights.end() || enable == nullptr) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled;
    return D3D_OK;
}

bool IsUsableLight(const TGfxLight& light) {
    if (light.Type != D3DLIGHT_POINT && light.Type != D3DLIGHT_SPOT && light.Type != D3DLIGHT_DIRECTIONAL) {
        return false;
    }
    if (light.Type != D3DLIGHT_POINT) {
        const TGfxVector& d = light.Direction;
        if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return false;
    }
    if (light.Type != D3DLIGHT_DIRECTIONAL) {
        // The limit, about 1.8e19, keeps the square of the range within a float. The negated test
        // below also rejects NaN, which fails both comparisons.
        static const float kMaxRange = std::sqrt(FLT_MAX);
        if (!(light.Range >= 0.0f && light.Range <= kMaxRange)) return false;
        if (light.Attenuation0 < 0.0f || light.Attenuation1 < 0.0f || light.Attenuation2 < 0.0f) return false;
        // All three zero would divide by zero at every vertex.
        if (light.Attenuation0 == 0.0f && light.Attenuation1 == 0.0f && light.Attenuation2 == 0.0f)
            return false;
    }
    if (light.Type == D3DLIGHT_SPOT) {
        constexpr float kPi = 3.14159265358979f;
        if (!(light.Theta >= 0.0f && light.Theta <= light.Phi && light.Phi <= kPi)) return false;
    }
    return true;
}

uint32_t PackColor(TGfxFormat format, TGfxColor color) {
    const TGfxFormatInfo info = GetFormatInfo(format);
    const uint32_t channels[4] = {color >> 24, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
    const uint32_t masks[4] = {info.alphaMask, info.redMask, info.greenMask, info.blueMask};
    uint32_t pixel = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t mask = masks[i];
        // A format without this channel has nothing to place, and the search for the lowest set
        // bit would never find one.
        if (mask == 0) continue;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        int bits = 0;
        while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u) != 0) ++bits;
        // Fits the 8-bit channel to the mask width. With mask 0xF800, shift is 11 and bits is 5,
        // so red 0x80 becomes 128 >> 3 = 16 and lands as 0x8000.
        const uint32_t value = bits >= 8 ? channels[i] << (bits - 8) : channels[i] >> (8 - bits);
        pixel |= (value << shift) & mask;
    }
    // Bits outside every mask (the X of X8R8G8B8) read as set, as an opaque pixel should.
    const uint32_t used = info.alphaMask | info.redMask | info.greenMask | info.blueMask;
    // Shifting a 32-bit value by 32 is undefined, so full-width formats take the constant; 16 bits
    // give 0xFFFF.
    const uint32_t all = info.bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << info.bitsPerPixel) - 1u;
    return pixel | (all & ~used);
}

}  // namespace shim::gfx
