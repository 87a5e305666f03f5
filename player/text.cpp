// SPDX-License-Identifier: MIT
#include "player/text.h"

namespace zp {

// Connects the text element to the property system: Props() binds published names to members of
// TZPText, and Class() gives the descriptor for the Text id. Some entries reach a data member
// directly, others go through a getter and setter pair. The state lives in the private members of
// the header, whose initialisers supply the defaults, so the constructor only passes the parent
// on.
TZPText::TZPText(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPText::Class() const {
    return ClassOf(TZPClassId::Text);
}

std::vector<TZPProp> TZPText::Props() {
    // hxColor1 and hxTrans1 share colour1_, and the second pair shares colour2_, so they go
    // through accessors that mask off each other's bits and can be set in either order. From
    // 0xFFFFFFFF, hxColor1 = 0x102030 gives 0xFF102030; hxTrans1 = 0x80 then gives 0x80102030.
    std::vector<TZPProp> own{
        props::Field<&TZPText::drawFx_>("hxDrawFx"),
        props::Access<&TZPText::HxColor1, &TZPText::SetHxColor1>("hxColor1"),
        props::Access<&TZPText::HxTrans1, &TZPText::SetHxTrans1>("hxTrans1"),
        props::Access<&TZPText::HxColor2, &TZPText::SetHxColor2>("hxColor2"),
        props::Access<&TZPText::HxTrans2, &TZPText::SetHxTrans2>("hxTrans2"),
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
    };
    // The list is given up here with std::move, so own must not be read afterwards.
    return props::WithBase(std::move(own));
}

}  // namespace zp
