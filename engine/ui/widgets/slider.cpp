// SPDX-License-Identifier: MIT
#include "engine/ui/widgets/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/effect.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_set.h"
#include "engine/ui/message.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/widget_support.h"
#include "engine/ui/window_style.h"

namespace QN50 {

namespace {

// Draws a rail in three scaled parts and carries a thumb child whose position follows one value.
// Init reads the description once, sets the textures and attaches the thumb; later changes go
// through SetValue, which places the thumb and, unless silent, reports the change. A press on the
// thumb starts a drag, and until the release mouse moves become values, whereas a press elsewhere
// just sends a page message. The orientation picks the axis for sizing, placing, drawing and hit
// tests, so Init settles it before the thumb is first placed.
constexpr float kRailDepth = 0.1f;

}  // namespace

TWindow* TSlider::Create() {
    return new TSlider();
}

// The thumb exists from construction on, so SetValue and the texture setters can use it before
// Init.
TSlider::TSlider() : m_thumb(new TImage(true)) {}

TSlider::~TSlider() {
    // Once attached the thumb goes with the children.
    if (!m_thumb->GetParent()) delete m_thumb;
}

void TSlider::Init(const TWindowStyle& style) {
    TWindow::Init(style);
    // The base reads the description on each call; what follows runs on the first one, so a second
    // Init neither resets the value nor reloads the textures.
    if (m_initialised) return;
    m_initialised = true;

    const int32_t w = style.GetInt("w", 0);
    const int32_t h = style.GetInt("h", 0);
    // The default of -1 marks a missing key, and then the shape decides: 200 x 20 is horizontal,
    // 20 x 200 vertical, and equal sides are vertical.
    if (style.GetNumber("hslider", -1.0) >= 0.0) {
        m_horizontal = style.GetBool("hslider", false);
    } else {
        m_horizontal = h < w;
    }
    const TString railTop = style.GetString("railtop", TString());
    const TString railMid = style.GetString("railmid", TString());
    const TString railBot = style.GetString("railbot", TString());
    const TString thumbImage = style.GetString("sliderimage", TString());
    const TString thumbRollover = style.GetString("sliderrollimage", TString());
    const TString name = style.GetString("name", TString());
    const float scale = static_cast<float>(style.GetNumber("scale", 1.0));
    m_yOffset = style.GetInt("yoffset", 0);
    // Clamped while a double: a huge value is the maximum, not an infinity.
    const double value = style.GetNumber("value", 0.0);
    SetValue(std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 1.0)) : 0.0f, true);

    auto load = [](const TString& textureName) {
        return textureName.NotEmpty() ? TTexture::Get(textureName) : nullptr;
    };
    m_thumbTextures[0] = load(thumbImage);
    m_thumbTextures[1] = load(thumbRollover);
    SetName(name);
    // Both texture setters below size by m_scale, so it has to be stored before they run.
    m_scale = scale;

    SetRailTextures(load(railTop), load(railMid), load(railBot));
    SetThumbTextures(m_thumbTextures[0], m_thumbTextures[1]);
    // SetValue above worked with the thumb's size from before its texture was set. The travel
    // depends on that size, so the thumb is placed again.
    PlaceThumb();
    if (!m_thumb->GetParent()) {
        AddChild(m_thumb, true);
        UpdateSize();
    }
}

// Sets the side across the travel and leaves the length alone. Rail parts 10, 12 and 10 wide at
// scale 1.5 need 18; a thumb 20 across with an offset of -3 needs 23, so the thickness is 23.
void TSlider::UpdateSize() {
    float thickness = 0.0f;
    for (const TTexturePtr& part : m_rail) {
        if (part) thickness = std::max(thickness, m_scale * static_cast<float>(part->GetWidth()));
    }
    const int32_t thumbAcross = m_horizontal ? m_thumb->GetHeight() : m_thumb->GetWidth();
    // The offset's magnitude is taken as a double, because the lowest 32-bit integer has no
    // positive counterpart in 32 bits.
    m_thickness =
        std::max(ClampedInt32(thickness, kMaxWidgetSize),
                 ClampedInt32(std::fabs(static_cast<double>(m_yOffset)) + thumbAcross, kMaxWidgetSize));
    if (m_horizontal) {
        SetSize(GetWidth(), m_thickness);
    } else {
        SetSize(m_thickness, GetHeight());
    }
}

void TSlider::PlaceThumb() {
    // The room the thumb travels is taken in 64 bits: sizes from a description may be anything 32 bits hold.
    auto along = [this](int32_t length, int32_t thumb) {
        // The thumb travels the length less its own size, so at value 1 it ends flush with the
        // slider: length 200, thumb 20 and value 0.5 give 90.
        return ClampedInt32(m_value * static_cast<float>(int64_t{length} - int64_t{thumb}));
    };
    if (m_horizontal) {
        m_thumb->SetPosition(along(GetWidth(), m_thumb->GetWidth()), m_yOffset);
    } else {
        m_thumb->SetPosition(m_yOffset, along(GetHeight(), m_thumb->GetHeight()));
    }
}

TRect TSlider::ThumbRect() const {
    return m_thumb->GetRect();
}

// There is no comparison with the old value: setting the same one again still sends the message
// unless silent. The finite test comes first because std::clamp would hand a NaN back unchanged.
void TSlider::SetValue(float value, bool silent) {
    // A value that is no finite number (0/0 or an infinity in a description or a script) is the minimum.
    m_value = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    if (!m_thumb) return;
    PlaceThumb();
    if (!silent) SendFromParent(this, kSliderValChanged);
}

void TSlider::SetRailTextures(const TTexturePtr& top, const TTexturePtr& middle, const TTexturePtr& bottom) {
    m_rail = {top, middle, bottom};
    UpdateSize();
}

void TSlider::SetThumbTextures(const TTexturePtr& normal, const TTexturePtr& rollover) {
    m_thumbTextures[0] = normal;
    m_thumbTextures[1] = rollover;
    m_thumb->SetTexture(normal, m_scale);
    if (!m_thumb->GetParent()) AddChild(m_thumb, true);
    UpdateSize();
}

void TSlider::ShowThumb(bool rollover) {
    const TTexturePtr& texture = m_thumbTextures[rollover ? 1 : 0];
    // Mouse moves call this over and over, so the texture is set only when it differs from the one
    // showing.
    if (m_thumb->GetTexture() != texture) m_thumb->SetTexture(texture, m_scale);
}

void TSlider::DrawRailPart(const TTexturePtr& texture, float offset, float length) {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!texture || !renderer || length <= 0.0f) return;
    const float across = m_scale * static_cast<float>(texture->GetWidth());
    // Centres the part across the slider: 18 wide in a thickness of 23 starts at 2.5.
    const float start = (static_cast<float>(m_thickness) - across) / 2.0f;
    // Corners top-left, top-right, bottom-right, bottom-left of the upright strip with their texture
    // coordinates; a horizontal slider lays the strip on its side (its top end to the left).
    TVec2 positions[4];
    const TVec2 uvs[4] = {TVec2(0.0f, 0.0f), TVec2(1.0f, 0.0f), TVec2(1.0f, 1.0f), TVec2(0.0f, 1.0f)};
    // The upright strip is turned a quarter anticlockwise: its top-left corner lands bottom-left
    // and its top-right corner top-left. The texture coordinates stay with their corners.
    if (m_horizontal) {
        positions[0] = TVec2(offset, start + across);
        positions[1] = TVec2(offset, start);
        positions[2] = TVec2(offset + length, start);
        positions[3] = TVec2(offset + length, start + across);
    } else {
        positions[0] = TVec2(start, offset);
        positions[1] = TVec2(start + across, offset);
        positions[2] = TVec2(start + across, offset + length);
        positions[3] = TVec2(start, offset + length);
    }
    const uint32_t colour = TColor32(TColor(1.0f, 1.0f, 1.0f, m_alpha)).value;
    TColorVertex vertices[6];
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        vertices[i].position = TVec3(positions[corners[i]].x, positions[corners[i]].y, kRailDepth);
        vertices[i].color = colour;
        vertices[i].u = uvs[corners[i]].x;
        vertices[i].v = uvs[corners[i]].y;
    }
    renderer->Get2dEffect()->SetTexture(texture);
    TVertexSet set;
    set.Init2dVertices(vertices, 6);
    renderer->DrawVertices(TRenderer::kTriangleList, set);
}

void TSlider::Draw() {
    TWidget2dPass pass;
    if (!pass.IsOpen()) return;
    const float length = static_cast<float>(m_horizontal ? GetWidth() : GetHeight());
    auto along = [this](const TTexturePtr& part) {
        return part ? m_scale * static_cast<float>(part->GetHeight()) : 0.0f;
    };
    // The ends keep their scaled height and the middle fills the rest: length 200 with ends of 16
    // draws the middle from 16 to 184. A missing end counts as 0, and when the ends use up the
    // length DrawRailPart skips the middle.
    const float top = along(m_rail[0]);
    const float bottom = along(m_rail[2]);
    DrawRailPart(m_rail[0], 0.0f, top);
    DrawRailPart(m_rail[1], top, length - top - bottom);
    DrawRailPart(m_rail[2], length - bottom, bottom);
}

bool TSlider::OnLButtonDown(TPoint point) {
    const TRect thumb = ThumbRect();
    if (thumb.Contains(point)) {
        m_dragging = true;
        TrackMouseLeave(true);
        return true;
    }
    // The value is not changed here; whoever receives the page message decides on the step. A
    // point beside the thumb but within its span along the rail counts as page down.
    const bool before = m_horizontal ? point.x < thumb.left : point.y < thumb.top;
    SendFromParent(this, before ? kSliderPageUp : kSliderPageDown);
    return true;
}

bool TSlider::OnMouseMove(TPoint point) {
    const bool inThumb = ThumbRect().Contains(point);
    // During a drag the rollover image and the leave tracking stay on even when the pointer slips
    // off the thumb.
    ShowThumb(inThumb || m_dragging);
    TrackMouseLeave(inThumb || m_dragging);
    if (!m_dragging) return false;
    const int32_t length = m_horizontal ? GetWidth() : GetHeight();
    // A slider without length has no position to take.
    if (length > 0) {
        // The point is divided by the full length, not by the thumb's travel: x = 50 of 200 gives
        // 0.25, which puts a thumb 20 wide at 45. Points beyond the ends are clamped by SetValue.
        const int32_t at = m_horizontal ? point.x : point.y;
        SetValue(static_cast<float>(at) / static_cast<float>(length), false);
    }
    return true;
}

bool TSlider::OnLButtonUp(TPoint point) {
    if (!m_dragging) return false;
    m_dragging = false;
    ShowThumb(ThumbRect().Contains(point));
    // OnMouseLeave changes nothing during a drag, so a release outside the slider has to do its
    // work here.
    if (!GetLocalRect().Contains(point)) {
        TrackMouseLeave(false);
        ShowThumb(false);
    }
    SendFromParent(this, kSliderMouseUp);
    return true;
}

bool TSlider::OnMouseLeave() {
    if (m_dragging) return true;
    ShowThumb(false);
    TrackMouseLeave(false);
    return true;
}

}  // namespace QN50
