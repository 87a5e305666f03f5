// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/texture_data.h"
#include "shim/gfx/device.h"

namespace QN50 {

// TTextureData on the device of the renderer back end (TRendererImpl). Textures live in the managed pool
// unless they are render targets or dynamic (default pool) or system memory ("scratch" setting: the
// scratch pool). A device side larger than the image (power-of-two or square-only devices) repeats the
// image's last column and row once, so filtering at the edge stays inside the image. Every sized texture
// counts device width x height x 4 bytes in the back end's texture memory, whatever its format.
class TDxTextureData final : public TTextureData {
public:
    // Chooses the formats of alpha, opaque and render-target textures, each the first the adapter accepts
    // from its list of candidates. True when an alpha and an opaque format were found. Called when a
    // device is accepted, created or reset (main thread).
    static bool SelectFormats(shim::gfx::IGfxSystem& system, uint32_t adapter, shim::gfx::TGfxDeviceType type,
                              shim::gfx::TGfxFormat adapterFormat);
    static shim::gfx::TGfxFormat GetAlphaFormat();
    static shim::gfx::TGfxFormat GetOpaqueFormat();
    static shim::gfx::TGfxFormat GetRenderTargetFormat();

    TDxTextureData() = default;
    ~TDxTextureData() override;

    void ReleaseDeviceTexture() override;
    void Restore() override;
    bool Upload(int32_t width, int32_t height, const uint32_t* pixels) override;
    bool SetSize(int32_t width, int32_t height, bool clear) override;
    void CopyRect(int32_t x, int32_t y, const TRect* rect,
                  const std::shared_ptr<TTexture>& destination) override;
    bool Clear() override;
    bool Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) override;
    void Unlock() override;
    void PreLoad() override;
    std::shared_ptr<shim::gfx::IGfxTexture> GetDeviceTexture() const override { return m_texture; }

private:
    std::shared_ptr<shim::gfx::IGfxTexture> CreateDeviceTexture();
    bool LockRenderTarget(const shim::gfx::TGfxSurfaceDesc& desc, uint32_t** pixels, int32_t* pitch);
    bool LockLevel(const shim::gfx::TGfxSurfaceDesc& desc, uint32_t** pixels, int32_t* pitch, int32_t mode);
    void ForgetMemory();

    std::shared_ptr<shim::gfx::IGfxTexture> m_texture;
    uint32_t m_levels = 0;
    std::unique_ptr<uint32_t[]> m_copy;  // the 32-bit copy of a lock in another format
    bool m_readOnly = false;
    std::shared_ptr<shim::gfx::IGfxSurface> m_readSurface;  // render targets: where the pixels are read
    bool m_readSurfaceLocked = false;
    bool m_levelLocked = false;
    int32_t m_countedBytes = 0;  // this texture's share of the texture-memory count
};

}  // namespace QN50
