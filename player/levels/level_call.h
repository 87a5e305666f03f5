// SPDX-License-Identifier: MIT
// What the level functions share: one call's element with its dotted names, the argument check, and the
// functions of each family, which level_functions.cpp registers in the scene files' order.
#pragma once

#include "player/scene/element.h"
#include "player/scene/player.h"
#include "player/script/builtin_call.h"
#include "player/script/var_list.h"

#include <cstdint>
#include <string>

namespace zp::level {

// One call's element and its dotted names, read and written as the level functions do.
class TLevel {
public:
    TLevel(TBuiltinCall& call, TZPElement* element) : call_(call), e_(element), locals_(&call.Context()) {}
    TZPElement* Self() const { return e_; }
    TZPPlayer& Player() const { return e_->Player(); }
    TZPDB& Doc() const { return *e_->Document(); }

    TValue Get(const std::string& name, TZPElement* from = nullptr) {
        TValue v;
        call_.Context().GetScriptValue(from ? from : e_, name, locals_, v);
        return v;
    }
    int32_t Int(const std::string& name, TZPElement* from = nullptr) {
        int32_t v = 0;
        return Get(name, from).ToInteger(v) ? v : 0;
    }
    void Set(const std::string& name, const TValue& value, TZPElement* from = nullptr) {
        call_.Context().SetScriptValue(from ? from : e_, name, value, locals_);
    }
    // The element a name gives; nullptr when it gives none.
    TZPElement* ElementAt(const std::string& name, TZPElement* from = nullptr) {
        const TValue v = Get(name, from);
        return v.IsElementRef() ? dynamic_cast<TZPElement*>(call_.Context().ElementOf(v)) : nullptr;
    }

private:
    TBuiltinCall& call_;
    TZPElement* e_;
    TVarList locals_;
};

// The first argument as an element of the class (or a class derived from it); nullptr otherwise.
inline TZPElement* FirstElement(TBuiltinCall& c, std::string_view className) {
    if (c.Count() < 1) return nullptr;
    auto* e = dynamic_cast<TZPElement*>(c.Element(0));
    return e && e->IsKindOf(className) && e->Document() ? e : nullptr;
}

inline bool IsImage(const TZPElement* e) {
    return e->IsKindOf("TZPImage");
}

// A variable of the element: set when it exists, else added.
inline void Put(TZPElement* e, const std::string& name, const TValue& value) {
    TVar v;
    v.Name = name;
    v.Value = value;
    if (!e->SetVar(name, v)) e->Vars().AddVar(v);
}

// hxTrans is a byte: steps wrap around.
inline TValue ByteStep(int32_t value, int32_t step) {
    return TValue::Integer(int32_t(uint8_t(value + step)));
}

// Grid and path puzzles (level_puzzles.cpp).
bool MystrelLev6_2(TBuiltinCall& c);
bool MystrelLev6LogRend(TBuiltinCall& c);
bool MystrelLev6LogUpd(TBuiltinCall& c);
bool MystrelLev4InLogRend(TBuiltinCall& c);
bool MystrelLev4InLogUpd(TBuiltinCall& c);
bool MystrelLev12Log(TBuiltinCall& c);
bool Wenlow2Lev12Log(TBuiltinCall& c);

// Puzzles with moving elements (level_moving.cpp).
bool MystrelLev6_1(TBuiltinCall& c);
bool WenlowShar_1(TBuiltinCall& c);
bool MystrelLev6_3(TBuiltinCall& c);
bool MystrelLev4In_3(TBuiltinCall& c);
bool MystrelLev7Log(TBuiltinCall& c);
bool MystrelLev15Log(TBuiltinCall& c);
bool MystrelLev6InLog(TBuiltinCall& c);
bool MystrelLev6InLogO(TBuiltinCall& c);
bool WenlowLevel2LogPr(TBuiltinCall& c);
bool Wenlow2Lev20Log(TBuiltinCall& c);
bool Wenlow2Lev23Log(TBuiltinCall& c);
bool W2L4P(TBuiltinCall& c);

}  // namespace zp::level
