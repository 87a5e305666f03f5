// SPDX-License-Identifier: MIT
#include "player/scene/class_table.h"

#include "player/scene/element.h"
#include "player/script/star_table.h"

#include <algorithm>
#include <optional>

namespace zp {

// --- Properties.

TValue TZPProp::Get(const TZPElement& e) const {
    // Each property carries only the accessor pair that matches its Kind, because Make leaves the
    // other pointers null. The switch must therefore pick the pair Make picked, and the default
    // branch covers all the ordinal kinds.
    switch (Kind) {
        case TZPKind::Float:
            return TValue::Float(GetFloat(e));
        case TZPKind::String:
            return TValue::String(GetString(e));
        default:
            return TValue::Integer(GetOrd(e));
    }
}

void TZPProp::SetValue(TZPElement& e, const TValue& v) const {
    switch (Kind) {
        case TZPKind::Float: {
            double d;
            SetFloat(e, v.ToNumber(d) ? d : 0.0);
            break;
        }
        case TZPKind::String:
            SetString(e, v.AsText());
            break;
        default: {
            // Text must be a whole number (decimal, or hexadecimal after "$"); other values convert as
            // numbers, floats rounded.
            int32_t n;
            // Only strings go through the strict parser. A failed conversion stores 0 through the
            // setter instead of leaving the old value in place.
            const bool ok = v.IsString() ? ParseIntegerText(v.RawString(), n) : v.ToInteger(n);
            SetOrd(e, ok ? n : 0);
            break;
        }
    }
}

bool TZPProp::SetExact(TZPElement& e, const TValue& v) const {
    switch (Kind) {
        case TZPKind::Float:
            // The kind is tested before the setter runs, which is what makes false mean "nothing
            // changed".
            if (!v.IsFloatKind()) return false;
            SetFloat(e, v.RawFloat());
            return true;
        case TZPKind::String:
            if (!v.IsString()) return false;
            SetString(e, v.RawString());
            return true;
        default:
            if (!v.IsIntegerKind()) return false;
            SetOrd(e, static_cast<int32_t>(v.RawInt()));
            return true;
    }
}

bool TZPProp::Fits(int32_t v) const {
    switch (Kind) {
        case TZPKind::Byte:
            return v >= 0 && v <= 0xFF;
        case TZPKind::UInt16:
            return v >= 0 && v <= 0xFFFF;
        case TZPKind::Enum:
            // The range comes from the name list: with the two names of kShapeTypeNames, 0 and 1
            // fit and 2 does not. An enumeration published without names fits no value.
            return v >= 0 && static_cast<size_t>(v) < EnumNames.size();
        default:
            // Booleans end here too, so 5 fits and FromOrdinal turns it into true.
            return true;
    }
}

// --- Classes.

int TZPClass::Find(std::string_view name) const {
    const auto it = Index.find(name);
    if (it != Index.end()) return it->second;
    // The keys of Index are upper case, so a name without lower-case letters that missed above
    // would miss again. Only mixed or lower-case names pay for the upper-case copy.
    if (!HasLowerAscii(name)) return -1;
    const auto upper = Index.find(UpperCaseName(name));
    return upper == Index.end() ? -1 : upper->second;
}

bool TZPClass::AllowsParent(std::string_view parentClass) const {
    // Base is not consulted: a class derived from an allowed parent must be listed itself, as
    // kUnderScreenOrDrawable does with both TZPShape and TZPShapeEff.
    return std::find(AllowedParents.begin(), AllowedParents.end(), parentClass) != AllowedParents.end();
}

namespace {

std::array<std::optional<TZPClassDef>, kClassCount>& Registered() {
    // Classes register from initialisers in several files, whose relative order is not fixed. A
    // function-local static is constructed on the first call, so the array exists whichever
    // initialiser runs first.
    static std::array<std::optional<TZPClassDef>, kClassCount> defs;
    return defs;
}

std::array<TZPClass, kClassCount>& Storage() {
    // The table and the Base pointers refer into this array, so its entries must keep their
    // addresses for the whole run.
    static std::array<TZPClass, kClassCount> classes;
    return classes;
}

void Fill(TZPClass& c, const TZPClassDef& d) {
    c.Id = d.Id;
    c.Name = d.Name;
    // Cuts the three-character prefix, "TZPImage" giving "Image". A shorter registered name would
    // make substr throw.
    c.ShortName = d.Name.substr(3);
    c.AllowedParents.assign(d.Parents.begin(), d.Parents.end());
    c.Props = d.Props();
    c.Create = d.Create;
    // UpperNames, Saved and Resource grow in step with Props and share its index. They are
    // appended to, so Fill must run once per class.
    for (size_t p = 0; p < c.Props.size(); ++p) {
        const std::string upper = UpperCaseName(c.Props[p].Name);
        c.UpperNames.push_back(upper);
        // With two properties of one name, emplace keeps the first, and Find returns that one.
        c.Index.emplace(upper, static_cast<int>(p));
        // Identity, keys, file names, the scripts and the switches of animations are not saved; nor is the
        // position of the classes their scene places.
        bool saved = upper != "NOTSAVE" && upper != "ID" && upper != "CURKEY" && upper != "FILERS" &&
                     upper != "INTERPOL" && upper != "INTERPOLSC" && upper != "MSKEEP" && upper != "KEY" &&
                     !upper.starts_with("EX");
        if (!d.PositionSaved && (upper == "X" || upper == "Y")) saved = false;
        c.Saved.push_back(saved);
        // A prefix test for "IM" but a whole-name test for "FONT": "FILEFONTS" is no resource
        // property.
        c.Resource.push_back(upper.starts_with("IM") || upper == "FONT");
    }
}

std::array<const TZPClass*, kClassCount> Build() {
    auto& storage = Storage();
    const auto& defs = Registered();
    std::array<const TZPClass*, kClassCount> table{};
    for (size_t i = 0; i < defs.size(); ++i) {
        if (!defs[i]) continue;
        Fill(storage[i], *defs[i]);
        table[i] = &storage[i];
    }
    // A second pass, because a base may come later in the table than the class derived from it. A
    // base that is not registered leaves Base null.
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i] && defs[i]->HasBase) storage[i].Base = table[static_cast<size_t>(defs[i]->Base)];
    return table;
}

}  // namespace

const std::array<const TZPClass*, kClassCount>& ClassTable() {
    // Built on the first call and fixed from then on. A class registered later is accepted by
    // RegisterElementClass but does not appear here, so nothing should ask for the table while
    // registrations are still running.
    static const std::array<const TZPClass*, kClassCount> table = Build();
    return table;
}

const TZPClass& ClassOf(TZPClassId id) {
    // The entry is dereferenced unchecked, so the id must belong to a registered class.
    return *ClassTable()[static_cast<size_t>(id)];
}

bool RegisterElementClass(const TZPClassDef& def) {
    auto& slot = Registered()[static_cast<size_t>(def.Id)];
    if (slot) return false;
    slot = def;
    return true;
}

const TZPClass* FindClass(std::string_view name) {
    for (const TZPClass* c : ClassTable())
        if (c && c->Name == name) return c;
    return nullptr;
}

TZPElement* CreateElement(TZPElement* parent, std::string_view className) {
    if (!parent) return nullptr;
    if (!className.empty() && className[0] == '\0') className.remove_prefix(1);
    const TZPClass* cls = FindClass(className);
    // The null test on Create is what refuses a nested "TZPDB" record, since the document
    // registers without a factory.
    if (!cls || !cls->Create || !cls->AllowsParent(parent->Class().Name)) return nullptr;
    return cls->Create(parent);
}

}  // namespace zp
