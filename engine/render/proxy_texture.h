// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/texture.h"

namespace QN50 {

// A texture that stands for a rectangle of an atlas page, possibly turned a quarter (the frame's top edge
// then runs up the page's left side). Drawing it draws that part of the page, turned back upright. It owns
// no pixels: locks, copies and saves do nothing, and the renderer binds its page. Made by the texture atlas
// and registered in the asset cache under its name; it is never loaded (its asset state stays 0, and a
// load fails), and every operation works in any state.
class TProxyTexture : public TTexture {
public:
    QN_CLASS_IDENTITY(TProxyTexture, TTexture);

    // Null without a page.
    static std::shared_ptr<TProxyTexture> Create(const TTexturePtr& page, const TRect& pixels, bool rotated,
                                                 const TString& name);

    TProxyTexture(const TTexturePtr& page, const TRect& pixels, bool rotated, const TString& name);

    // A spec's source rectangle and origin are in the upright frame's pixels; without an origin the frame
    // is centred on the position, as any texture is.
    void Draw(const TDrawSpec& spec) override;
    void CopyRect(int32_t, int32_t, const TRect*, const TTexturePtr&) override {}
    bool Lock(uint32_t**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    // The rectangle's size in the page (sides exchanged for a turned frame).
    int32_t GetWidth() const override { return m_pixels.Width(); }
    int32_t GetHeight() const override { return m_pixels.Height(); }
    TString GetName() const override { return m_name; }
    bool IsSystemMemory() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() const override;
    void Clear() override {}
    bool Save(const TString&, float) override { return false; }
    // The rectangle in the page's texture coordinates and whether it is turned; always true.
    bool GetSourceRect(TTexCoordRect* rect, bool* rotated) const override;
    std::shared_ptr<shim::gfx::IGfxBaseTexture> GetDeviceTexture() const override;
    TTexturePtr GetPage() const override { return m_page; }

    // A proxy has no device texture of its own.
    void GetDeviceSize(int32_t* width, int32_t* height) const;
    void OnLoaded() {}

    const TRect& GetPixelRect() const { return m_pixels; }
    bool IsRotated() const { return m_rotated; }

private:
    TTexturePtr m_page;
    TTexCoordRect m_texCoords;
    TRect m_pixels;
    bool m_rotated;
    TString m_name;
};

}  // namespace QN50
