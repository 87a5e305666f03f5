// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/render/texture.h"
#include "engine/ui/window.h"

namespace QN50 {

// A window showing one texture at a scale, with alpha, flips and an optional quarter turn. Scripts make
// it as the window type "Bitmap"; buttons use it for their state images and sliders for their thumb.
class TImage : public TWindow {
public:
    QN_CLASS_IDENTITY_BY(TImage, TWindow, Create);
    // The creator of a new image (construction option on); the class token of "Bitmap".
    static TWindow* Create();

    // The option adds window flag kOption; every image starts covering (opaque).
    explicit TImage(bool option);
    ~TImage() override;
    // Keys "image", "mask", "scale", "alpha", "mipmap", "hflip", "vflip", "rotate", "autoscale"; the base
    // description runs last, so a size taken from the texture wins over "w" and "h".
    void Init(const TWindowStyle& style) override;
    void Draw() override;

    TTexturePtr GetTexture() const { return m_texture; }
    float GetScale() const { return m_scale; }
    // With a texture the window takes the texture's size times the scale (rounded; turned when rotated).
    void SetTexture(const TTexturePtr& texture, float scale);
    // Covering exactly when the alpha is 1 and the texture has no alpha channel.
    void SetAlpha(float alpha);
    float GetAlpha() const { return m_alpha; }
    // TDrawSpec flags added when drawing: 1 horizontal flip, 2 vertical flip, 16 flip by texture
    // coordinates.
    void SetDrawFlags(uint32_t flags);
    uint32_t GetDrawFlags() const { return m_drawFlags; }
    void SetRotated(bool rotated);
    bool IsRotated() const { return m_rotated; }

    // The name a description's "image" is loaded under: "?alpha," and "mipmap," options appended.
    static TString TextureName(const TString& image, bool alpha, bool mipmap);
    // The scale that fills a display of width x height with a texture of w x h: the vertical ratio when
    // it is above 1, else the horizontal one (a zero texture side counts as ratio 1).
    static float AutoScale(int32_t displayWidth, int32_t displayHeight, int32_t w, int32_t h);

private:
    void SizeToTexture();

    TTexturePtr m_texture;
    float m_scale = 1.0f;
    float m_alpha = 1.0f;
    uint32_t m_drawFlags = 0;
    bool m_rotated = false;
};

}  // namespace QN50
