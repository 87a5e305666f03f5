// SPDX-License-Identifier: MIT
#include "engine/render/particle_functors.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/base/format.h"
#include "engine/base/identity.h"
#include "engine/base/random.h"
#include "engine/render/lua_particle_system.h"

namespace QN50 {

namespace {

// Source lines named in the machine's reports.
constexpr int32_t kLineHslCount = 353;
constexpr int32_t kLineHslColor = 359;
constexpr int32_t kLineIndexFunctor = 632;
constexpr int32_t kLineIndexRecord = 658;

constexpr double kTwoPi = 6.283185307179586;

// Component numbers (from 1) and record positions far beyond any record still convert, so the report can
// name them; NaN and infinities do not.
constexpr int32_t kIndexLimit = std::numeric_limits<int32_t>::max() - 1;

// The symmetric limit keeps both later calculations, component - 1 and -offset, inside int32_t.
bool ToIndex(float value, int32_t* out) {
    return ScriptNumberToInt(value, -kIndexLimit, kIndexLimit, out);
}

// The generator is shared by the random functors, and its lifetime follows the user count below.
// GetParticleRandom can also create it without being counted as a user.
std::unique_ptr<TRandom> g_random;
int32_t g_randomUsers = 0;

}  // namespace

// Asked with 0 and null, as happens when a functor is registered, this answers 0 instead of
// reading a size that is not there.
uint8_t FirstArgumentSize(uint8_t argumentCount, const uint8_t* argumentSizes) {
    return argumentCount > 0 && argumentSizes ? argumentSizes[0] : 0;
}

// ---- Shared random numbers ----

TRandom* GetParticleRandom() {
    // A caller that never acquired the generator still gets one, default-constructed rather than
    // seeded from a GUID. The pointer should not be kept, because the first acquire replaces the
    // object and the last release destroys it.
    if (!g_random) g_random = std::make_unique<TRandom>();
    return g_random.get();
}

void AcquireParticleRandom() {
    // Only the first user seeds; later ones join the running sequence, so it does not restart
    // under the systems already using it.
    if (g_randomUsers++ > 0) return;
    uint8_t guid[16];
    GenerateGuid(guid);
    // The 16 bytes of the GUID fill exactly four 32-bit seed words.
    uint32_t words[4];
    std::memcpy(words, guid, sizeof(words));
    g_random = std::make_unique<TRandom>();
    g_random->SeedByArray(words, 4);
}

void ReleaseParticleRandom() {
    // The first test keeps an unmatched release from driving the count below zero.
    if (g_randomUsers > 0 && --g_randomUsers == 0) g_random.reset();
}

float ParticleRandomFloat() {
    // The factor is 1 / 2^32, so a draw of 2147483648 gives 0.5. Narrowing to float can round the
    // largest draws up to exactly 1, so callers must allow for that end value.
    return static_cast<float>(GetParticleRandom()->Next() * (1.0 / 4294967296.0));
}

// ---- Registered functors ----

bool ExecuteRegisteredFunction(int32_t offset, TParticleValueStore& particle, TParticleValueStack& stack) {
    // Registered functors are numbered from 1 and stored as negative offsets: offset -3 asks the
    // system for number 3. The functor runs on the caller's stack, so its value lands where the
    // caller's own would.
    TParticleFunction* functor = stack.system ? stack.system->GetRegisteredFunction(-offset) : nullptr;
    return functor && functor->Execute(particle, stack);
}

bool FGetParticleParam::Execute(TParticleValueStore& particle, TParticleValueStack& stack) {
    // A negative offset is no record position, so it has to be diverted before the range check and
    // the pointer arithmetic.
    if (m_member.offset < 0) return ExecuteRegisteredFunction(m_member.offset, particle, stack);
    // A handle of another system (shared-state mode) may reach past this system's record.
    if (m_member.offset + m_member.size > particle.GetLength()) return false;
    // Push accepts 1 to 4 floats, so a member of another size ends the program here.
    return stack.Push(particle.data + m_member.offset, static_cast<uint8_t>(m_member.size));
}

// ---- Assignment and indexing ----

bool FAssign::Execute(TParticleValueStore& particle, TParticleValueStack& stack) {
    // The arguments are the value, the member's offset and the member's size. Nothing is pushed,
    // so the runner drops all three and the assignment leaves no value behind.
    if (stack.argumentCount != 3) return false;
    int32_t offset = 0, memberSize = 0;
    if (!ScriptNumberToInt(stack.Argument(1)[0], 0, kMaxParticleFloats, &offset)) return false;
    if (!ScriptNumberToInt(stack.Argument(2)[0], 0, kMaxParticleFloats, &memberSize)) return false;
    // Never more than the member holds, and never past the record.
    int32_t count = stack.ArgumentSize(0);
    // A 4-float value sent to a 3-float member at offset 5 fills floats 5 to 7 and loses its last
    // component; a shorter value leaves the rest of the member as it was.
    if (count > memberSize) count = memberSize;
    if (offset + count > particle.GetLength()) return false;
    std::memcpy(particle.data + offset, stack.Argument(0), static_cast<size_t>(count) * sizeof(float));
    return true;
}

bool FIndex::Execute(TParticleValueStore& particle, TParticleValueStack& stack) {
    // The first argument is a member's offset or a functor's negative number, held as a float, and
    // the second a component counted from 1.
    if (stack.argumentCount != 2 || stack.ArgumentSize(0) != 1 || stack.ArgumentSize(1) != 1) return false;
    int32_t offset = 0, component = 0;
    if (!ToIndex(stack.Argument(0)[0], &offset) || !ToIndex(stack.Argument(1)[0], &component)) return false;
    const int32_t k = component - 1;

    // Offset 6 with component 2 reads float 7 of the record.
    if (offset >= 0) {
        // Any float of the record may be read this way (pColor[5] is pFrame), none outside it.
        const int64_t index = static_cast<int64_t>(offset) + k;
        // The test on k is needed besides the one on index: component 0 of a member at offset 6
        // would otherwise read float 5, which lies before the member.
        if (k < 0 || index >= particle.GetLength()) {
            ReportParticleFailure(stack, FormatString("Out of range parameter index [%d]", component),
                                  kLineIndexRecord);
            return false;
        }
        return stack.Push(particle.data + index, 1);
    }

    TParticleFunction* functor = stack.system ? stack.system->GetRegisteredFunction(-offset) : nullptr;
    if (!functor) return false;
    // The size is asked for with no arguments because the functor is run with none below. Checking
    // first means that a bad component is reported without running the functor.
    if (k < 0 || k >= functor->ResultSize(0, nullptr)) {
        ReportParticleFailure(
            stack,
            FormatString("Out of range parameter index [%d] when indexing %s", component, functor->GetName()),
            kLineIndexFunctor);
        return false;
    }
    // The two arguments are dropped and the functor's value takes their place.
    const uint8_t frame = stack.base;
    // Lowering top and clearing the argument count makes the nested call look like a call without
    // arguments whose value goes to entry frame.
    stack.top = frame;
    stack.argumentCount = 0;
    float value = 0.0f;
    // A functor that fails or pushes nothing does not end the program here; the component then
    // reads as 0.
    if (functor->Execute(particle, stack) && stack.top == frame + 1) {
        // Push has moved base past the new value, so base goes back for Argument(0) to mean that
        // value.
        stack.base = frame;
        // The size actually pushed is checked again, since it may be smaller than the size
        // ResultSize announced.
        if (k < stack.ArgumentSize(0)) value = stack.Argument(0)[k];
    }
    // Base returns to frame so that the final Push replaces the functor's whole value with the
    // single component.
    stack.base = frame;
    stack.top = frame;
    return stack.Push(&value, 1);
}

bool FVIndex::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    // Unlike FIndex, this picks from a value already on the stack, so the first argument holds the
    // components themselves and not an offset.
    if (stack.argumentCount != 2) return false;
    int32_t component = 0;
    if (!ToIndex(stack.Argument(1)[0], &component)) return false;
    const int32_t k = component - 1;
    if (k < 0 || k >= stack.ArgumentSize(0)) return false;
    // The component is copied out first, because Push writes over the very floats it is read from.
    const float value = stack.Argument(0)[k];
    return stack.Push(&value, 1);
}

bool FNewIndex::Execute(TParticleValueStore& particle, TParticleValueStack& stack) {
    if (stack.argumentCount != 3) return false;
    for (int32_t i = 0; i < 3; ++i) {
        if (stack.ArgumentSize(i) != 1) return false;
    }
    int32_t offset = 0, component = 0;
    // Negative offsets stand for registered functors, which can be read through FIndex but have no
    // storage to write to.
    if (!ToIndex(stack.Argument(0)[0], &offset) || offset < 0) return false;
    if (!ToIndex(stack.Argument(1)[0], &component)) return false;
    // The sum is formed in 64 bits because either number may be close to the int32_t limit.
    const int64_t index = static_cast<int64_t>(offset) + component - 1;
    if (index < 0 || index >= particle.GetLength()) return false;
    const float value = stack.Argument(2)[0];
    particle.data[index] = value;
    // The stored value is also the result, so this step leaves one entry on the stack where
    // FAssign leaves none.
    return stack.Push(&value, 1);
}

// ---- Arithmetic and comparison ----

namespace {

// Two operands of the size of the first: b is read as the floats that follow a.
bool TwoOperands(const TParticleValueStack& stack, uint8_t* size) {
    if (stack.argumentCount != 2) return false;
    *size = stack.ArgumentSize(0);
    // A longer second operand is accepted and its extra floats are ignored: sizes 2 and 4 work on
    // two components, while sizes 4 and 2 are refused.
    return stack.FloatsFrom(1) >= *size;
}

// A vector operand and a scalar.
bool VectorAndScalar(const TParticleValueStack& stack) {
    // The order matters: sizes 3 and 1 pass, sizes 1 and 3 do not.
    return stack.argumentCount == 2 && stack.ArgumentSize(1) == 1;
}

bool TwoScalars(const TParticleValueStack& stack) {
    return stack.argumentCount == 2 && stack.ArgumentSize(0) == 1 && stack.ArgumentSize(1) == 1;
}

}  // namespace

bool FLt::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    if (!TwoScalars(stack)) return false;
    // Truth is the float 1 or 0, which FExpire can take directly. A NaN on either side compares
    // false and gives 0.
    const float result = stack.Argument(0)[0] < stack.Argument(1)[0] ? 1.0f : 0.0f;
    return stack.Push(&result, 1);
}

bool FLe::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    if (!TwoScalars(stack)) return false;
    // NaN gives 0 here too, so for NaN operands "less or equal" is not the opposite of "greater".
    const float result = stack.Argument(0)[0] <= stack.Argument(1)[0] ? 1.0f : 0.0f;
    return stack.Push(&result, 1);
}

namespace {

// a op b component-wise over the size of a, b read as the floats that follow a.
template <class TOp>
bool ComponentWise(TParticleValueStack& stack, TOp op) {
    uint8_t n = 0;
    // The limit protects the four-float result array; a size of 0 passes here and is refused by
    // Push.
    if (!TwoOperands(stack, &n) || n > 4) return false;
    const float* a = stack.Argument(0);
    const float* b = stack.Argument(1);
    float result[4];
    // The results are gathered in a local array because Push overwrites the first operand.
    for (int32_t i = 0; i < n; ++i) result[i] = op(a[i], b[i]);
    return stack.Push(result, n);
}

// Each component of a op the scalar b.
template <class TOp>
bool ByScalar(TParticleValueStack& stack, TOp op) {
    if (!VectorAndScalar(stack)) return false;
    const uint8_t n = stack.ArgumentSize(0);
    if (n > 4) return false;
    const float* a = stack.Argument(0);
    // The scalar is read once, before the loop, and applies to every component.
    const float b = stack.Argument(1)[0];
    float result[4];
    for (int32_t i = 0; i < n; ++i) result[i] = op(a[i], b);
    return stack.Push(result, n);
}

}  // namespace

bool FAdd::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    // The result has the size of the first operand, so adding a 4-float value to a 3-float one
    // gives three floats.
    return ComponentWise(stack, [](float a, float b) { return a + b; });
}

bool FSub::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    return ComponentWise(stack, [](float a, float b) { return a - b; });
}

bool FMul::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    // Only scaling is offered: two vectors of more than one component are refused by the size
    // check in ByScalar, not multiplied component by component.
    return ByScalar(stack, [](float a, float b) { return a * b; });
}

// Float division as it stands: a zero divisor gives infinities (or NaN for 0 / 0), which later steps
// carry along without harm.
bool FDiv::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    return ByScalar(stack, [](float a, float b) { return a / b; });
}

bool FUnm::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    if (stack.argumentCount != 1) return false;
    const uint8_t n = stack.ArgumentSize(0);
    // A size above 4 would overrun the result array.
    if (n > 4) return false;
    const float* a = stack.Argument(0);
    float result[4];
    for (int32_t i = 0; i < n; ++i) result[i] = -a[i];
    return stack.Push(result, n);
}

bool FDistance::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    uint8_t n = 0;
    // No upper limit on n is needed, since the loop keeps a running sum instead of filling an
    // array.
    if (!TwoOperands(stack, &n)) return false;
    const float* a = stack.Argument(0);
    const float* b = stack.Argument(1);
    float sum = 0.0f;
    // For (0, 0) and (3, 4) the sum is 9 + 16 = 25 and the result 5.
    for (int32_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const float result = std::sqrt(sum);
    return stack.Push(&result, 1);
}

// ---- Time and life ----

bool FTimeScale::Execute(TParticleValueStore& particle, TParticleValueStack& stack) {
    if (stack.argumentCount != 1) return false;
    const uint8_t n = stack.ArgumentSize(0);
    if (n > 4) return false;
    const float* a = stack.Argument(0);
    const float time = static_cast<float>(particle.time);
    float result[4];
    // The argument is a rate per second and time is in milliseconds: a rate of 30 over a 16 ms
    // step gives 0.48. In the INIT program time is 0, so the result is 0 for finite rates.
    for (int32_t i = 0; i < n; ++i) result[i] = a[i] * time / 1000.0f;
    return stack.Push(result, n);
}

bool FAge::Execute(TParticleValueStore& particle, TParticleValueStack& stack) {
    if (stack.argumentCount != 0) return false;
    // This is the time of the current evaluation, not a total over the particle's life; a script
    // that needs the total has to add it up in a member.
    const float result = static_cast<float>(particle.time);
    return stack.Push(&result, 1);
}

bool FExpire::Execute(TParticleValueStore& particle, TParticleValueStack& stack) {
    if (stack.argumentCount != 1 || stack.ArgumentSize(0) != 1) return false;
    // NaN is "not 0" too.
    const bool expire = !(stack.Argument(0)[0] == 0.0f);
    // The flag is only ever cleared here, so one true condition is enough even if a later fExpire
    // in the same program sees 0. RunParticleProgram sets it again at its start, and the remaining
    // steps still run.
    if (expire) particle.alive = false;
    const float result = expire ? 1.0f : 0.0f;
    return stack.Push(&result, 1);
}

bool FFade::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    const int32_t count = stack.argumentCount;
    // The arguments are the elapsed time, the starting value, and then pairs of duration and
    // keyframe. With no pairs the starting value is the result.
    if (count < 2) return false;
    float remaining = stack.Argument(0)[0];
    // A negative time would give a negative fraction and run backwards past the starting value.
    if (remaining < 0.0f) remaining = 0.0f;
    const uint8_t n = stack.ArgumentSize(1);
    if (n > 4) return false;
    const float* current = stack.Argument(1);
    // This is one past the last argument's floats, the limit for reading keyframes below.
    const float* end = stack.Argument(0) + stack.FloatsFrom(0);
    float result[4];
    // Duration i is argument 2i and its keyframe the n floats after the duration; a duration without a
    // keyframe after it ends the list.
    for (int32_t i = 2; i + 1 < count; i += 2) {
        const float* durationAt = stack.Argument(i);
        const float duration = durationAt[0];
        const float* next = durationAt + 1;
        // Each keyframe is read with the starting value's size, so one that is too short at the
        // end of the list would reach past the arguments.
        if (next + n > end) return false;
        // Time 1500 with start 0 and the pairs 1000, 10 and 1000, 20: the first pair is used up,
        // 500 remains, f = 0.5 and the result is 15. A duration of 0 is never greater than the
        // remaining time, so it jumps to its keyframe without a division by zero.
        if (duration > remaining) {
            const float f = remaining / duration;
            for (int32_t c = 0; c < n; ++c) result[c] = current[c] + f * (next[c] - current[c]);
            return stack.Push(result, n);
        }
        remaining -= duration;
        current = next;
    }
    // When the time has run past all durations, the last keyframe reached is held.
    std::memcpy(result, current, n * sizeof(float));
    return stack.Push(result, n);
}

namespace {

// Both cycles: a + t (b - a) over the first component, with t = counter / divisor.
bool Cycle(TParticleValueStack& stack, uint32_t& counter, bool closed) {
    // The values must agree in size, yet only their first components are used and the result is a
    // single float.
    if (stack.argumentCount != 3 || stack.ArgumentSize(0) != stack.ArgumentSize(1)) return false;
    const float a = stack.Argument(0)[0];
    const float b = stack.Argument(1)[0];
    const float n = stack.Argument(2)[0];
    // For n = 4 the open cycle steps through 0, 0.25, 0.5, 0.75 and never reaches b; the closed
    // one steps through 0, 1/3, 2/3, 1 and ends on it.
    const float t = static_cast<float>(counter) / (closed ? n - 1.0f : n);
    const float result = a + t * (b - a);
    // The counter belongs to the functor, not to the particle, so successive evaluations,
    // whichever particle they are for, take successive places in the cycle.
    ++counter;
    if (static_cast<float>(counter) >= n) counter = 0;
    return stack.Push(&result, 1);
}

}  // namespace

bool FOpenCycle::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    // The open form leaves out b, so a cycle whose two ends look alike does not show that value
    // twice in a row.
    return Cycle(stack, m_counter, false);
}

bool FClosedCycle::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    return Cycle(stack, m_counter, true);
}

// ---- Vectors, colours and random values ----

bool FVec::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    const uint8_t n = stack.argumentCount;
    if (n < 1 || n > 4) return false;
    float result[4];
    // Entries lie end to end on the stack, so n scalar arguments already form n consecutive floats
    // and one copy collects them.
    std::memcpy(result, stack.Argument(0), n * sizeof(float));
    return stack.Push(result, n);
}

bool FHSL::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    // The count is checked before the size, since without an argument there is no size to look at.
    // Either failure ends the program for this particle, even when its report is suppressed.
    if (stack.argumentCount != 1) {
        ReportParticleFailure(
            stack,
            FormatString("fHsl: Wrong number of parameters. Expecting 1, found %d", stack.argumentCount),
            kLineHslCount);
        return false;
    }
    if (stack.ArgumentSize(0) != 4) {
        ReportParticleFailure(stack, "fHsl: Parameter not a Color() value", kLineHslColor);
        return false;
    }
    const float* a = stack.Argument(0);
    // The four floats are read as hue, saturation, lightness and alpha.
    const TColor color = TColor::FromHsl(a[0], a[1], a[2], a[3]);
    const float result[4] = {color.r, color.g, color.b, color.a};
    return stack.Push(result, 4);
}

bool FAlpha::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    if (stack.argumentCount < 1) return false;
    const uint8_t n = stack.ArgumentSize(0);
    // The second test demands at least one float after the first argument, since a[n] below is
    // read from there.
    if (n < 3 || stack.FloatsFrom(0) <= n) return false;
    const float* a = stack.Argument(0);
    // With a 4-float colour a[4] is the first float of the next argument, so (r, g, b, 1) and 0.5
    // give (r, g, b, 0.5); the colour's own alpha is dropped.
    const float result[4] = {a[0], a[1], a[2], a[n]};
    return stack.Push(result, 4);
}

bool FRange::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    if (stack.argumentCount != 2 || stack.ArgumentSize(0) != stack.ArgumentSize(1)) return false;
    const uint8_t n = stack.ArgumentSize(0);
    if (n > 4) return false;
    const float* a = stack.Argument(0);
    const float* b = stack.Argument(1);
    float result[4];
    // Each component gets its own draw, so vectors spread over the whole box between a and b and
    // not just along the line joining them. For 0 and 10, a draw of 0.25 gives 2.5.
    for (int32_t i = 0; i < n; ++i) result[i] = a[i] + ParticleRandomFloat() * (b[i] - a[i]);
    return stack.Push(result, n);
}

bool FPick::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    const uint8_t n = stack.argumentCount;
    if (n == 0) return false;
    // A draw of 0.7 with three arguments gives 2.1 and so picks argument 2; the line below keeps
    // the index on the last argument at most.
    int32_t index = static_cast<int32_t>(GetParticleRandom()->GenRandRes53() * n);
    if (index >= n) index = n - 1;
    float result[4];
    // The arguments may differ in size, and the result takes the size of the one picked.
    const uint8_t size = stack.ArgumentSize(index);
    if (size > 4) return false;
    std::memcpy(result, stack.Argument(index), size * sizeof(float));
    return stack.Push(result, size);
}

bool F2dRadius::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    if (stack.argumentCount < 1 || stack.ArgumentSize(0) != 1) return false;
    float centre[2] = {0.0f, 0.0f};
    // The centre is read only when there are exactly two arguments; otherwise it stays at the
    // origin.
    if (stack.argumentCount == 2) {
        if (stack.ArgumentSize(1) != 2) return false;
        centre[0] = stack.Argument(1)[0];
        centre[1] = stack.Argument(1)[1];
    }
    const float radius = stack.Argument(0)[0];
    // One draw fixes the angle for both coordinates, so the point lies on the circle itself and
    // not somewhere inside it.
    const double angle = kTwoPi * ParticleRandomFloat();
    const float result[2] = {centre[0] + radius * static_cast<float>(std::cos(angle)),
                             centre[1] + radius * static_cast<float>(std::sin(angle))};
    return stack.Push(result, 2);
}

bool F2dRotation::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    if (stack.argumentCount < 1 || stack.ArgumentSize(0) != 1) return false;
    const float angle = stack.Argument(0)[0];
    // The angle is in radians, and the result is the unit vector in that direction: angle 0 gives
    // (1, 0).
    const float result[2] = {std::cos(angle), std::sin(angle)};
    return stack.Push(result, 2);
}

bool FDebug::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    TString text;
    // Each argument becomes one bracketed group, so a 2-float value and a scalar read
    // "(1.000000,2.000000) (3.000000) ".
    for (int32_t i = 0; i < stack.argumentCount; ++i) {
        text += "(";
        const float* values = stack.Argument(i);
        for (int32_t c = 0; c < stack.ArgumentSize(i); ++c) {
            if (c > 0) text += ",";
            text += FormatString("%f", values[c]);
        }
        text += ") ";
    }
    // This bypasses ReportParticleFailure and its limit of one report per system, so the values
    // are logged at every evaluation.
    TFailure::Report(FormatString("Particle Values: %s", text));
    // Nothing is pushed, so the runner drops the arguments; a later step that counts on a value
    // from here may find too few entries.
    return true;
}

// ---- Names ----

const TParticleFactoryEntry kParticleFactories[] = {
    {"assign", &FAssign::Create, false},
    {"lt", &FLt::Create, false},
    {"le", &FLe::Create, false},
    {"add", &FAdd::Create, false},
    {"unm", &FUnm::Create, false},
    {"mul", &FMul::Create, false},
    {"div", &FDiv::Create, false},
    {"sub", &FSub::Create, false},
    {"index", &FIndex::Create, false},
    {"vindex", &FVIndex::Create, false},
    {"newindex", &FNewIndex::Create, false},
    {"fTimeScale", &FTimeScale::Create, true},
    {"fAge", &FAge::Create, true},
    {"fPick", &FPick::Create, true},
    {"fFade", &FFade::Create, true},
    {"fHsl", &FHSL::Create, true},
    {"fOpenCycle", &FOpenCycle::Create, true},
    {"fClosedCycle", &FClosedCycle::Create, true},
    {"fAlpha", &FAlpha::Create, true},
    {"fDebug", &FDebug::Create, true},
    {"fDistance", &FDistance::Create, true},
    {"f2dRadius", &F2dRadius::Create, true},
    {"f2dRotation", &F2dRotation::Create, true},
    {"fVec", &FVec::Create, true},
    {"fRange", &FRange::Create, true},
    {"fExpire", &FExpire::Create, true},
    {"fLess", &FLt::Create, true},
    {"fLessEqual", &FLe::Create, true},
};
// The count comes from the array itself, so a new entry needs no second change.
const int32_t kParticleFactoryCount = static_cast<int32_t>(std::size(kParticleFactories));

TParticleFactory FindParticleFactory(const TString& name) {
    for (const TParticleFactoryEntry& entry : kParticleFactories) {
        // Names match exactly. "lt" and "fLess" lead to the same factory address, and so to the
        // same class token, as do "le" and "fLessEqual".
        if (name == entry.name) return entry.factory;
    }
    // Null tells the caller that the name is not a built-in functor.
    return nullptr;
}

}  // namespace QN50
