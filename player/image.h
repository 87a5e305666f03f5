// SPDX-License-Identifier: MIT
#pragma once

#include "player/element.h"

namespace zp {

// An element showing one picture of the image cache, anchored, scaled, rotated, tinted and drawn with a draw
// effect code in its layer. Scale and angle are kept in thousandths.
class TZPImage : public TZPElement {
public:
    explicit TZPImage(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    // The picture's name (imImage).
    const std::string& ImImage() const { return image_; }
    void SetImImage(const std::string& v) { image_ = v; }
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
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    bool Interpol() const { return interpol_; }
    bool InterpolSc() const { return interpolSc_; }
    const std::string& TextId() const { return textId_; }

    static int32_t RoundThousandths(double v);

private:
    std::string image_;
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
