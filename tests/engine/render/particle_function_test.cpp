// SPDX-License-Identifier: MIT
// The particle expression machine on its own: the value stack, the program runner and the built-in
// functors, each evaluated as a compiled step would be (its arguments pushed by constant steps first).
#include "engine/render/particle_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/particle_functors.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using TValues = std::vector<float>;
// NaN compares false with every number, so a range test written as two rejections (too small, too
// large) would let it through. The cases below feed it to indices and offsets for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Makes a step that pushes v as one stack entry, the element count choosing the pushed type. v
// must hold one to four floats: the default branch reads v[0] to v[3] without looking at the size.
std::shared_ptr<TParticleFunction> Constant(const TValues& v) {
    switch (v.size()) {
        case 1:
            return std::make_shared<FPush<float>>(v[0]);
        case 2:
            return std::make_shared<FPush<TVec2>>(TVec2(v[0], v[1]));
        case 3:
            return std::make_shared<FPush<TVec3>>(TVec3(v[0], v[1], v[2]));
        default:
            return std::make_shared<FPush<TVec4>>(TVec4(v[0], v[1], v[2], v[3]));
    }
}

// argumentCount is how many of the topmost stack entries the functor consumes. Constants and
// member reads consume nothing, so they use the default of 0.
TParticleProgramStep Step(std::shared_ptr<TParticleFunction> functor, uint8_t argumentCount = 0) {
    TParticleProgramStep step;
    step.functor = std::move(functor);
    step.argumentCount = argumentCount;
    return step;
}

// A particle of the renderer's layout (pPosition 2, pUp 2, pScale 1, pColor 4, pFrame 1) and the machine
// around it.
class Machine : public ::testing::Test {
protected:
    Machine() : m_frame(nullptr) {
        // Every float starts out equal to its own offset, so a value read back tells which offset
        // it came from, and an untouched float is easy to recognise.
        for (int i = 0; i < 10; ++i) m_record[i] = static_cast<float>(i);
        // The view points at m_record itself, so what a functor assigns shows up there and stays
        // for later evaluations in the same test.
        m_view.data = m_record;
        m_view.sizes = m_memberSizes;
        m_view.Load(0, m_view.sizes, 5);
        m_view.capacity = m_view.count;
    }

    // Runs the functor on the argument values; true when the program ran through. m_result holds the value
    // left on the stack (empty when none).
    bool Evaluate(const std::shared_ptr<TParticleFunction>& functor, const std::vector<TValues>& arguments) {
        // One constant step per argument, then the functor with that many arguments. For add on
        // {1, 2} and {10, 20} the program is push, push, add with a count of 2, which leaves the
        // single entry {11, 22}.
        TParticleProgram program;
        for (const TValues& a : arguments) program.push_back(Step(Constant(a)));
        program.push_back(Step(functor, static_cast<uint8_t>(arguments.size())));
        const bool ran = RunParticleProgram(program, m_view, m_frame.GetStack());
        // Cleared on failure too, so a rejected call can't show the value of the call before it.
        m_result.clear();
        TParticleValueStack& stack = m_frame.GetStack();
        // A functor that pushes nothing, such as FDebug, leaves no entry to read, and m_result
        // stays empty although the program ran.
        if (ran && stack.top == 1) {
            // Argument() counts from base, and a push moves base up to top, so base has to go back
            // to 0 before entry 0 can be read as an argument.
            stack.base = 0;
            for (int i = 0; i < stack.ArgumentSize(0); ++i) m_result.push_back(stack.Argument(0)[i]);
        }
        return ran;
    }
    // Makes a new functor for each call, so nothing a functor remembers carries over. Tests of
    // functors with state, such as the cycles, create one themselves and pass it to the other
    // overload.
    bool Evaluate(TParticleFactory factory, const std::vector<TValues>& arguments) {
        return Evaluate(std::shared_ptr<TParticleFunction>(factory()), arguments);
    }

    float m_record[10] = {};
    // Floats per member; they add up to the 10 floats of m_record. The members therefore start at
    // offsets 0, 2, 4, 5 and 9, the numbers that the assignment and index tests use.
    uint8_t m_memberSizes[5] = {2, 2, 1, 4, 1};
    TParticleValueStore m_view;
    TParticleStackFrame m_frame;
    TValues m_result;
};

// One call and its outcome. An empty expected value fits both a rejected call and one that pushes
// nothing; runs tells the two apart.
struct TFunctorCase {
    const char* name;
    TParticleFactory factory;
    std::vector<TValues> arguments;
    bool runs;
    TValues expected;
};

TEST_F(Machine, BuiltInFunctorsComputeTheirValuesAndRejectArgumentsThatDoNotFit) {
    // Component indices start at 1: vindex of {5, 6, 7} with 2 gives 6. The fFade arguments are
    // the time, the first value, then pairs of duration and next value. At 1.5 with 0, 1, 10, 1,
    // 20 the first stretch uses up 1, and the remaining 0.5 of 1 lies halfway from 10 to 20,
    // giving 15. A time equal to a duration moves on to the next keyframe, which also settles a
    // zero duration without dividing by it.
    const TFunctorCase cases[] = {
        {"add vectors", &FAdd::Create, {{1, 2}, {10, 20}}, true, {11, 22}},
        {"add: b shorter than a", &FAdd::Create, {{1, 2}, {3}}, false, {}},
        {"add: one argument", &FAdd::Create, {{1, 2}}, false, {}},
        {"sub", &FSub::Create, {{5, 5, 5}, {1, 2, 3}}, true, {4, 3, 2}},
        {"mul by scalar", &FMul::Create, {{1, 2, 3, 4}, {2}}, true, {2, 4, 6, 8}},
        {"mul: b a vector", &FMul::Create, {{1, 2}, {3, 4}}, false, {}},
        {"div", &FDiv::Create, {{1, 4}, {2}}, true, {0.5f, 2}},
        {"div by zero is float division", &FDiv::Create, {{1}, {0}}, true, {kInf}},
        {"unm", &FUnm::Create, {{1, -2}}, true, {-1, 2}},
        {"unm: two arguments", &FUnm::Create, {{1}, {2}}, false, {}},
        {"lt true", &FLt::Create, {{1}, {2}}, true, {1}},
        {"lt false", &FLt::Create, {{2}, {1}}, true, {0}},
        {"lt: vectors", &FLt::Create, {{1, 1}, {2, 2}}, false, {}},
        {"le equal", &FLe::Create, {{2}, {2}}, true, {1}},
        {"le with NaN", &FLe::Create, {{kNaN}, {1}}, true, {0}},
        {"vindex", &FVIndex::Create, {{5, 6, 7}, {2}}, true, {6}},
        {"vindex past the value", &FVIndex::Create, {{5, 6, 7}, {4}}, false, {}},
        {"vindex 0", &FVIndex::Create, {{5, 6, 7}, {0}}, false, {}},
        {"vindex NaN", &FVIndex::Create, {{5, 6, 7}, {kNaN}}, false, {}},
        {"fVec of scalars", &FVec::Create, {{1}, {2}, {3}}, true, {1, 2, 3}},
        {"fVec of five", &FVec::Create, {{1}, {2}, {3}, {4}, {5}}, false, {}},
        {"fVec of none", &FVec::Create, {}, false, {}},
        {"fAlpha of a colour", &FAlpha::Create, {{1, 2, 3, 4}, {0.5f}}, true, {1, 2, 3, 0.5f}},
        {"fAlpha of three", &FAlpha::Create, {{1, 2, 3}, {0.5f}}, true, {1, 2, 3, 0.5f}},
        {"fAlpha of two", &FAlpha::Create, {{1, 2}, {0.5f}}, false, {}},
        {"fAlpha without alpha", &FAlpha::Create, {{1, 2, 3}}, false, {}},
        {"fDistance", &FDistance::Create, {{0, 0}, {3, 4}}, true, {5}},
        {"f2dRotation", &F2dRotation::Create, {{0}}, true, {1, 0}},
        {"fFade between keyframes", &FFade::Create, {{1.5f}, {0}, {1}, {10}, {1}, {20}}, true, {15}},
        {"fFade past the end", &FFade::Create, {{5}, {0}, {1}, {10}, {1}, {20}}, true, {20}},
        {"fFade before the start", &FFade::Create, {{-1}, {0}, {1}, {10}, {1}, {20}}, true, {0}},
        {"fFade at a keyframe moves on", &FFade::Create, {{1}, {0}, {1}, {10}, {1}, {20}}, true, {10}},
        {"fFade of vectors", &FFade::Create, {{0.5f}, {0, 0}, {1}, {10, 20}}, true, {5, 10}},
        {"fFade with one keyframe", &FFade::Create, {{3}, {7, 8}}, true, {7, 8}},
        {"fFade with a zero duration", &FFade::Create, {{0}, {0}, {0}, {10}}, true, {10}},
        {"fFade without keyframes", &FFade::Create, {{1}}, false, {}},
        {"fHsl red", &FHSL::Create, {{0, 1, 0.5f, 1}}, true, {1, 0, 0, 1}},
        {"fHsl white", &FHSL::Create, {{0, 0, 1, 0.5f}}, true, {1, 1, 1, 0.5f}},
        {"fExpire 0", &FExpire::Create, {{0}}, true, {0}},
        {"fExpire 1", &FExpire::Create, {{1}}, true, {1}},
        {"fExpire NaN counts as not 0", &FExpire::Create, {{kNaN}}, true, {1}},
        {"fExpire of a vector", &FExpire::Create, {{1, 1}}, false, {}},
        {"fPick of one", &FPick::Create, {{7, 8}}, true, {7, 8}},
        {"fPick of none", &FPick::Create, {}, false, {}},
        {"fRange of a point", &FRange::Create, {{3, 3}, {3, 3}}, true, {3, 3}},
        {"fRange of unequal sizes", &FRange::Create, {{1, 2}, {3}}, false, {}},
        {"f2dRadius 0 at a centre", &F2dRadius::Create, {{0}, {4, 5}}, true, {4, 5}},
        {"f2dRadius: centre not a point", &F2dRadius::Create, {{1}, {4}}, false, {}},
        {"fOpenCycle: unequal ends", &FOpenCycle::Create, {{0}, {1, 1}, {4}}, false, {}},
        {"fDebug pushes nothing", &FDebug::Create, {{1}}, true, {}},
    };
    for (const TFunctorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Evaluate(c.factory, c.arguments), c.runs);
        // The sizes must agree before the loop below indexes m_result. A mismatch ends the whole
        // test, so the cases after it don't run.
        ASSERT_EQ(m_result.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // The difference of two infinities is NaN, which can't be measured against a
            // tolerance, so infinities are compared exactly.
            if (std::isinf(c.expected[i])) {
                EXPECT_EQ(m_result[i], c.expected[i]) << i;
            } else {
                EXPECT_NEAR(m_result[i], c.expected[i], 1e-5) << i;
            }
        }
    }
}

// Works on the stack directly to show its bookkeeping. c takes float 0, a floats 1 and 2, b floats
// 3 and 4. The sum {4, 6} is written over a at float 1, b is dropped, and c below the arguments is
// left alone.
TEST_F(Machine, PushedValueReplacesTheFirstArgument) {
    TParticleValueStack& stack = m_frame.GetStack();
    stack.base = stack.top = 0;
    const float a[2] = {1, 2}, b[2] = {3, 4}, c[1] = {9};
    ASSERT_TRUE(stack.Push(c, 1));
    ASSERT_TRUE(stack.Push(a, 2));
    ASSERT_TRUE(stack.Push(b, 2));
    stack.SetArguments(2);
    // Three entries less two arguments puts base at entry 1. FloatsFrom(0) then counts a and b, 2
    // + 2 floats, and leaves out c.
    EXPECT_EQ(stack.base, 1);
    EXPECT_EQ(stack.FloatsFrom(0), 4);
    FAdd add;
    ASSERT_TRUE(add.Execute(m_view, stack));
    EXPECT_EQ(stack.top, 2);
    EXPECT_EQ(stack.base, 2);
    EXPECT_EQ(stack.store->sizes[1], 2);
    // The offset after the last entry is where the next value would start: 1 float of c plus 2 of
    // the sum.
    EXPECT_EQ(stack.store->offsets[2], 3);
    EXPECT_FLOAT_EQ(stack.store->data[1], 4);
    EXPECT_FLOAT_EQ(stack.store->data[2], 6);
    // SetArguments with more entries than there are changes nothing.
    stack.SetArguments(5);
    // Only two entries remain, so a request for five must not move base below the bottom of the
    // stack.
    EXPECT_EQ(stack.base, 2);
}

// A value has one to four floats. A refused push leaves top where it was, so the entries already
// on the stack stay usable.
TEST_F(Machine, StackRefusesEmptyOversizedAndSurplusValues) {
    TParticleValueStack& stack = m_frame.GetStack();
    stack.base = stack.top = 0;
    const float four[4] = {1, 2, 3, 4};
    EXPECT_FALSE(stack.Push(four, 0));
    EXPECT_FALSE(stack.Push(four, 5));
    for (int i = 0; i < TParticleValueStore::kMaxEntries; ++i) ASSERT_TRUE(stack.Push(four, 4)) << i;
    // With four floats in every entry, the entry limit and the float limit are reached together.
    // offsets therefore needs one element more than there are entries, for the end of the last
    // one.
    EXPECT_EQ(stack.store->offsets[TParticleValueStore::kMaxEntries], TParticleValueStore::kMaxStackFloats);
    EXPECT_FALSE(stack.Push(four, 1));
    EXPECT_EQ(stack.top, TParticleValueStore::kMaxEntries);
}

TEST_F(Machine, ProgramStopsAtAStepThatFailsOrLacksArguments) {
    // assign(pos + (1, 1, 1), offset 0, size 2): the add fails (b has too few floats), so nothing is written.
    TParticleProgram program;
    // Reads the two floats at offset 0, while the constant after it supplies just one, which is
    // what makes the add fail.
    program.push_back(Step(std::make_shared<FGetParticleParam>(TParticleMember{0, 2})));
    program.push_back(Step(Constant({1})));
    program.push_back(Step(std::shared_ptr<TParticleFunction>(FAdd::Create()), 2));
    program.push_back(Step(Constant({0})));
    program.push_back(Step(Constant({2})));
    program.push_back(Step(std::shared_ptr<TParticleFunction>(FAssign::Create()), 3));
    EXPECT_FALSE(RunParticleProgram(program, m_view, m_frame.GetStack()));
    // The float still has its starting value; the assign step and the constants before it were not
    // reached.
    EXPECT_FLOAT_EQ(m_record[0], 0);

    // A step finding fewer values than it consumes (a debug value used as an argument) ends the program.
    TParticleProgram starved;
    // The debug step leaves nothing and the constant leaves one entry, so the add's count of 2
    // can't be met.
    starved.push_back(Step(std::shared_ptr<TParticleFunction>(FDebug::Create()), 0));
    starved.push_back(Step(Constant({1})));
    starved.push_back(Step(std::shared_ptr<TParticleFunction>(FAdd::Create()), 2));
    test::TLogCapture log;
    EXPECT_FALSE(RunParticleProgram(starved, m_view, m_frame.GetStack()));
}

// FAssign takes the value, the member's offset and the member's size, and writes no more floats
// than the member has. Offsets arrive as floats and are checked against the 10 floats of the
// record.
TEST_F(Machine, AssignmentsAndIndicesStayInsideTheRecord) {
    // assign a 4-float value to a 2-float member: only the member is written.
    ASSERT_TRUE(Evaluate(&FAssign::Create, {{7, 8, 9, 10}, {0}, {2}}));
    EXPECT_FLOAT_EQ(m_record[0], 7);
    EXPECT_FLOAT_EQ(m_record[1], 8);
    EXPECT_FLOAT_EQ(m_record[2], 2);
    // pFrame (offset 9) takes one float; a write past the record, a NaN or a negative offset is refused.
    EXPECT_TRUE(Evaluate(&FAssign::Create, {{5}, {9}, {1}}));
    EXPECT_FLOAT_EQ(m_record[9], 5);
    // Two floats at offset 9 would need float 10, one past the end. The next line starts there
    // outright.
    EXPECT_FALSE(Evaluate(&FAssign::Create, {{5, 6}, {9}, {2}}));
    EXPECT_FALSE(Evaluate(&FAssign::Create, {{5}, {10}, {1}}));
    // NaN and 1e30 have no int32_t equivalent, and converting them in C++ is undefined, so the
    // check has to come before the conversion.
    EXPECT_FALSE(Evaluate(&FAssign::Create, {{5}, {kNaN}, {1}}));
    EXPECT_FALSE(Evaluate(&FAssign::Create, {{5}, {-1}, {1}}));
    EXPECT_FALSE(Evaluate(&FAssign::Create, {{5}, {1e30f}, {1}}));

    // newindex(member offset, component, value) writes one float and pushes it.
    ASSERT_TRUE(Evaluate(&FNewIndex::Create, {{5}, {4}, {0.25f}}));
    // Components count from 1, so component 4 of the member at offset 5 is float 5 + 4 - 1 = 8.
    // Component 6 would be float 10, past the record, and is refused.
    EXPECT_FLOAT_EQ(m_record[8], 0.25f);
    EXPECT_EQ(m_result, TValues({0.25f}));
    EXPECT_FALSE(Evaluate(&FNewIndex::Create, {{5}, {6}, {1}}));
    EXPECT_FALSE(Evaluate(&FNewIndex::Create, {{5}, {-1e9f}, {1}}));
    EXPECT_FALSE(Evaluate(&FNewIndex::Create, {{kNaN}, {1}, {1}}));

    // A member handle reaching past the record reads nothing.
    EXPECT_TRUE(Evaluate(std::make_shared<FGetParticleParam>(TParticleMember{8, 2}), {}));
    // Offset 8 with size 2 covers the last two floats. They are compared with the record because
    // the assignments above changed both. Starting at 9 would run over the end, and a size of 0 is
    // refused as well.
    EXPECT_EQ(m_result, TValues({m_record[8], m_record[9]}));
    EXPECT_FALSE(Evaluate(std::make_shared<FGetParticleParam>(TParticleMember{9, 2}), {}));
    EXPECT_FALSE(Evaluate(std::make_shared<FGetParticleParam>(TParticleMember{3, 0}), {}));
}

TEST_F(Machine, IndexReadsAnyFloatOfTheRecordAndReportsTheRest) {
    test::TLogCapture log;
    // pColor[5] is pFrame: the bound is the record, not the member.
    ASSERT_TRUE(Evaluate(&FIndex::Create, {{5}, {5}}));
    // 5 + 5 - 1 = 9, the record's last float, which still holds its own offset.
    EXPECT_EQ(m_result, TValues({9}));
    EXPECT_FALSE(Evaluate(&FIndex::Create, {{5}, {11}}));
    // Index 0 would land on float 4, inside the record, but it is refused because indices start at
    // 1.
    EXPECT_FALSE(Evaluate(&FIndex::Create, {{5}, {0}}));
    EXPECT_FALSE(Evaluate(&FIndex::Create, {{5}, {kNaN}}));
    const std::vector<std::string> lines = log.Lines();
    // Three calls were refused but two lines were logged: a NaN index fails without a message.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "..\\core\\luaparticlesystem(658): Out of range parameter index [11]");
    EXPECT_EQ(lines[1], "..\\core\\luaparticlesystem(658): Out of range parameter index [0]");
}

TEST_F(Machine, TimeComesFromTheEvaluation) {
    m_view.time = 250;
    ASSERT_TRUE(Evaluate(&FAge::Create, {}));
    EXPECT_EQ(m_result, TValues({250}));
    ASSERT_TRUE(Evaluate(&FTimeScale::Create, {{4, -8}}));
    // Each component is multiplied by the time over 1000: 4 * 0.25 = 1 and -8 * 0.25 = -2.
    EXPECT_EQ(m_result, TValues({1, -2}));
    m_view.time = 0;
    ASSERT_TRUE(Evaluate(&FAge::Create, {}));
    EXPECT_EQ(m_result, TValues({0}));
    EXPECT_FALSE(Evaluate(&FAge::Create, {{1}}));

    // fExpire clears alive only for a value that is not 0.
    ASSERT_TRUE(Evaluate(&FExpire::Create, {{0}}));
    EXPECT_TRUE(m_view.alive);
    ASSERT_TRUE(Evaluate(&FExpire::Create, {{2}}));
    EXPECT_FALSE(m_view.alive);
}

TEST_F(Machine, CyclesAdvanceWithEveryEvaluationOfTheirStep) {
    // The position in the cycle lives in the functor, so the same object is passed to every
    // evaluation. The factory overload would start again at the first value each time.
    const auto open = std::shared_ptr<TParticleFunction>(FOpenCycle::Create());
    const auto closed = std::shared_ptr<TParticleFunction>(FClosedCycle::Create());
    // An open cycle of 4 moves by 1/4 of the range and wraps before it reaches the end value. A
    // closed one moves by 1/3, so its fourth value is the end itself. The fifth evaluation of
    // either is back at the start.
    const float openValues[] = {0, 0.25f, 0.5f, 0.75f, 0};
    const float closedValues[] = {0, 1.0f / 3, 2.0f / 3, 1, 0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Evaluate(open, {{0}, {1}, {4}}));
        EXPECT_FLOAT_EQ(m_result.at(0), openValues[i]) << i;
        ASSERT_TRUE(Evaluate(closed, {{0}, {1}, {4}}));
        EXPECT_FLOAT_EQ(m_result.at(0), closedValues[i]) << i;
    }
    // Vectors step on their first component; the value is one float.
    const auto vector = std::shared_ptr<TParticleFunction>(FOpenCycle::Create());
    ASSERT_TRUE(Evaluate(vector, {{10, 0}, {20, 0}, {2}}));
    // The second of two steps gives 10 + (20 - 10) / 2 = 15. The first evaluation only moves the
    // cycle on.
    ASSERT_TRUE(Evaluate(vector, {{10, 0}, {20, 0}, {2}}));
    EXPECT_EQ(m_result, TValues({15}));
}

TEST_F(Machine, RandomValuesStayInTheirRanges) {
    for (int i = 0; i < 200; ++i) {
        // The two components have ranges that don't overlap, so a component drawn between the
        // other's bounds would be noticed.
        ASSERT_TRUE(Evaluate(&FRange::Create, {{-1, 10}, {1, 20}}));
        EXPECT_GE(m_result[0], -1);
        EXPECT_LE(m_result[0], 1);
        EXPECT_GE(m_result[1], 10);
        EXPECT_LE(m_result[1], 20);

        ASSERT_TRUE(Evaluate(&F2dRadius::Create, {{5}}));
        // The direction is random but the distance isn't: without a centre the point lies on the
        // circle of radius 5 about the origin. With one, the centre is subtracted first, and the
        // tolerance covers float rounding at coordinates near 200.
        EXPECT_NEAR(std::hypot(m_result[0], m_result[1]), 5.0, 1e-4);
        ASSERT_TRUE(Evaluate(&F2dRadius::Create, {{5}, {100, 200}}));
        EXPECT_NEAR(std::hypot(m_result[0] - 100, m_result[1] - 200), 5.0, 1e-4);

        // The choice is between whole arguments, which may differ in size, so the result must
        // equal one of them complete.
        ASSERT_TRUE(Evaluate(&FPick::Create, {{1}, {2, 3}, {4}}));
        EXPECT_TRUE(m_result == TValues({1}) || m_result == TValues({2, 3}) || m_result == TValues({4}));
    }
}

TEST_F(Machine, ColourAndDebugMessages) {
    // Has to exist before the calls, whose messages are then compared in the order they were made.
    test::TLogCapture log;
    EXPECT_FALSE(Evaluate(&FHSL::Create, {{0, 1, 0.5f, 1}, {1}}));
    EXPECT_FALSE(Evaluate(&FHSL::Create, {{0, 1, 0.5f}}));
    EXPECT_TRUE(Evaluate(&FDebug::Create, {{1, 2}, {3}}));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "..\\core\\luaparticlesystem(353): fHsl: Wrong number of parameters. Expecting 1, found 2");
    EXPECT_EQ(lines[1], "..\\core\\luaparticlesystem(359): fHsl: Parameter not a Color() value");
    // Each argument gets its own brackets, with its components separated by commas, and a space
    // follows every closing bracket, the last included.
    EXPECT_EQ(lines[2], "Particle Values: (1.000000,2.000000) (3.000000) ");
}

// A class is identified by the address of its Create function, so comparing factories is the same
// as comparing classes. The name lookup below relies on this when it compares the pointers it gets
// back.
TEST(ParticleFunction, ClassIdentityIsTheFactory) {
    const std::unique_ptr<TParticleFunction> scale(FTimeScale::Create());
    EXPECT_STREQ(scale->GetClassName(), "FTimeScale");
    EXPECT_TRUE(scale->IsKindOf(FTimeScale::GetClassId()));
    EXPECT_EQ(FTimeScale::GetClassId(), reinterpret_cast<TClassId>(&FTimeScale::Create));
    // IsExactly accepts the base's id even for an FTimeScale. IsKindOf is the call shown here to
    // tell one functor class from another.
    EXPECT_TRUE(scale->IsExactly(TParticleFunction::GetClassId()));
    EXPECT_FALSE(scale->IsKindOf(FAge::GetClassId()));
    // Constants and member reads keep the base's identity.
    const FPush<float> constant(1.0f);
    EXPECT_STREQ(constant.GetClassName(), "TParticleFunction");
    EXPECT_TRUE(constant.IsKindOf(TParticleFunction::GetClassId()));
    EXPECT_FALSE(constant.IsKindOf(FAge::GetClassId()));
    // Both comparison names make the same class; unknown names make nothing.
    EXPECT_EQ(FindParticleFactory("fLess"), FindParticleFactory("lt"));
    EXPECT_EQ(FindParticleFactory("fHsl"), &FHSL::Create);
    // Names are matched with regard to case, and a miss is a null pointer, which a caller must
    // check before calling the factory.
    EXPECT_EQ(FindParticleFactory("fhsl"), nullptr);
}

// The fraction is dropped towards zero before the limits apply, so with 0 to 10 anything above -1
// and below 11 passes: -0.5 becomes 0 and 10.5 becomes 10, while -1.0 and 11.0 are refused.
TEST(ParticleFunction, ScriptNumbersBecomeIntegersOnlyWhenTheyFit) {
    // Starts outside the range under test, so a call that returned true without storing a result
    // would be noticed.
    int32_t value = -7;
    EXPECT_TRUE(ScriptNumberToInt(2.9, 0, 10, &value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(ScriptNumberToInt(-0.5, 0, 10, &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(ScriptNumberToInt(10.5, 0, 10, &value));
    EXPECT_EQ(value, 10);
    EXPECT_FALSE(ScriptNumberToInt(11.0, 0, 10, &value));
    EXPECT_FALSE(ScriptNumberToInt(-1.0, 0, 10, &value));
    EXPECT_FALSE(ScriptNumberToInt(std::nan(""), 0, 10, &value));
    // Even with the full int32_t range as limits, huge and infinite numbers must be refused while
    // they are still doubles.
    EXPECT_FALSE(ScriptNumberToInt(1e300, INT32_MIN, INT32_MAX, &value));
    EXPECT_FALSE(ScriptNumberToInt(-HUGE_VAL, INT32_MIN, INT32_MAX, &value));
}

}  // namespace
}  // namespace QN50
