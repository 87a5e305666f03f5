// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "shim/gfx/caps.h"
#include "shim/gfx/result.h"
#include "shim/gfx/states.h"

namespace shim::gfx {

// Resources are shared objects: the device keeps a reference to whatever is bound (textures on stages,
// the render target, the depth surface), and a level surface keeps its texture alive. Dropping the last
// reference releases the device memory. Every call is safe from any thread; locks and uploads made on a
// thread other than the device's own are finished before the call returns.

// A 2-D image: a texture level, a cube face, an offscreen plain surface, a depth surface or the back
// buffer.
class IGfxSurface {
public:
    virtual ~IGfxSurface() = default;
    virtual HRESULT GetDesc(TGfxSurfaceDesc* desc) = 0;
    // rect == nullptr locks the whole surface. Fails with D3DERR_INVALIDCALL for surfaces that cannot
    // be locked (render targets, depth surfaces, a back buffer made without the lockable flag) and
    // when the surface is already locked.
    virtual HRESULT LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IGfxBaseTexture {
public:
    virtual ~IGfxBaseTexture() = default;
    virtual TGfxResourceType GetType() const = 0;
    // Levels visible to the caller: 1 for a texture made with D3DUSAGE_AUTOGENMIPMAP.
    virtual uint32_t GetLevelCount() const = 0;
    // Asks the device to have the texture resident; a hint.
    virtual void PreLoad() = 0;
};

class IGfxTexture : public IGfxBaseTexture {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t level, std::shared_ptr<IGfxSurface>* surface) = 0;
    virtual HRESULT LockRect(uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
};

class IGfxCubeTexture : public IGfxBaseTexture {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) = 0;
    virtual HRESULT GetCubeMapSurface(TGfxCubeFace face, uint32_t level,
                                      std::shared_ptr<IGfxSurface>* surface) = 0;
    virtual HRESULT LockRect(TGfxCubeFace face, uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(TGfxCubeFace face, uint32_t level) = 0;
};

// Opaque handles made by the device that created them; another device refuses them.
class IGfxVertexDeclaration {
public:
    virtual ~IGfxVertexDeclaration() = default;
};
class IGfxVertexShader {
public:
    virtual ~IGfxVertexShader() = default;
};
class IGfxPixelShader {
public:
    virtual ~IGfxPixelShader() = default;
};

// An event query (the only kind): Issue(D3DISSUE_END) marks everything the device has been asked to do so
// far; GetData answers S_OK once the device has done all of it and S_FALSE while some is still being done.
// With D3DGETDATA_FLUSH the pending work is also sent on, so that polling is sure to end. A query never
// issued answers S_OK. `data`, when given (size 4), receives 1 with S_OK. Device thread only.
class IGfxQuery {
public:
    virtual ~IGfxQuery() = default;
    virtual HRESULT Issue(uint32_t flags) = 0;
    virtual HRESULT GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

}  // namespace shim::gfx
