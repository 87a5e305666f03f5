// SPDX-License-Identifier: MIT
// Effects: the changed mark along a pass chain, class identity, cloning, defaults, and the states a pass
// hands to the back end; lights and materials.
#include "engine/render/effect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/render/light.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/vertex_set.h"
#include "shim/gfx/null/recording_device.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// Exercises effects as state holders first and then as input to the back end. A setter raises the
// changed mark only if the value differs, and CheckChanged reports a mark and clears it, going on
// to the next pass when the effect's own mark is clear. Apply copies a pass's states into the
// renderer, and a draw has to follow before they can be read from the recording device. Lights and
// materials are plain values, tested only for defaults and equality.
TEST(Effect, ChangedMarkIsSetOnlyByRealChangesAndReportedOnce) {
    std::shared_ptr<TEffect> effect = std::make_shared<TEffect>();
    EXPECT_FALSE(effect->CheckChanged()) << "a new effect";
    effect->SetBlendMode(0);  // the present value
    effect->SetCullMode(1);
    effect->SetColorWrite(true);
    EXPECT_FALSE(effect->CheckChanged());
    effect->SetBlendMode(2);
    EXPECT_TRUE(effect->CheckChanged());
    EXPECT_FALSE(effect->CheckChanged());

    std::shared_ptr<TBasicEffect> basic = std::make_shared<TBasicEffect>();
    // A new basic effect has no texture, so setting an empty pointer changes nothing.
    basic->SetTexture(std::shared_ptr<TTexture>());
    basic->SetFilter(1);
    basic->SetAddressU(0);
    EXPECT_FALSE(basic->CheckChanged());
    basic->SetAddressV(2);
    EXPECT_TRUE(basic->CheckChanged());
}

TEST(Effect, CheckChangedWalksThePassChain) {
    auto first = std::make_shared<TEffect>();
    auto second = std::make_shared<TBasicEffect>();
    first->SetNextEffect(second);
    EXPECT_TRUE(first->CheckChanged()) << "a new next pass is a change";
    first->SetNextEffect(second);
    EXPECT_FALSE(first->CheckChanged());

    // Two changes to one pass leave a single mark, so one question reports both.
    second->SetDepthWrite(true);
    second->SetFilter(0);
    EXPECT_TRUE(first->CheckChanged()) << "the second pass's mark";
    EXPECT_FALSE(second->CheckChanged()) << "and it was cleared";
    // The first pass's own mark goes first and leaves the second's for the next question.
    first->SetDepthTest(true);
    // Both passes are now marked. Each call stops at the first mark it finds, so two marks take
    // two calls, and the chain is settled only when the answer is false.
    second->SetCullMode(3);
    EXPECT_TRUE(first->CheckChanged());
    EXPECT_TRUE(first->CheckChanged());
    EXPECT_FALSE(first->CheckChanged());
}

TEST(Effect, ClassIdentityAndClones) {
    auto plain = std::make_shared<TEffect>();
    auto basic = std::make_shared<TBasicEffect>();
    std::shared_ptr<T2dEffect> flat = T2dEffect::Create();
    EXPECT_STREQ(plain->GetClassName(), "TEffect");
    EXPECT_STREQ(basic->GetClassName(), "TBasicEffect");
    EXPECT_STREQ(flat->GetClassName(), "T2dEffect");
    // Kinship runs from derived to base: a T2dEffect is a TBasicEffect and a TEffect, but not the
    // other way round.
    EXPECT_TRUE(flat->IsKindOf(TEffect::GetClassId()));
    EXPECT_TRUE(flat->IsKindOf(TBasicEffect::GetClassId()));
    EXPECT_TRUE(flat->IsExactly(T2dEffect::GetClassId()));
    EXPECT_FALSE(basic->IsKindOf(T2dEffect::GetClassId()));
    EXPECT_FALSE(plain->IsKindOf(TBasicEffect::GetClassId()));
    EXPECT_NE(TEffect::GetClassId(), TBasicEffect::GetClassId());

    auto next = std::make_shared<TEffect>();
    // These setters leave the mark raised, and nothing reads it before Clone; the check of the
    // copied mark below depends on that.
    flat->SetNextEffect(next);
    flat->SetBlendMode(4);
    flat->SetAddressU(2);
    // Called on a T2dEffect, Clone returns a base pointer but keeps the full class, which makes
    // the static cast below valid.
    std::shared_ptr<TEffect> copy = flat->Clone();
    EXPECT_STREQ(copy->GetClassName(), "T2dEffect");
    EXPECT_EQ(copy->GetNextEffect(), next) << "the next pass is shared";
    EXPECT_EQ(copy->GetBlendMode(), 4);
    EXPECT_EQ(std::static_pointer_cast<TBasicEffect>(copy)->GetAddressU(), 2);
    EXPECT_TRUE(copy->CheckChanged()) << "the mark is copied";
    // shared_from_this works only on an object already owned by a shared pointer, so Clone has to
    // create the copy under one.
    EXPECT_EQ(copy->shared_from_this(), copy) << "a clone is linked to its own shared pointer";
}

// A new effect starts with the 2-D states, with no culling and no depth use. SetDefaults switches
// it to the 3-D ones: cull mode 3, depth test and write on, addressing 1.
TEST(Effect, DefaultsIn2dAnd3d) {
    TBasicEffect effect;
    EXPECT_EQ(effect.GetBlendMode(), 0);
    EXPECT_EQ(effect.GetCullMode(), 1);
    EXPECT_TRUE(effect.GetColorWrite());
    EXPECT_TRUE(effect.GetAlphaWrite());
    EXPECT_FALSE(effect.GetDepthTest());
    EXPECT_FALSE(effect.GetDepthWrite());
    EXPECT_EQ(effect.GetFilter(), 1);
    EXPECT_EQ(effect.GetAddressU(), 0);
    EXPECT_FALSE(effect.GetTexture());

    EXPECT_TRUE(effect.SetDefaults());
    EXPECT_EQ(effect.GetCullMode(), 3);
    EXPECT_TRUE(effect.GetDepthTest());
    EXPECT_TRUE(effect.GetDepthWrite());
    EXPECT_EQ(effect.GetAddressU(), 1);
    EXPECT_EQ(effect.GetAddressV(), 1);
    // The caller of SetDefaults therefore can't rely on CheckChanged to learn that the states
    // moved.
    EXPECT_FALSE(effect.CheckChanged()) << "the defaults are written without a mark";

    TEffect plain;
    plain.SetDefaults();
    EXPECT_EQ(plain.GetCullMode(), 3);
    EXPECT_FALSE(plain.GetTexture());
}

// What a pass hands to the back end shows in the device states of the next draw.
TEST(Effect, ApplyWritesThePassStatesIntoTheBackEnd) {
    TRecordingPair pair = CreateRecordingDevice(16, 16);
    TRendererImpl backEnd;
    backEnd.SetDeviceSource(MakeDeviceSource(pair.system, pair.device));

    TBasicEffect effect;
    effect.SetBlendMode(2);
    effect.SetCullMode(2);
    effect.SetDepthTest(true);
    effect.SetDepthWrite(true);
    // The values differ from a new effect's, so a state that Apply failed to pass on would show.
    effect.SetFilter(0);
    effect.SetAddressU(2);
    effect.SetAddressV(1);
    EXPECT_TRUE(effect.Apply(backEnd, nullptr));

    // Three zeroed vertices cover no pixels; the draw is made only so that the states reach the
    // device.
    const TColorVertex quad[3] = {};
    TVertexSet set;
    set.Init2dVertices(quad, 3);
    ASSERT_TRUE(backEnd.BeginDraw());
    backEnd.DrawVertices(D3DPT_TRIANGLELIST, set);
    backEnd.EndDraw();

    IGfxDevice& d = *pair.device;
    uint32_t value = 0;
    d.GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, D3DBLEND_ONE) << "additive";
    d.GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CW);
    d.GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, D3DZB_TRUE);
    d.GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 1u);
    d.GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_POINT);
    d.GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, D3DTADDRESS_MIRROR);
    d.GetSamplerState(0, D3DSAMP_ADDRESSV, &value);
    EXPECT_EQ(value, D3DTADDRESS_WRAP);
}

TEST(Light, DefaultsAndExactComparison) {
    const TLight light;
    EXPECT_EQ(light.type, TLight::kDirectional);
    EXPECT_EQ(light.diffuse.r + light.diffuse.g + light.diffuse.b, 3.0f);
    EXPECT_EQ(light.diffuse.a, 0.0f);
    EXPECT_EQ(light.direction, TVec3(0, 0, 1));
    // About 1.8e19, the largest range whose square still fits in a float.
    EXPECT_FLOAT_EQ(light.range, std::sqrt(FLT_MAX));
    EXPECT_TRUE(light.enabled);

    TLight other;
    EXPECT_EQ(light, other);
    // Equality has no tolerance, so a difference of one millionth counts.
    other.falloff = 1e-6f;
    EXPECT_NE(light, other);
    // Starts again from an equal light, so that only the ambient colour can cause the next
    // difference.
    other = light;
    other.ambient.b = 0.5f;
    EXPECT_NE(light, other);

    TMaterial material;
    TMaterial shiny;
    EXPECT_EQ(material, shiny);
    shiny.power = 8;
    EXPECT_NE(material, shiny);
}

}  // namespace
}  // namespace QN50
