// SPDX-License-Identifier: MIT
#pragma once

#include "player/elements/picture_draw.h"
#include "player/scene/element.h"

namespace zp {

// An element showing one picture of the image cache, anchored, scaled, rotated, tinted and drawn with a draw
// effect code in its layer. Scale and angle are kept in thousandths.
class TZPImage : public TZPElement {
public:
    explicit TZPImage(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    // imImage: setting it asks the image cache for the picture's entry; it reads as the entry's name.
    std::string ImImage() const { return picture_.Name(); }
    void SetImImage(const std::string& v) { picture_.Set(Player(), v); }
    const TPictureRef& Picture() const { return picture_; }
    uint32_t DrawFx() const { return drawFx_; }
    TZPPosHor PosHor() const { return posHor_; }
    TZPPosVert PosVert() const { return posVert_; }
    // Stored as round(value x 1000), so they read back in thousandths.
    double Scale() const { return scale_ / 1000.0; }
    void SetScale(double v) { scale_ = RoundThousandths(v); }
    double Angle() const { return angle_ / 1000.0; }
    void SetAngle(double v) { angle_ = RoundThousandths(v); }
    int32_t ScaleThousandths() const { return scale_; }
    int32_t AngleThousandths() const { return angle_; }
    // hxColor is the low 24 bits of the ARGB colour, hxTrans its alpha byte.
    uint32_t HxColor() const { return colour_ & 0xFFFFFF; }
    void SetHxColor(uint32_t v) { colour_ = (colour_ & 0xFF000000u) | (v & 0xFFFFFF); }
    uint8_t HxTrans() const { return static_cast<uint8_t>(colour_ >> 24); }
    void SetHxTrans(uint8_t v) { colour_ = (colour_ & 0xFFFFFF) | uint32_t{v} << 24; }
    uint32_t Colour() const { return colour_; }
    int32_t Anim() const { return anim_; }
    // GetAlpha, GetPixel and the stars read the picture the image shows, when it is loaded.
    bool ImagePicture(TImagePicture& picture) const override;
    uint32_t PictureArgb(int frame, int x, int y) const override;
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    bool Interpol() const { return interpol_; }
    bool InterpolSc() const { return interpolSc_; }
    const std::string& TextId() const { return textId_; }

    static int32_t RoundThousandths(double v);

    // The picture's (pattern's) size scaled by Scale and ScaleX or ScaleY, rounded; 0 without a picture.
    int32_t GetSizeX() const override;
    int32_t GetSizeY() const override;
    // The anchored left (top) edge, plus the parent's absolute position.
    int32_t GetAbsX() const override;
    int32_t GetAbsY() const override;
    // Children first (placed from the picture's left and top edges), then the picture pixel under the point
    // on the rotated picture, widened by the margin, against the alpha threshold.
    TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) override;
    // The picture in its layer, then the children.
    void Render(int32_t layer, uint32_t tint, double x, double y) override;

private:
    // The scaled size as floats.
    double Width() const;
    double Height() const;
    // Whether the image itself can be hit at (x, y) (parent coordinates).
    bool HitsPicture(int32_t x, int32_t y, int32_t margin, uint8_t threshold) const;

    TPictureRef picture_;
    uint32_t drawFx_ = 1284;
    TZPPosHor posHor_ = TZPPosHor::phLeft;
    TZPPosVert posVert_ = TZPPosVert::pvTop;
    int32_t scale_ = 1000;
    int32_t angle_ = 0;
    int32_t anim_ = 0;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    uint32_t colour_ = 0xFFFFFFFF;
    bool interpol_ = true;
    bool interpolSc_ = true;
    std::string textId_;
};

}  // namespace zp
