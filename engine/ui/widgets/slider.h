// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "engine/render/texture.h"
#include "engine/ui/window.h"

namespace QN50 {

class TImage;

// A horizontal or vertical slider ("Slider"): a rail of three parts (the top or left end, a stretched
// middle, the bottom or right end) and a thumb image with a rollover variant. Its value runs from 0 to 1;
// changes are reported with kSliderValChanged, releases with kSliderMouseUp and clicks on the rail with
// kSliderPageUp and kSliderPageDown, each named with the slider's name and sent from its parent.
class TSlider : public TWindow {
public:
    QN_CLASS_IDENTITY_BY(TSlider, TWindow, Create);
    // The creator of a new slider; the class token of "Slider".
    static TWindow* Create();

    TSlider();
    ~TSlider() override;
    // Keys "w", "h", "hslider", "railtop", "railmid", "railbot", "sliderimage", "sliderrollimage",
    // "name", "scale", "yoffset", "value" (set without a message); read the first time only.
    void Init(const TWindowStyle& style) override;
    // The rail; the thumb is a child window.
    void Draw() override;
    bool OnLButtonDown(TPoint point) override;
    bool OnLButtonUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    bool OnMouseLeave() override;

    float GetValue() const { return m_value; }
    // Clamps to 0..1 and places the thumb; unless silent, kSliderValChanged is sent.
    void SetValue(float value, bool silent);
    void SetRailTextures(const TTexturePtr& top, const TTexturePtr& middle, const TTexturePtr& bottom);
    void SetThumbTextures(const TTexturePtr& normal, const TTexturePtr& rollover);
    bool IsHorizontal() const { return m_horizontal; }
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    bool IsDragging() const { return m_dragging; }
    TImage* GetThumb() const { return m_thumb; }
    int32_t GetThickness() const { return m_thickness; }

private:
    void UpdateSize();
    void PlaceThumb();
    TRect ThumbRect() const;
    void ShowThumb(bool rollover);
    void DrawRailPart(const TTexturePtr& texture, float offset, float length);

    bool m_dragging = false;
    bool m_initialised = false;
    TImage* m_thumb;  // a child once attached; deleted here while it is not
    TTexturePtr m_thumbTextures[2];
    std::array<TTexturePtr, 3> m_rail;
    float m_value = 0.0f;
    float m_scale = 1.0f;
    float m_alpha = 1.0f;
    int32_t m_yOffset = 0;
    int32_t m_thickness = 0;
    bool m_horizontal = false;
};

}  // namespace QN50
