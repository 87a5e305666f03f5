// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <new>

#include "engine/base/math.h"
#include "engine/render/particle_function.h"

namespace QN50 {

// The built-in functors of the particle expression machine. The class token of each is its own factory
// Create; IsKindOf accepts it and TParticleFunction::GetClassId. "a", "b" ... below are arguments 0, 1 ...;
// a call whose arguments do not fit returns false and pushes nothing. Where a functor reads a later
// argument as the floats that follow the first one, it never reads past the last argument.
template <class TFunctor>
class TBuiltinParticleFunction : public TParticleFunction {
public:
    static TClassId GetClassId() { return ClassToken(&TFunctor::Create); }
    static TParticleFunction* Create() { return new (std::nothrow) TFunctor(); }

    const char* GetClassName() const override { return TFunctor::kClassName; }
    bool IsKindOf(TClassId classId) const override {
        return classId == GetClassId() || classId == TParticleFunction::GetClassId();
    }
};

// The compile-time size of the first argument, the result size of most arithmetic.
uint8_t FirstArgumentSize(uint8_t argumentCount, const uint8_t* argumentSizes);

#define QN_PARTICLE_FUNCTOR(Class, ResultSizeBody)                                         \
    class Class final : public TBuiltinParticleFunction<Class> {                           \
    public:                                                                                \
        static constexpr const char kClassName[] = #Class;                                 \
        uint8_t ResultSize([[maybe_unused]] uint8_t argumentCount,                         \
                           [[maybe_unused]] const uint8_t* argumentSizes) const override { \
            ResultSizeBody                                                                 \
        }                                                                                  \
        bool Execute(TParticleValueStore& particle, TParticleValueStack& stack) override;  \
    }

// assign (value, member offset, member size): copies the value into the record from the offset on, at
// most the member's size and never past the record; pushes nothing.
QN_PARTICLE_FUNCTOR(FAssign, return 0;);
// lt, le (a, b of size 1): 1 when a < b (a <= b), else 0.
QN_PARTICLE_FUNCTOR(FLt, return 1;);
QN_PARTICLE_FUNCTOR(FLe, return 1;);
// add, sub (a, b): component-wise over the size of a.
QN_PARTICLE_FUNCTOR(FAdd, return FirstArgumentSize(argumentCount, argumentSizes););
QN_PARTICLE_FUNCTOR(FSub, return FirstArgumentSize(argumentCount, argumentSizes););
// mul, div (a, b of size 1): each component of a times (divided by) b; division by 0 gives infinities.
QN_PARTICLE_FUNCTOR(FMul, return FirstArgumentSize(argumentCount, argumentSizes););
QN_PARTICLE_FUNCTOR(FDiv, return FirstArgumentSize(argumentCount, argumentSizes););
// unm (a): -a.
QN_PARTICLE_FUNCTOR(FUnm, return FirstArgumentSize(argumentCount, argumentSizes););
// index (member offset, component from 1): one float of the record at offset + component - 1 (any
// member's, within the record), or one component of a registered functor's value; out of range is
// reported.
QN_PARTICLE_FUNCTOR(FIndex, return 1;);
// vindex (a, component from 1): one component of a.
QN_PARTICLE_FUNCTOR(FVIndex, return 1;);
// newindex (member offset, component from 1, value): writes the value into that float of the record and
// pushes it.
QN_PARTICLE_FUNCTOR(FNewIndex, return 1;);
// fTimeScale (a): a times the evaluation's milliseconds / 1000.
QN_PARTICLE_FUNCTOR(FTimeScale, return FirstArgumentSize(argumentCount, argumentSizes););
// fAge (): the evaluation's milliseconds (0 in the INIT program).
QN_PARTICLE_FUNCTOR(FAge, return 1;);
// fPick (any values): a copy of one of them, chosen at random.
QN_PARTICLE_FUNCTOR(FPick, return FirstArgumentSize(argumentCount, argumentSizes););
// fFade (t, K0, D1, K1, D2, K2 ...): the keyframe values K interpolated at time t, the durations D
// between them.
QN_PARTICLE_FUNCTOR(FFade, return argumentCount > 1 && argumentSizes ? argumentSizes[1] : 0;);
// fHsl (Color(h, s, l, a)): the colour as red, green, blue, alpha.
QN_PARTICLE_FUNCTOR(FHSL, return FirstArgumentSize(argumentCount, argumentSizes););
// fAlpha (a of size 3 or more, x): (a[0], a[1], a[2], x).
QN_PARTICLE_FUNCTOR(FAlpha, return 4;);
// fDebug (any values): logs them, pushes nothing.
QN_PARTICLE_FUNCTOR(FDebug, return 0;);
// fDistance (a, b): the distance between the points.
QN_PARTICLE_FUNCTOR(FDistance, return 1;);
// f2dRadius (radius[, centre]): a random point on the circle.
QN_PARTICLE_FUNCTOR(F2dRadius, return 2;);
// f2dRotation (angle): (cos angle, sin angle).
QN_PARTICLE_FUNCTOR(F2dRotation, return 2;);
// fVec (1 to 4 values): one value of as many floats as arguments, taken from the first on. Reports size
// 1 whatever the count (effects rely on the value, not on the reported size).
QN_PARTICLE_FUNCTOR(FVec, return 1;);
// fRange (a, b of equal size): a random point between them, drawn per component.
QN_PARTICLE_FUNCTOR(FRange, return FirstArgumentSize(argumentCount, argumentSizes););
// fExpire (a of size 1): when a is not 0 the particle dies after this evaluation; pushes 1 then, else 0.
QN_PARTICLE_FUNCTOR(FExpire, return 1;);

#undef QN_PARTICLE_FUNCTOR

// fOpenCycle, fClosedCycle (a, b, n): steps evenly from a towards b over n evaluations of the step
// (whichever particles they are for) and starts again; the open cycle never reaches b, the closed one
// ends on it. Pushes the first component.
class FOpenCycle final : public TBuiltinParticleFunction<FOpenCycle> {
public:
    static constexpr const char kClassName[] = "FOpenCycle";
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return 1; }
    bool Execute(TParticleValueStore& particle, TParticleValueStack& stack) override;

private:
    uint32_t m_counter = 0;
};

class FClosedCycle final : public TBuiltinParticleFunction<FClosedCycle> {
public:
    static constexpr const char kClassName[] = "FClosedCycle";
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return 1; }
    bool Execute(TParticleValueStore& particle, TParticleValueStack& stack) override;

private:
    uint32_t m_counter = 0;
};

// A constant of 1 to 4 floats (float, TVec2, TVec3, TVec4). Keeps the base's class identity.
template <class TValue>
class FPush final : public TParticleFunction {
public:
    static constexpr uint8_t kSize = sizeof(TValue) / sizeof(float);
    explicit FPush(const TValue& value) : m_value(value) {}
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return kSize; }
    bool Execute(TParticleValueStore&, TParticleValueStack& stack) override {
        return stack.Push(reinterpret_cast<const float*>(&m_value), kSize);
    }

private:
    TValue m_value;
};

// Reads a member of the particle (within its record), or runs the registered functor a negative offset
// names. Keeps the base's class identity.
class FGetParticleParam final : public TParticleFunction {
public:
    explicit FGetParticleParam(TParticleMember member) : m_member(member) {}
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return static_cast<uint8_t>(m_member.size); }
    bool Execute(TParticleValueStore& particle, TParticleValueStack& stack) override;
    TParticleMember GetMember() const { return m_member; }

private:
    TParticleMember m_member;
};

// Runs the registered functor named by the negative member offset -k on the stack; false when the system
// has no such functor or the functor fails.
bool ExecuteRegisteredFunction(int32_t offset, TParticleValueStore& particle, TParticleValueStack& stack);

// The Lua names the compiler knows, with their factories: the operations "assign", "lt", "le", "add",
// "unm", "mul", "div", "sub", "index", "vindex", "newindex" (built by the support library) and the
// functors "fTimeScale" ... "fLessEqual" (each also a Lua constructor function).
struct TParticleFactoryEntry {
    const char* name;
    TParticleFactory factory;
    bool constructor;  // gets a Lua function of its name
};
extern const TParticleFactoryEntry kParticleFactories[];
extern const int32_t kParticleFactoryCount;
// The factory of a Lua name, null for an unknown one.
TParticleFactory FindParticleFactory(const TString& name);

// The generator behind fRange, fPick, f2dRadius, "RandomFloat" and "RandomRange", shared by all particle
// systems: the first system seeds it from a new GUID, the last one lets it go. Main thread.
class TRandom;
TRandom* GetParticleRandom();
void AcquireParticleRandom();
void ReleaseParticleRandom();
// A number in [0, 1] at 2^-32 steps, rounded to a float.
float ParticleRandomFloat();

}  // namespace QN50
