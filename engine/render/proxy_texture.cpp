// SPDX-License-Identifier: MIT
#include "engine/render/proxy_texture.h"

#include <utility>

#include "engine/assets/asset_manager.h"
#include "engine/render/draw_spec.h"

namespace QN50 {

namespace {

// The quarter turn that stands a turned frame upright again.
constexpr float kQuarterTurn = 1.5707964f;

}  // namespace

// Texture coordinates are fractions of the page's device size where it is a surface texture,
// otherwise of its reported size. On a 256-pixel-wide page, a rectangle at left 64 and 32 wide
// gets left 0.25 and width 0.125. They are worked out once, here; a page without a size leaves
// them at their defaults.
TProxyTexture::TProxyTexture(const TTexturePtr& page, const TRect& pixels, bool rotated, const TString& name)
    : m_page(page), m_pixels(pixels), m_rotated(rotated), m_name(name) {
    int32_t width = 0, height = 0;
    if (auto surface = TextureCast<TSurfaceTexture>(page)) {
        surface->GetDeviceSize(&width, &height);
    } else if (page) {
        width = page->GetWidth();
        height = page->GetHeight();
    }
    if (width > 0 && height > 0) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        m_texCoords = TTexCoordRect{pixels.left / w, pixels.top / h, pixels.Width() / w, pixels.Height() / h};
    }
}

std::shared_ptr<TProxyTexture> TProxyTexture::Create(const TTexturePtr& page, const TRect& pixels,
                                                     bool rotated, const TString& name) {
    if (!page) return nullptr;
    auto proxy = std::make_shared<TProxyTexture>(page, pixels, rotated, name);
    // Without an asset manager the proxy still works, but nothing can find it by name.
    if (TAssetManager* manager = GetAssetManager()) manager->RegisterAsset(name, proxy);
    return proxy;
}

void TProxyTexture::Draw(const TDrawSpec& spec) {
    if (!m_page) return;
    TDrawSpec s = spec;
    // The upright frame's size.
    const int32_t frameWidth = m_rotated ? m_pixels.Height() : m_pixels.Width();
    const int32_t frameHeight = m_rotated ? m_pixels.Width() : m_pixels.Height();
    // The default origin is set in upright pixels before the turn below, so that it is turned
    // along with a caller's own.
    if (!(s.flags & TDrawSpec::kUseOrigin)) {
        s.flags |= TDrawSpec::kUseOrigin;
        s.origin = TVec2(frameWidth / 2.0f, frameHeight / 2.0f);
    }
    TRect part(0, 0, frameWidth, frameHeight);
    if (s.flags & TDrawSpec::kUseSourceRect) part = s.sourceRect;
    if (m_rotated) {
        // Frame column k lies on page row (frame width - 1 - k) and frame row r on page column r.
        s.origin = TVec2(s.origin.y, static_cast<float>(part.Width()) - s.origin.x);
        part = TRect(part.top, frameWidth - part.right, part.bottom, frameWidth - part.left);
        const int32_t mirrors = s.flags & (TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical);
        // Across the quarter turn a horizontal mirror runs along the page's vertical axis and the
        // other way round. Both flags are cleared before either is set, so a double mirror stays
        // double.
        s.flags &= ~(TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical);
        if (mirrors & TDrawSpec::kFlipHorizontal) s.flags |= TDrawSpec::kFlipVertical;
        if (mirrors & TDrawSpec::kFlipVertical) s.flags |= TDrawSpec::kFlipHorizontal;
    }
    // The move to the frame's place on the page comes after the turn, because m_pixels is in page
    // pixels.
    s.sourceRect = TRect(part.left + m_pixels.left, part.top + m_pixels.top, part.right + m_pixels.left,
                         part.bottom + m_pixels.top);
    s.flags |= TDrawSpec::kUseSourceRect;
    if (m_rotated) s.transform.Rotate(kQuarterTurn);
    m_page->Draw(s);
}

bool TProxyTexture::IsSystemMemory() const {
    return m_page && m_page->IsSystemMemory();
}

bool TProxyTexture::IsRenderTarget() const {
    return m_page && m_page->IsRenderTarget();
}

bool TProxyTexture::HasAlpha() const {
    return m_page && m_page->HasAlpha();
}

bool TProxyTexture::GetSourceRect(TTexCoordRect* rect, bool* rotated) const {
    if (rect) *rect = m_texCoords;
    if (rotated) *rotated = m_rotated;
    return true;
}

std::shared_ptr<shim::gfx::IGfxBaseTexture> TProxyTexture::GetDeviceTexture() const {
    return m_page ? m_page->GetDeviceTexture() : nullptr;
}

void TProxyTexture::GetDeviceSize(int32_t* width, int32_t* height) const {
    if (width) *width = 0;
    if (height) *height = 0;
}

}  // namespace QN50
