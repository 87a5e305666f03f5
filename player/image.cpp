// SPDX-License-Identifier: MIT
#include "player/image.h"

#include "player/convert.h"

namespace zp {

// Offers a picture element's settings as properties and keeps its scale and angle as whole
// thousandths. Writes to those two pass through RoundThousandths, while colour and alpha go
// through setters that share one packed value. Other settings, such as the anchors and the
// animation frame, are stored straight in their fields.
TZPImage::TZPImage(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPImage::Class() const {
    return ClassOf(TZPClassId::Image);
}

// An angle of 22.5 is held as 22500 and reads back as 22.5; digits finer than a thousandth are
// lost.
int32_t TZPImage::RoundThousandths(double v) {
    // Halves away from zero: 1.2345 is stored as 1235.
    return RoundHalfAway32(v * 1000.0);
}

// hxColor and hxTrans must stay behind their setters, because each replaces its own bits of
// colour_ and keeps the other's.
std::vector<TZPProp> TZPImage::Props() {
    std::vector<TZPProp> own{
        props::Access<&TZPImage::ImImage, &TZPImage::SetImImage>("imImage"),
        props::Field<&TZPImage::drawFx_>("hxDrawFx"),
        props::Field<&TZPImage::posHor_>("PosHor", kPosHorNames),
        props::Field<&TZPImage::posVert_>("PosVert", kPosVertNames),
        props::Access<&TZPImage::Scale, &TZPImage::SetScale>("Scale"),
        props::Access<&TZPImage::Angle, &TZPImage::SetAngle>("Angle"),
        props::Access<&TZPImage::HxColor, &TZPImage::SetHxColor>("hxColor"),
        props::Access<&TZPImage::HxTrans, &TZPImage::SetHxTrans>("hxTrans"),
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
    };
    return props::WithBase(std::move(own));
}

}  // namespace zp
