// SPDX-License-Identifier: MIT
#include "player/shape.h"

namespace zp {

TZPShape::TZPShape(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPShape::Class() const {
    return ClassOf(TZPClassId::Shape);
}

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
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

}  // namespace zp
