// SPDX-License-Identifier: MIT
#include "player/elements/shape.h"

#include "player/elements/bitmap_filters.h"
#include "player/elements/picture_draw.h"
#include "player/elements/pie.h"
#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/player.h"
#include "player/script/script_host.h"
#include "shim/canvas/canvas.h"

#include <algorithm>

namespace zp {

// Draws rectangular elements on the canvas, either directly as a box or pie or, when masked,
// through textures that hold their children. RenderToTarget does the off-screen work: it draws the
// children into a render target, reads pixels back, gives them another shape's alpha and writes
// the result to a second texture; Render then just shows a texture. A shape used as mask or
// picture source must therefore have been rendered to its own target first. The effect shape
// reuses these target helpers and adds scaling, rotation, a window onto another shape's target and
// pixel filters. The player's render target generation tells both classes when their textures have
// to be made again.
TZPShape::TZPShape(TZPElement* parent) : TZPElement(parent) {}

namespace {

// The registration is a side effect of initializing this constant; its value is not read, hence
// maybe_unused.
[[maybe_unused]] const bool kShapeRegistered = RegisterElementClass({.Id = TZPClassId::Shape,
                                                                     .Name = "TZPShape",
                                                                     .Props = &TZPShape::Props,
                                                                     .Create = &MakeElement<TZPShape>,
                                                                     .Parents = kUnderScreenOrDrawable,
                                                                     .PositionSaved = false});

}  // namespace

const TZPClass& TZPShape::Class() const {
    return ClassOf(TZPClassId::Shape);
}

// Both edges count, so a shape at X 10 with SizeX 100 contains x from 10 to 110, and with a scale
// of 0.5 from 10 to 60. The top-left corner stays fixed under scaling. A zero size still contains
// its corner point, a negative one nothing.
bool TZPShape::Inside(int32_t x, int32_t y, double scale) const {
    return x >= X() && x <= X() + sizeX_ * scale && y >= Y() && y <= Y() + sizeY_ * scale;
}

TZPElement* TZPShape::HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) {
    // A hidden shape can still be hit when MousedNotVis is set. Refusing here also skips the
    // children.
    if (Vis() ? !MousedVis() : !MousedNotVis()) return nullptr;
    if (TZPElement* hit = TZPElement::HitTest(layer, x, y, margin, threshold))
        return !crop_ || Inside(x, y) ? hit : nullptr;
    // The shape answers for its own layer alone, while the children above were asked whatever the
    // layer is.
    return layer == Order() && Inside(x, y) ? this : nullptr;
}

void TZPShape::DrawPie(double left, double top) {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    // Without a positive size there are no pixels to paint, and no image is requested.
    if (!canvas || sizeX_ <= 0 || sizeY_ <= 0) return;
    // Painted again only when the size or the angles changed since the last draw.
    if (!pie_ || pieWidth_ != sizeX_ || pieHeight_ != sizeY_ || pieStart_ != par1_ || pieEnd_ != par2_) {
        const std::vector<uint32_t> pixels = PaintPie(sizeX_, sizeY_, par1_, par2_);
        // If no image is created, pie_ stays null and the next draw tries again.
        pie_ = canvas->CreateImage(pixels.data(), sizeX_, sizeY_, 1, 1);
        pieWidth_ = sizeX_;
        pieHeight_ = sizeY_;
        pieStart_ = par1_;
        pieEnd_ = par2_;
    }
    if (!pie_) return;
    // Par3 and the colour are applied while drawing, so changing them needs no repaint and they
    // are not compared above. Par3 scales from the top-left corner: SizeX 100 with Par3 0.5 draws
    // 50 pixels wide.
    canvas->DrawPattern(
        *pie_, 0,
        shim::canvas::RectQuad(float(left), float(top), float(sizeX_ * par3_), float(sizeY_ * par3_)),
        shim::canvas::Color4(colour_), shim::canvas::kFxAlphaBlend);
}

void TZPShape::Render(int32_t layer, uint32_t tint, double x, double y) {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    // Box, pie and clip rectangle share this rounded corner so that their edges coincide; the
    // masked texture below is placed at the unrounded position.
    const double left = RoundHalfEven32(x + RX()), top = RoundHalfEven32(y + RY());
    shim::canvas::TRect saved;
    const bool clip = crop_ && canvas;
    if (clip) {
        saved = canvas->ClipRect();
        // The sums are made in 64 bits so that a far position plus the size cannot overflow.
        // Taking min and max afterwards orders the edges for a negative size: left 50 with SizeX
        // -20 gives 30 to 50.
        const int64_t right = int64_t(left) + sizeX_, bottom = int64_t(top) + sizeY_;
        shim::canvas::TRect r{int32_t(std::min<int64_t>(int64_t(left), right)),
                              int32_t(std::min<int64_t>(int64_t(top), bottom)),
                              Wrap32(std::max<int64_t>(int64_t(left), right)),
                              Wrap32(std::max<int64_t>(int64_t(top), bottom))};
        // Intersected with the clip already in force, so a nested crop can narrow the visible area
        // but not widen it. The outer max keeps the result from inverting: a shape at 150 to 250
        // under a clip of 0 to 100 gives 150 to 150, which is empty.
        r.left = std::max(r.left, saved.left);
        r.top = std::max(r.top, saved.top);
        r.right = std::max(r.left, std::min(r.right, saved.right));
        r.bottom = std::max(r.top, std::min(r.bottom, saved.bottom));
        canvas->SetClipRect(r);
    }
    // An alpha of 5 or less skips just the shape's own fill; the children are still drawn below.
    if (canvas && layer == Order() && (colour_ >> 24) > 5 && !masked_) {
        if (shapeType_ == TZPShapeType::stBox)
            canvas->FillRect(float(left), float(top), float(sizeX_), float(sizeY_), colour_, drawFx_);
        else
            DrawPie(left, top);
    }
    // Called for every layer, since children may lie in other layers than the shape. Children of a
    // masked shape reach the screen through its texture instead.
    if (!masked_) TZPElement::Render(layer, tint, x, y);
    if (masked_ && canvas && layer == Order()) {
        // The picture made off-screen, whole, white with the shape's alpha.
        const auto& texture = picture_ ? picture_ : target_;
        if (texture)
            DrawTexture(
                *texture,
                shim::canvas::RectQuad(float(x + RX()), float(y + RY()), float(sizeX_), float(sizeY_)),
                drawFx_);
    }
    // Siblings drawn later must get the caller's clip back, so no path between setting and
    // restoring it may return early.
    if (clip) canvas->SetClipRect(saved);
}

// The negative offset cancels the shape's own RX and RY. The qualified base call draws the
// children without the shape's box, crop or masked texture. The counter is 64-bit because a 32-bit
// one would overflow if LayerHigh were the largest int32_t.
void TZPShape::RenderChildren() {
    for (int64_t layer = LayerLow(); layer <= LayerHigh(); ++layer)
        TZPElement::Render(static_cast<int32_t>(layer), 0xFFFFFFFFu, -RX(), -RY());
}

// The pointer stays set after the player releases its render targets, so the generation has to be
// compared too.
bool TZPShape::HasPicture() const {
    return picture_ && targetGeneration_ == Player().RenderTargetGeneration;
}

// The kind test must come before the unchecked cast. Neither size nor contents are examined;
// callers that combine pixels go through ReadAtOwnSize or check the bounds themselves.
TZPShape* TZPShape::Usable(TZPElement* element) {
    if (!element || !element->IsKindOf("TZPShape")) return nullptr;
    auto* shape = static_cast<TZPShape*>(element);
    return shape->masked_ && shape->HasPicture() ? shape : nullptr;
}

// Key 0 means no mask. A failed lookup is not remembered, so the key may name an element that
// appears later; a found element is kept until SetObMask clears it.
TZPElement* TZPShape::BoundMask() {
    if (obMask_ != 0 && !mask_ && Document()) mask_ = Document()->ElementByKey(obMask_);
    return mask_;
}

bool TZPShape::EnsureTarget() {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    if (!canvas) return false;
    using shim::canvas::ETextureUsage;
    const bool stale = targetGeneration_ != Player().RenderTargetGeneration;
    // The null test comes first because the size tests dereference the target.
    if (!target_ || stale || target_->Width() != sizeX_ || target_->Height() != sizeY_) {
        // Both textures are dropped together, so a picture of the old size cannot remain beside a
        // new target. With an empty size both stay null and the function returns false.
        target_.reset();
        picture_.reset();
        targetGeneration_ = Player().RenderTargetGeneration;
        if (sizeX_ > 0 && sizeY_ > 0)
            target_ = canvas->CreateTexture(sizeX_, sizeY_, ETextureUsage::RenderTarget);
        // Dynamic because its pixels are written from memory. It can be null even when the target
        // exists, so callers test it separately.
        if (target_) picture_ = canvas->CreateTexture(sizeX_, sizeY_, ETextureUsage::Dynamic);
    }
    return target_ != nullptr;
}

void TZPShape::DrawIntoTarget() {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    // Remembered because this may run while another target is current; drawing has to continue
    // there afterwards.
    const std::shared_ptr<shim::canvas::TCanvasTexture> previous = canvas->RenderTarget();
    if (!canvas->SetRenderTarget(target_)) return;
    canvas->Clear(colour_ & 0xFFFFFF);
    // A virtual call: the effect shape first puts its picture window into the target here.
    RenderChildren();
    canvas->SetRenderTarget(previous);
}

// The size compared is that of the calling shape, not of the one read, so equal indexes in two
// buffers filled by the same caller mean the same pixel.
bool TZPShape::ReadAtOwnSize(const TZPShape& shape, std::vector<uint32_t>& pixels) const {
    // Read back into a surface of this shape's size: a target of another size does not copy.
    if (!shape.target_ || shape.target_->Width() != sizeX_ || shape.target_->Height() != sizeY_) return false;
    return Player().Canvas()->ReadPixels(shape.target_.get(), pixels);
}

void TZPShape::DrawTexture(const shim::canvas::TCanvasTexture& texture, const shim::canvas::TQuad& quad,
                           uint32_t drawFx) const {
    // Only the alpha of the colour is used: 0x80336699 becomes 0x80FFFFFF, which fades the texture
    // without tinting it.
    Player().Canvas()->TexMap(texture, quad, shim::canvas::Color4((colour_ & 0xFF000000u) | 0xFFFFFF),
                              shim::canvas::TRectF{0, 0, float(texture.Width()), float(texture.Height())},
                              drawFx);
}

void TZPShape::RenderToTarget() {
    if (!EnsureTarget()) return;
    // Must precede the read-back of this shape's own pixels below.
    DrawIntoTarget();
    const TZPShape* mask = Usable(BoundMask());
    if (!mask || !picture_) return;
    std::vector<uint32_t> alpha, own;
    if (!ReadAtOwnSize(*mask, alpha) || !ReadAtOwnSize(*this, own)) return;
    const size_t n = std::min(alpha.size(), own.size());
    // Alpha comes from the mask and colour from this shape: 0x80112233 and 0x00445566 give
    // 0x80445566.
    for (size_t i = 0; i < n; ++i) own[i] = (alpha[i] & 0xFF000000u) | (own[i] & 0xFFFFFF);
    Player().Canvas()->WritePixels(*picture_, own.data(), n);
}

// obMask goes through its setter so that a new key drops the bound element, and hxColor and
// hxTrans through theirs because they share one field. Par1 and Par2 can be written directly,
// since DrawPie notices the change by comparison.
std::vector<TZPProp> TZPShape::Props() {
    return props::WithBase({
        props::Field<&TZPShape::drawFx_>("hxDrawFx"),
        props::Access<&TZPShape::HxColor, &TZPShape::SetHxColor>("hxColor"),
        props::Access<&TZPShape::HxTrans, &TZPShape::SetHxTrans>("hxTrans"),
        props::MousedNotVis(),
        props::ElementEvents(),
        props::MousedVis(),
        props::NoMsZPDB(),
        props::Order(),
        props::RX(),
        props::RY(),
        props::Access<&TZPShape::GetSizeX, &TZPShape::SetSizeX>("SizeX"),
        props::Access<&TZPShape::GetSizeY, &TZPShape::SetSizeY>("SizeY"),
        props::Tag(),
        props::NotSave(),
        props::Field<&TZPShape::crop_>("Crop"),
        props::Field<&TZPShape::shapeType_>("ShapeType", kShapeTypeNames),
        props::Field<&TZPShape::par1_>("Par1"),
        props::Field<&TZPShape::par2_>("Par2"),
        props::Field<&TZPShape::par3_>("Par3"),
        props::Field<&TZPShape::masked_>("Masked"),
        props::Access<&TZPShape::ObMask, &TZPShape::SetObMask>("obMask"),
    });
}

TZPShapeEff::TZPShapeEff(TZPElement* parent) : TZPShape(parent) {}

namespace {

constexpr std::array<std::string_view, 1> kShapeEffParents{"TZPScreen"};
[[maybe_unused]] const bool kShapeEffRegistered = RegisterElementClass({.Id = TZPClassId::ShapeEff,
                                                                        .Name = "TZPShapeEff",
                                                                        .Props = &TZPShapeEff::Props,
                                                                        .Create = &MakeElement<TZPShapeEff>,
                                                                        .Parents = kShapeEffParents,
                                                                        .Base = TZPClassId::Shape,
                                                                        .HasBase = true});

}  // namespace

const TZPClass& TZPShapeEff::Class() const {
    return ClassOf(TZPClassId::ShapeEff);
}

// Binds like BoundMask: key 0 means none, and a failed lookup is repeated on the next call.
TZPElement* TZPShapeEff::BoundPicture() {
    if (obPicture_ != 0 && !pictureShape_ && Document()) pictureShape_ = Document()->ElementByKey(obPicture_);
    return pictureShape_;
}

TZPElement* TZPShapeEff::HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) {
    // Repeated from the base test, whose nullptr does not tell a refusal from a miss; without it a
    // refused shape could still be returned by the last line.
    if (Vis() ? !MousedVis() : !MousedNotVis()) return nullptr;
    if (TZPElement* hit = TZPShape::HitTest(layer, x, y, margin, threshold))
        return !Crop() || Inside(x, y, scale_) ? hit : nullptr;
    // Catches points the unscaled test missed: with SizeX 100 and Scale 2, a point 150 pixels
    // right of X is inside.
    return layer == Order() && Inside(x, y, scale_) ? this : nullptr;
}

void TZPShapeEff::Render(int32_t layer, uint32_t tint, double x, double y) {
    // Angle, Scale and Filter have no effect on an unmasked shape.
    if (!Masked()) {
        TZPShape::Render(layer, tint, x, y);
        return;
    }
    shim::canvas::ICanvas* canvas = Player().Canvas();
    if (!canvas || layer != Order()) return;
    TZPElement* mask = BoundMask();
    const bool maskTarget = mask && mask->IsKindOf("TZPShape") && static_cast<TZPShape*>(mask)->Masked() &&
                            static_cast<TZPShape*>(mask)->Target();
    // The picture gets its pixels only through a mask, so without a suitable one the raw target is
    // shown.
    const auto& texture = maskTarget && PictureTexture() ? PictureTexture() : Target();
    if (!texture) return;
    const double w = GetSizeX() * scale_, h = GetSizeY() * scale_;
    // The centre is taken from the scaled size, so at angle 0 the top-left corner stays put: a
    // left edge at 10 with SizeX 100 and Scale 2 gives w 200, cx 110 and a span of 10 to 210.
    const double cx = x + RX() + w / 2, cy = y + RY() + h / 2;
    const float angle = float(angle_ * kDegree);
    DrawTexture(*texture, shim::canvas::RotatedQuad(float(cx), float(cy), float(w), float(h), angle),
                DrawFx());
    // With Par1 at 0 the copy would lie exactly on the first one, so it is skipped. The copy has
    // its own fixed alpha and blend mode instead of the shape's.
    if (Filter() == TZPFilterType::flElBlur && Par1() != 0) {
        const float d = float(Par1());
        canvas->TexMap(*texture,
                       shim::canvas::RotatedQuad(float(cx) + d, float(cy) + d, float(w), float(h), angle),
                       shim::canvas::Color4(0x80FFFFFFu),
                       shim::canvas::TRectF{0, 0, float(texture->Width()), float(texture->Height())},
                       shim::canvas::kFxAlphaBlend);
    }
}

void TZPShapeEff::RenderChildren() {
    // With a mask also bound, RenderToTarget copies the window in memory instead. This call also
    // sets pictureShape_, which is used below.
    if (BoundPicture() && !BoundMask()) {
        // A shape cannot show its own target while drawing into it.
        if (const TZPShape* picture = Usable(pictureShape_);
            picture && picture != this && picture->Target()) {
            // The negative offset moves the window to the origin: with PictX 30, column 30 of the
            // picture lands in column 0. Drawn before the children so that they appear on top.
            DrawTexture(*picture->Target(),
                        shim::canvas::RectQuad(float(-pictX_), float(-pictY_), float(picture->GetSizeX()),
                                               float(picture->GetSizeY())),
                        shim::canvas::kFxReplace);
        }
    }
    TZPShape::RenderChildren();
}

void TZPShapeEff::RenderToTarget() {
    if (!EnsureTarget()) return;
    // BoundPicture has to run before pictureShape_ is read. A shape naming itself counts as having
    // no picture.
    const TZPShape* picture = BoundPicture() != this ? Usable(pictureShape_) : nullptr;
    TZPElement* mask = BoundMask();
    // With a picture alone, drawing the target is the whole job, as RenderChildren includes the
    // window. With a mask alone, the target is drawn and then read back as the colours. With both,
    // the target is left alone and the colours come from the picture shape.
    if (!(picture && mask)) {
        DrawIntoTarget();
        if (picture) return;
    }
    const TZPShape* maskShape = Usable(mask);
    if (!maskShape || !PictureTexture()) return;
    std::vector<uint32_t> alpha, colours;
    if (!ReadAtOwnSize(*maskShape, alpha)) return;
    if (picture) {
        // The window (PictX, PictY) of the picture shape's target, which must lie inside it.
        std::vector<uint32_t> source;
        // 64-bit so that neither the window sums nor pw * ph can overflow.
        const int64_t pw = picture->GetSizeX(), ph = picture->GetSizeY();
        // A window that sticks out is refused, not cut: for a picture 200 wide and a shape 100
        // wide, PictX may be 0 to 100, while 101 would need column 201.
        if (pictX_ < 0 || pictY_ < 0 || pictX_ + int64_t{GetSizeX()} > pw ||
            pictY_ + int64_t{GetSizeY()} > ph)
            return;
        // The target may have been made before the picture shape was resized; the row offsets
        // below hold only if the pixel count matches its present size.
        if (!picture->Target() || !Player().Canvas()->ReadPixels(picture->Target().get(), source) ||
            source.size() != size_t(pw * ph))
            return;
        colours.resize(size_t(GetSizeX()) * size_t(GetSizeY()));
        for (int32_t row = 0; row < GetSizeY(); ++row) {
            // Start of the window's row in the source: with pw 200, PictX 30 and PictY 10, row 2
            // starts at 12 * 200 + 30 = 2430.
            const auto from = source.begin() + (pictY_ + row) * pw + pictX_;
            std::copy(from, from + GetSizeX(), colours.begin() + int64_t{row} * GetSizeX());
        }
    } else if (!ReadAtOwnSize(*this, colours)) {
        return;
    }
    const size_t n = std::min(alpha.size(), colours.size());
    // The alpha is merged before filtering, so the filter works on the masked pixels.
    for (size_t i = 0; i < n; ++i) colours[i] = (alpha[i] & 0xFF000000u) | (colours[i] & 0xFFFFFF);
    ApplyFilter(Filter(), TPixelView{colours.data(), GetSizeX(), GetSizeY()}, Par1(), Par2(), Par3(),
                Player().Script().Host().Random());
    Player().Canvas()->WritePixels(*PictureTexture(), colours.data(), n);
}

// Reads the finished picture, filters it and writes it back, so repeated calls build on each
// other. The Filter property and Par1 to Par3 are not used here.
void TZPShapeEff::AddFilter(int32_t filter, double p1, double p2, double p3) {
    TZPElement* mask = BoundMask();
    if (!mask || !mask->IsKindOf("TZPShape") || !static_cast<TZPShape*>(mask)->Masked() ||
        !static_cast<TZPShape*>(mask)->Target() || !HasPicture())
        return;
    // Values past the last filter change nothing.
    if (filter < 0 || filter > static_cast<int32_t>(TZPFilterType::flElBlur)) return;
    std::vector<uint32_t> pixels;
    const size_t n = size_t(GetSizeX()) * size_t(GetSizeY());
    // The view below claims SizeX by SizeY pixels. After a resize from 100x100 to 120x100 without
    // a new RenderToTarget, the picture still holds 10000 pixels instead of 12000 and the call
    // does nothing.
    if (!Player().Canvas()->ReadPixels(PictureTexture().get(), pixels) || pixels.size() != n) return;
    ApplyFilter(static_cast<TZPFilterType>(filter), TPixelView{pixels.data(), GetSizeX(), GetSizeY()}, p1, p2,
                p3, Player().Script().Host().Random());
    Player().Canvas()->WritePixels(*PictureTexture(), pixels.data(), n);
}

std::vector<TZPProp> TZPShapeEff::Props() {
    // The shape's list first, then its own.
    return props::List({
        TZPShape::Props(),
        props::Field<&TZPShapeEff::angle_>("Angle"),
        props::Field<&TZPShapeEff::scale_>("Scale"),
        props::Access<&TZPShapeEff::ObPicture, &TZPShapeEff::SetObPicture>("obPicture"),
        props::Field<&TZPShapeEff::pictX_>("PictX"),
        props::Field<&TZPShapeEff::pictY_>("PictY"),
        props::Field<&TZPShapeEff::autoRender_>("AutoRender"),
        props::Field<&TZPShapeEff::filter_>("Filter", kFilterTypeNames),
    });
}

}  // namespace zp
