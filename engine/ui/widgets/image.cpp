// SPDX-License-Identifier: MIT
#include "engine/ui/widgets/image.h"

#include "engine/render/draw_spec.h"
#include "engine/ui/widgets/widget_support.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_style.h"

namespace QN50 {

namespace {

constexpr float kQuarterTurn = 1.5707964f;

// Both sides of a scaled texture go through here: half a pixel is added before the conversion, and
// kMaxWidgetSize is passed as the limit.
int32_t RoundSize(float value) {
    return ClampedInt32(static_cast<double>(value) + 0.5, kMaxWidgetSize);
}

}  // namespace

TWindow* TImage::Create() {
    return new TImage(true);
}

TImage::TImage(bool option) {
    // An image counts as covering from the start; Init withdraws that for "alpha", and SetAlpha
    // decides it anew.
    AddConstructionFlags(kCovering | (option ? kOption : 0u));
}

TImage::~TImage() = default;

// The options follow one "?" and each ends in a comma: "a" becomes "a?alpha,", "a?mipmap," or
// "a?alpha,mipmap,".
TString TImage::TextureName(const TString& image, bool alpha, bool mipmap) {
    TString name = image;
    if (alpha) name += "?alpha,";
    if (mipmap) name += alpha ? "mipmap," : "?mipmap,";
    return name;
}

// The height ratio wins only when the image must grow to reach the display height. A 1280x720
// image on a 1024x768 display gives sx = 0.8 and sy = 1.07, so 1.07; on 1024x600, sy is 0.83 and
// the result is 0.8. A zero side counts as ratio 1, which avoids dividing by it.
float TImage::AutoScale(int32_t displayWidth, int32_t displayHeight, int32_t w, int32_t h) {
    const float sx = w != 0 ? static_cast<float>(displayWidth) / static_cast<float>(w) : 1.0f;
    const float sy = h != 0 ? static_cast<float>(displayHeight) / static_cast<float>(h) : 1.0f;
    return sy > 1.0f ? sy : sx;
}

void TImage::Init(const TWindowStyle& style) {
    const TString image = style.GetString("image", TString());
    const TString mask = style.GetString("mask", TString());
    float scale = static_cast<float>(style.GetNumber("scale", 1.0));
    const bool alpha = style.GetBool("alpha", false);
    if (alpha) SetFlags(GetFlags() & ~kCovering);
    const bool mipmap = style.GetBool("mipmap", false);
    uint32_t drawFlags = 0;
    if (style.GetBool("hflip", false)) drawFlags |= TDrawSpec::kFlipHorizontal;
    if (style.GetBool("vflip", false)) drawFlags |= TDrawSpec::kFlipVertical;
    m_drawFlags = drawFlags;
    // Set before SetTexture below, which sizes the window and needs to know whether the sides are
    // swapped.
    m_rotated = style.GetBool("rotate", false);

    TTexturePtr texture;
    // With a mask, the "alpha" and "mipmap" options do not reach the texture request.
    if (image.NotEmpty() && mask.NotEmpty()) {
        texture = TTexture::GetWithMask(image, mask);
    } else if (image.NotEmpty()) {
        texture = TTexture::Get(TextureName(image, alpha, mipmap));
    }
    // A scale other than 1 takes precedence over "autoscale"; an explicit 1 cannot be told from
    // the default.
    if (texture && scale == 1.0f && style.GetBool("autoscale", false)) {
        TWindowManager* manager = TWindowManager::Get();
        TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
        int32_t width = 0;
        int32_t height = 0;
        if (platform && platform->GetDisplaySize(&width, &height)) {
            scale = AutoScale(width, height, texture->GetWidth(), texture->GetHeight());
        }
    }
    SetTexture(texture, scale);
    TWindow::Init(style);
}

void TImage::SizeToTexture() {
    if (!m_texture) return;
    const int32_t w = RoundSize(static_cast<float>(m_texture->GetWidth()) * m_scale);
    const int32_t h = RoundSize(static_cast<float>(m_texture->GetHeight()) * m_scale);
    // A quarter turn swaps the sides: a 200x50 texture at scale 2 makes a window 100 wide and 400
    // high.
    if (m_rotated) {
        SetSize(h, w);
    } else {
        SetSize(w, h);
    }
}

void TImage::SetTexture(const TTexturePtr& texture, float scale) {
    m_texture = texture;
    m_scale = scale;
    SizeToTexture();
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

void TImage::SetAlpha(float alpha) {
    m_alpha = alpha;
    // The image covers what lies below only at full alpha with a texture that has no alpha of its
    // own; without a texture the flag is cleared.
    const bool opaque = alpha == 1.0f && m_texture && !m_texture->HasAlpha();
    SetFlags(opaque ? (GetFlags() | kCovering) : (GetFlags() & ~kCovering));
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

void TImage::SetDrawFlags(uint32_t flags) {
    m_drawFlags = flags;
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

void TImage::SetRotated(bool rotated) {
    if (rotated == m_rotated) return;
    m_rotated = rotated;
    SizeToTexture();
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

void TImage::Draw() {
    if (!m_texture) return;
    TWidget2dPass pass;
    if (!pass.IsOpen()) return;
    TDrawSpec spec(TVec2(0.0f, 0.0f), m_alpha, m_scale,
                   static_cast<int32_t>(m_drawFlags) | TDrawSpec::kUseOrigin);
    // The turn is made about the texture's bottom left corner so that the result lands in the
    // window's own area. With y pointing down and (x, y) turning to (-y, x), a 100x40 texture ends
    // up 40 wide and 100 high from the window's corner, matching SizeToTexture.
    if (m_rotated) {
        spec.origin = TVec2(0.0f, static_cast<float>(m_texture->GetHeight()));
        spec.transform.Rotate(kQuarterTurn);
    }
    m_texture->Draw(spec);
}

}  // namespace QN50
