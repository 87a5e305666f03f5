// SPDX-License-Identifier: MIT
#pragma once

namespace QN50 {

// A class identity (class token): the address of a static function of the class, unique per class. Most
// classes use their GetClassId itself; the window types that scripts create by name use their creator
// function, so that the window-type registry can call the creator a token names.
using TClassId = const void*;

template <typename TFunction>
TClassId ClassToken(TFunction* function) {
    return reinterpret_cast<TClassId>(function);
}

}  // namespace QN50

// Class identity in the engine's fixed order of virtual operations: the class name first, then IsKindOf
// (true for the class's own token and, through its base, for every base's, most-derived first), then the
// exact test, which forwards to IsKindOf, then the destructor. The exact test is named by the root of each
// family (IsExactly for assets, sprites, effects and particle functions; IsClass for windows and
// messages); since the root's forwards through the virtual IsKindOf, subclasses need not override it.
//
// Each macro goes in the public part of the class body and is followed by a semicolon.
//
// The root of a family declares the three slots; its destructor must be declared right after, in the
// fourth. Token names the static function whose address is the root's token (GetClassId or a creator).
#define QN_ROOT_CLASS_IDENTITY(Class, ExactTest, Token)      \
    static ::QN50::TClassId GetClassId() {                   \
        return ::QN50::ClassToken(&Class::Token);            \
    }                                                        \
    virtual const char* GetClassName() const {               \
        return #Class;                                       \
    }                                                        \
    virtual bool IsKindOf(::QN50::TClassId classId) const {  \
        return classId == Class::GetClassId();               \
    }                                                        \
    virtual bool ExactTest(::QN50::TClassId classId) const { \
        return IsKindOf(classId);                            \
    }                                                        \
    static_assert(true)

// A class deriving from Base, whose token is the address of its own GetClassId.
#define QN_CLASS_IDENTITY(Class, Base) QN_CLASS_IDENTITY_BY(Class, Base, GetClassId)

// A class deriving from Base in a family whose exact test is not IsKindOf (animations: IsKindOf also answers
// for the animation a reference stands for, the exact test never resolves): the exact test accepts the
// class's own token, then asks the base's.
#define QN_CLASS_IDENTITY_EXACT(Class, Base, ExactTest)                    \
    QN_CLASS_IDENTITY(Class, Base);                                        \
    bool ExactTest(::QN50::TClassId classId) const override {              \
        return classId == Class::GetClassId() || Base::ExactTest(classId); \
    }                                                                      \
    static_assert(true)

// A class deriving from Base, whose token is the address of its static function Token (its creator).
#define QN_CLASS_IDENTITY_BY(Class, Base, Token)                          \
    static ::QN50::TClassId GetClassId() {                                \
        return ::QN50::ClassToken(&Class::Token);                         \
    }                                                                     \
    const char* GetClassName() const override {                           \
        return #Class;                                                    \
    }                                                                     \
    bool IsKindOf(::QN50::TClassId classId) const override {              \
        return classId == Class::GetClassId() || Base::IsKindOf(classId); \
    }                                                                     \
    static_assert(true)
