// SPDX-License-Identifier: MIT
#include "player/shape.h"

#include "player/convert.h"
#include "player/db.h"
#include "player/pie.h"
#include "player/player.h"
#include "shim/canvas/canvas.h"

#include <algorithm>

namespace zp {

TZPShape::TZPShape(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPShape::Class() const {
    return ClassOf(TZPClassId::Shape);
}

// Both edges count as inside: at X 10 with size 20, x from 10 to 30 is accepted. The sums are made
// in 64 bits so a position near the int32 limit can't overflow, and a negative size contains no
// point.
bool TZPShape::Inside(int32_t x, int32_t y) const {
    return x >= X() && x <= int64_t{X()} + sizeX_ && y >= Y() && y <= int64_t{Y()} + sizeY_;
}

TZPElement* TZPShape::HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) {
    // Visible and hidden shapes each have their own switch for taking the mouse. When it is off,
    // nothing below is asked either, so the children are out of reach as well.
    if (Vis() ? !MousedVis() : !MousedNotVis()) return nullptr;
    // What the base class finds goes before the shape's own box. A cropping shape drops a hit
    // outside its box, in line with the clip that Render sets; the box itself answers only for the
    // layer equal to Order().
    if (TZPElement* hit = TZPElement::HitTest(layer, x, y, margin, threshold))
        return !crop_ || Inside(x, y) ? hit : nullptr;
    return layer == Order() && Inside(x, y) ? this : nullptr;
}

void TZPShape::DrawPie(double left, double top) {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    // Without a canvas or a positive size there is nothing to paint, and PaintPie is never called
    // with an empty area.
    if (!canvas || sizeX_ <= 0 || sizeY_ <= 0) return;
    // Painted again only when the size or the angles changed since the last draw.
    if (!pie_ || pieWidth_ != sizeX_ || pieHeight_ != sizeY_ || pieStart_ != par1_ || pieEnd_ != par2_) {
        const std::vector<uint32_t> pixels = PaintPie(sizeX_, sizeY_, par1_, par2_);
        pie_ = canvas->CreateImage(pixels.data(), sizeX_, sizeY_, 1, 1);
        pieWidth_ = sizeX_;
        pieHeight_ = sizeY_;
        pieStart_ = par1_;
        pieEnd_ = par2_;
    }
    // When no image could be made, the !pie_ test above tries again at the next draw.
    if (!pie_) return;
    // par3_ scales the finished image and the colour is applied here as well, so changing either
    // needs no repaint: size 100 with par3_ 0.5 draws 50 wide from the same left edge.
    canvas->DrawPattern(
        *pie_, 0,
        shim::canvas::RectQuad(float(left), float(top), float(sizeX_ * par3_), float(sizeY_ * par3_)),
        shim::canvas::Color4(colour_), shim::canvas::kFxAlphaBlend);
}

void TZPShape::Render(int32_t layer, uint32_t tint, double x, double y) {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    const double left = RoundHalfEven32(x + RX()), top = RoundHalfEven32(y + RY());
    shim::canvas::TRect saved;
    const bool clip = crop_ && canvas;
    if (clip) {
        saved = canvas->ClipRect();
        // A negative size puts right before left, so the rectangle below sorts each pair with min
        // and max.
        const int64_t right = int64_t(left) + sizeX_, bottom = int64_t(top) + sizeY_;
        shim::canvas::TRect r{int32_t(std::min<int64_t>(int64_t(left), right)),
                              int32_t(std::min<int64_t>(int64_t(top), bottom)),
                              Wrap32(std::max<int64_t>(int64_t(left), right)),
                              Wrap32(std::max<int64_t>(int64_t(top), bottom))};
        // Narrows the box to the clip already in force, so a nested cropping shape can't draw
        // outside its parent's.
        r.left = std::max(r.left, saved.left);
        r.top = std::max(r.top, saved.top);
        // Keeps right from falling below left when the two don't meet: a box from 50 to 90 under a
        // clip from 0 to 40 becomes 50 to 50, which is empty and not inverted.
        r.right = std::max(r.left, std::min(r.right, saved.right));
        r.bottom = std::max(r.top, std::min(r.bottom, saved.bottom));
        canvas->SetClipRect(r);
    }
    // Render runs once per layer, so the body is painted only in the shape's own one, and before
    // the base call, which puts it under what that call draws in the same layer. An alpha of 5 or
    // less is not drawn.
    if (canvas && layer == Order() && (colour_ >> 24) > 5 && !masked_) {
        if (shapeType_ == TZPShapeType::stBox)
            canvas->FillRect(float(left), float(top), float(sizeX_), float(sizeY_), colour_, drawFx_);
        else
            DrawPie(left, top);
    }
    // A masked shape skips this, since its children were already drawn into the texture by
    // RenderToTarget and would otherwise appear twice.
    if (!masked_) TZPElement::Render(layer, tint, x, y);
    if (masked_ && canvas && layer == Order()) {
        // The picture made off-screen, whole, white with the shape's alpha.
        const auto& texture = picture_ ? picture_ : target_;
        if (texture) {
            canvas->TexMap(
                *texture,
                shim::canvas::RectQuad(float(x + RX()), float(y + RY()), float(sizeX_), float(sizeY_)),
                shim::canvas::Color4((colour_ & 0xFF000000u) | 0xFFFFFF),
                shim::canvas::TRectF{0, 0, float(texture->Width()), float(texture->Height())}, drawFx_);
        }
    }
    // The clip belongs to the canvas, so leaving it narrowed would also cut whatever is drawn
    // next.
    if (clip) canvas->SetClipRect(saved);
}

// Draws the children with the shape's corner at 0,0 of the texture, the offset -RX(), -RY()
// cancelling its position. It calls the base Render by name because the shape's own override draws
// no children while masked_ is set. The 64-bit counter can step past a highest layer at the int32
// limit.
void TZPShape::RenderChildren() {
    for (int64_t layer = LayerLow(); layer <= LayerHigh(); ++layer)
        TZPElement::Render(static_cast<int32_t>(layer), 0xFFFFFFFFu, -RX(), -RY());
}

void TZPShape::RenderToTarget() {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    if (!canvas) return;
    using shim::canvas::ETextureUsage;
    // A changed generation number means the textures are made again even when the size still fits.
    const bool stale = targetGeneration_ != Player().RenderTargetGeneration;
    if (!target_ || stale || target_->Width() != sizeX_ || target_->Height() != sizeY_) {
        // Both are dropped together, so target_ and picture_ always share one size and generation.
        target_.reset();
        picture_.reset();
        targetGeneration_ = Player().RenderTargetGeneration;
        if (sizeX_ > 0 && sizeY_ > 0)
            target_ = canvas->CreateTexture(sizeX_, sizeY_, ETextureUsage::RenderTarget);
        if (target_) picture_ = canvas->CreateTexture(sizeX_, sizeY_, ETextureUsage::Dynamic);
    }
    if (!target_) return;
    // Kept so that drawing goes on where it was once this shape is done.
    const std::shared_ptr<shim::canvas::TCanvasTexture> previous = canvas->RenderTarget();
    if (!canvas->SetRenderTarget(target_)) return;
    // Fills with the shape's colour at alpha 0, so places that no child covers stay transparent.
    canvas->Clear(colour_ & 0xFFFFFF);
    RenderChildren();
    canvas->SetRenderTarget(previous);

    // Looked up by key only while mask_ is unset, and tried again on each call until the element
    // is found.
    if (obMask_ != 0 && !mask_ && Document()) mask_ = Document()->ElementByKey(obMask_);
    // The kind test has to come before the cast below, as the key may name an element of another
    // class.
    if (!mask_ || !mask_->IsKindOf("TZPShape") || !picture_) return;
    const auto* mask = static_cast<const TZPShape*>(mask_);
    // The mask must be a masked shape itself, because its textures come from its own run of this
    // method. Its target is read as it stands now, so a mask drawn later in the same frame
    // contributes its earlier picture.
    if (!mask->masked_ || !mask->picture_ || !mask->target_) return;
    // Both read back as A8R8G8B8 of the shape's size; a mask of another size is not used.
    if (mask->target_->Width() != sizeX_ || mask->target_->Height() != sizeY_) return;
    std::vector<uint32_t> alpha, own;
    if (!canvas->ReadPixels(mask->target_.get(), alpha) || !canvas->ReadPixels(target_.get(), own)) return;
    const size_t n = std::min(alpha.size(), own.size());
    // The mask's alpha replaces the shape's own and is not multiplied with it: mask 0x80112233
    // over 0xFF445566 gives 0x80445566.
    for (size_t i = 0; i < n; ++i) own[i] = (alpha[i] & 0xFF000000u) | (own[i] & 0xFFFFFF);
    // The result goes to picture_ and target_ is left as drawn, because another shape using this
    // one as its mask reads target_.
    canvas->WritePixels(*picture_, own.data(), n);
}

// Field entries bind a member directly, while Access entries go through a getter and setter pair.
// WithBase then joins this list with the base properties.
std::vector<TZPProp> TZPShape::Props() {
    std::vector<TZPProp> own{
        props::Field<&TZPShape::drawFx_>("hxDrawFx"),
        props::Access<&TZPShape::HxColor, &TZPShape::SetHxColor>("hxColor"),
        props::Access<&TZPShape::HxTrans, &TZPShape::SetHxTrans>("hxTrans"),
        props::MousedNotVis(),
        props::Event<evVarRS>("exVarRS"),
        props::Event<evInit>("exInit"),
        props::Event<evAfterLoad>("exAfterLoad"),
        props::Event<evMouseIn>("exMouseIn"),
        props::Event<evMouseOut>("exMouseOut"),
        props::Event<evMouseMove>("exMouseMove"),
        props::Event<evMouseDown>("exMouseDown"),
        props::Event<evMouseUp>("exMouseUp"),
        props::Event<evUpdate>("exUpdate"),
        props::Event<evProcess>("exProcess"),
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
    };
    return props::WithBase(std::move(own));
}

TZPShapeEff::TZPShapeEff(TZPElement* parent) : TZPShape(parent) {}

const TZPClass& TZPShapeEff::Class() const {
    return ClassOf(TZPClassId::ShapeEff);
}

std::vector<TZPProp> TZPShapeEff::Props() {
    // The shape's list first, then its own.
    std::vector<TZPProp> all = TZPShape::Props();
    const std::vector<TZPProp> own{
        props::Field<&TZPShapeEff::angle_>("Angle"),
        props::Field<&TZPShapeEff::scale_>("Scale"),
        props::Access<&TZPShapeEff::ObPicture, &TZPShapeEff::SetObPicture>("obPicture"),
        props::Field<&TZPShapeEff::pictX_>("PictX"),
        props::Field<&TZPShapeEff::pictY_>("PictY"),
        props::Field<&TZPShapeEff::autoRender_>("AutoRender"),
        props::Field<&TZPShapeEff::filter_>("Filter", kFilterTypeNames),
    };
    // Appended directly, without WithBase: the shape's list has already been through it, and a
    // second pass would bring in the base properties twice.
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

}  // namespace zp
