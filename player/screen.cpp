// SPDX-License-Identifier: MIT
#include "player/screen.h"

namespace zp {

// Defines two element classes through the property tables they publish. Class gives generic code,
// such as the scene-file reader, the description of an element's class, and Props lists the
// class's own properties before WithBase joins them with those of the base. The reader assigns
// stored values by their place in the published order and not by name, so moving, inserting or
// removing an entry shifts the values of existing scene files.
TZPScreen::TZPScreen(TZPElement* parent) : TZPElement(parent) {
    // An invisible screen still processes and passes hit tests to its children.
    SetMousedNotVis(true);
}

const TZPClass& TZPScreen::Class() const {
    return ClassOf(TZPClassId::Screen);
}

std::vector<TZPProp> TZPScreen::Props() {
    // Access entries go through a getter and a setter, while Field entries are bound to the member
    // itself; a property whose change needs further work belongs in the first group.
    std::vector<TZPProp> own{
        props::Access<&TZPScreen::ImBack, &TZPScreen::SetImBack>("ImBack"),
        props::Access<&TZPScreen::GetSizeX, &TZPScreen::SetSizeX>("SizeX"),
        props::Access<&TZPScreen::GetSizeY, &TZPScreen::SetSizeY>("SizeY"),
        props::Field<&TZPScreen::drawFx_>("hxDrawFx"),
        props::Field<&TZPScreen::agro_>("Agro"),
        props::Field<&TZPScreen::modal_>("Modal"),
        props::Event<evInit>("exInit"),
        props::Event<evAfterLoad>("exAfterLoad"),
        props::Event<evUpdate>("exUpdate"),
        props::Event<evProcess>("exProcess"),
        props::Order(),
        props::Event<evVarRS>("exVarRS"),
        props::Event<evShow>("exShow"),
        props::Tag(),
        props::Field<&TZPScreen::allwaysLoad_>("AllwaysLoad"),
        props::NotSave(),
        props::Event<evRender>("exRender"),
        props::AutoInit(),
    };
    return props::WithBase(std::move(own));
}

TZPExScreen::TZPExScreen(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPExScreen::Class() const {
    return ClassOf(TZPClassId::ExScreen);
}

std::vector<TZPProp> TZPExScreen::Props() {
    // The order is this class's own and differs from TZPScreen: exInit is the fifth entry here but
    // the seventh there. The two lists must therefore not be brought into line with each other.
    std::vector<TZPProp> own{
        props::Field<&TZPExScreen::posHor_>("PosHor", kPosHorNames),
        props::Field<&TZPExScreen::posVert_>("PosVert", kPosVertNames),
        props::Access<&TZPExScreen::ObScreen, &TZPExScreen::SetObScreen>("obScreen"),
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
        props::Field<&TZPExScreen::modal_>("Modal"),
        props::Event<evShow>("exShow"),
        props::Tag(),
        props::NotSave(),
        props::Field<&TZPExScreen::processing_>("Processing"),
    };
    return props::WithBase(std::move(own));
}

}  // namespace zp
