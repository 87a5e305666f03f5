// SPDX-License-Identifier: MIT
#include "player/elements/text.h"

#include "player/elements/picture_draw.h"
#include "player/media/image_cache.h"
#include "player/media/media_host.h"
#include "player/scene/db.h"
#include "player/scene/font.h"
#include "player/scene/player.h"
#include "player/script/wide_text.h"
#include "shim/canvas/canvas.h"
#include "shim/canvas/truetype_face.h"

#include <cmath>

namespace zp {

namespace {

// The size the Unicode picture is painted at; the picture is scaled to the font afterwards.
constexpr int kUnicodePixelSize = 30;

// One character of program text: a byte, or a wide escape with its 16-bit code. False at the end, and for
// an escape without its two bytes (which ends the text).
bool NextChar(std::string_view text, size_t& pos, uint32_t& code, size_t& length) {
    // pos is left alone and code and length are filled in just for a true result, so callers step
    // on with pos += length and must not use either after a false one.
    if (pos >= text.size()) return false;
    if (text[pos] != kWideEscape) {
        code = static_cast<unsigned char>(text[pos]);
        length = 1;
        return true;
    }
    if (pos + 2 >= text.size()) return false;
    // The low byte comes first: the bytes 0x10 0x04 after the escape give the code 0x0410.
    code = uint32_t(static_cast<unsigned char>(text[pos + 1])) |
           uint32_t(static_cast<unsigned char>(text[pos + 2])) << 8;
    length = 3;
    return true;
}

// The anchor of a box side: 0, the middle or the far end.
double AnchorOffset(int32_t size, uint8_t anchor) {
    // Dividing by 2.0 keeps the half pixel of an odd size: 101 gives 50.5. Values other than 0 and
    // 1 give the whole size.
    return anchor == 0 ? 0.0 : anchor == 1 ? size / 2.0 : double(size);
}

}  // namespace

TZPText::TZPText(TZPElement* parent) : TZPElement(parent) {}

// An element outside a document gets nullptr as well, so a font in hand also proves that
// Document() may be dereferenced. TextWidth and Wrap rely on that.
std::shared_ptr<TZPFont> TZPText::FontRef() const {
    return Document() ? Document()->Fonts().Find(font_) : nullptr;
}

double TZPText::GlyphScale(const TZPFont& font) const {
    const TZPIm* picture = Document() ? Document()->GlyphPicture() : nullptr;
    // The height test guards the division below. A scale of 0 makes every glyph measure as 0 wide.
    if (!picture || !picture->Texture || picture->Texture->PatternHeight() <= 0) return 0;
    // A text height of 24 over a glyph picture 32 high gives 0.75.
    return font.TextHeight(scale_) / picture->Texture->PatternHeight();
}

double TZPText::TextWidth(std::string_view s) const {
    const std::shared_ptr<TZPFont> font = FontRef();
    if (!font) return 0;
    if (!Document()->UnicodeMode()) return font->TextWidth(s, scale_);
    const double k = GlyphScale(*font);
    const auto& glyphs = Document()->Glyphs();
    double width = 0;
    size_t pos = 0, length = 0;
    uint32_t code = 0;
    // A code beyond the glyph table adds no width but is still stepped over. DrawGlyphLine skips
    // the same codes, so measured and drawn lines stay equally long.
    for (; NextChar(s, pos, code, length); pos += length)
        if (code < glyphs.size()) width += glyphs[code].Width * k;
    return width;
}

// Relayout sends text_ through SetText again, so the setters that change the layout may come in
// any order and the last one leaves prepared_ and lineCount_ right for the current values.
void TZPText::SetSizeX(int32_t v) {
    sizeX_ = v;
    Relayout();
}

void TZPText::SetFont(const std::string& v) {
    font_ = v;
    Relayout();
}

// SetText stores the looked-up text in text_, so clearing the id later keeps the text last found.
void TZPText::SetTextId(const std::string& v) {
    textId_ = v;
    Relayout();
}

void TZPText::SetAutoEnter(bool v) {
    autoEnter_ = v;
    Relayout();
}

void TZPText::SetEnEnter(bool v) {
    enEnter_ = v;
    Relayout();
}

void TZPText::SetAutoScale(bool v) {
    autoScale_ = v;
    Relayout();
}

// The scale changes every measured width, so the wrapping has to be done again, not just the
// drawing.
void TZPText::SetScale(double v) {
    scale_ = v;
    Relayout();
}

// Relayout passes text_ itself as v. The loop below eats its way through a working copy, while
// text_ keeps the whole text for the next layout.
void TZPText::SetText(const std::string& v) {
    lineCount_ = 1;
    std::string text = !textId_.empty() && Document() ? Document()->GetText(textId_) : v;
    text_ = text;
    const std::shared_ptr<TZPFont> font = FontRef();
    // Without EnEnter or a font the text stays one line. Wrap is called further down, so AutoEnter
    // has no effect here.
    if (!enEnter_ || !font) {
        prepared_ = text;
        return;
    }
    // Lines end at the two characters "\n", or at a CR LF that comes before one.
    prepared_.clear();
    while (!text.empty()) {
        const size_t escape = text.find("\\n");
        size_t end = text.size(), next = text.size();
        if (escape != std::string::npos) {
            // find gives the largest size_t when there is no CR LF, so the comparison then picks
            // the escape. Both separators are two characters long, hence end + 2: for ab\ncd the
            // end is 2, next is 4 and cd remains.
            const size_t crlf = text.find("\r\n");
            end = crlf < escape ? crlf : escape;
            next = end + 2;
        }
        prepared_.append(text, 0, end);
        // The last line gets its 0 byte too; Render counts these bytes to find the height of the
        // block.
        prepared_ += '\0';
        text.erase(0, next);
        ++lineCount_;
    }
    if (autoEnter_) Wrap(*font);
}

// Greedy wrapping: w is the width of the current line so far, and a word that is not first on its
// line is measured with a space in front. When such a word moves down, that space is overwritten
// by the 0 byte that ends the line above.
void TZPText::Wrap(const TZPFont& font) {
    lineCount_ = 1;
    std::string text = std::move(prepared_);
    prepared_.clear();
    const bool unicode = Document()->UnicodeMode();
    double w = 0;
    const double sw = TextWidth(" ");
    while (!text.empty()) {
        // The view needs its explicit length of 2, since a plain C string would end at the 0 byte.
        // Spaces and the line ends from SetText both count as separators here, so those lines are
        // flowed again to the width.
        const size_t sep = text.find_first_of(std::string_view(" \0", 2));
        const size_t wordLength = sep == std::string::npos ? text.size() : sep;
        std::string word = text.substr(0, wordLength);
        if (w != 0) word.insert(0, 1, ' ');
        const double ww = TextWidth(word);
        // With a box of 100 and w at 60, a word of 35 with its space fits and makes 95. A next one
        // of 30 would make 125, so it moves down and w becomes 30 less the 5 of a space, 25.
        if (w + ww <= sizeX_) {
            prepared_ += word;
            w += ww;
        } else if (ww <= sizeX_) {
            ++lineCount_;
            if (!word.empty() && word[0] == ' ') word[0] = '\0';
            prepared_ += word;
            w = ww - sw;
        } else if (w == 0 && !unicode) {
            // A word wider than the box starts its line whole and overflows.
            prepared_ += word;
            w = ww;
        } else {
            ++lineCount_;
            if (unicode) {
                // Broken per character at the box's edge.
                const double k = GlyphScale(font);
                const auto& glyphs = Document()->Glyphs();
                size_t pos = 0, length = 0;
                uint32_t code = 0;
                for (; NextChar(word, pos, code, length); pos += length) {
                    const double cw = code < glyphs.size() ? glyphs[code].Width * k : 0;
                    // The break goes in before the character that would cross the edge, and that
                    // character opens the new line: at 96 of 100 a glyph 6 wide leaves w at 6.
                    if (w + cw > sizeX_) {
                        prepared_ += '\0';
                        w = cw;
                    } else {
                        w += cw;
                    }
                    // Copies length bytes, so an escape stays together with its two code bytes.
                    prepared_.append(word, pos, length);
                }
            } else {
                // The word is wider than the box but the line already holds something, so it moves
                // down whole and overflows there.
                if (!word.empty() && word[0] == ' ') word[0] = '\0';
                prepared_ += word;
                w = ww - sw;
            }
        }
        // The separator goes away with its word; the next pass puts a space back when its word is
        // not the first on the line.
        text.erase(0, sep == std::string::npos ? text.size() : sep + 1);
    }
}

TValue TZPText::TextSz() const {
    const TZPDB* doc = Document();
    // The same test as in Render, so the width reported is that of the picture Render would draw.
    // uniScale_ gets its value during that draw.
    if (doc && doc->UnicodeMode() && (Player().FocusedText == this || uni_))
        return uniMade_ ? TValue::Float(uniWidth_ * uniScale_) : TValue::Integer(0);
    const std::shared_ptr<TZPFont> font = FontRef();
    // Measures text_ as one string, without its line breaks, and not the widest line of prepared_.
    return font ? TValue::Float(font->TextWidth(text_, scale_)) : TValue::Integer(0);
}

TZPElement* TZPText::HitTest(int32_t layer, int32_t x, int32_t y, int32_t, uint8_t) {
    // A shown element answers to MousedVis, a hidden one to MousedNotVis, so a hidden text can
    // still be hit.
    if (Vis() ? !MousedVis() : !MousedNotVis()) return nullptr;
    if (layer != Order()) return nullptr;
    // The sums are made in 64 bits so that a large position plus a large size cannot overflow.
    // With X 10 and a width of 100, both 10 and 110 are inside.
    const bool inside = x >= X() && x <= int64_t{X()} + sizeX_ && y >= Y() && y <= int64_t{Y()} + sizeY_;
    return inside ? this : nullptr;
}

// Render has checked the canvas before calling. The font serves only to set the size; the letters
// come from a TrueType face.
void TZPText::RenderUnicodePicture(const TZPFont& font, double x, double y) {
    shim::canvas::ICanvas& canvas = *Player().Canvas();
    if (!uniMade_ || (!text_.empty() && text_ != uniPainted_)) {
        // Painted again only when the text changed: the same text paints the same picture.
        uniMade_ = true;
        // Noted before the face is opened, so a face that will not open is not tried again at each
        // draw, but once a different, non-empty text arrives.
        uniPainted_ = text_;
        std::string face = FindMediaFile(".", "unicode\\unicode.ttf");
        std::string error;
        auto ttf =
            face.empty() ? nullptr : shim::canvas::TTrueTypeFace::Open(face, kUnicodePixelSize, &error);
        // The default face stands in when the media file is missing or cannot be opened.
        if (!ttf)
            ttf =
                shim::canvas::TTrueTypeFace::Open(shim::canvas::DefaultFacePath(), kUnicodePixelSize, &error);
        // The old picture and its size go first, so a failure below leaves nothing to draw and a
        // width of 0 for TEXTSZ.
        uniPicture_.reset();
        uniWidth_ = uniHeight_ = 0;
        if (ttf) {
            std::vector<uint8_t> coverage;
            ttf->PaintLine(WideFromProgramText(text_), uniWidth_, uniHeight_, coverage);
            if (uniWidth_ > 0 && uniHeight_ > 0) {
                // Coverage becomes the alpha of a white pixel, which lets colour 1 tint the
                // picture when it is drawn: 128 gives 0x80FFFFFF.
                std::vector<uint32_t> pixels(coverage.size());
                for (size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = coverage[i] ? uint32_t(coverage[i]) << 24 | 0xFFFFFF : 0;
                uniPicture_ = canvas.CreateImage(pixels.data(), uniWidth_, uniHeight_, 1, 1);
            }
        }
    }
    if (!uniPicture_ || uniHeight_ <= 0) return;
    // A text height of 20 over a picture 30 high gives 20 / 30 * 1.5 = 1.
    uniScale_ = font.TextHeight(scale_) / uniHeight_ * 1.5;
    const double k = uniScale_;
    // The middle of the picture goes on the anchor: with a box of 100 anchored at its middle and a
    // scaled width of 40, left lies 30 into the box. At anchor 0 half the picture hangs out of the
    // box.
    const double left = x + RX() + AnchorOffset(sizeX_, uint8_t(posHor_)) - uniWidth_ * k / 2;
    const double top = y + RY() + AnchorOffset(sizeY_, uint8_t(posVert_)) - uniHeight_ * k / 2;
    canvas.SetAntialias(true);
    canvas.DrawPattern(
        *uniPicture_, 0,
        shim::canvas::RectQuad(float(left), float(top), float(uniWidth_ * k), float(uniHeight_ * k)),
        shim::canvas::Color4(colour1_), shim::canvas::kFxAlphaBlend);
}

void TZPText::DrawGlyphLine(std::string_view line, double x, double y, double k) {
    const TZPIm* picture = Document()->GlyphPicture();
    if (!picture || !picture->Texture) return;
    const shim::canvas::TCanvasImage& glyphs = *picture->Texture;
    const auto& table = Document()->Glyphs();
    const double pw = glyphs.PatternWidth() * k, ph = glyphs.PatternHeight() * k;
    size_t pos = 0, length = 0;
    uint32_t code = 0;
    for (; NextChar(line, pos, code, length); pos += length) {
        // A glyph without width is neither drawn nor given room; the loop still steps past its
        // bytes.
        if (code >= table.size() || table[code].Width == 0) continue;
        // The draw call takes the centre of the glyph cell, so half the scaled cell is added to
        // the left and top edges. The advance below uses the table's width, which may differ from
        // the cell's.
        DrawPictureCentred(*Player().Canvas(), glyphs, table[code].Index, x + pw / 2, y + ph / 2, k, k, 0,
                           colour1_, drawFx_);
        x += table[code].Width * k;
    }
}

void TZPText::Render(int32_t layer, uint32_t tint, double x, double y) {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    const std::shared_ptr<TZPFont> font = FontRef();
    // Both alphas must be above 5, even where colour 1 alone is used. colour2_ starts at 0, so a
    // new text shows nothing until its second alpha is raised.
    if (canvas && layer == Order() && font && !prepared_.empty() && (colour1_ >> 24) > 5 &&
        (colour2_ >> 24) > 5) {
        const TZPDB* doc = Document();
        if (doc->UnicodeMode() && (Player().FocusedText == this || uni_)) {
            RenderUnicodePicture(*font, x, y);
        } else {
            // A text laid out without EnEnter has no closing 0 byte yet. It is added to prepared_
            // itself, so later draws find it there.
            if (prepared_.back() != '\0') prepared_ += '\0';
            const double h = font->TextHeight(scale_);
            int64_t n = 0;
            size_t pos = 0, length = 0;
            uint32_t code = 0;
            // The length test tells a line end from a wide escape whose code is 0.
            for (; NextChar(prepared_, pos, code, length); pos += length) n += code == 0 && length == 1;
            // An escape cut off at the end of the text can hide the closing byte from the count;
            // the floor of 1 keeps n - 1 from going negative.
            n = std::max<int64_t>(n, 1);
            // Three lines of 20 with an interval of 5 make 3 * 20 + 2 * 5 = 70, which starts 15
            // down when centred in a box of 100.
            const double block = double(n) * h + double(n - 1) * interval_;
            const double vOff = posVert_ == TZPPosVert::pvTop      ? 0
                                : posVert_ == TZPPosVert::pvCenter ? (sizeY_ - block) / 2
                                                                   : sizeY_ - block;
            TFontStyle style{colour1_, colour2_, drawFx_, shadow_, emboss_, shadColor_};
            const double k = doc->UnicodeMode() ? GlyphScale(*font) : 0;
            double lineOff = 0;
            size_t start = 0;
            while (start < prepared_.size()) {
                // The line runs to the next 0 byte that is not part of an escape.
                size_t end = start;
                while (end < prepared_.size() && prepared_[end] != '\0')
                    end += prepared_[end] == kWideEscape ? 3 : 1;
                // A step of 3 over a cut-off escape can land beyond the text.
                end = std::min(end, prepared_.size());
                // A view into prepared_, which must therefore not change inside this loop.
                const std::string_view line(prepared_.data() + start, end - start);
                const float lw = float(TextWidth(line));
                const double hOff = posHor_ == TZPPosHor::phLeft     ? 0
                                    : posHor_ == TZPPosHor::phCenter ? (sizeX_ - lw) / 2
                                                                     : sizeX_ - lw;
                const double px = x + RX() + hOff, py = y + RY() + lineOff + vOff;
                if (doc->UnicodeMode()) {
                    canvas->SetAntialias(true);
                    DrawGlyphLine(line, px, py, k);
                } else {
                    // Antialiasing is left off for unscaled text on whole pixels; a position such
                    // as 10.5, common when centring, switches it on.
                    canvas->SetAntialias(scale_ != 1 || px != std::floor(px) || py != std::floor(py));
                    font->Draw(*canvas, line, px, py, scale_, style);
                }
                lineOff += h + interval_;
                // Skips the 0 byte. An empty line draws nothing but has still moved lineOff down.
                start = end + 1;
            }
        }
    }
    // Outside the condition, so an empty, faint or fontless text still draws its children.
    TZPElement::Render(layer, tint, x, y);
}

bool TZPText::ClassSpecialVar(const std::string& name, TValue& v) const {
    if (name == "TEXTSZ") {
        v = TextSz();
    } else if (name == "LINECOUNT") {
        v = TValue::Integer(LineCount());
    } else {
        return false;
    }
    return true;
}

namespace {

constexpr std::array<std::string_view, 5> kTextParents{"TZPScreen", "TZPImage", "TZPText", "TZPShape",
                                                       "TZPShapeEff"};
// The constant exists for the call in its initialiser, which registers the class during static
// initialisation.
[[maybe_unused]] const bool kTextRegistered = RegisterElementClass({.Id = TZPClassId::Text,
                                                                    .Name = "TZPText",
                                                                    .Props = &TZPText::Props,
                                                                    .Create = &MakeElement<TZPText>,
                                                                    .Parents = kTextParents,
                                                                    .PositionSaved = false});

}  // namespace

const TZPClass& TZPText::Class() const {
    return ClassOf(TZPClassId::Text);
}

// Properties that affect the layout go through their setters and so lay the text out again. Those
// written straight to a field, such as Interval, PosHor or Uni, are read at each draw and need no
// new layout.
std::vector<TZPProp> TZPText::Props() {
    return props::WithBase({
        props::Field<&TZPText::drawFx_>("hxDrawFx"),
        props::Access<&TZPText::HxColor1, &TZPText::SetHxColor1>("hxColor1"),
        props::Access<&TZPText::HxTrans1, &TZPText::SetHxTrans1>("hxTrans1"),
        props::Access<&TZPText::HxColor2, &TZPText::SetHxColor2>("hxColor2"),
        props::Access<&TZPText::HxTrans2, &TZPText::SetHxTrans2>("hxTrans2"),
        props::MousedNotVis(),
        props::ElementEvents(),
        props::MousedVis(),
        props::NoMsZPDB(),
        props::Order(),
        props::RX(),
        props::RY(),
        props::Access<&TZPText::GetSizeX, &TZPText::SetSizeX>("SizeX"),
        props::Access<&TZPText::GetSizeY, &TZPText::SetSizeY>("SizeY"),
        props::Access<&TZPText::Font, &TZPText::SetFont>("Font"),
        props::Field<&TZPText::posHor_>("PosHor", kPosHorNames),
        props::Field<&TZPText::posVert_>("PosVert", kPosVertNames),
        props::Access<&TZPText::TextId, &TZPText::SetTextId>("TextId"),
        props::Access<&TZPText::AutoEnter, &TZPText::SetAutoEnter>("AutoEnter"),
        props::Access<&TZPText::EnEnter, &TZPText::SetEnEnter>("EnEnter"),
        props::Access<&TZPText::AutoScale, &TZPText::SetAutoScale>("AutoScale"),
        props::Field<&TZPText::interval_>("Interval"),
        props::Access<&TZPText::Text, &TZPText::SetText>("Text"),
        props::Access<&TZPText::Scale, &TZPText::SetScale>("Scale"),
        props::Tag(),
        props::NotSave(),
        props::Field<&TZPText::shadColor_>("hxShadColor"),
        props::Field<&TZPText::emboss_>("Emboss"),
        props::Field<&TZPText::shadow_>("Shadow"),
        props::Field<&TZPText::uni_>("Uni"),
    });
}

}  // namespace zp
