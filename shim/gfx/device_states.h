// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "shim/gfx/resources.h"
#include "shim/gfx/result.h"
#include "shim/gfx/states.h"

namespace shim::gfx {

// The state half of the device: everything a draw reads. Setters only record; the device works out what
// to send when it draws. Getters return what was last set (defaults after creation and after Reset).
// Only the thread that created the device may call these.
class IGfxStateDevice {
public:
    virtual ~IGfxStateDevice() = default;

    virtual HRESULT SetRenderState(TGfxRenderStateType state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(TGfxRenderStateType state, uint32_t* value) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t value) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t* value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t value) = 0;
    virtual HRESULT GetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t* value) = 0;
    virtual HRESULT SetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture> texture) = 0;
    virtual HRESULT GetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture>* texture) = 0;

    virtual HRESULT SetTransform(TGfxTransformStateType state, const TGfxMatrix& matrix) = 0;
    virtual HRESULT GetTransform(TGfxTransformStateType state, TGfxMatrix* matrix) = 0;
    // Fails with D3DERR_INVALIDCALL for a light a device cannot use (no direction, negative range,
    // spot angles out of order); the light at the index is then unchanged.
    virtual HRESULT SetLight(uint32_t index, const TGfxLight& light) = 0;
    virtual HRESULT GetLight(uint32_t index, TGfxLight* light) = 0;
    // Enabling an index that was never set makes it the default light (white, directional, +z).
    virtual HRESULT LightEnable(uint32_t index, bool enable) = 0;
    virtual HRESULT GetLightEnable(uint32_t index, bool* enable) = 0;
    virtual HRESULT SetMaterial(const TGfxMaterial& material) = 0;
    virtual HRESULT GetMaterial(TGfxMaterial* material) = 0;

    // The viewport must lie inside the render target. Setting a render target resets the viewport and
    // the scissor rectangle to the whole target.
    virtual HRESULT SetViewport(const TGfxViewport& viewport) = 0;
    virtual HRESULT GetViewport(TGfxViewport* viewport) = 0;
    virtual HRESULT SetScissorRect(const TGfxRect& rect) = 0;
    virtual HRESULT GetScissorRect(TGfxRect* rect) = 0;

    // Vertex layout of the next draws: an FVF or a declaration, whichever was set last.
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT GetFVF(uint32_t* fvf) = 0;
    virtual HRESULT CreateVertexDeclaration(const TGfxVertexElement* elements,
                                            std::shared_ptr<IGfxVertexDeclaration>* declaration) = 0;
    virtual HRESULT SetVertexDeclaration(std::shared_ptr<IGfxVertexDeclaration> declaration) = 0;

    // Programmable path: the built-in programs only. Draws use it while both a vertex and a pixel
    // shader are set; setting either to null returns to the fixed-function path. Constants are float4
    // registers.
    virtual HRESULT CreateVertexShader(TGfxShaderProgram program,
                                       std::shared_ptr<IGfxVertexShader>* shader) = 0;
    virtual HRESULT CreatePixelShader(TGfxShaderProgram program,
                                      std::shared_ptr<IGfxPixelShader>* shader) = 0;
    virtual HRESULT SetVertexShader(std::shared_ptr<IGfxVertexShader> shader) = 0;
    virtual HRESULT SetPixelShader(std::shared_ptr<IGfxPixelShader> shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float* data,
                                             uint32_t vector4Count) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float* data,
                                            uint32_t vector4Count) = 0;
};

}  // namespace shim::gfx
