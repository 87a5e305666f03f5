// SPDX-License-Identifier: MIT
// Particle systems on a seeded generator: colours, the description block, births, the two stages of a
// particle's life, moves, drawing; and the effect elements that own them.
#include "player/elements/effect.h"
#include "player/elements/particle_system.h"
#include "player/elements/screen.h"
#include "player/script/random.h"

#include "tests/player/elements/element_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zp::test {
namespace {

using shim::canvas::TCanvasCall;

// A description written field by field at the offsets of the file layout.
class Description {
public:
    Description& I32(size_t at, int32_t v) { return Raw(at, &v); }
    Description& U32(size_t at, uint32_t v) { return Raw(at, &v); }
    Description& F32(size_t at, float v) { return Raw(at, &v); }
    Description& Byte(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    TXParticleParams Params() const { return TXParticleParams::FromBytes(bytes.data(), bytes.size()); }
    std::vector<uint8_t> bytes = std::vector<uint8_t>(136, 0);

private:
    template <class T>
    Description& Raw(size_t at, const T* v) {
        std::memcpy(bytes.data() + at, v, 4);
        return *this;
    }
};

// A long-lived, steady particle: emitted at `rate` for `duration` seconds, living 10 s with its middle
// at half its life, size 1, white.
Description Steady(int32_t rate, float duration) {
    Description d;
    d.I32(4, -1).U32(12, 1284).I32(16, rate).F32(20, duration).F32(24, 10).F32(28, 10);
    d.F32(76, 1).F32(80, 1).F32(84, 1).U32(108, 0xFFFFFFFF).U32(112, 0xFFFFFFFF).U32(116, 0xFFFFFFFF);
    d.F32(128, 0.5f);
    return d;
}

TEST(SmoothColor, ClampsAndPacksAsTheUnitDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ClampColor({300, -5, nan, 300}), (TSmoothColor{255, 0, 0, 254}));
    EXPECT_EQ(ClampColor({12.5f, 0, 255, 255}), (TSmoothColor{12.5f, 0, 255, 255}));
    // Halves to even, low 8 bits, no clamping.
    EXPECT_EQ(ColorToARGB({0.5f, 1.5f, 2.5f, 256}), 0x00020200u);
    EXPECT_EQ(ColorToARGB({255, 0, 128, 254}), 0xFE8000FFu);
    EXPECT_EQ(SmoothColorOf(0x80402010), (TSmoothColor{0x10, 0x20, 0x40, 0x80}));
    EXPECT_EQ(ColorStep({0, 0, 0, 100}, 0x40FF0010, 2), (TSmoothColor{8, 0, 127.5f, -18}));
}

TEST(ParticleParams, AShortBlockReadsAsZerosAfterItsEnd) {
    Description d = Steady(45, 2);
    TXParticleParams full = d.Params();
    EXPECT_EQ(full.Rate, 45);
    EXPECT_EQ(full.DrawFx, 1284u);
    EXPECT_FLOAT_EQ(full.Middle, 0.5f);
    const TXParticleParams cut = TXParticleParams::FromBytes(d.bytes.data(), 20);
    EXPECT_EQ(cut.Rate, 45);
    EXPECT_EQ(cut.Duration, 0);
    EXPECT_EQ(cut.Middle, 0);
    TRandom random(1);
    TXParticleSystem system(10, random);
    EXPECT_FALSE(system.LoadParams({}));
    EXPECT_TRUE(system.LoadParams(std::vector<uint8_t>(d.bytes.begin(), d.bytes.begin() + 17)));
    EXPECT_EQ(system.Params().Rate, 45);
    EXPECT_EQ(system.Params().Duration, 0);
}

TEST(ParticleParams, ADamagedDescriptionIsRefusedAndAnyBlockRunsWithoutOverflow) {
    const int32_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        size_t at;
        int32_t i;
        float f;
        bool isFloat;
        const char* fault;  // empty: the description loads
    } cases[] = {
        {0, 40, 0, false, ""},  // a start frame beyond the end frame counts down
        {0, TXParticleParams::kMaxFrame, 0, false, ""},
        {4, lowest, 0, false, ""},  // any negative end frame keeps the frame
        {0, lowest, 0, false, "start frame -2147483648 is outside 0 to 65535"},
        {0, -1, 0, false, "start frame -1"},
        {0, highest, 0, false, "start frame 2147483647"},
        {4, highest, 0, false, "end frame 2147483647 is above 65535"},
        {16, lowest, 0, false, "rate -2147483648 is outside 0 to 1000000"},
        {16, highest, 0, false, "rate 2147483647"},
        {20, 0, inf, true, "duration is not a finite number"},
        {24, 0, nan, true, "life is not a finite number"},
        {48, 0, -inf, true, "speed is not a finite number"},
        {128, 0, nan, true, "middle of life is not a finite number"},
        {36, 0, 3.0e38f, true, ""},  // huge, but a number
    };
    for (const auto& c : cases) {
        Description d = Steady(300, 1);
        d.I32(0, 3).I32(4, 12);
        if (c.isFloat)
            d.F32(c.at, c.f);
        else
            d.I32(c.at, c.i);
        TRandom random(2);
        TXParticleSystem system(50, random);
        std::string fault;
        const bool loaded = system.LoadParams(d.bytes, &fault);
        EXPECT_EQ(loaded, *c.fault == 0) << c.at << " " << fault;
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        // A refused description leaves the one in use: here the empty one, which never emits.
        if (!loaded) {
            EXPECT_EQ(system.Params().Rate, 0);
        }
        // Set without a check, the block still runs: frames that differ by more than 32 bits hold, every
        // other value gives numbers, not undefined behaviour.
        system.SetParams(d.Params());
        system.Start();
        for (int tick = 0; tick < 10; ++tick) system.Update(1.0f / 30);
        EXPECT_LE(system.Count(), 50);
    }
    Description d = Steady(300, 1);
    d.I32(0, lowest).I32(4, highest);
    TRandom random(2);
    TXParticleSystem system(5, random);
    system.SetParams(d.Params());
    system.Emit();
    EXPECT_FLOAT_EQ(system.Particle(0).FrameRate, 4294967295.0f / 10);
    // From the top of the picture down to frame 40 in a life of 10 s.
    d.I32(0, 40).I32(4, 0);
    system.SetParams(d.Params());
    system.Emit();
    EXPECT_FLOAT_EQ(system.Particle(1).FrameRate, -4);
}

TEST(ParticleSystem, EmitsAtItsRateForItsDuration) {
    TRandom random(7);
    TXParticleSystem system(5000, random);
    // Without a duration it never emits.
    system.SetParams(Steady(45, 0).Params());
    system.Start();
    EXPECT_FALSE(system.Emitting());
    system.Update(1.0f / 30);
    EXPECT_EQ(system.Count(), 0);

    // 45 a second at 30 ticks: 1.5 owed a tick, births alternating 1 and 2.
    system.SetParams(Steady(45, 1).Params());
    system.Start();
    std::vector<int> births;
    for (int tick = 0; tick < 40; ++tick) {
        const int before = system.Count();
        system.Update(1.0f / 30);
        births.push_back(system.Count() - before);
    }
    for (int tick = 0; tick < 28; ++tick)
        EXPECT_EQ(births[size_t(tick)] + births[size_t(tick) + 1], 3) << tick;
    EXPECT_EQ(births[39], 0);  // the second of emission is over
    EXPECT_FALSE(system.Emitting());
    EXPECT_NEAR(system.Count(), 45, 1);
    // A full pool drops the births that do not fit.
    TXParticleSystem small(3, random);
    small.SetParams(Steady(300, 1).Params());
    small.Start();
    small.Update(0.1f);
    EXPECT_EQ(small.Count(), 3);
    // Stop with dropping ends every particle at once; without, they live on.
    system.Stop(false);
    EXPECT_GT(system.Count(), 0);
    system.Stop(true);
    EXPECT_EQ(system.Count(), 0);
}

TEST(ParticleSystem, TheMiddleOfLifeSwitchesColourAtOnceAndSizeFromTheNextTick) {
    TRandom random(3);
    TXParticleSystem system(10, random);
    Description d = Steady(0, 1);
    // Life 1 s, middle at 0.5 s: size 1 -> 2 -> 0, alpha 0 -> 100 -> 255 (driven past 255 at the end).
    d.F32(24, 1)
        .F32(28, 1)
        .F32(80, 2)
        .F32(84, 0)
        .U32(108, 0x00000000)
        .U32(112, 0x64000000)
        .U32(116, 0xFF000000);
    d.I32(0, 3).I32(4, -1);
    system.SetParams(d.Params());
    system.Emit();
    ASSERT_EQ(system.Count(), 1);
    const float dt = 0.1f;
    for (int tick = 0; tick < 4; ++tick) system.Update(dt);
    const TXParticle before = system.Particle(0);
    EXPECT_NEAR(before.Size, 1.8f, 1e-5);
    system.Update(dt);  // the age reaches the middle in this tick
    const TXParticle at = system.Particle(0);
    EXPECT_NEAR(at.Size, 2.0f, 1e-5);                            // still the first stage's rate
    EXPECT_NEAR(at.SizeRate, (0 - at.Size) / (1 - 0.5f), 1e-4);  // the second from the next tick
    EXPECT_NEAR(at.ColourRate.A, (255 - 80) / 0.5f, 1e-2);       // colour already takes it
    EXPECT_EQ(at.Frame, 3);                                      // end frame -1: the frame stays
    system.Update(dt);
    EXPECT_NEAR(system.Particle(0).Size, 2.0f + at.SizeRate * dt, 1e-4);
    // A colour rate driving the channels past 255 leaves alpha at 254 and the others at 255.
    TXParticleSystem bright(1, random);
    Description b = Steady(0, 1);
    b.U32(108, 0).U32(112, 0xFFFFFFFF).U32(116, 0xFFFFFFFF);
    bright.SetParams(b.Params());
    bright.Emit();
    bright.Update(6);  // 51 a second for 6 s: 306
    EXPECT_EQ(bright.Particle(0).Colour, (TSmoothColor{255, 255, 255, 254}));
}

TEST(ParticleSystem, ZeroTimesGiveNoRatesAndAZeroLifeEndsAtTheFirstUpdate) {
    TRandom random(5);
    TXParticleSystem system(10, random);
    Description d = Steady(0, 1);
    d.F32(128, 0).F32(80, 5).I32(0, 0).I32(4, 7);  // middle at 0
    system.SetParams(d.Params());
    system.Emit();
    EXPECT_EQ(system.Particle(0).SizeRate, 0);
    EXPECT_EQ(system.Particle(0).ColourRate, TSmoothColor());
    EXPECT_TRUE(std::isfinite(system.Particle(0).FrameRate));
    d.F32(24, 0).F32(28, 0);  // life 0
    system.SetParams(d.Params());
    system.Emit();
    EXPECT_EQ(system.Particle(1).FrameRate, 0);
    system.Update(0);
    EXPECT_EQ(system.Count(), 1);
}

TEST(ParticleSystem, MovesSpreadBirthsAndShiftTheParticlesOnlyWhenAsked) {
    TRandom random(11);
    TXParticleSystem system(100, random);
    Description d = Steady(300, 10);
    d.F32(44, 50).F32(48, 50).Byte(40, 1);  // speed 50, relative launch, direction 0 (down the screen)
    system.SetParams(d.Params());
    system.Start();
    system.MoveBy(100, 0, false);
    system.Update(1.0f / 30);  // ten births between x 0 and x 100
    ASSERT_EQ(system.Count(), 10);
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < system.Count(); ++i) {
        const TXParticle& q = system.Particle(i);
        low = std::min(low, q.X);
        high = std::max(high, q.X);
        // The backward movement points along -x: the launch turns by pi, straight up the screen.
        EXPECT_NEAR(q.VY, -50, 1e-3);
        EXPECT_NEAR(q.VX, 0, 1e-3);
        EXPECT_NEAR(q.OriginX, 100 - q.X, 1e-3);
    }
    EXPECT_GE(low, 0);
    EXPECT_LE(high, 100);
    EXPECT_GT(high - low, 30);
    // Moving with shift takes the particles along; without, they stay.
    const float x0 = system.Particle(0).X;
    system.MoveBy(10, 0, true);
    EXPECT_FLOAT_EQ(system.Particle(0).X, x0 + 10);
    system.Stop(false);
    system.MoveBy(10, 0, false);
    EXPECT_FLOAT_EQ(system.Particle(0).X, x0 + 10);
    EXPECT_FLOAT_EQ(system.PreviousX(), system.X);  // an idle system leaves no trail
}

TEST(ParticleSystem, AParticleAtItsCentreGetsNoRadialOrTangentialPush) {
    TRandom random(2);
    TXParticleSystem system(10, random);
    Description d = Steady(0, 1);
    d.F32(60, 30).F32(64, 30).F32(68, 40).F32(72, 40);
    system.SetParams(d.Params());
    system.Emit();
    system.Update(0.1f);
    EXPECT_EQ(system.Particle(0).VX, 0);
    EXPECT_EQ(system.Particle(0).VY, 0);
    // Away from the centre: pushed outward (radial) and sideways (tangential), times 10 a second.
    system.MoveBy(-10, 0, false);  // the centre moves left of the particle
    system.Update(0.1f);
    EXPECT_NEAR(system.Particle(0).VX, 30 * 10 * 0.1f, 1e-3);
    EXPECT_NEAR(system.Particle(0).VY, 40 * 10 * 0.1f, 1e-3);
}

class EffectTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        Picture("particles.bmp", 4, 4, 0xFFFFFFFF);
        doc->TakePinnedPictures();
        screen = Make<TZPScreen>(doc, "Main", 1);
        doc->SetEventSource(evInit, "STARTS := 0");
        doc->Init();
    }
    TZPEffect* Effect(const Description& d, double dAnim = 1) {
        std::ofstream(folder + "/fx.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(d.bytes.data()),
                   static_cast<std::streamsize>(d.bytes.size()));
        auto* effect = Make<TZPEffect>(screen, "Fx", 2);
        effect->SetX(100);
        effect->SetY(50);
        Set(effect, "DAnim", TValue::Float(dAnim));
        Set(effect, "EffectFN", TValue::String("fx.bin"));
        return effect;
    }
    TZPScreen* screen = nullptr;
};

TEST_F(EffectTest, TheEffectAdvancesByItsTimeFactorAndSwitchesItselfOff) {
    Description d = Steady(30, 0.5f);
    d.F32(24, 0.2f).F32(28, 0.2f);
    TZPEffect* effect = Effect(d);
    ASSERT_NE(effect->System(), nullptr);
    EXPECT_FLOAT_EQ(effect->System()->X, 100);
    effect->SetEventSource(evProcess, "");
    Set(effect, "exStart", TValue::String("ZPDB.STARTS := ZPDB.STARTS + 1"));
    ASSERT_TRUE(Run(doc, "AnimStart(ZPDB.MAIN.FX)"));
    EXPECT_TRUE(effect->Active());
    EXPECT_EQ(Var(doc, "STARTS").AsText(), "1");
    effect->Process();
    EXPECT_EQ(effect->System()->Count(), 1);  // 30 a second, 1/30 s a tick
    // An invisible effect goes on, and stops itself when the emission is over and the last one died.
    effect->SetVis(false);
    for (int tick = 0; tick < 30; ++tick) effect->Process();
    EXPECT_EQ(effect->System()->Count(), 0);
    EXPECT_FALSE(effect->Active());

    // DAnim 0 freezes the system; ProcEf moves it on by ticks at DAnim.
    Set(effect, "DAnim", TValue::Float(0));
    Set(effect, "Active", TValue::Boolean(true));
    effect->Process();
    EXPECT_EQ(effect->System()->Count(), 0);
    Set(effect, "DAnim", TValue::Float(2));
    ASSERT_TRUE(Run(doc, "ProcEf(ZPDB.MAIN.FX, 1)"));
    EXPECT_EQ(effect->System()->Count(), 2);
    // AnimStop lets the particles live on; AnimBreak ends them.
    ASSERT_TRUE(Run(doc, "AnimStop(ZPDB.MAIN.FX)"));
    EXPECT_EQ(effect->System()->Count(), 2);
    EXPECT_FALSE(effect->System()->Emitting());
    ASSERT_TRUE(Run(doc, "AnimBreak(ZPDB.MAIN.FX)"));
    EXPECT_EQ(effect->System()->Count(), 0);
}

TEST_F(EffectTest, TheEmitterFollowsTheElementAndDrawingIsMaskedInItsLayer) {
    Description d = Steady(30, 10);
    d.U32(108, 0x80FFFFFF).U32(112, 0x80FFFFFF);
    TZPEffect* effect = Effect(d);
    Set(effect, "Active", TValue::Boolean(true));
    effect->Process();
    ASSERT_EQ(effect->System()->Count(), 1);
    // Setting X moves the emitter, not the live particle.
    effect->SetX(300);
    EXPECT_FLOAT_EQ(effect->System()->X, 300);
    EXPECT_FLOAT_EQ(effect->System()->Particle(0).X, 100);
    // SetPos of an active effect starts the emission again there.
    effect->SetPos(400, 60);
    EXPECT_TRUE(effect->System()->Emitting());
    EXPECT_FLOAT_EQ(effect->System()->PreviousX(), 400);

    Set(effect, "hxColor", TValue::Integer(0xFF0000));
    effect->Render(0, 0xFFFFFFFF, 10.5, 20);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].colors, shim::canvas::Color4(0xFFFF0000u & 0x80FFFFFFu));
    EXPECT_NEAR(drawn[0].quad.p[0].x, 10 + 100 - 2, 1e-3);  // round(10.5) = 10, a 4 x 4 frame
    EXPECT_TRUE(drawn[0].antialias);
    canvas.ClearCalls();
    effect->Render(1, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(EffectTest, ADamagedDescriptionIsLoggedAndEmitsNothing) {
    Description d = Steady(30, 10);
    d.I32(0, std::numeric_limits<int32_t>::min()).I32(4, std::numeric_limits<int32_t>::max());
    TZPEffect* effect = Effect(d);
    ASSERT_NE(effect->System(), nullptr);
    EXPECT_TRUE(Logged("Effects: fx.bin is damaged (start frame -2147483648 is outside 0 to 65535)"));
    Set(effect, "Active", TValue::Boolean(true));
    effect->Process();
    EXPECT_EQ(effect->System()->Count(), 0);
    EXPECT_FALSE(effect->Active());
}

TEST_F(EffectTest, NewerParticlesDrawOnTopUnlessTheDescriptionSaysOtherwise) {
    Description d = Steady(60, 10);
    TZPEffect* effect = Effect(d);
    Set(effect, "Active", TValue::Boolean(true));
    effect->Process();  // two particles
    effect->Process();  // two more, the first ones moved on
    ASSERT_EQ(effect->System()->Count(), 4);
    effect->Render(0, 0xFFFFFFFF, 0, 0);
    const auto oldestFirst = Drawn();
    d.Byte(132, 1);
    effect->System()->SetParams(d.Params());
    canvas.ClearCalls();
    effect->Render(0, 0xFFFFFFFF, 0, 0);
    const auto newestFirst = Drawn();
    ASSERT_EQ(oldestFirst.size(), 4u);
    ASSERT_EQ(newestFirst.size(), 4u);
    EXPECT_EQ(oldestFirst.front().quad, newestFirst.back().quad);
    EXPECT_EQ(oldestFirst.back().quad, newestFirst.front().quad);
    // Without a particle picture nothing is drawn, but the particles live on.
    effect->System()->SetTexture(nullptr);
    canvas.ClearCalls();
    effect->System()->Draw(canvas, 0, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Drawn().empty());
}

}  // namespace
}  // namespace zp::test
