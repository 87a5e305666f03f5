// SPDX-License-Identifier: MIT
// Effect passes in the model files: the mode numbers both ways, the class a message makes, chains, the
// 2-D pass read back as itself, and where a pass's texture is looked for.
#include "engine/render/effect_p3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/render/effect.h"
#include "engine/render/proto/effect.pb.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/vertex_set.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using test::TLogCapture;

// Effect messages are built by hand or by saving live passes, read back with
// TEffect::CreateFromP3d, and the result is checked for class, states, successors and texture.
// Render states travel in abstract_effect, while texture, filter and addressing travel in
// basic_effect; which of the other parts are present decides the class that is made. One test goes
// on to draw a pass it has read over a recording device, to see which device states its unset
// modes lead to. Texture lookups go through a TAssetManager that the test sets up before reading,
// and the classes registered for 3-D parts are shared state that the test takes back at its end.
constexpr const char* kUnsubclassed =
    "An un-subclassed TBasicEffect was found in the p3d file.  TBasicEffects cannot be instantiated.";

// A loaded texture known by its asset name.
class TNamedTexture : public test::TFakeTexture {
public:
    explicit TNamedTexture(const char* name) : TFakeTexture(nullptr, 4, 4), m_name(name) {}
    // SaveToP3d stores a texture under this name, so a test that reads the pass back has to
    // register the texture under the same string.
    TString GetName() const override { return m_name; }

private:
    TString m_name;
};

TEST(EffectP3d, ModeNumbersBothWays) {
    struct TCase {
        int32_t (*fromFile)(int32_t);
        int32_t (*toFile)(int32_t);
        // The index is the file value. For blending, file 2 reads as engine 0 and file 6 as engine
        // 4, while 0, 1 and the 7 past the end read as -1.
        std::vector<int32_t> engineOfFile;  // engine value of file values 0, 1, 2, ...; then one past
        std::vector<int32_t> unwritable;    // engine values the file cannot hold
    };
    // The offset differs by mode: blend, filter and address values are stored as engine value plus
    // 2, cull and shade values, which start at 1, as engine value plus 1.
    const TCase cases[] = {
        {BlendModeFromP3d, BlendModeToP3d, {-1, -1, 0, 1, 2, 3, 4, -1}, {5, 6, -1, 7}},
        {CullModeFromP3d, CullModeToP3d, {-1, -1, 1, 2, 3, -1}, {0, 4, -1}},
        {FilterFromP3d, FilterToP3d, {-1, -1, 0, 1, -1}, {2, -1}},
        {AddressModeFromP3d, AddressModeToP3d, {-1, -1, 0, 1, 2, -1}, {3, -1}},
        {ShadeModeFromP3d, ShadeModeToP3d, {-1, -1, 1, 2, -1}, {0, 3, -1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& test = cases[i];
        for (int32_t file = 0; file < static_cast<int32_t>(test.engineOfFile.size()); ++file) {
            const int32_t engine = test.engineOfFile[file];
            EXPECT_EQ(test.fromFile(file), engine) << "case " << i << ", file value " << file;
            // File values 0 and 1 both read as -1, so only engine values from 0 up have a single
            // file value to return to.
            if (engine >= 0) {
                EXPECT_EQ(test.toFile(engine), file) << "case " << i << ", engine value " << engine;
            }
        }
        for (int32_t engine : test.unwritable) {
            // A value the file cannot hold is turned into 1 rather than refused, and 1 reads as
            // -1: the original value is lost on the way.
            EXPECT_EQ(test.toFile(engine), 1) << "case " << i << ": written as unset, " << engine;
        }
    }
}

TEST(EffectP3d, RenderStatesRoundTrip) {
    auto effect = std::make_shared<TEffect>();
    effect->SetBlendMode(0);
    effect->SetCullMode(3);
    effect->SetDepthTest(true);
    effect->SetDepthWrite(true);
    effect->SetColorWrite(true);
    QnProtoBuf::Effect message;
    effect->SaveToP3d(message);
    EXPECT_EQ(message.abstract_effect().blend_mode(), QnProtoBuf::BLEND_NORMAL);
    EXPECT_EQ(message.abstract_effect().cull_mode(), QnProtoBuf::CULL_CCW);
    // A plain TEffect writes the abstract part alone. One of these other parts would change the
    // class made on reading, or add a pass.
    EXPECT_FALSE(message.has_basic_effect() || message.has_effect2d() || message.has_next());

    TEffectPtr back = TEffect::CreateFromP3d("m", message);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->GetClassName(), "TEffect");
    EXPECT_EQ(back->GetBlendMode(), 0);
    EXPECT_EQ(back->GetCullMode(), 3);
    EXPECT_TRUE(back->GetDepthTest() && back->GetDepthWrite() && back->GetColorWrite());

    // The alpha-channel blend modes cannot be stored; alpha write is not stored at all.
    effect->SetBlendMode(5);
    // The opposite of the constructor's value, so that the check after reading can tell a stored
    // flag from a default one.
    effect->SetAlphaWrite(false);
    effect->SetColorWrite(false);
    // The message is used a second time; clearing it keeps values of the first save out of this
    // one.
    message.Clear();
    effect->SaveToP3d(message);
    back = TEffect::CreateFromP3d("m", message);
    // Engine mode 5 was written as 1, and 1 reads as -1.
    EXPECT_EQ(back->GetBlendMode(), -1);
    EXPECT_TRUE(back->GetAlphaWrite()) << "a loaded pass keeps its constructor's alpha write";
    EXPECT_FALSE(back->GetColorWrite());

    // Unset modes read as -1; a blend mode the file does not know is dropped by the parse.
    ASSERT_TRUE(message.ParseFromString(std::string("\x0A\x02\x20\x07", 4)));
    back = TEffect::CreateFromP3d("m", message);
    EXPECT_EQ(back->GetBlendMode(), -1);
    EXPECT_EQ(back->GetCullMode(), -1);
    EXPECT_FALSE(back->GetDepthWrite() || back->GetDepthTest() || back->GetColorWrite());
}

TEST(EffectP3d, SavedTwoDimensionalPassReadsBackAsOne) {
    // CreateFromP3d is not handed a manager, yet it finds what is registered here, so the manager
    // has to exist before the pass is read.
    TAssetManager manager;
    // The local pointer keeps the texture alive. The manager does not own what is registered, so a
    // temporary would be gone before the lookup.
    auto texture = std::make_shared<TNamedTexture>("models/tex/wood.png");
    manager.RegisterAsset("models/tex/wood.png", texture);

    std::shared_ptr<T2dEffect> flat = T2dEffect::Create();
    flat->SetFilter(0);
    // U and V get different values, so that mixing up the two on either way would show.
    flat->SetAddressU(2);
    flat->SetAddressV(1);
    flat->SetTexture(texture);
    flat->SetBlendMode(2);
    QnProtoBuf::Effect message;
    flat->SaveToP3d(message);
    EXPECT_TRUE(message.has_effect2d());
    EXPECT_EQ(message.basic_effect().texture(), "models/tex/wood.png");
    EXPECT_EQ(message.basic_effect().filter(), QnProtoBuf::FILTER_POINT);
    EXPECT_EQ(message.basic_effect().address_u(), QnProtoBuf::ADDRESS_MIRROR);

    TLogCapture log;
    TEffectPtr back = TEffect::CreateFromP3d("", message);
    ASSERT_TRUE(back) << "the pass is not dropped as a basic part alone";
    // This also makes the static cast below valid, since a T2dEffect is a TBasicEffect.
    ASSERT_TRUE(back->IsExactly(T2dEffect::GetClassId()));
    auto basic = std::static_pointer_cast<TBasicEffect>(back);
    EXPECT_EQ(basic->GetFilter(), 0);
    EXPECT_EQ(basic->GetAddressU(), 2);
    EXPECT_EQ(basic->GetAddressV(), 1);
    EXPECT_EQ(back->GetBlendMode(), 2);
    EXPECT_EQ(back->GetTexture(), texture) << "found by its stored name";
    EXPECT_EQ(log.Count("un-subclassed"), 0u);
}

// A pass whose file named no modes carries -1 for each; applied, the blend mode is reported as unknown,
// nothing is culled, the filter stays as it was and the texture is clamped.
TEST(EffectP3d, ModesTheFileDidNotNameApplyAsNoMode) {
    using namespace shim::gfx;
    TRecordingPair pair = CreateRecordingDevice(16, 16);
    TRendererImpl backEnd;
    backEnd.SetDeviceSource(MakeDeviceSource(pair.system, pair.device));
    // Zeroed vertices are enough, because the test looks at device states and not at pixels.
    const TColorVertex triangle[3] = {};
    TVertexSet set;
    set.Init2dVertices(triangle, 3);
    // Apply hands the pass's states to the back end, and the draw carries them to the device.
    // Device states may therefore be read once this has returned.
    auto draw = [&](TEffect& pass) {
        pass.Apply(backEnd, nullptr);
        ASSERT_TRUE(backEnd.BeginDraw());
        backEnd.DrawVertices(D3DPT_TRIANGLELIST, set);
        backEnd.EndDraw();
    };
    // Drawing this pass first leaves known values on the device, so a state the second pass leaves
    // alone can be told from one it sets.
    T2dEffect known;  // point filter, mirrored, clockwise culling first
    known.SetFilter(0);
    known.SetAddressU(2);
    known.SetCullMode(2);
    draw(known);

    QnProtoBuf::Effect message;
    // Asking for the mutable part makes it present, and presence alone selects T2dEffect, even
    // with nothing filled in.
    message.mutable_effect2d();
    message.mutable_abstract_effect()->set_color_write(true);  // the blend mode counts only then
    TEffectPtr unnamed = TEffect::CreateFromP3d("m", message);
    ASSERT_TRUE(unnamed);
    auto basic = std::static_pointer_cast<TBasicEffect>(unnamed);
    EXPECT_EQ(basic->GetFilter(), -1);
    EXPECT_EQ(basic->GetAddressU(), -1);
    // Opened after the first draw, so the count below belongs to the unnamed pass alone.
    TLogCapture log;
    draw(*unnamed);
    // The mode is printed in hexadecimal, where -1 as 32 bits is ffffffff.
    EXPECT_EQ(log.Count("Unknown blendMode ffffffff"), 1u);
    uint32_t value = 0;
    pair.device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_NONE);
    pair.device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_POINT) << "the filter is left as it was";
    // The first draw left mirroring here, so clamping shows that -1 sets a mode and does not just
    // skip the state.
    pair.device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, D3DTADDRESS_CLAMP);
}

// A chain reads pass by pass; a basic part alone ends it with the message (once), keeping what came
// before.
TEST(EffectP3d, ChainsAndTheBasicPartAlone) {
    // Each pass sets a different state, blending, culling or the depth test, so the checks can
    // tell which message a pass was read from.
    QnProtoBuf::Effect message;
    message.mutable_abstract_effect()->set_blend_mode(QnProtoBuf::BLEND_ADDITIVE);
    // The pointer leads into message, which owns the nested passes. Changing second later
    // therefore changes the same chain.
    QnProtoBuf::Effect* second = message.mutable_next();
    second->mutable_effect2d();
    second->mutable_abstract_effect()->set_cull_mode(QnProtoBuf::CULL_CW);
    QnProtoBuf::Effect* third = second->mutable_next();
    third->mutable_abstract_effect()->set_depth_test(true);

    TEffectPtr chain = TEffect::CreateFromP3d("m", message);
    ASSERT_TRUE(chain && chain->GetNextEffect() && chain->GetNextEffect()->GetNextEffect());
    EXPECT_EQ(chain->GetBlendMode(), 2);
    EXPECT_TRUE(chain->GetNextEffect()->IsExactly(T2dEffect::GetClassId()));
    EXPECT_EQ(chain->GetNextEffect()->GetCullMode(), 2);
    EXPECT_TRUE(chain->GetNextEffect()->GetNextEffect()->GetDepthTest());
    EXPECT_FALSE(chain->GetNextEffect()->GetNextEffect()->GetNextEffect());

    QnProtoBuf::Effect saved;
    // Saving the first pass writes its successors too, each nested in the next field of the one
    // before; the last gets no next field.
    chain->SaveToP3d(saved);
    EXPECT_TRUE(saved.next().has_effect2d());
    EXPECT_TRUE(saved.next().next().abstract_effect().depth_test());
    EXPECT_FALSE(saved.next().next().has_next());

    // The second pass becomes a basic part alone.
    second->clear_effect2d();
    // The abstract part with its cull mode is still there, so render states beside a basic part do
    // not make it a pass. The third pass also hangs on below, which shows that reading stops here
    // and does not skip ahead.
    second->mutable_basic_effect();
    TLogCapture log;
    chain = TEffect::CreateFromP3d("m", message);
    ASSERT_TRUE(chain);
    EXPECT_FALSE(chain->GetNextEffect()) << "the basic pass and its successors are dropped";
    EXPECT_EQ(log.Count(kUnsubclassed), 1u);
    EXPECT_FALSE(TEffect::CreateFromP3d("m", *second)) << "as a first pass: no effect";
    EXPECT_FALSE(TEffect::CreateFromP3d("m", QnProtoBuf::Effect())) << "no part at all";
    // One more than before: the basic pass was reported again, the empty message gave null without
    // this report.
    EXPECT_EQ(log.Count(kUnsubclassed), 2u);
}

// The 3-D passes come from the model layer, which registers their classes: the inking part wins over the
// toon part, which wins over the 3-D part.
class TInkingPass : public TBasicEffect {
public:
    // The name lets the test see which registered function made the pass.
    const char* GetClassName() const override { return "inking"; }
};
class TToonPass : public TEffect {
public:
    const char* GetClassName() const override { return "toon"; }
};
class T3dPass : public TBasicEffect {
public:
    const char* GetClassName() const override { return "3d"; }
};

TEST(EffectP3d, ThreeDimensionalPassesComeFromTheirRegisteredClasses) {
    QnProtoBuf::Effect message;
    message.mutable_effect3d();
    message.mutable_abstract_effect()->set_cull_mode(QnProtoBuf::CULL_NONE);
    {
        // The inner scope ends this capture before any class is registered.
        TLogCapture log;
        EXPECT_FALSE(TEffect::CreateFromP3d("m", message)) << "no class registered";
        EXPECT_EQ(log.Count("no effect class is registered for the pass part effect3d"), 1u);
    }

    // The function only makes a new pass; the reader then fills it from the message.
    RegisterP3dPassClass(EP3dPassClass::kInking, [] { return TEffectPtr(std::make_shared<TInkingPass>()); });
    RegisterP3dPassClass(EP3dPassClass::kToonShading,
                         [] { return TEffectPtr(std::make_shared<TToonPass>()); });
    RegisterP3dPassClass(EP3dPassClass::k3d, [] { return TEffectPtr(std::make_shared<T3dPass>()); });
    TEffectPtr pass = TEffect::CreateFromP3d("m", message);
    ASSERT_TRUE(pass);
    EXPECT_STREQ(pass->GetClassName(), "3d");
    EXPECT_EQ(pass->GetCullMode(), 1) << "read by the class after it was made";

    // Parts are added and none removed, so effect3d is still present when toon wins, and all four
    // are present when inking wins.
    message.mutable_toon_shading_effect();
    message.mutable_effect2d();
    EXPECT_STREQ(TEffect::CreateFromP3d("m", message)->GetClassName(), "toon");
    message.mutable_inking_effect();
    EXPECT_STREQ(TEffect::CreateFromP3d("m", message)->GetClassName(), "inking");

    // A null function takes the registration back. Left in place, these classes would still answer
    // for tests that run later.
    RegisterP3dPassClass(EP3dPassClass::kInking, nullptr);
    RegisterP3dPassClass(EP3dPassClass::kToonShading, nullptr);
    RegisterP3dPassClass(EP3dPassClass::k3d, nullptr);
}

// A basic pass's texture is looked for in the folder of the container's base name first, then by the
// stored name alone.
TEST(EffectP3d, TexturesAreLookedForBesideTheContainerFirst) {
    TAssetManager manager;
    auto beside = std::make_shared<TNamedTexture>("models/tex/wood.png");
    auto plain = std::make_shared<TNamedTexture>("tex/wood.png");
    auto rooted = std::make_shared<TNamedTexture>("/tex/wood.png");
    manager.RegisterAsset("tex/wood.png", plain);

    QnProtoBuf::Effect message;
    message.mutable_effect2d();
    message.mutable_basic_effect()->set_texture("tex/wood.png");
    // The folder of "models/house" is "models", so "models/tex/wood.png" is tried first. It is not
    // registered yet, and the stored name is used instead.
    EXPECT_EQ(TEffect::CreateFromP3d("models/house", message)->GetTexture(), plain) << "only by the name";
    manager.RegisterAsset("models/tex/wood.png", beside);
    EXPECT_EQ(TEffect::CreateFromP3d("models/house", message)->GetTexture(), beside);
    // Without a slash the folder is empty and the first name tried is "/tex/wood.png", which is
    // unknown until rooted is registered below.
    EXPECT_EQ(TEffect::CreateFromP3d("house", message)->GetTexture(), plain) << "a name without a folder";
    manager.RegisterAsset("/tex/wood.png", rooted);
    EXPECT_EQ(TEffect::CreateFromP3d("house", message)->GetTexture(), rooted)
        << "the empty folder comes first";

    message.mutable_basic_effect()->set_texture("none.png");
    // A texture that is not found does not cost the pass: it is still made, with a null texture.
    EXPECT_FALSE(TEffect::CreateFromP3d("models/house", message)->GetTexture());
}

}  // namespace
}  // namespace QN50
