// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/math.h"
#include "engine/base/string.h"
#include "shim/gfx/resources.h"

namespace QN50 {

class T2dEffect;
class TDrawSpec;
class TTexture;
class TTextureData;
class TVertexSet;

using TTexturePtr = std::shared_ptr<TTexture>;

// Where an image lies inside its device texture, in texture coordinates: the left and top edges, and the
// width and height as fractions of the device texture.
struct TTexCoordRect {
    float left = 0.0f, top = 0.0f, width = 1.0f, height = 1.0f;
};

// What textures need of the renderer front end to draw themselves and to fill render targets. The front
// end installs itself with SetTextureRenderer when it is made and removes itself (null) when it goes;
// without one, textures draw nothing and render targets are not cleared. Main thread.
class TTextureRenderer {
public:
    virtual ~TTextureRenderer() = default;
    // Between Begin2d and End2d.
    virtual bool IsIn2d() const = 0;
    // A frame or a render-target block is open.
    virtual bool IsInDraw() const = 0;
    // The effect of all 2-D drawing; textures set its texture and blend mode before they draw.
    virtual std::shared_ptr<T2dEffect> Get2dEffect() const = 0;
    virtual void DrawVertices(int32_t type, const TVertexSet& set) = 0;
    // The clip rectangle in force, (0, 0, 0, 0) when there is none, and the viewport.
    virtual TRect GetClipRect() const = 0;
    virtual TRect GetViewport() const = 0;
    // Fills a rectangle of a texture (a render target is drawn into), or of the current target when the
    // texture is null.
    virtual void FillRect(const TRect& rect, const TColor& color, const TTexturePtr& texture) = 0;
};
void SetTextureRenderer(TTextureRenderer* renderer);
TTextureRenderer* GetTextureRenderer();

// The asset behind every image the engine draws. Kinds: TSurfaceTexture (below) for images from files and
// for textures made empty by code, atlas proxies standing for a rectangle of an atlas page, and
// frame-animated textures forwarding to their current frame. Every texture is drawn with a TDrawSpec while
// the renderer is in its 2-D pass; the back end binds its device texture (GetDeviceTexture).
//
// Accessors that need the pixels load a texture that is not loaded yet (state 0) first, waiting for the
// loader thread (TAsset::EnsureLoaded); GetName, IsRenderTarget, IsLocked and GetSourceRect never load.
class TTexture : public TAsset {
public:
    // Lock modes.
    enum ELockMode : int32_t { kLockReadWrite = 0, kLockRead = 1, kLockWrite = 2 };
    // Kinds of TTexture::Create.
    enum EKind : int32_t { kPlain = 0, kRenderTarget = 1, kDynamic = 2, kSystemMemory = 3 };

    QN_CLASS_IDENTITY(TTexture, TAsset);

    // The texture of an image file: the cached one, or a new surface texture queued on the loader (not
    // queued with the option "noqueue": then the first accessor that needs it loads it). A name without
    // extension finds ".jpg", ".png" or ".jp2", in that order; options follow "?" and stay part of the
    // name. Null when no image file is found.
    static TTexturePtr Get(const TString& name);
    // An image whose alpha comes from the red channel of a second image; loaded when first needed. Null
    // when either name finds no file.
    static TTexturePtr GetWithMask(const TString& image, const TString& mask);
    // A new empty texture of an EKind (alpha: with an alpha channel); null when its device texture
    // cannot be made.
    static TTexturePtr Create(int32_t width, int32_t height, bool alpha, int32_t kind);
    // The cached asset of that name as a texture (null when none); Find gives null also when the cached
    // asset is not a texture.
    static TTexturePtr FindCached(const TString& name);
    static TTexturePtr Find(const TString& name);
    // Switches every flip to mirroring inside the drawn rectangle (as draw-spec flag 16 does for one
    // draw). Set once at start-up.
    static void SetNoFlipCenter();
    static bool IsNoFlipCenter();

    // The corners (top-left, top-right, bottom-right, bottom-left) of a texture drawn with the spec,
    // before the spec's transform, and its source rectangle in pixels (x0, y0)-(x1, y1).
    static void BuildQuad(const TDrawSpec& spec, int32_t width, int32_t height, TVec2 corners[4],
                          TVec2 source[2]);

    virtual void Draw(const TDrawSpec& spec) = 0;
    // Draws at (x, y) with the alpha, scale, rotation (radians) and draw-spec flags; only in a 2-D pass.
    virtual void DrawAt(float x, float y, float alpha, float scale, float rotation, int32_t flags);
    // Copies pixels of this texture (the rectangle, or all of it) to (x, y) of the destination.
    virtual void CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination) = 0;
    // 32-bit pixels and the row pitch in pixels, in an ELockMode. The renderer lock stays held until
    // Unlock. False when already locked or when the pixels cannot be reached.
    virtual bool Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) = 0;
    virtual void Unlock() = 0;
    virtual bool IsLocked() const { return false; }
    // The image size in pixels (not the device texture's, which may be larger).
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual TString GetName() const = 0;
    // A texture in system memory is never drawn: binding one binds nothing.
    virtual bool IsSystemMemory() const = 0;
    virtual bool IsRenderTarget() const = 0;
    virtual bool HasAlpha() const = 0;
    virtual void Clear() = 0;
    // Writes the pixels as a PNG or JPEG file (quality 0..1 for JPEG), chosen by the name.
    virtual bool Save(const TString& fileName, float quality) = 0;
    // The part of the device texture the image covers and whether it lies turned a quarter (atlas
    // proxies); false when the image covers the whole device texture.
    virtual bool GetSourceRect(TTexCoordRect* rect, bool* rotated) const = 0;

    // The device texture drawn for this texture; null while it has none (not loaded, failed, or released
    // with a lost device). A proxy answers with its page's.
    virtual std::shared_ptr<shim::gfx::IGfxBaseTexture> GetDeviceTexture() const = 0;
    // The atlas page a proxy stands in; null for a texture that owns its device texture. Proxies of one
    // page share one device texture, so switching between them sends nothing to the device.
    virtual TTexturePtr GetPage() const { return nullptr; }
};

// A texture that owns its pixels in a TTextureData: an image read from a file (PNG, JPEG, JPEG 2000;
// options "slow"/"simple" for a system-memory copy source, "alpha", "noalpha", "mipmap", "mask=NAME",
// "noqueue"), or an empty texture made by code: plain, render target, dynamic or system memory.
//
// Device loss: the device texture is released (OnSweep); after the reset an unnamed texture gets a new,
// empty device texture of its old size and a named one is queued to be read again (OnUnload).
class TSurfaceTexture : public TTexture {
public:
    QN_CLASS_IDENTITY(TSurfaceTexture, TTexture);

    // As TTexture::Get for an image file; the cached texture when it is a surface texture, else null.
    static std::shared_ptr<TSurfaceTexture> CreateFromName(const TString& name);
    static std::shared_ptr<TSurfaceTexture> CreateMasked(const TString& image, const TString& mask);
    // As TTexture::Create; an unregistered texture stays out of the asset cache (atlas pages).
    static std::shared_ptr<TSurfaceTexture> CreateEmpty(int32_t width, int32_t height, bool alpha,
                                                        int32_t kind, bool unregistered = false);

    TSurfaceTexture();
    ~TSurfaceTexture() override;

    void OnSweep() override;
    void OnUnload() override;
    bool Load() override;

    void Draw(const TDrawSpec& spec) override;
    void CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination) override;
    bool Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) override;
    void Unlock() override;
    bool IsLocked() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    TString GetName() const override;
    bool IsSystemMemory() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() const override;
    void Clear() override;
    bool Save(const TString& fileName, float quality) override;
    bool GetSourceRect(TTexCoordRect* rect, bool* rotated) const override;
    std::shared_ptr<shim::gfx::IGfxBaseTexture> GetDeviceTexture() const override;

    // Width and height of the device texture as allocated.
    virtual void GetDeviceSize(int32_t* width, int32_t* height) const;
    // Called after every successful load or creation; does nothing here.
    virtual void OnLoaded();

    TTextureData* GetTextureData() const { return m_data.get(); }

private:
    // Loads the texture when it is not loaded yet (the accessors that need the pixels).
    void Need() const;
    void UpdateSourceRect();

    std::unique_ptr<TTextureData> m_data;
    TString m_emptyKey;  // the cache key of a registered empty texture
};

// The texture as the class T when it is one (its IsKindOf accepts T's identity), else null.
template <class T>
std::shared_ptr<T> TextureCast(const TTexturePtr& texture) {
    if (!texture || !texture->IsKindOf(T::GetClassId())) return nullptr;
    return std::static_pointer_cast<T>(texture);
}

// Makes the asset manager create textures for the image extensions ("jpg", "png", "jp2").
void RegisterTextureAssets();

}  // namespace QN50
