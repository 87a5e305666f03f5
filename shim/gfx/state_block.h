// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "shim/gfx/format.h"
#include "shim/gfx/result.h"
#include "shim/gfx/states.h"

namespace shim::gfx {

struct TGfxLightSlot {
    TGfxLight light;
    bool enabled = false;
    bool operator==(const TGfxLightSlot&) const = default;
};

// The settable state of a device with the defaults a new or reset device has. Both devices keep one
// and answer their getters from it; the setters here check ranges and report what changed.
class TGfxStateBlock {
public:
    TGfxStateBlock() { SetDefaults(false, 0, 0); }

    // zEnable follows whether the device made a depth surface of its own; the viewport and scissor
    // rectangle cover the back buffer.
    void SetDefaults(bool autoDepth, uint32_t targetWidth, uint32_t targetHeight);

    // Each returns D3DERR_INVALIDCALL for an index out of range; *changed tells whether the value moved.
    HRESULT SetRenderState(uint32_t state, uint32_t value, bool* changed);
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value, bool* changed);
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value, bool* changed);
    HRESULT SetTransform(uint32_t state, const TGfxMatrix& matrix);
    HRESULT GetTransform(uint32_t state, TGfxMatrix* matrix) const;
    HRESULT SetLight(uint32_t index, const TGfxLight& light);
    HRESULT GetLight(uint32_t index, TGfxLight* light) const;
    HRESULT LightEnable(uint32_t index, bool enable);
    HRESULT GetLightEnable(uint32_t index, bool* enable) const;

    uint32_t RenderState(uint32_t state) const { return state < kRenderStateCount ? m_render[state] : 0; }
    uint32_t StageState(uint32_t stage, uint32_t type) const {
        return stage < kMaxTextureStages && type < kTextureStageStateCount ? m_stage[stage][type] : 0;
    }
    uint32_t SamplerState(uint32_t sampler, uint32_t type) const {
        return sampler < kMaxSamplers && type < kSamplerStateCount ? m_sampler[sampler][type] : 0;
    }
    const TGfxMatrix& World() const { return m_world; }
    const TGfxMatrix& View() const { return m_view; }
    const TGfxMatrix& Projection() const { return m_projection; }
    const std::map<uint32_t, TGfxLightSlot>& Lights() const { return m_lights; }

    TGfxMaterial material;
    TGfxViewport viewport;
    TGfxRect scissor;
    uint32_t fvf = 0;

    bool operator==(const TGfxStateBlock&) const = default;

private:
    std::array<uint32_t, kRenderStateCount> m_render{};
    uint32_t m_stage[kMaxTextureStages][kTextureStageStateCount] = {};
    uint32_t m_sampler[kMaxSamplers][kSamplerStateCount] = {};
    TGfxMatrix m_world, m_view, m_projection;
    std::map<uint32_t, TGfxLightSlot> m_lights;
};

// Whether a device can use the light: a direction for directional and spot lights, a range within
// 0..sqrt(FLT_MAX), non-negative attenuation not all zero, spot angles 0 <= theta <= phi <= pi.
bool IsUsableLight(const TGfxLight& light);

// A packed colour in a surface format (32- and 16-bit colour formats of the format table), as a
// little-endian pixel value. Channels keep their top bits.
uint32_t PackColor(TGfxFormat format, TGfxColor color);

}  // namespace shim::gfx
