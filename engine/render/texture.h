// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "shim/gfx/resources.h"

namespace QN50 {

// What the back end and the effects need of a texture: its size, its flags and the device texture drawn
// for it. The texture assets (surface, atlas proxy and frame-animated textures) implement it.
class TTexture {
public:
    virtual ~TTexture() = default;

    // The image size in pixels (not the device texture's, which may be larger).
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;

    // A texture in system memory cannot be drawn: binding one binds nothing.
    virtual bool IsSystemMemory() const = 0;
    virtual bool IsRenderTarget() const = 0;
    virtual bool HasAlpha() const = 0;

    // The device texture drawn for this texture; null while it has none (not loaded, failed, or released
    // with a lost device). A proxy answers with its page's.
    virtual std::shared_ptr<shim::gfx::IGfxBaseTexture> GetDeviceTexture() const = 0;

    // The atlas page a proxy stands in; null for a texture that owns its device texture. Proxies of one
    // page share one device texture, so switching between them sends nothing to the device.
    virtual std::shared_ptr<TTexture> GetPage() const { return nullptr; }
};

using TTexturePtr = std::shared_ptr<TTexture>;

}  // namespace QN50
