// SPDX-License-Identifier: MIT
#pragma once

#include "player/element.h"

namespace zp {

// A text in a box, taken literally or from the document's texts by id, drawn with a bitmap font in a
// two-colour gradient.
class TZPText : public TZPElement {
public:
    explicit TZPText(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    void SetSizeX(int32_t v) override { sizeX_ = v; }
    void SetSizeY(int32_t v) override { sizeY_ = v; }
    int32_t GetSizeX() const override { return sizeX_; }
    int32_t GetSizeY() const override { return sizeY_; }

    uint32_t DrawFx() const { return drawFx_; }
    // Colour 1 (top) and colour 2 (bottom): hxColorN is the low 24 bits of the ARGB colour, hxTransN its
    // alpha byte.
    uint32_t HxColor1() const { return colour1_ & 0xFFFFFF; }
    void SetHxColor1(uint32_t v) { colour1_ = (colour1_ & 0xFF000000u) | (v & 0xFFFFFF); }
    uint8_t HxTrans1() const { return static_cast<uint8_t>(colour1_ >> 24); }
    void SetHxTrans1(uint8_t v) { colour1_ = (colour1_ & 0xFFFFFF) | uint32_t{v} << 24; }
    uint32_t HxColor2() const { return colour2_ & 0xFFFFFF; }
    void SetHxColor2(uint32_t v) { colour2_ = (colour2_ & 0xFF000000u) | (v & 0xFFFFFF); }
    uint8_t HxTrans2() const { return static_cast<uint8_t>(colour2_ >> 24); }
    void SetHxTrans2(uint8_t v) { colour2_ = (colour2_ & 0xFFFFFF) | uint32_t{v} << 24; }
    uint32_t Colour1() const { return colour1_; }
    uint32_t Colour2() const { return colour2_; }
    const std::string& Font() const { return font_; }
    void SetFont(const std::string& v) { font_ = v; }
    TZPPosHor PosHor() const { return posHor_; }
    TZPPosVert PosVert() const { return posVert_; }
    const std::string& TextId() const { return textId_; }
    void SetTextId(const std::string& v) { textId_ = v; }
    bool AutoEnter() const { return autoEnter_; }
    void SetAutoEnter(bool v) { autoEnter_ = v; }
    bool EnEnter() const { return enEnter_; }
    void SetEnEnter(bool v) { enEnter_ = v; }
    bool AutoScale() const { return autoScale_; }
    void SetAutoScale(bool v) { autoScale_ = v; }
    double Interval() const { return interval_; }
    const std::string& Text() const { return text_; }
    void SetText(const std::string& v) { text_ = v; }
    double Scale() const { return scale_; }
    void SetScale(double v) { scale_ = v; }
    uint32_t ShadColor() const { return shadColor_; }
    bool Emboss() const { return emboss_; }
    bool Shadow() const { return shadow_; }
    bool Uni() const { return uni_; }

    // LINECOUNT: the lines of the laid-out text.
    int32_t LineCount() const { return lineCount_; }
    // TEXTSZ: the width of the text as drawn; a text without a font has none.
    TValue TextSz() const { return TValue::Integer(0); }

private:
    uint32_t drawFx_ = 1284;
    uint32_t colour1_ = 0xFFFFFFFF;
    uint32_t colour2_ = 0;
    int32_t sizeX_ = 100;
    int32_t sizeY_ = 100;
    std::string font_;
    TZPPosHor posHor_ = TZPPosHor::phLeft;
    TZPPosVert posVert_ = TZPPosVert::pvTop;
    std::string textId_;
    bool autoEnter_ = false;
    bool enEnter_ = false;
    bool autoScale_ = false;
    double interval_ = 0;
    std::string text_;
    double scale_ = 1.0;
    uint32_t shadColor_ = 0;
    bool emboss_ = false;
    bool shadow_ = false;
    bool uni_ = false;
    int32_t lineCount_ = 0;
};

}  // namespace zp
