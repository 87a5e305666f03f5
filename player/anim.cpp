// SPDX-License-Identifier: MIT
#include "player/anim.h"

namespace zp {

// Ties the key, the animation and the bound view of an animation to their class records, and
// builds the property tables through which their values are reached by name. Class() looks the
// record up by id, and the static Props() joins a class's own entries to those of the base
// element. An Access entry goes through a getter and a setter, so that setter's rules hold for it,
// while a Field entry names the member itself.
TZPAnKey::TZPAnKey(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPAnKey::Class() const {
    return ClassOf(TZPClassId::AnKey);
}

std::vector<TZPProp> TZPAnKey::Props() {
    std::vector<TZPProp> own{
        props::Access<&TZPAnKey::Count, &TZPAnKey::SetCount>("Count"),
        props::Field<&TZPAnKey::morph_>("Morph"),
        props::NotSave(),
        props::Tag(),
    };
    // WithBase takes the list over and returns the joined table, so own must not be read after
    // this.
    return props::WithBase(std::move(own));
}

TZPAnim::TZPAnim(TZPElement* parent) : TZPElement(parent) {
    SetMousedNotVis(true);
}

const TZPClass& TZPAnim::Class() const {
    return ClassOf(TZPClassId::Anim);
}

// SetPos is overloaded because the class also brings in the base's SetPos, so the cast picks the
// int32_t one. That setter turns a Pos of -3 into 0.
std::vector<TZPProp> TZPAnim::Props() {
    auto p = props::Base();
    p.insert(
        p.end(),
        {
            props::Access<&TZPAnim::ImBack, &TZPAnim::SetImBack>("ImBack"),
            props::Access<&TZPAnim::GetSizeX, &TZPAnim::SetSizeX>("SizeX"),
            props::Access<&TZPAnim::GetSizeY, &TZPAnim::SetSizeY>("SizeY"),
            props::Field<&TZPAnim::drawFx_>("hxDrawFx"),
            props::Field<&TZPAnim::agro_>("Agro"),
            props::Field<&TZPAnim::modal_>("Modal"),
            props::Access<&TZPAnim::Pos, static_cast<void (TZPAnim::*)(int32_t)>(&TZPAnim::SetPos)>("Pos"),
            props::Access<&TZPAnim::Morph, &TZPAnim::SetMorph>("Morph"),
            props::Field<&TZPAnim::rep_>("Rep"),
            props::Field<&TZPAnim::showAn_>("ShowAn"),
            props::Access<&TZPAnim::Active, &TZPAnim::SetActive>("Active"),
            props::Script<&TZPAnim::exStop_>("exStop"),
            props::Script<&TZPAnim::exStart_>("exStart"),
            props::Script<&TZPAnim::exAnim_>("exAnim"),
            props::Event<evInit>("exInit"),
            props::Event<evUpdate>("exUpdate"),
            props::Order(),
            props::Access<&TZPAnim::Angle, &TZPAnim::SetAngle>("Angle"),
            props::Event<evVarRS>("exVarRS"),
            props::Field<&TZPAnim::interpol_>("Interpol"),
            props::Tag(),
            props::NotSave(),
            props::Event<evProcess>("exProcess"),
        });
    return p;
}

TZPExAnim::TZPExAnim(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPExAnim::Class() const {
    return ClassOf(TZPClassId::ExAnim);
}

std::vector<TZPProp> TZPExAnim::Props() {
    // Base entries come first and the own ones go in at the end. Pos uses this class's setter,
    // which keeps -3 as -3 where TZPAnim would store 0.
    auto p = props::Base();
    p.insert(
        p.end(),
        {
            props::Field<&TZPExAnim::posHor_>("PosHor", kPosHorNames),
            props::Field<&TZPExAnim::posVert_>("PosVert", kPosVertNames),
            props::Access<&TZPExAnim::ObAnim, &TZPExAnim::SetObAnim>("obAnim"),
            props::Access<&TZPExAnim::Pos, static_cast<void (TZPExAnim::*)(int32_t)>(&TZPExAnim::SetPos)>(
                "Pos"),
            props::Field<&TZPExAnim::rep_>("Rep"),
            props::Field<&TZPExAnim::active_>("Active"),
            props::Event<evVarRS>("exVarRS"),
            props::Tag(),
            props::NotSave(),
        });
    return p;
}

}  // namespace zp
