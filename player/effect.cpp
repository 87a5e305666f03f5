// SPDX-License-Identifier: MIT
#include "player/effect.h"

namespace zp {

// Ties the particle effect element to its class record and lists the properties that describe it.
// EffectFN and Active pass through their setters, while DAnim, hxColor and the start script are
// bound straight to members.
TZPEffect::TZPEffect(TZPElement* parent) : TZPElement(parent) {}

const TZPClass& TZPEffect::Class() const {
    return ClassOf(TZPClassId::Effect);
}

std::vector<TZPProp> TZPEffect::Props() {
    std::vector<TZPProp> own{
        props::Access<&TZPEffect::EffectFN, &TZPEffect::SetEffectFN>("EffectFN"),
        props::Field<&TZPEffect::dAnim_>("DAnim"),
        props::Access<&TZPEffect::Active, &TZPEffect::SetActive>("Active"),
        props::Event<evInit>("exInit"),
        props::Event<evAfterLoad>("exAfterLoad"),
        props::Event<evUpdate>("exUpdate"),
        props::Event<evProcess>("exProcess"),
        props::Field<&TZPEffect::colour_>("hxColor"),
        props::Order(),
        props::Event<evVarRS>("exVarRS"),
        props::Tag(),
        props::NotSave(),
        props::Script<&TZPEffect::exStart_>("exStart"),
    };
    // Moves the list out, so own must not be read after this.
    return props::WithBase(std::move(own));
}

}  // namespace zp
