// SPDX-License-Identifier: MIT
// The element classes of a scene and the properties each publishes. A class's published properties, in
// their published order, are the layout of its scene-file record, the names scripts read and write on its
// elements, the order and names of its save-state records and the source of its resource names; all of
// these walk the one table below.
#pragma once

#include "player/script/token.h"
#include "player/script/var.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zp {

class TZPElement;

// How a property's value is kept, and so how it is written in the scene file: the ordinal kinds as a 32-bit
// integer, floats as an 8-byte float, strings as a length and bytes.
enum class TZPKind : uint8_t { Int32, UInt32, Byte, UInt16, Boolean, Enum, Float, String };

inline bool IsOrdinalKind(TZPKind kind) {
    return kind != TZPKind::Float && kind != TZPKind::String;
}

// One published property. Ordinal values travel as 32-bit integers (an unsigned 32-bit value as its bit
// pattern, a boolean as 1 or 0, an enumeration as its ordinal); a setter narrows the integer to its field,
// wrapping as a byte or word does.
struct TZPProp {
    std::string_view Name;
    TZPKind Kind = TZPKind::Int32;
    // The value names of an enumeration, by ordinal.
    std::span<const std::string_view> EnumNames;

    int32_t (*GetOrd)(const TZPElement&) = nullptr;
    void (*SetOrd)(TZPElement&, int32_t) = nullptr;
    double (*GetFloat)(const TZPElement&) = nullptr;
    void (*SetFloat)(TZPElement&, double) = nullptr;
    std::string (*GetString)(const TZPElement&) = nullptr;
    void (*SetString)(TZPElement&, const std::string&) = nullptr;

    // The value as scripts and the save state see it: ordinal kinds as a 32-bit integer, floats as a float,
    // strings as a string.
    TValue Get(const TZPElement& e) const;
    // Stores a script value: ordinal kinds take the value as an integer (text that is no whole number gives
    // 0), floats the number (0 when it is none), strings the value as text.
    void SetValue(TZPElement& e, const TValue& v) const;
    // Stores a value of the property's own kind (as Get gives it); false, changing nothing, for another kind.
    bool SetExact(TZPElement& e, const TValue& v) const;
    // Whether a scene file's integer is a value of the property: bytes, words and enumerations have their
    // range; the other ordinal kinds take any 32-bit value.
    bool Fits(int32_t v) const;
};

// The classes of the class table, in table order.
enum class TZPClassId : uint8_t {
    DB,
    Screen,
    Image,
    ExScreen,
    Anim,
    AnKey,
    ExAnim,
    Effect,
    ImList,
    Shape,
    Text,
    ShapeEff,
};
constexpr int kClassCount = 12;

// One class of the class table.
struct TZPClass {
    TZPClassId Id = TZPClassId::DB;
    std::string_view Name;           // "TZPImage"
    std::string_view ShortName;      // "Image"
    const TZPClass* Base = nullptr;  // the class it derives from (TZPShape for TZPShapeEff)
    std::vector<std::string_view> AllowedParents;
    std::vector<TZPProp> Props;           // published order
    std::vector<std::string> UpperNames;  // the property names in upper case, as records name them
    // Per property: written to the save state; a resource property (named "IM..." or "FONT").
    std::vector<bool> Saved;
    std::vector<bool> Resource;
    // Makes an element of the class under a parent; null for the document, which no record creates.
    TZPElement* (*Create)(TZPElement* parent) = nullptr;

    int PropCount() const { return static_cast<int>(Props.size()); }
    // The index of a property by name, matched without regard to ASCII case; -1 when there is none.
    int Find(std::string_view name) const;
    bool AllowsParent(std::string_view parentClass) const;

    TNameMap<int> Index;  // upper-case name -> index
};

// What an element class registers of itself: its id (its place in the table), name, published
// properties, factory and allowed parents.
struct TZPClassDef {
    TZPClassId Id = TZPClassId::DB;
    std::string_view Name{};
    std::vector<TZPProp> (*Props)() = nullptr;
    TZPElement* (*Create)(TZPElement* parent) = nullptr;
    std::span<const std::string_view> Parents{};
    // The class it derives from in the table (TZPShape for TZPShapeEff); itself for none.
    TZPClassId Base = TZPClassId::DB;
    bool HasBase = false;
    // Images, shapes and texts are placed by their scene, not by the save state.
    bool PositionSaved = true;
};

// Registers a class in the table. Each class does so from its own file, through a namespace-scope object
// initialised before the program starts, so the table knows no class by itself. A library of classes is
// therefore linked whole. False, keeping the first, for an id registered twice.
bool RegisterElementClass(const TZPClassDef& def);

// Where most classes may stand: under a screen or a drawable element (the parent's exact class counts).
inline constexpr std::array<std::string_view, 4> kUnderScreenOrDrawable{"TZPScreen", "TZPImage", "TZPShape",
                                                                        "TZPShapeEff"};

// The class table, in table order; a class whose library is not linked into the program is nullptr.
const std::array<const TZPClass*, kClassCount>& ClassTable();
// A registered class (every class asks for its own entry).
const TZPClass& ClassOf(TZPClassId id);
// The class whose name is exactly `name` (case included); nullptr when there is none.
const TZPClass* FindClass(std::string_view name);

// Makes a child for a scene-file record: a leading byte 0 of the name is dropped; the class must be in the
// table under exactly that name and allow the parent's exact class. nullptr otherwise.
TZPElement* CreateElement(TZPElement* parent, std::string_view className);

// The enumerations the classes publish, stored in the scene file as ordinals.
enum class TZPPosHor : uint8_t { phLeft, phCenter, phRight };
enum class TZPPosVert : uint8_t { pvTop, pvCenter, pvBottom };
enum class TZPShapeType : uint8_t { stBox, stCircle };
enum class TZPFilterType : uint8_t {
    flNone,
    flWave,
    flSharpen,
    flSoft,
    flShift,
    flMosaic,
    flSharpenMore,
    flSplitBlur,
    flBlurEdges,
    flBleedEdges,
    flGrayscale,
    flAddNoise,
    flContrast,
    flGamma,
    flSquareWave,
    flLens,
    flElBlur,
};

// Their value names, by ordinal.
inline constexpr std::array<std::string_view, 3> kPosHorNames{"phLeft", "phCenter", "phRight"};
inline constexpr std::array<std::string_view, 3> kPosVertNames{"pvTop", "pvCenter", "pvBottom"};
inline constexpr std::array<std::string_view, 2> kShapeTypeNames{"stBox", "stCircle"};
inline constexpr std::array<std::string_view, 17> kFilterTypeNames{
    "flNone",        "flWave",      "flSharpen",    "flSoft",       "flShift",     "flMosaic",
    "flSharpenMore", "flSplitBlur", "flBlurEdges",  "flBleedEdges", "flGrayscale", "flAddNoise",
    "flContrast",    "flGamma",     "flSquareWave", "flLens",       "flElBlur"};

// --- Building the tables. Each class lists its properties with these, inside its own scope so that its
// private members can be named.
namespace props {

template <class M>
struct TMemberOf;
template <class C, class T>
struct TMemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <class T>
constexpr TZPKind KindOf() {
    if constexpr (std::is_same_v<T, bool>)
        return TZPKind::Boolean;
    else if constexpr (std::is_enum_v<T>)
        return TZPKind::Enum;
    else if constexpr (std::is_same_v<T, uint8_t>)
        return TZPKind::Byte;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return TZPKind::UInt16;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return TZPKind::UInt32;
    else if constexpr (std::is_same_v<T, int32_t>)
        return TZPKind::Int32;
    else if constexpr (std::is_same_v<T, double>)
        return TZPKind::Float;
    else {
        static_assert(std::is_same_v<T, std::string>, "no property kind for this type");
        return TZPKind::String;
    }
}

// An ordinal value narrowed to a field type, wrapping as the type does.
template <class T>
T FromOrdinal(int32_t v) {
    if constexpr (std::is_same_v<T, bool>)
        return v != 0;
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(v));
    else
        return static_cast<T>(v);
}

template <class T>
int32_t ToOrdinal(T v) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<int32_t>(static_cast<std::underlying_type_t<T>>(v));
    else
        return static_cast<int32_t>(v);
}

template <class T, class C, class Get, class Set>
TZPProp Make(std::string_view name, TZPKind kind, std::span<const std::string_view> names) {
    TZPProp p;
    p.Name = name;
    p.Kind = kind;
    p.EnumNames = names;
    if constexpr (std::is_same_v<T, double>) {
        p.GetFloat = [](const TZPElement& e) -> double { return Get{}(static_cast<const C&>(e)); };
        p.SetFloat = [](TZPElement& e, double v) { Set{}(static_cast<C&>(e), v); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        p.GetString = [](const TZPElement& e) -> std::string { return Get{}(static_cast<const C&>(e)); };
        p.SetString = [](TZPElement& e, const std::string& v) { Set{}(static_cast<C&>(e), v); };
    } else {
        p.GetOrd = [](const TZPElement& e) -> int32_t {
            return ToOrdinal<T>(Get{}(static_cast<const C&>(e)));
        };
        p.SetOrd = [](TZPElement& e, int32_t v) { Set{}(static_cast<C&>(e), FromOrdinal<T>(v)); };
    }
    return p;
}

// A property kept in a data member, whose setter only stores.
template <auto Member>
TZPProp Field(std::string_view name, std::span<const std::string_view> names = {}) {
    using C = typename TMemberOf<decltype(Member)>::Class;
    using T = typename TMemberOf<decltype(Member)>::Type;
    struct Get {
        T operator()(const C& c) const { return c.*Member; }
    };
    struct Set {
        void operator()(C& c, const T& v) const { c.*Member = v; }
    };
    return Make<T, C, Get, Set>(name, KindOf<T>(), names);
}

// A property read and written through member functions: `Getter` returns the value, `Setter` takes it. The
// value type is the getter's (without reference).
template <auto Getter, auto Setter>
TZPProp Access(std::string_view name, std::span<const std::string_view> names = {}) {
    using C = typename TMemberOf<decltype(Getter)>::Class;
    using T = std::remove_cvref_t<decltype((std::declval<const C&>().*Getter)())>;
    using SC = typename TMemberOf<decltype(Setter)>::Class;
    struct Get {
        T operator()(const C& c) const { return (c.*Getter)(); }
    };
    struct Set {
        void operator()(C& c, const T& v) const { (static_cast<SC&>(c).*Setter)(v); }
    };
    return Make<T, C, Get, Set>(name, KindOf<T>(), names);
}

}  // namespace props

}  // namespace zp
