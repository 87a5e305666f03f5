// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/element.h"

#include <memory>
#include <vector>

namespace shim::canvas {
class TCanvasImage;
class TCanvasTexture;
struct TQuad;
}  // namespace shim::canvas

namespace zp {

// A rectangular element: a filled box or pie, optionally clipping its children, or, masked, an off-screen
// picture of its children.
class TZPShape : public TZPElement {
public:
    explicit TZPShape(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    void SetSizeX(int32_t v) override { sizeX_ = v; }
    void SetSizeY(int32_t v) override { sizeY_ = v; }
    int32_t GetSizeX() const override { return sizeX_; }
    int32_t GetSizeY() const override { return sizeY_; }

    uint32_t DrawFx() const { return drawFx_; }
    // hxColor is the low 24 bits of the ARGB colour, hxTrans its alpha byte.
    uint32_t HxColor() const { return colour_ & 0xFFFFFF; }
    void SetHxColor(uint32_t v) { colour_ = (colour_ & 0xFF000000u) | (v & 0xFFFFFF); }
    uint8_t HxTrans() const { return static_cast<uint8_t>(colour_ >> 24); }
    void SetHxTrans(uint8_t v) { colour_ = (colour_ & 0xFFFFFF) | uint32_t{v} << 24; }
    uint32_t Colour() const { return colour_; }
    bool Crop() const { return crop_; }
    TZPShapeType ShapeType() const { return shapeType_; }
    double Par1() const { return par1_; }
    double Par2() const { return par2_; }
    double Par3() const { return par3_; }
    bool Masked() const { return masked_; }
    // The key of the masked shape that gives the alpha (obMask).
    int32_t ObMask() const { return obMask_; }
    void SetObMask(int32_t v) {
        obMask_ = v;
        mask_ = nullptr;
    }

    // Children first (only inside the rectangle with Crop), then the whole rectangle, edges included.
    TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) override;
    // The box or the pie in the shape's layer, then the children (clipped to the rectangle with Crop).
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    // Every layer of the children into the current target, the shape's top-left corner at (0, 0).
    virtual void RenderChildren();
    // The children drawn off-screen into the shape's render target; with a masked shape bound by obMask
    // (of the same size), the result takes that shape's alpha and becomes the picture a masked shape shows.
    void RenderToTarget() override;
    // The off-screen target and the picture made from it; nullptr until the first RenderToTarget.
    const std::shared_ptr<shim::canvas::TCanvasTexture>& Target() const { return target_; }
    const std::shared_ptr<shim::canvas::TCanvasTexture>& PictureTexture() const { return picture_; }

protected:
    // Whether (x, y) in the parent's coordinates lies in the rectangle of the shape's size times `scale`,
    // edges included.
    bool Inside(int32_t x, int32_t y, double scale = 1) const;
    // Makes the render target and the picture of the shape's size when there are none, when their size is
    // not the shape's or when the player released every render target; false when there is no target.
    bool EnsureTarget();
    // Clears the render target to the shape's colour with alpha 0 and draws the children into it.
    void DrawIntoTarget();
    // The element obMask names, bound at first use.
    TZPElement* BoundMask();
    // A shape whose picture can be used: masked, with a picture made since render targets were last
    // released. nullptr for any other element.
    static TZPShape* Usable(TZPElement* element);
    // The target read back as A8R8G8B8 of the shape's size; false when it is of another size or cannot be
    // read.
    bool ReadAtOwnSize(const TZPShape& shape, std::vector<uint32_t>& pixels) const;
    bool HasPicture() const;
    // Draws a texture whole onto the quad, white with the shape's alpha.
    void DrawTexture(const shim::canvas::TCanvasTexture& texture, const shim::canvas::TQuad& quad,
                     uint32_t drawFx) const;

private:
    void DrawPie(double left, double top);

    // Each shape owns its render target and picture: dropping one never disturbs another's. They are made
    // again after the player released every render target (its generation moved on).
    std::shared_ptr<shim::canvas::TCanvasTexture> target_;
    std::shared_ptr<shim::canvas::TCanvasTexture> picture_;
    uint32_t targetGeneration_ = 0;
    TZPElement* mask_ = nullptr;
    // The pie picture as last painted, and what it was painted for.
    std::shared_ptr<shim::canvas::TCanvasImage> pie_;
    int32_t pieWidth_ = 0, pieHeight_ = 0;
    double pieStart_ = 0, pieEnd_ = 0;

    uint32_t drawFx_ = 1284;
    uint32_t colour_ = 0xFFFFFFFF;
    int32_t sizeX_ = 100;
    int32_t sizeY_ = 100;
    bool crop_ = false;
    TZPShapeType shapeType_ = TZPShapeType::stBox;
    double par1_ = 0;
    double par2_ = 0;
    double par3_ = 0;
    bool masked_ = false;
    int32_t obMask_ = 0;
};

// A shape whose masked picture is rotated, scaled, windowed onto another shape's picture and filtered.
class TZPShapeEff : public TZPShape {
public:
    explicit TZPShapeEff(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    double Angle() const { return angle_; }
    double Scale() const { return scale_; }
    // The key of the masked shape shown through this one (obPicture); setting it drops the binding.
    int32_t ObPicture() const { return obPicture_; }
    void SetObPicture(int32_t v) {
        obPicture_ = v;
        pictureShape_ = nullptr;
    }
    int32_t PictX() const { return pictX_; }
    int32_t PictY() const { return pictY_; }
    bool AutoRender() const { return autoRender_; }
    TZPFilterType Filter() const { return filter_; }

    // The shape's hit test on the rectangle scaled by Scale (Angle is not taken into account).
    TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) override;
    // Unmasked as a shape; masked, the picture scaled by Scale and turned by Angle about its scaled centre
    // (with flElBlur a second, half-transparent copy Par1 pixels right and down).
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    // The window (PictX, PictY) onto the bound picture shape's target, then the children.
    void RenderChildren() override;
    // The target drawn (unless a picture shape and a mask are both bound: then the picture shape's window
    // is the colour source); with a usable mask the colours take its alpha, pass through Filter and become
    // the picture.
    void RenderToTarget() override;
    // One more filter on the picture as it stands, until the next RenderToTarget rebuilds it. Only with a
    // masked shape bound as the mask.
    void AddFilter(int32_t filter, double p1, double p2, double p3) override;

private:
    TZPElement* BoundPicture();

    TZPElement* pictureShape_ = nullptr;
    double angle_ = 0;
    double scale_ = 1.0;
    int32_t obPicture_ = 0;
    int32_t pictX_ = 0;
    int32_t pictY_ = 0;
    bool autoRender_ = true;
    TZPFilterType filter_ = TZPFilterType::flNone;
};

}  // namespace zp
