// SPDX-License-Identifier: MIT
// The Lua particle system without a device: effects as Lua text and as files, the compiler, the pool and
// its accumulator, the natives, shared-state mode, and scripts that try to break the machine.
#include "engine/render/lua_particle_system.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/render/particle_collection.h"
#include "engine/render/particle_renderer.h"
#include "engine/lua/lua_helpers.h"
#include "tests/engine/files/file_test_support.h"

namespace QN50 {
namespace {

// The 2-D renderer's layout and options, with the draws recorded instead of made.
class TRecordingRenderer : public T2dParticleRenderer {
public:
    // The counter is optional and belongs to the test; when given, it must outlive the renderer.
    explicit TRecordingRenderer(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~TRecordingRenderer() override {
        // Lets a test see whether a particle system deleted a renderer that it was only lent.
        if (m_destroyed) ++*m_destroyed;
    }
    // Keeps the count and not the list, so the record stays valid after the pool changes.
    void Render(const TVec3& origin, float alpha, const TParticleList& live, int32_t capacity) override {
        origins.push_back(origin);
        counts.push_back(live.GetCount());
        lastAlpha = alpha;
        lastCapacity = capacity;
    }
    // One entry per Render call, in step with counts; an empty vector proves that nothing was
    // drawn.
    std::vector<TVec3> origins;
    std::vector<int32_t> counts;
    float lastAlpha = 0.0f;
    int32_t lastCapacity = 0;

private:
    int* m_destroyed;
};

// A functor of the game's kind: pushes one constant vector, ignoring its arguments.
class TEmitterValue : public TParticleFunction {
public:
    QN_CLASS_IDENTITY(TEmitterValue, TParticleFunction);
    explicit TEmitterValue(TVec2 value) : m_value(value) {}
    // The size is the same whatever the arguments and must match what Execute pushes. Scripts see
    // it as the member's size, and index 3 on such a functor is refused because of it.
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return 2; }
    // The result of Push is passed on, so a value the stack does not take is reported to the
    // caller.
    bool Execute(TParticleValueStore&, TParticleValueStack& stack) override {
        const float v[2] = {m_value.x, m_value.y};
        return stack.Push(v, 2);
    }
    TVec2 m_value;
};

// Adds to the temporary file tree the three views the tests need: into the Lua state, into the
// newest particle's record and into the log.
class ParticleSystems : public qntest::TempTree {
protected:
    // tostring of a Lua expression in the system's state.
    static std::string Eval(const TLuaParticleSystem& system, const std::string& expression) {
        lua_State* L = system.GetLuaState();
        // The stack height is saved here and restored at the end, so a probe leaves nothing behind
        // for the system's next Lua call.
        const int top = lua_gettop(L);
        const std::string text = "return tostring(" + expression + ")";
        std::string result;
        // Whether compiling fails, running fails or both succeed, the string of interest ends up
        // on top of the stack. Errors come back as text in angle brackets, so they show up in the
        // failed comparison.
        if (luaL_loadstring(L, text.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            result = std::string("<error: ") + ToTString(L, -1).CStr() + ">";
        } else {
            result = ToTString(L, -1).CStr();
        }
        lua_settop(L, top);
        return result;
    }
    // The floats of the newest particle.
    static std::vector<float> Newest(const TLuaParticleSystem& system) {
        const TParticleList live = system.GetCollection().GetLiveList();
        // With no live particle the result is empty, and callers that use at() get an exception
        // instead of a read past the end.
        if (live.begin() == live.end()) return {};
        // The live list starts with the newest particle.
        const float* record = *live.begin();
        return std::vector<float>(record, record + system.GetFloatsPerParticle());
    }
    size_t LogCount(const std::string& text) const {
        const std::string log = LogText();
        size_t count = 0;
        // The search moves on by one character, so overlapping matches count too. It covers the
        // whole log of the test, whichever system wrote it.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
};

// The renderer's own members take the first 10 floats and script members follow in order of
// allocation: pVelocity at 10 and 11, pLife at 12, 13 in all. A member's parts are its offset and
// size, so pColor is the 4 floats from 5.
TEST_F(ParticleSystems, MembersAndTheRendererLayoutComeFirst) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    EXPECT_EQ(system.GetFloatsPerParticle(), 10);
    ASSERT_TRUE(system.Load("pVelocity = Allocate(2) pLife = Allocate(1)"));
    EXPECT_EQ(system.GetFloatsPerParticle(), 13);
    EXPECT_EQ(
        Eval(system,
             "select(1, GetParticleMemberParts(pColor)) .. ',' .. select(2, GetParticleMemberParts(pColor))"),
        "5,4");
    EXPECT_EQ(Eval(system, "select(1, GetParticleMemberParts(pVelocity))"), "10");
    // This shared metatable gives a member its Init and Anim methods and its indexing.
    EXPECT_EQ(Eval(system, "getmetatable(pLife) == ParticleMemberMT"), "true");
    EXPECT_EQ(Eval(system, "math.floor(2.5)"), "2");
    EXPECT_EQ(Eval(system, "kBlendMultiplicative .. kBlendMode"), "4blendmode");
    EXPECT_FALSE(system.IsDone());
}

// Each call adds to an accumulator, and a particle is made and 1 taken off as long as it is above
// zero. 2.5 runs through 1.5 and 0.5 to -0.5, which makes three; the next 2.5 starts from there,
// reaches 2 and makes two.
TEST_F(ParticleSystems, CreateParticlesAccumulatesFractions) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    ASSERT_TRUE(system.Load("SetNumParticles(10) function Update(s) CreateParticles(2.5) end"));
    system.Update(0);
    EXPECT_EQ(system.GetParticleCount(), 3);
    EXPECT_FLOAT_EQ(system.GetSpawnAccumulator(), -0.5f);
    system.Update(0);
    EXPECT_EQ(system.GetParticleCount(), 5);
    system.CreateParticles(5);
    EXPECT_EQ(system.GetParticleCount(), 10);
    // A full pool keeps the backlog and takes off one per call.
    system.CreateParticles(5);
    EXPECT_EQ(system.GetParticleCount(), 10);
    EXPECT_FLOAT_EQ(system.GetSpawnAccumulator(), 4.0f);
    // Half a particle twice: one on the first call, none on the second.
    ASSERT_TRUE(system.Load("SetNumParticles(10)"));
    system.CreateParticles(0.5);
    system.CreateParticles(0.5);
    EXPECT_EQ(system.GetParticleCount(), 1);
    // Numbers that are none are refused and leave the accumulator usable.
    system.CreateParticles(std::nan(""));
    system.CreateParticles(1);
    EXPECT_EQ(system.GetParticleCount(), 2);
}

// The particle starts at x = 10 with velocity 100, and a 100 ms step adds 100 * 0.1 = 10. It
// stands at 20, 30 and 40 after three steps and expires on the third, as 30 is not greater than
// 30. Statements run in order: a test made before the move would still have seen 30.
TEST_F(ParticleSystems, InitAndAnimProgramsMoveAndExpireParticles) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    ASSERT_TRUE(system.Load(R"(
        pVelocity = Allocate(2)
        SetNumParticles(4)
        pPosition:Init(Vec2(10, 20))
        pVelocity:Init(Vec2(100, 0) + Vec2(0, fAge()))
        pColor:Init(Color(1, 0.5, 0.25, 1))
        pPosition:Anim(pPosition + fTimeScale(pVelocity))
        Anim(fExpire(fGreater(pPosition[1], 30)))
        function Update(seconds) if GetParticleCount() == 0 then CreateParticles(1) end end
    )"));
    system.Update(100);  // made, then stepped by 100 ms
    std::vector<float> record = Newest(system);
    // The renderer's 10 floats and the two of pVelocity.
    ASSERT_EQ(record.size(), 12u);
    EXPECT_FLOAT_EQ(record[0], 20);
    EXPECT_FLOAT_EQ(record[1], 20);
    EXPECT_FLOAT_EQ(record[2], 0);  // pUp from the renderer's default record
    EXPECT_FLOAT_EQ(record[3], -1);
    EXPECT_FLOAT_EQ(record[4], 1);
    EXPECT_FLOAT_EQ(record[6], 0.5f);
    EXPECT_FLOAT_EQ(record[10], 100);
    EXPECT_FLOAT_EQ(record[11], 0);  // fAge is 0 in the INIT program
    system.Update(100);
    EXPECT_EQ(system.GetParticleCount(), 1);
    system.StepParticles(100);
    EXPECT_EQ(system.GetParticleCount(), 0);

    // With no live particles Draw returns false and does not call the renderer at all.
    EXPECT_TRUE(system.Draw(TVec3()) == false && renderer.origins.empty());
    system.CreateParticles(2);
    EXPECT_TRUE(system.Draw(TVec3(3, 4, 0)));
    ASSERT_EQ(renderer.counts.size(), 1u);
    EXPECT_EQ(renderer.counts[0], 2);
    // The renderer is told the pool's capacity, 4, and not just the 2 live particles.
    EXPECT_EQ(renderer.lastCapacity, 4);
    EXPECT_FLOAT_EQ(renderer.lastAlpha, 1.0f);
}

TEST_F(ParticleSystems, SettingThePoolAgainDropsEveryParticle) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    // Update asks for the size the pool already has; it is emptied all the same, so a script that
    // does this on every update never keeps its particles.
    ASSERT_TRUE(system.Load("SetNumParticles(8) function Update() SetNumParticles(8) end"));
    system.CreateParticles(6);
    EXPECT_EQ(system.GetParticleCount(), 6);
    system.Update(10);
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 8);
}

// Zero, negative, NaN and oversized requests change nothing. 246 floats on top of the renderer's
// 10 would make 256, one more than a byte can hold. The refused requests use up no room, so the
// single float of d brings the record to 11.
TEST_F(ParticleSystems, RefusedCountsAndSizesAreLoggedOncePerSystem) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    ASSERT_TRUE(system.Load(R"(
        a = Allocate(0)
        b = Allocate(0/0)
        c = Allocate(246)
        d = Allocate(1)
        SetNumParticles(-1)
        SetNumParticles(1e12)
        SetNumParticles(0/0)
    )"));
    EXPECT_EQ(Eval(system, "a"), "nil");
    EXPECT_EQ(Eval(system, "b"), "nil");
    EXPECT_EQ(Eval(system, "c"), "nil");
    EXPECT_EQ(system.GetFloatsPerParticle(), 11);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 0);
    EXPECT_EQ(LogCount("Allocate: 0.000000 more floats refused"), 1u);
    // Six calls were refused, yet the log has one line, for the first of them.
    EXPECT_EQ(LogCount("refused"), 1u);

    // The machine's own complaints are logged once too, not for every particle of every step.
    TLuaParticleSystem other(&renderer);
    // pColor has 4 floats, so index 11 is out of range each time the program runs; five particles
    // over three steps would otherwise give 15 lines.
    ASSERT_TRUE(other.Load("SetNumParticles(5) Anim(pColor[11])"));
    other.CreateParticles(5);
    for (int i = 0; i < 3; ++i) other.Update(10);
    EXPECT_EQ(LogCount("Out of range parameter index [11]"), 1u);
}

// An unknown function name costs only its own statement. The rest of the script still runs, so
// Load succeeds and pScale gets its value.
TEST_F(ParticleSystems, UnknownNamesAreAlertedAndTheirStatementDropped) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    ASSERT_TRUE(system.Load("SetNumParticles(2) Init(CreateValue('fNope', {1, 2})) pScale:Init(3)"));
    EXPECT_EQ(LogCount("Lua error: Type not found: fNope"), 1u);
    // Only the second statement made it: push 3, push offset, push size, assign.
    EXPECT_EQ(system.GetInitProgram().size(), 4u);
    system.CreateParticles(1);
    // pScale is the float at offset 4, after position and up with two each.
    EXPECT_FLOAT_EQ(Newest(system).at(4), 3);
    // A name with quotes stays text.
    ASSERT_TRUE(system.Load("Init(CreateValue(\"x'); boom = 1 --\", {1}))"));
    // Had the name been pasted into Lua source, its quote would have ended the string and the rest
    // would have set boom.
    EXPECT_EQ(Eval(system, "boom"), "nil");
}

// A negative offset tells a functor from a stored member: -1 is the first registered, -2 the
// second, and GetRegisteredFunction takes the same number without the sign. The system keeps the
// pointer, so a functor must live as long as programs that use it can run.
TEST_F(ParticleSystems, RegisteredFunctorsAreMembersWithNegativeOffsets) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    TEmitterValue locus(TVec2(400, 300));
    TEmitterValue up(TVec2(0, -1));
    EXPECT_EQ(system.RegisterFunction("dLocus", &locus), -1);
    // The second overload takes the same two arguments in the other order and shares the
    // numbering.
    EXPECT_EQ(system.RegisterFunction(&up, "dUp"), -2);
    EXPECT_EQ(locus.GetName(), TString("dLocus"));
    EXPECT_EQ(system.GetRegisteredFunction(2), &up);
    EXPECT_EQ(system.GetRegisteredFunction(3), nullptr);
    EXPECT_EQ(Eval(system,
                   "select(1, GetParticleMemberParts(dUp)) .. ' ' .. select(2, GetParticleMemberParts(dUp))"),
              "-2 2");
    ASSERT_TRUE(system.Load(R"(
        pExtra = Allocate(2)
        SetNumParticles(3)
        pPosition:Init(dLocus + dUp)
        pExtra:Init(Vec2(dLocus[2], dUp[1]))
        pScale:Init(dLocus[3])
    )"));
    system.CreateParticles(1);
    const std::vector<float> record = Newest(system);
    // dLocus + dUp is (400, 300) + (0, -1). Indexes count from 1, so dLocus[2] is 300 and dUp[1]
    // is 0.
    EXPECT_FLOAT_EQ(record.at(0), 400);
    EXPECT_FLOAT_EQ(record.at(1), 299);
    EXPECT_FLOAT_EQ(record.at(10), 300);
    EXPECT_FLOAT_EQ(record.at(11), 0);
    EXPECT_FLOAT_EQ(record.at(4), 1);  // the default scale: dLocus[3] was refused
    EXPECT_EQ(LogCount("(632): Out of range parameter index [3] when indexing dLocus"), 1u);
}

TEST_F(ParticleSystems, EffectFilesFindRequiredFilesInTheirFolderThenInFx) {
    // Lua 5.1 reads dots in module names as folders, so required files go without an extension.
    Write("assets/fx/shared", "function Shared() return 7 end");
    Write("assets/fx/local", "function Local() return 1 end");
    // The same module name exists in both folders with different results, so the capacity shows
    // which one was found.
    Write("assets/effects/burst/local", "function Local() return 2 end");
    Write("assets/effects/burst/burst.lua", R"(
        require "local"
        require "shared"
        SetNumParticles(Shared() + Local())
        pScale:Init(2)
        function Update(s) Spawn(1) end
        function Create() created = (created or 0) + 1 end
    )");
    Write("assets/fx/broken.lua", "SetNumParticles(3) error('stop here') SetNumParticles(5)");
    // A syntax error makes Load fail, unlike the run error in broken.lua, where the lines before
    // it have already taken effect.
    Write("assets/fx/bad.lua", "this is not lua");
    BuildFileIndex();
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    // Load takes a path as well as script text. The effect's own folder wins for local, giving 7 +
    // 2 = 9; the copy in fx would have given 8.
    ASSERT_TRUE(system.Load("effects/burst/burst.lua"));
    EXPECT_EQ(system.GetCollection().GetCapacity(), 9);
    system.Update(12);
    system.Update(12);
    EXPECT_EQ(system.GetParticleCount(), 2);
    // Spawn also calls the script's Create function, here once for each of the two particles.
    EXPECT_EQ(Eval(system, "created"), "2");

    EXPECT_FALSE(system.Load("fx/missing.lua"));
    EXPECT_FALSE(system.Load("fx/bad.lua"));
    // A run error keeps what ran before it.
    TLuaParticleSystem broken(&renderer);
    EXPECT_TRUE(broken.Load("fx/broken.lua"));
    // The call that asks for 5 stands after the error and is never reached.
    EXPECT_EQ(broken.GetCollection().GetCapacity(), 3);
    EXPECT_EQ(LogCount("stop here"), 1u);
}

// A renderer passed in stays the caller's: the inner block ends the system first, and the counter
// must still be 0 after that. A system made without one supplies its own 2-D renderer.
TEST_F(ParticleSystems, DoneAndAGivenRendererStayWithTheirOwners) {
    int destroyed = 0;
    auto renderer = std::make_unique<TRecordingRenderer>(&destroyed);
    {
        TLuaParticleSystem system(renderer.get());
        ASSERT_TRUE(system.Load("function Update() Done() end"));
        EXPECT_FALSE(system.IsDone());
        system.Update(12);
        EXPECT_TRUE(system.IsDone());
        // Even an empty script counts as a new load and clears the done mark.
        ASSERT_TRUE(system.Load(""));
        EXPECT_FALSE(system.IsDone());
    }
    EXPECT_EQ(destroyed, 0);
    TLuaParticleSystem own;
    EXPECT_NE(dynamic_cast<T2dParticleRenderer*>(own.GetRenderer()), nullptr);
}

// Fractions are cut off, so 2.9 selects mode 2. NaN, 1e10 and an option that sets no blend mode
// leave it alone, and so does loading another script, since the mode lives in the renderer.
TEST_F(ParticleSystems, RendererOptionsGoToTheRenderer) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    ASSERT_TRUE(system.Load("SetBlendMode(2.9)"));
    EXPECT_EQ(renderer.GetBlendMode(), 2);
    ASSERT_TRUE(system.Load("SetBlendMode(0/0) SetBlendMode(1e10) SetRendererOption2('size', 3, 4)"));
    EXPECT_EQ(renderer.GetBlendMode(), 2);
    // The general option call reaches the same setting by name and uses the first of its four
    // values.
    ASSERT_TRUE(system.Load("SetRendererOption4('blendmode', 3, 0, 0, 0)"));
    EXPECT_EQ(renderer.GetBlendMode(), 3);
}

TEST_F(ParticleSystems, BindingAgainEmptiesEverything) {
    TRecordingRenderer renderer;
    TLuaParticleSystem system(&renderer);
    TEmitterValue locus(TVec2(1, 2));
    system.RegisterFunction("dLocus", &locus);
    ASSERT_TRUE(system.Load("pV = Allocate(2) SetNumParticles(3) pPosition:Init(dLocus) marker = 1"));
    system.CreateParticles(2);
    // Goes further than Load, which keeps registered functors: globals, members, pool, programs
    // and functors are all gone, so functors must be registered again before a script names them.
    system.BindScriptApi();
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 0);
    EXPECT_EQ(system.GetFloatsPerParticle(), 10);
    EXPECT_TRUE(system.GetInitProgram().empty());
    EXPECT_EQ(system.GetRegisteredFunction(1), nullptr);
    EXPECT_EQ(Eval(system, "marker"), "nil");
}

TEST_F(ParticleSystems, SharedStateKeepsEachUpdateAndActsOnTheSystemThatRuns) {
    // Shared mode is switched on before either system is made, so both join the same Lua state and
    // are numbered from 0.
    SetConfig("lpsonescript", "1");
    TRecordingRenderer renderer;
    // Held by pointer so that it can be destroyed while the second system goes on using the shared
    // state.
    auto first = std::make_unique<TLuaParticleSystem>(&renderer);
    TLuaParticleSystem second(&renderer);
    EXPECT_EQ(first->GetSystemNumber(), 0);
    EXPECT_EQ(second.GetSystemNumber(), 1);
    EXPECT_EQ(first->GetScript(), second.GetScript());

    ASSERT_TRUE(first->Load(R"(
        RequireVelocity()
        SetNumParticles(10)
        pVelocity:Init(Vec2(1, 2))
        function Update() CreateParticles(1) end
    )"));
    ASSERT_TRUE(second.Load(R"(
        pLife = Allocate(1)
        RequireVelocity()
        SetNumParticles(10)
        pVelocity:Init(Vec2(5, 6))
        function Update() CreateParticles(2) Done() end
    )"));
    // Both scripts define a global Update. Each is kept under its system's number, otherwise the
    // second load would replace the first system's function.
    EXPECT_EQ(Eval(second, "type(Update0) .. type(Update1)"), "functionfunction");
    first->Update(10);
    second.Update(10);
    // The natives are shared too, so they must act on the system being updated: one particle and
    // no done mark for the first, two particles and a done mark for the second.
    EXPECT_EQ(first->GetParticleCount(), 1);
    EXPECT_EQ(second.GetParticleCount(), 2);
    EXPECT_FALSE(first->IsDone());
    EXPECT_TRUE(second.IsDone());
    // Each system allocated its own velocity, after its own members.
    EXPECT_EQ(first->GetFloatsPerParticle(), 12);
    EXPECT_EQ(second.GetFloatsPerParticle(), 13);
    EXPECT_FLOAT_EQ(Newest(*first).at(10), 1);
    EXPECT_FLOAT_EQ(Newest(second).at(11), 5);

    first.reset();
    // The destroyed system takes only its own function with it; the state and the other system's
    // Update stay.
    EXPECT_EQ(Eval(second, "type(Update0) .. type(Update1)"), "nilfunction");
    second.Update(10);
    EXPECT_EQ(second.GetParticleCount(), 4);
    // Natives called when no system runs do nothing.
    EXPECT_EQ(Eval(second, "(CreateParticles(5))"), "nil");
    EXPECT_EQ(second.GetParticleCount(), 4);
}

// Feeds the compiler and the machine cyclic tables, very long programs, wrong argument counts,
// huge or negative offsets and replaced globals. One example: assigning 4 floats at offset 8 would
// cover 8 to 11, while the record ends at 9. Another allocates a member after the pool has been
// sized.
TEST_F(ParticleSystems, HostileScriptsCannotBreakTheMachine) {
    const char* scripts[] = {
        "local t = {} t[1] = t Init(t)",
        "local e = pScale for i = 1, 400 do e = e + 1 end pScale:Init(e)",
        "for i = 1, 300 do Init(fAge()) end",
        "local p = {} for i = 1, 300 do p[i] = 1 end Init(CreateValue('fVec', p))",
        "Init(CreateValue('assign', {Color(1, 1, 1, 1), 8, 4}))",
        "Init(CreateValue('assign', {1, 1e30, 1e30}))",
        "Init(CreateValue('newindex', {0, 1e9, 1}))",
        "Init(CreateValue('newindex', {-1, 1, 1}))",
        "Init(CreateValue('index', {-5, 1}))",
        "Init(CreateValue('index', {-32768, 1}))",
        "Init(CreateValue('fFade', {1, 2, 3}))",
        "Init(CreateValue('fAlpha', {Color(1, 1, 1, 1)}))",
        "Init(CreateValue('fPick', {}))",
        "Init(CreateValue('fOpenCycle', {0, 1, 0}))",
        "Init(CreateValue('add', {}))",
        "Init(CreateValue('unm', 5))",
        "Init(CreateValue(nil, {1}))",
        "Init({cmd = {}})",
        "Init(CompileParam(newproxy()))",
        "CompileParam(setmetatable({1}, {__index = function() error('x') end}))",
        "Allocate(255) Allocate(255) Allocate(-3)",
        "pBig = Allocate(200) pBig:Init(Color(1, 1, 1, 1)) pBig:Anim(pBig[200] + pBig[1])",
        "SetNumParticles(5) pLate = Allocate(4) pLate:Init(Color(1, 2, 3, 4)) Anim(pLate[1])",
        "CreateParticles(1e30) CreateParticles(-1e30)",
        "AccumulateInitStream() AccumulateAnimStream() CompileParam() CompileParam(nil)",
        "CompileParameters = function() return {99, 99, 99} end Init(fVec(1, 2, 3))",
        "CompileParameters = nil Init(fVec(1, 2))",
        "ParticleMemberMT = nil x = Allocate(1) x:Init(1)",
        "_SetTexture(string.rep('a', 5000)) _SetTexture() SetTexture('../../../../etc/passwd')",
        "RandomRange(0/0, 1) RandomRange(-2^40, 2^40) RandomRange(5, -5)",
        "SetRendererOption4() SetRendererOption1(nil, nil) SetNumParticles('x')",
        "GetParticleMemberParts({}) GetParticleMemberParts(newproxy(true))",
        "Spawn(3)",
    };
    TRecordingRenderer renderer;
    for (const char* script : scripts) {
        // Names the script in any failure, since all of them share the one check below.
        SCOPED_TRACE(script);
        TLuaParticleSystem system(&renderer);
        // The results of both loads are ignored on purpose: a script may fail to load, and the
        // system must still be usable afterwards.
        system.Load("SetNumParticles(20)");
        system.Load(script);
        // Creating, updating, stepping and drawing follow in turn, so the INIT and ANIM programs
        // both get a chance to run on whatever the script left behind.
        system.CreateParticles(5);
        system.Update(16);
        system.StepParticles(16);
        system.Draw(TVec3());
        // Whatever the script did, the live count may not exceed the pool; getting this far also
        // shows that no script hung or crashed the run.
        EXPECT_LE(system.GetParticleCount(), system.GetCollection().GetCapacity());
    }
}

}  // namespace
}  // namespace QN50
