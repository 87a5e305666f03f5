// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "shim/gfx/result.h"
#include "shim/gfx/states.h"

namespace shim::gfx {

// The drawing half of the device. Only the device's own thread may call these.
class IGfxDrawDevice {
public:
    virtual ~IGfxDrawDevice() = default;

    // D3DERR_DEVICELOST while the device is lost; draws need an open scene.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the viewport (or the given rectangles inside it), limited by the scissor rectangle while
    // scissor testing is on. Works inside and outside a scene.
    virtual HRESULT Clear(uint32_t rectCount, const TGfxRect* rects, uint32_t flags, TGfxColor color, float z,
                          uint32_t stencil) = 0;
    // Vertices from the caller's memory, laid out as the current FVF or declaration says; stride is the
    // byte distance between vertices. The data is used before the call returns.
    virtual HRESULT DrawPrimitiveUP(TGfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
    // indexFormat is D3DFMT_INDEX16 or D3DFMT_INDEX32; every index must be below minIndex + vertexCount.
    virtual HRESULT DrawIndexedPrimitiveUP(TGfxPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t primitiveCount, const void* indices,
                                           TGfxFormat indexFormat, const void* vertices, uint32_t stride) = 0;
    // Shows the back buffer: scaled into the window with its aspect kept, centred, black around it.
    virtual HRESULT Present() = 0;
};

}  // namespace shim::gfx
