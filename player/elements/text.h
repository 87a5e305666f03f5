// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/element.h"

#include <memory>
#include <string_view>
#include <vector>

namespace shim::canvas {
class TCanvasImage;
}

namespace zp {

class TZPFont;

// A text in a box, taken literally or from the document's texts by id, drawn with a bitmap font in a
// two-colour gradient.
class TZPText : public TZPElement {
public:
    explicit TZPText(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    // Both store; the width runs the layout again.
    void SetSizeX(int32_t v) override;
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
    void SetFont(const std::string& v);
    TZPPosHor PosHor() const { return posHor_; }
    TZPPosVert PosVert() const { return posVert_; }
    const std::string& TextId() const { return textId_; }
    // Sets the text of the id (the text as it stands when the id is empty).
    void SetTextId(const std::string& v);
    bool AutoEnter() const { return autoEnter_; }
    void SetAutoEnter(bool v);
    bool EnEnter() const { return enEnter_; }
    void SetEnEnter(bool v);
    bool AutoScale() const { return autoScale_; }
    void SetAutoScale(bool v);
    double Interval() const { return interval_; }
    const std::string& Text() const { return text_; }
    // The text (the document's text of TextId instead, when that is set), laid out: broken at the two
    // characters "\n" (or a CR LF before one) with EnEnter, then wrapped to SizeX with AutoEnter. Lines end
    // with a 0 byte in the prepared text.
    void SetText(const std::string& v);
    const std::string& Prepared() const { return prepared_; }
    double Scale() const { return scale_; }
    void SetScale(double v);
    uint32_t ShadColor() const { return shadColor_; }
    bool Emboss() const { return emboss_; }
    bool Shadow() const { return shadow_; }
    bool Uni() const { return uni_; }

    // LINECOUNT: the lines of the laid-out text.
    int32_t LineCount() const { return lineCount_; }
    // TEXTSZ: the width of the text as drawn (integer 0 without a font, and for a text drawn through the
    // Unicode picture before its first draw).
    TValue TextSz() const;
    const std::string* TypedText() const override { return &text_; }
    void SetTypedText(const std::string& text) override { SetText(text); }
    // The width of a string in the element's font at Scale; in Unicode mode the glyph table's widths.
    double TextWidth(std::string_view s) const;

    // The text itself inside its box, edges included, in its layer; children are never hit.
    TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) override;
    // In its layer: the lines in the bitmap font (or from the glyph picture in Unicode mode), aligned in the
    // box; the focused text and Uni texts in Unicode mode as one TrueType picture centred on the anchor.
    // Then the children in every layer.
    void Render(int32_t layer, uint32_t tint, double x, double y) override;


protected:
    bool ClassSpecialVar(const std::string& name, TValue& v) const override;

private:
    std::shared_ptr<TZPFont> FontRef() const;
    // font height of "W" / glyph picture height: the Unicode glyphs' scale; 0 without a glyph picture.
    double GlyphScale(const TZPFont& font) const;
    void Relayout() { SetText(text_); }
    void Wrap(const TZPFont& font);
    void RenderUnicodePicture(const TZPFont& font, double x, double y);
    void DrawGlyphLine(std::string_view line, double x, double y, double k);

    std::string prepared_;
    // The Unicode picture: the text it shows and its size.
    std::shared_ptr<shim::canvas::TCanvasImage> uniPicture_;
    std::string uniPainted_;
    bool uniMade_ = false;
    int uniWidth_ = 0, uniHeight_ = 0;
    double uniScale_ = 0;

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
