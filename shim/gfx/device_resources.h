// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "shim/gfx/resources.h"
#include "shim/gfx/result.h"

namespace shim::gfx {

// The resource half of the device: creation of textures and surfaces, render targets, read-back and the
// hardware cursor. Creation may be called from any thread (the loader uploads textures); target and
// cursor calls only from the device's own thread.
class IGfxResourceDevice {
public:
    virtual ~IGfxResourceDevice() = default;

    // levels 0 makes a full chain (one visible level with D3DUSAGE_AUTOGENMIPMAP). D3DPOOL_DEFAULT
    // needs D3DUSAGE_RENDERTARGET or D3DUSAGE_DYNAMIC; its contents are lost with the device.
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  TGfxFormat format, TGfxPool pool,
                                  std::shared_ptr<IGfxTexture>* texture) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, TGfxFormat format,
                                      TGfxPool pool, std::shared_ptr<IGfxCubeTexture>* texture) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                                TGfxPool pool, std::shared_ptr<IGfxSurface>* surface) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                              TGfxMultiSampleType multiSample, uint32_t multiSampleQuality,
                                              bool discard, std::shared_ptr<IGfxSurface>* surface) = 0;

    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, TGfxBackBufferType type,
                                  std::shared_ptr<IGfxSurface>* surface) = 0;
    // Only target 0 exists. A target is a render-target texture level or the back buffer.
    virtual HRESULT GetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface>* surface) = 0;
    virtual HRESULT SetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface> surface) = 0;
    virtual HRESULT GetDepthStencilSurface(std::shared_ptr<IGfxSurface>* surface) = 0;
    virtual HRESULT SetDepthStencilSurface(std::shared_ptr<IGfxSurface> surface) = 0;
    // Copies a render target (a render-target texture level or the back buffer) into a system-memory
    // surface of the same size and pixel size, top row first.
    virtual HRESULT GetRenderTargetData(std::shared_ptr<IGfxSurface> renderTarget,
                                        std::shared_ptr<IGfxSurface> destination) = 0;

    // Colour cursor from a 32-bit surface; the hot spot in pixels of the image. Positions are in
    // back-buffer pixels.
    virtual HRESULT SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY,
                                        std::shared_ptr<IGfxSurface> image) = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) = 0;
    // Returns whether the cursor was shown before.
    virtual bool ShowCursor(bool show) = 0;
};

}  // namespace shim::gfx
