// SPDX-License-Identifier: MIT
#include "player/elements/image.h"

#include "player/media/image_cache.h"
#include "player/scene/convert.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

#include <algorithm>
#include <cmath>

namespace zp {

// Draws one cached picture as an element and answers for its size, its pixels and hits on it. X
// and Y name an edge or the centre of the picture according to the anchors, so drawing, hit
// testing and absolute positions each convert them before use, and children are placed from the
// left and top edges. The size and pixel queries use the picture only if it is already loaded and
// otherwise give zero; Render is the method here that asks for loading. Angle and Scale are held
// as whole thousandths and divided when read.
TZPImage::TZPImage(TZPElement* parent) : TZPElement(parent) {}

// Reports the unscaled size of one pattern with the number of patterns. Without a loaded picture
// it returns false and leaves the argument untouched.
bool TZPImage::ImagePicture(TImagePicture& picture) const {
    const shim::canvas::TCanvasImage* loaded = picture_.Loaded();
    if (!loaded) return false;
    picture.Width = loaded->PatternWidth();
    picture.Height = loaded->PatternHeight();
    picture.Frames = loaded->PatternCount();
    picture.Frame = anim_;
    return true;
}

uint32_t TZPImage::PictureArgb(int frame, int x, int y) const {
    const shim::canvas::TCanvasImage* loaded = picture_.Loaded();
    shim::canvas::ICanvas* canvas = Player().Canvas();
    std::vector<uint32_t> pixels;
    // The whole pattern is read back for a single pixel, so each call costs as much as the pattern
    // is large.
    if (!loaded || !canvas || !canvas->ReadPattern(*loaded, frame, pixels)) return 0;
    const size_t at =
        static_cast<size_t>(y) * static_cast<size_t>(loaded->PatternWidth()) + static_cast<size_t>(x);
    // Pixels lie row by row: x 3, y 2 in a pattern 64 wide is index 131. Only the index is
    // bounded, so x must already be within the width or the pixel comes from another row.
    return at < pixels.size() ? pixels[at] : 0;
}

namespace {

constexpr std::array<std::string_view, 5> kImageParents{"TZPScreen", "TZPImage", "TZPAnKey", "TZPShape",
                                                        "TZPShapeEff"};
[[maybe_unused]] const bool kImageRegistered = RegisterElementClass({.Id = TZPClassId::Image,
                                                                     .Name = "TZPImage",
                                                                     .Props = &TZPImage::Props,
                                                                     .Create = &MakeElement<TZPImage>,
                                                                     .Parents = kImageParents,
                                                                     .PositionSaved = false});

}  // namespace

const TZPClass& TZPImage::Class() const {
    return ClassOf(TZPClassId::Image);
}

int32_t TZPImage::RoundThousandths(double v) {
    // Halves away from zero: 1.2345 is stored as 1235.
    return RoundHalfAway32(v * 1000.0);
}

// Both factors apply: a pattern 200 wide with Scale 0.5 and ScaleX 1.5 measures 150.
double TZPImage::Width() const {
    const shim::canvas::TCanvasImage* picture = picture_.Loaded();
    return picture ? picture->PatternWidth() * Scale() * scaleX_ : 0.0;
}

double TZPImage::Height() const {
    const shim::canvas::TCanvasImage* picture = picture_.Loaded();
    return picture ? picture->PatternHeight() * Scale() * scaleY_ : 0.0;
}

int32_t TZPImage::GetSizeX() const {
    // Halves go to the even neighbour: 100.5 gives 100 and 101.5 gives 102.
    return RoundHalfEven32(Width());
}

int32_t TZPImage::GetSizeY() const {
    return RoundHalfEven32(Height());
}

int32_t TZPImage::GetAbsX() const {
    const int32_t x = AnchoredEdge(X(), GetSizeX(), posHor_);
    // The parent's position already includes its own ancestors. The sum is made in 64 bits and
    // then wrapped, which avoids signed overflow.
    return ParentElement() ? Wrap32(int64_t{ParentElement()->GetAbsX()} + x) : x;
}

int32_t TZPImage::GetAbsY() const {
    const int32_t y = AnchoredEdge(Y(), GetSizeY(), posVert_);
    return ParentElement() ? Wrap32(int64_t{ParentElement()->GetAbsY()} + y) : y;
}

TZPElement* TZPImage::HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) {
    // Children lie relative to the picture's left and top edges.
    int64_t cx = x, cy = y;
    if (picture_.Loaded()) {
        const int64_t w = RoundHalfEven32(Width()), h = RoundHalfEven32(Height());
        if (posHor_ == TZPPosHor::phCenter) cx += w / 2;
        // Moving the point forward equals moving the children back: with a right-anchored picture
        // 100 wide, a point at 210 is tested against them as 310.
        if (posHor_ == TZPPosHor::phRight) cx += w;
        if (posVert_ == TZPPosVert::pvCenter) cy += h / 2;
        if (posVert_ == TZPPosVert::pvBottom) cy += h;
    }
    if (TZPElement* hit = TZPElement::HitTest(layer, Wrap32(cx), Wrap32(cy), margin, threshold)) return hit;
    // Tested after the children, so they can be hit in layers other than the image's own. A
    // visible image needs MousedVis and a hidden one MousedNotVis.
    if (layer != Order() || (Vis() ? !MousedVis() : !MousedNotVis())) return nullptr;
    return HitsPicture(x, y, margin, threshold) ? this : nullptr;
}

bool TZPImage::HitsPicture(int32_t x, int32_t y, int32_t margin, uint8_t threshold) const {
    const shim::canvas::TCanvasImage* picture = picture_.Loaded();
    // A scale of 0 has to be refused here because the scale is a divisor further down.
    if (!picture || scale_ == 0) return false;
    // Scale alone sizes the test box (not ScaleX, ScaleY nor the pattern shown).
    const int64_t sw = RoundHalfEven32(picture->PatternWidth() * (scale_ / 1000.0));
    const int64_t sh = RoundHalfEven32(picture->PatternHeight() * (scale_ / 1000.0));
    if (sw == 0 || sh == 0) return false;
    // The margin widens the box on both sides: 100 with a margin of 5 becomes 110.
    const int64_t bw = sw + 2 * int64_t{margin}, bh = sh + 2 * int64_t{margin};
    int64_t cx = X(), cy = Y();
    // The image turns about its centre, so the anchored position is first changed into the centre
    // of the box.
    if (posHor_ == TZPPosHor::phLeft) cx += bw / 2;
    if (posHor_ == TZPPosHor::phRight) cx -= bw / 2;
    if (posVert_ == TZPPosVert::pvTop) cy += bh / 2;
    if (posVert_ == TZPPosVert::pvBottom) cy -= bh / 2;
    const int64_t dx = x - cx, dy = y - cy, m = std::max(bw, bh) / 2;
    // A cheap test against a square of the longer side comes before the square root and the
    // trigonometry.
    if (dx < -m || dx > m || dy < -m || dy > m) return false;
    // The point turned back by the image's angle, in the box's own axes.
    const double r = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    const double t = std::atan2(double(dy), double(dx)) - angle_ / 1000.0 * kDegree;
    const double u = r * std::cos(t) + double(bw / 2), v = r * std::sin(t) + double(bh / 2);
    if (!(u >= 0 && u < double(bw) && v >= 0 && v < double(bh))) return false;
    // Dividing by the scale leads from the box back to picture pixels: at scale_ 500, u 30 is
    // pixel 60.
    const int32_t px = RoundHalfEven32(u * 1000.0 / scale_), py = RoundHalfEven32(v * 1000.0 / scale_);
    // The comparison is strict, so with threshold 0 a wholly transparent pixel is still no hit.
    return picture->PatternAlpha(0, px, py) > threshold;
}

void TZPImage::Render(int32_t layer, uint32_t tint, double x, double y) {
    if (!Loaded()) LoadResources();
    TZPPlayer& player = Player();
    picture_.LoadDeferred(player);
    // The shared pointer held here keeps the picture alive until the drawing is done.
    const std::shared_ptr<shim::canvas::TCanvasImage> picture = picture_.Texture(player);
    // Read after the loading calls, since both sizes are 0 while no picture is loaded.
    const double w = Width(), h = Height();
    shim::canvas::ICanvas* canvas = player.Canvas();
    // An image with an alpha of 5 or less is not drawn, but its children below still are.
    if (picture && canvas && layer == Order() && (colour_ >> 24) > 5) {
        canvas->SetAntialias(true);
        double cx = x + RX(), cy = y + RY();
        if (posHor_ == TZPPosHor::phLeft) cx += w / 2;
        if (posHor_ == TZPPosHor::phRight) cx -= w / 2;
        if (posVert_ == TZPPosVert::pvTop) cy += h / 2;
        if (posVert_ == TZPPosVert::pvBottom) cy -= h / 2;
        // The shorter path needs one pattern, unscaled and unturned, with the default draw effect.
        // ScaleX and ScaleY are compared in thousandths, so 1.0004 still counts as 1.
        const bool transformed = drawFx_ != shim::canvas::kFxAlphaBlend || scale_ != 1000 || angle_ != 0 ||
                                 RoundHalfEven32(scaleX_ * 1000) != 1000 ||
                                 RoundHalfEven32(scaleY_ * 1000) != 1000 || picture->PatternCount() > 1;
        const double kx = scaleX_ * Scale(), ky = scaleY_ * Scale();
        if (transformed) {
            DrawPictureCentred(*canvas, *picture, anim_, cx, cy, kx, ky, Angle(), colour_, drawFx_);
        } else {
            // 1:1: only the rectangle of the pixels that are not wholly transparent.
            const TOpaqueRect& opaque = picture_.Entry()->Opaque;
            const TWindowCut cut =
                CutToWindow(cx, cy, picture->PatternWidth(), picture->PatternHeight(), kx, ky);
            // The offsets added here are added to the source rectangle as well, so each pixel
            // stays where the full picture would have put it.
            const double left = cx - w / 2 + cut.Left + opaque.Left, top = cy - h / 2 + cut.Top + opaque.Top;
            // Right and Bottom are inclusive, hence the 1: columns 10 to 19 are 10 wide.
            const float ow = float(opaque.Right - opaque.Left + 1),
                        oh = float(opaque.Bottom - opaque.Top + 1);
            const float sl = float(opaque.Left + cut.Left), st = float(opaque.Top + cut.Top);
            canvas->DrawPattern(*picture, anim_, shim::canvas::RectQuad(float(left), float(top), ow, oh),
                                shim::canvas::Color4(colour_), shim::canvas::TRectF{sl, st, sl + ow, st + oh},
                                drawFx_);
        }
    }
    // Children are placed from the picture's left and top edges.
    if (posHor_ == TZPPosHor::phCenter) x -= w / 2;
    if (posHor_ == TZPPosHor::phRight) x -= w;
    if (posVert_ == TZPPosVert::pvCenter) y -= h / 2;
    if (posVert_ == TZPPosVert::pvBottom) y -= h;
    // Called whatever the layer, as children may belong to a different one than the image.
    TZPElement::Render(layer, tint, x, y);
}

// Values stored in another form go through accessors: Scale and Angle as thousandths, hxColor and
// hxTrans as parts of one colour word. Each of those two keeps the other's bits, so they may be
// set in either order.
std::vector<TZPProp> TZPImage::Props() {
    return props::WithBase({
        props::Access<&TZPImage::ImImage, &TZPImage::SetImImage>("imImage"),
        props::Field<&TZPImage::drawFx_>("hxDrawFx"),
        props::Field<&TZPImage::posHor_>("PosHor", kPosHorNames),
        props::Field<&TZPImage::posVert_>("PosVert", kPosVertNames),
        props::Access<&TZPImage::Scale, &TZPImage::SetScale>("Scale"),
        props::Access<&TZPImage::Angle, &TZPImage::SetAngle>("Angle"),
        props::Access<&TZPImage::HxColor, &TZPImage::SetHxColor>("hxColor"),
        props::Access<&TZPImage::HxTrans, &TZPImage::SetHxTrans>("hxTrans"),
        props::MousedNotVis(),
        props::ElementEvents(),
        props::MousedVis(),
        props::Field<&TZPImage::anim_>("Anim"),
        props::NoMsZPDB(),
        props::Order(),
        props::RX(),
        props::RY(),
        props::Field<&TZPImage::scaleX_>("ScaleX"),
        props::Field<&TZPImage::scaleY_>("ScaleY"),
        props::Field<&TZPImage::interpol_>("Interpol"),
        props::Field<&TZPImage::interpolSc_>("InterpolSc"),
        props::MsKeep(),
        props::Tag(),
        props::Field<&TZPImage::textId_>("TextId"),
        props::NotSave(),
    });
}

}  // namespace zp
