// SPDX-License-Identifier: MIT
// What the model layer relies on of the engine core and of rendering, checked against the engine as built:
// assets and their loads, the asset cache and LoadAsset's way to container parts, strings, files, the log,
// lists, matrices, vectors and colours; effects, lights and materials, vertex sets, the renderer's
// transforms and indexed drawing, the back end's pending states, silhouettes, textures and animations.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/assets/asset_manager.h"
#include "engine/assets/loader.h"
#include "engine/base/format.h"
#include "engine/base/list.h"
#include "engine/base/log.h"
#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/base/thread.h"
#include "engine/files/file.h"
#include "engine/model/container_file.h"
#include "engine/render/animation.h"
#include "engine/render/draw_cache.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/effect.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/silhouette.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/assets/test_asset.h"
#include "tests/engine/model/model_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// Calls engine code directly and pins the results, defaults and failure values that callers can
// count on. Core tests work through the asset manager, files and log of a shared fixture; math and
// value tests need no setup. Rendering tests go through the one TRenderer, joined to a recording
// device, and read back what reached that device once a draw has run, so they need a device source
// before drawing and must destroy the renderer afterwards. Matrices that may carry rounding are
// compared element by element with a tolerance; many other values are chosen so that exact
// comparison holds.
bool Near(const TMat4& a, const TMat4& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(a.At(r, c) - b.At(r, c)) > tolerance) return false;
        }
    }
    return true;
}

// ---- Engine core ----

using EngineCoreContract = test::ModelAssetTest;

TEST_F(EngineCoreContract, AssetsLoadOnTheLoaderThread) {
    auto plain = std::make_shared<TAsset>();
    EXPECT_EQ(plain->GetState(), TAsset::kNotLoaded);
    EXPECT_STREQ(plain->GetClassName(), "TAsset");
    EXPECT_TRUE(plain->IsKindOf(TAsset::GetClassId()));
    EXPECT_FALSE(plain->IsKindOf(TContainerFile::GetClassId()));
    // A bare TAsset cannot load; a subclass has to bring a load that succeeds.
    EXPECT_FALSE(plain->Load());

    const uint64_t main = GetCurrentThreadIdentity();
    auto good = std::make_shared<test::TTestAsset>("good");
    auto bad = std::make_shared<test::TTestAsset>("bad");
    bad->OnLoad([] { return false; });
    auto selfMarked = std::make_shared<test::TTestAsset>("self");
    // Returning false alone would end in kFailed, as it does for bad. The capture by reference is
    // fine because EnsureLoaded below waits until the load is over.
    selfMarked->OnLoad([&] {
        selfMarked->SetState(TAsset::kLoaded);
        return false;
    });
    // EnsureLoaded returns after the load has finished, so the states can be read right away.
    for (auto& asset : {good, bad, selfMarked}) asset->EnsureLoaded();
    EXPECT_EQ(good->GetState(), TAsset::kLoaded);
    EXPECT_EQ(bad->GetState(), TAsset::kFailed);
    EXPECT_EQ(selfMarked->GetState(), TAsset::kLoaded) << "a state the load set itself stands";
    EXPECT_NE(good->GetLoadThread(), main) << "loads run on the loader thread";

    // Held at the loader's gate, the queued asset shows the state queueing gave it.
    test::TGate gate;
    good->OnLoad([&] {
        gate.Pass();
        return true;
    });
    // QueueLoad does not wait. The asset was kLoaded until here, so kNotLoaded on the next line
    // comes from queueing itself.
    good->QueueLoad(false);
    EXPECT_EQ(good->GetState(), TAsset::kNotLoaded) << "queueing sets the state back";
    // Arrival means the loader thread is inside the load, so the next check sees the state of a
    // running load and not just of a queued one.
    ASSERT_TRUE(gate.WaitForArrival());
    EXPECT_EQ(good->GetState(), TAsset::kNotLoaded);
    // The gate has to open before EnsureLoaded, which waits for the load while the load waits for
    // the gate; the other order would hang.
    gate.Open();
    good->EnsureLoaded();
    EXPECT_EQ(good->GetState(), TAsset::kLoaded);
    // One load from the first EnsureLoaded and one from QueueLoad. The second EnsureLoaded joined
    // the queued load and started none of its own.
    EXPECT_EQ(good->GetLoads(), 2);
}

TEST_F(EngineCoreContract, TheAssetCacheAndContainerParts) {
    auto asset = std::make_shared<test::TTestAsset>("a");
    Manager().RegisterAsset("m/a", asset);
    EXPECT_EQ(Manager().FindAsset("m/a"), asset);
    EXPECT_FALSE(Manager().FindAsset("M/a")) << "exactly that name";
    auto other = std::make_shared<test::TTestAsset>("b");
    Manager().RegisterAsset("m/a", other);
    EXPECT_EQ(Manager().FindAsset("m/a"), other) << "a registration replaces";
    // This drops the last owner. The first asset is still alive, but the name does not fall back
    // to it.
    other.reset();
    EXPECT_FALSE(Manager().FindAsset("m/a")) << "the cache keeps no asset alive";

    // A name with a part selector: the container made for the file, then its part by the bare name.
    QnProtoBuf::P3dFile file;
    file.add_cameras()->set_name("eye");
    AddAsset("m/set.p3d", test::Encode(file));
    // The selector is cut off and the rest, "m/set", is resolved to the file "m/set.p3d"; "eye"
    // then names the camera inside it.
    TAssetPtr part = Manager().LoadAsset("m/set<eye>", true);
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->IsKindOf(TCamera::GetClassId()));
    // Since the cache owns nothing, finding the container also shows that something still holds
    // it, although LoadAsset returned only the part.
    TAssetPtr container = Manager().FindAsset("m/set.p3d");
    ASSERT_TRUE(container) << "the container is registered under its file name";
    EXPECT_TRUE(container->IsKindOf(TP3dFile::GetClassId()));

    // The third argument silences the failure report. This call has to come before the loud one,
    // because the log is checked for being empty.
    EXPECT_FALSE(Manager().LoadAsset("m/none", false, true));
    EXPECT_EQ(LogText(), "") << "quiet";
    EXPECT_FALSE(Manager().LoadAsset("m/none"));
    EXPECT_NE(LogText().find("TAssetManager::LoadAsset: Failed to find assetName m/none with any standard "
                             "extension (jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)"),
              std::string::npos);
}

TEST_F(EngineCoreContract, StringsAsTheModelLayerUsesThem) {
    EXPECT_STREQ(TString().CStr(), "");
    EXPECT_TRUE(TString(static_cast<const char*>(nullptr)).IsEmpty());
    // Indexes run from 0 to 16: the slash is at 3, the dot at 5, the angle bracket at 9 and the
    // question mark at 15.
    const TString name("dir/f.p3d<walk>?x");
    EXPECT_EQ(name.Length(), 17);
    EXPECT_EQ(name.CharAt(4), static_cast<uint32_t>('f'));
    EXPECT_EQ(name.CharAt(17), 0u) << "past the end";
    EXPECT_EQ(name.Find(".p3d", 0), 5);
    // No match gives -1, which must be tested for before the result is used as a position.
    EXPECT_EQ(name.Find(".dae", 0), -1);
    EXPECT_EQ(name.Find("/", kSearchBackward), 3);
    // This flag returns the position behind the match: "dir" starts at 0 and is three long, so 3.
    EXPECT_EQ(name.Find("dir", kSearchIndexAfter), 3);
    EXPECT_EQ(name.FindChar('<', 0), 9);
    EXPECT_EQ(TString("a.P3D").Find(".p3d", kSearchIgnoreCase), 1);
    EXPECT_EQ(name.Substr(0, 5), TString("dir/f"));
    EXPECT_EQ(name.Substr(10), TString("walk>?x")) << "count -1 takes the rest";

    TString text("aXbXc");
    // Without a flag only the first match is replaced.
    text.Replace("X", "--", kSearchNone);
    EXPECT_EQ(text, TString("a--bXc"));
    text.Replace("X", "", kSearchAll);
    // Removing the remaining X left "a--bc"; two characters from index 1 are the dashes, which
    // leaves "abc".
    text.Erase(1, 2);
    EXPECT_EQ(text, TString("abc"));
    // Without a count, everything from the index on is removed.
    text.Erase(1);
    EXPECT_EQ(text, TString("a"));
    TString mixed("AbÄ");
    mixed.ToLower();
    EXPECT_EQ(mixed, TString("abÄ")) << "ASCII letters only";

    EXPECT_EQ(TString("trunk").Compare("trunk"), 0);
    EXPECT_NE(TString("trunk").Compare("Trunk"), 0);
    EXPECT_FALSE(TString("trunk") == TString("Trunk"));
    EXPECT_TRUE(TString("a") < TString("b"));
    TString joined = TString("a") + TString("<b>");
    joined += TString("!");
    EXPECT_EQ(joined, TString("a<b>!"));
    // A TString can be passed for %s as it is, without CStr().
    EXPECT_EQ(FormatString("ERROR: %s.", TString("f.dae")), TString("ERROR: f.dae."));
    EXPECT_EQ(FormatString("type %d", -3), TString("type -3"));
}

TEST_F(EngineCoreContract, FilesLogAndLists) {
    // The length is given because the first byte is zero; without it the string would end there
    // and the file would be empty.
    AddAsset("blob.bin", std::string("\x00\x01\x02\x03\x04", 5));
    TFile file;
    ASSERT_TRUE(file.Open("blob.bin", kFileRead));
    EXPECT_EQ(file.Length(), 5);
    char bytes[8] = {};
    // Asking for more than is left is no error. The result is the number of bytes read, 5 of the 8
    // wanted, so callers must compare it.
    EXPECT_EQ(file.Read(bytes, 8), 5u);
    EXPECT_EQ(bytes[4], 4);
    file.Close();
    EXPECT_FALSE(file.Open("nothing.bin", kFileRead));

    Log("one line of the model layer");
    // Log adds the line end itself; the text passed in has none.
    EXPECT_NE(LogText().find("one line of the model layer\n"), std::string::npos);

    TKvLinkList<TCameraPtr> cameras;
    cameras.PushBack(CreateCamera("a"));
    TKvLinkList<TCameraPtr> more;
    more.PushBack(CreateCamera("b"));
    more.PushBack(CreateCamera("c"));
    // Appending keeps the order, so the last element of the second list becomes the last of the
    // joined one.
    EXPECT_TRUE(cameras.Append(more));
    ASSERT_EQ(cameras.GetCount(), 3u);
    EXPECT_EQ(cameras.GetLast()->GetName(), TString("c"));
}

TEST(EngineMathContract, MatricesVectorsAndColours) {
    // The sixteen values are given row by row, so 3, 4, 5 form the start of the last row.
    const TMat4 a(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1);
    const TMat4 b(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const TMat4 product = a * b;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            // Row of the left matrix times column of the right, which fixes the order of a * b.
            // The entries are small whole numbers, so the sums are exact.
            for (int k = 0; k < 4; ++k) sum += a.At(r, k) * b.At(k, c);
            EXPECT_EQ(product.At(r, c), sum) << r << "," << c;
        }
    }
    EXPECT_EQ(a.Transpose().At(0, 3), 3.0f);
    // The upper left 3x3 block is triangular with the diagonal 1, 1, 2, which gives 2.
    EXPECT_FLOAT_EQ(a.Determinant(), 2.0f);
    EXPECT_TRUE(Near(a * a.Inverse(), kMat4Identity));
    // Two equal rows make the determinant 0. Callers get no other sign of failure, so one that
    // must know has to check Determinant() itself.
    EXPECT_TRUE(Near(TMat4(TVec4(1, 1, 0, 0), TVec4(1, 1, 0, 0), TVec4(), TVec4()).Inverse(), kMat4Identity))
        << "a singular matrix inverts to the identity";

    // Row vectors, depth 0 at near and 1 at far.
    const TMat4 ortho = TMat4::Orthographic(0, 640, 480, 0, 0, 1);
    // The lower right corner of a 640 by 480 screen lands at x 1 and y -1: y runs down on the
    // screen but up after projection.
    const TVec4 corner = TVec4(640, 480, 1, 1) * ortho;
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, -1.0f);
    EXPECT_FLOAT_EQ(corner.z, 1.0f);
    EXPECT_FLOAT_EQ((TVec4(0, 0, 0, 1) * ortho).z, 0.0f);

    // Column vectors with the translation in the last column; row 3 is not read.
    TMat4 column(1, 0, 0, 10, 0, 2, 0, 20, 0, 0, 3, 30, 9, 9, 9, 9);
    // Each result is scale plus translation: 1 + 10, 2 + 20, 3 + 30. World matrices in the drawing
    // test below keep their translation in the last row instead, so one would have to be
    // transposed before it is passed here.
    const TVec3 moved = TransformAffine(column, TVec3(1, 1, 1));
    EXPECT_EQ(moved, TVec3(11, 22, 33));

    TVec3 v(3, 0, 4);
    v /= 2;
    EXPECT_EQ(v, TVec3(1.5f, 0, 2));
    EXPECT_EQ(v + TVec3(1, 1, 1) - TVec3(0.5f, 1, 1), TVec3(2, 0, 2));
    EXPECT_EQ(v * 2, TVec3(3, 0, 4));
    // Comparison has no tolerance; a difference of 0.0001 already counts.
    EXPECT_TRUE(v != TVec3(1.5f, 0, 2.0001f));
    // The length of (3, 0, 4) is 5, so z becomes 4 / 5.
    EXPECT_FLOAT_EQ(TVec3(3, 0, 4).Normalize().z, 0.8f);
    EXPECT_EQ(TVec3().Normalize(), TVec3()) << "a zero vector stays zero";
    EXPECT_EQ(Cross(TVec3(1, 0, 0), TVec3(0, 1, 0)), TVec3(0, 0, 1));
    TVec4 q(0, 3, 0, 4);
    EXPECT_FLOAT_EQ(q.Length(), 5.0f);
    EXPECT_FLOAT_EQ(q.Normalize().w, 0.8f);
    EXPECT_EQ((TVec4(1, 2, 3, 4) + TVec4(1, 1, 1, 1) * 2).w, 6.0f);
    EXPECT_EQ(TVec4().Normalize().Length(), 0.0f);

    // Within 0..1 colours pack as channel x 255 truncated, and unpack as byte / 255.
    EXPECT_EQ(TColor32(TColor(0.5f, 1, 0, 0.999f)).value, 0xFE7FFF00u);
    // From the top byte down the order is alpha, red, green, blue: 80, FF, 40, 00 in hexadecimal,
    // so alpha is 128 and green 64.
    const TColor unpacked(TColor32(0x80FF4000u));
    EXPECT_FLOAT_EQ(unpacked.a, 128 / 255.0f);
    EXPECT_FLOAT_EQ(unpacked.g, 64 / 255.0f);
    // 128 / 255 is about 0.502 and 64 / 255 about 0.251, so bytes do not unpack to exact halves
    // and quarters and should not be compared with them.
    EXPECT_TRUE(unpacked != TColor(1, 0.25f, 0, 0.5f));
    EXPECT_EQ(TColor32().value, 0u);
}

// ---- Rendering ----

TEST(RenderingValuesContract, EffectsLightsMaterialsAndVertexSets) {
    // A new effect and one after SetDefaults are different things: cull mode 1 becomes 3, and
    // depth test and depth write go from off to on.
    TEffect effect;
    EXPECT_EQ(effect.GetBlendMode(), 0);
    EXPECT_EQ(effect.GetCullMode(), 1);
    EXPECT_TRUE(effect.GetColorWrite() && effect.GetAlphaWrite());
    EXPECT_FALSE(effect.GetDepthTest() || effect.GetDepthWrite());
    auto next = std::make_shared<TEffect>();
    effect.SetNextEffect(next);
    // Only the pointer is copied, so a change to the next pass shows through both effects.
    TEffect copy(effect);
    EXPECT_EQ(copy.GetNextEffect(), next) << "a copy shares the next pass";
    EXPECT_TRUE(effect.SetDefaults());
    EXPECT_EQ(effect.GetCullMode(), 3);
    EXPECT_TRUE(effect.GetDepthTest() && effect.GetDepthWrite());

    TBasicEffect basic;
    EXPECT_FALSE(basic.GetTexture());
    EXPECT_EQ(basic.GetFilter(), 1);
    EXPECT_EQ(basic.GetAddressU(), 0);
    // For a basic effect SetDefaults also moves both address modes, from the constructor's 0 to 1
    // for U.
    basic.SetDefaults();
    EXPECT_EQ(basic.GetAddressU(), 1);
    EXPECT_EQ(basic.GetAddressV(), 1);
    EXPECT_TRUE(T2dEffect::Create()->IsKindOf(TBasicEffect::GetClassId()));

    const TLight light;
    EXPECT_EQ(light.type, 0);
    EXPECT_EQ(light.diffuse.r + light.diffuse.g + light.diffuse.b, 3.0f);
    EXPECT_EQ(light.direction, TVec3(0, 0, 1));
    // The square of this range still fits a float, while that of a much larger one would overflow.
    EXPECT_EQ(light.range, std::sqrt(FLT_MAX));
    EXPECT_EQ(light.falloff + light.attenuation0 + light.theta + light.phi, 0.0f);
    EXPECT_TRUE(light.enabled);

    TMaterial material;
    material.ambient = TColor(1, 0, 0, 1);
    TMaterial same = material;
    EXPECT_TRUE(material == same);
    // One field changed alone is enough to make materials differ, so power takes part in the
    // comparison.
    same.power = 1;
    EXPECT_FALSE(material == same);
    // Checked when compiling, because code that treats the colours as one block depends on their
    // order in memory, which is also that of the Direct3D 9 material.
    static_assert(offsetof(TMaterial, diffuse) < offsetof(TMaterial, ambient) &&
                  offsetof(TMaterial, ambient) < offsetof(TMaterial, specular) &&
                  offsetof(TMaterial, specular) < offsetof(TMaterial, emissive));

    // Format 0 holds a position and a normal of three floats each and two texture coordinates: 8
    // floats of 4 bytes make 32.
    EXPECT_EQ(VertexSize(0), 32);
    EXPECT_EQ(VertexSize(1), 24);
    EXPECT_EQ(VertexSize(2), 24);
    TNormalVertex vertices[3] = {};
    TVertexSet set;
    // The array has to outlive the set, and later changes to its vertices are seen through the
    // set.
    set.InitNormalVertices(vertices, 3);
    EXPECT_EQ(set.GetFormat(), 0);
    EXPECT_EQ(set.GetVertices(), vertices) << "the caller's array, not a copy";
}

// The renderer over the recording device, as the model layer draws: transforms, effects in 2-D and 3-D
// passes, indexed drawing pass by pass, and the back end's pending states reaching the device.
class RenderingContract : public ::testing::Test {
protected:
    void SetUp() override {
        m_pair = CreateRecordingDevice(64, 64);
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        // From here on the back end draws through the recording device, which is what lets the
        // tests read states and calls back.
        m_renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        m_renderer->GetBackEnd()->SetScreenSize(64, 64);
        m_renderer->PushViewport(m_renderer->GetViewport());
        m_renderer->SetOption("initcache", "1");
    }
    // The renderer is shared by the whole process. Destroying it keeps matrices, effects and the
    // device of one test out of the next.
    void TearDown() override { TRenderer::Destroy(); }

    TRecordingPair m_pair;
    // Not owned: Get() hands out the shared renderer and TearDown ends it, so it must not be
    // deleted through this pointer.
    TRenderer* m_renderer = nullptr;
    test::TLogCapture m_log;
};

// A pass that draws by itself and records what it was given.
class TSelfDrawingPass : public TEffect {
public:
    // The base class still applies the pass's states. Returning false then tells the renderer to
    // call Draw on the pass and not to issue the draw itself.
    bool Apply(TRendererImpl& backEnd, TRendererData* data) override {
        TEffect::Apply(backEnd, data);
        return false;
    }
    void Draw(TRendererData*, int32_t type, const TVertexSet& set, const uint16_t* indices,
              int32_t count) override {
        // Plain numbers are kept, since the vertex set and the indices belong to the caller. A
        // first index of -1 stands for a draw without indices.
        draws.push_back({type, set.GetCount(), indices ? indices[0] : -1, count});
    }
    struct TDraw {
        int32_t type, vertices, firstIndex, indexCount;
    };
    std::vector<TDraw> draws;
};

TEST_F(RenderingContract, TransformsEffectsAndIndexedDrawing) {
    TRenderer& r = *m_renderer;
    const TMat4 world(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    r.SetWorldMatrix(world);
    // The transposed matrix differs from the world matrix, so mixing up the two slots would show.
    r.SetViewMatrix(world.Transpose());
    r.SetProjectionMatrix(TMat4::Orthographic(0, 64, 64, 0, 0, 1));
    EXPECT_TRUE(Near(r.GetWorldMatrix(), world));
    EXPECT_TRUE(Near(r.GetViewMatrix(), world.Transpose()));
    const TRect viewport = r.GetViewport();
    EXPECT_EQ(viewport.right - viewport.left, 64);

    const TNormalVertex vertices[3] = {
        {{0, 0, 0}, {0, 0, -1}, 0, 0}, {{1, 0, 0}, {0, 0, -1}, 1, 0}, {{0, 1, 0}, {0, 0, -1}, 0, 1}};
    // Starting at 2 lets the recorded first index be told from a 0 and from the -1 for no indices.
    const uint16_t indices[3] = {2, 1, 0};
    TVertexSet set;
    set.InitNormalVertices(vertices, 3);
    // Outside Begin2d and Begin3d the call draws nothing useful to check, but it must leave this
    // message behind.
    r.DrawIndexedVertices(TRenderer::kTriangleList, set, indices, 3);
    EXPECT_EQ(m_log.Count("DrawIndexedVertices called when not in Begin2d or Begin3d state"), 1u);

    auto second = std::make_shared<TSelfDrawingPass>();
    auto first = std::make_shared<TEffect>();
    first->SetDefaults();
    // The first pass is drawn by the renderer, the second by itself, so one call covers both ways.
    first->SetNextEffect(second);
    ASSERT_TRUE(r.BeginDraw());
    ASSERT_TRUE(r.Begin2d());
    r.SetEffect(first);
    EXPECT_NE(r.GetCurrentEffect(), first) << "ignored during a 2-D pass";
    // The 2-D pass has to end first; SetEffect takes hold in the 3-D pass that follows.
    r.End2d();
    ASSERT_TRUE(r.Begin3d());
    r.SetEffect(first);
    EXPECT_EQ(r.GetCurrentEffect(), first);
    // Forgets what was recorded up to here, so the device call found at the end comes from the
    // draw below.
    m_pair.system->Log().Clear();
    r.DrawIndexedVertices(TRenderer::kTriangleList, set, indices, 3);
    // Draws can wait in the draw cache; flushing sends them to the device so that the recording
    // holds them.
    r.GetData()->GetDrawCache().Flush();
    r.End3d();
    r.EndDraw();
    ASSERT_EQ(second->draws.size(), 1u) << "the pass whose Apply refuses draws by itself";
    EXPECT_EQ(second->draws[0].type, TRenderer::kTriangleList);
    EXPECT_EQ(second->draws[0].firstIndex, 2);
    EXPECT_EQ(second->draws[0].indexCount, 3);
    EXPECT_FALSE(m_pair.system->Log().Named("DrawIndexedPrimitiveUP").empty()) << "the first pass's draw";
}

TEST_F(RenderingContract, PendingStatesReachTheDevice) {
    TRendererImpl& backEnd = *m_renderer->GetBackEnd();
    TMaterial material;
    material.emissive = TColor(1, 0, 0, 1);
    material.diffuse = TColor(0, 0, 0, 0.5f);
    backEnd.SetMaterial(material);
    TLight light;
    light.diffuse = TColor(0, 1, 0, 1);
    // Index 2 on an empty list: entries 0 and 1 are filled with default lights, and those are
    // enabled, which the check of light 0 relies on.
    backEnd.SetLight(2, light);
    backEnd.SetCullMode(7);  // any other value culls nothing
    backEnd.SetShadeMode(1);
    backEnd.SetEffectColor(TColor(1, 1, 1, 1));

    const TNormalVertex vertices[3] = {};
    TVertexSet set;
    set.InitNormalVertices(vertices, 3);
    ASSERT_TRUE(backEnd.BeginDraw());
    // The setters above only change what the back end has pending; this draw passes it to the
    // device, so reading the device earlier would show old values.
    backEnd.DrawVertices(TRenderer::kTriangleList, set);
    backEnd.EndDraw();

    IGfxDevice& device = *m_pair.device;
    TGfxMaterial deviceMaterial{};
    device.GetMaterial(&deviceMaterial);
    EXPECT_EQ(deviceMaterial.Emissive.r, 1.0f);
    EXPECT_EQ(deviceMaterial.Diffuse.a, 0.5f);
    TGfxLight deviceLight{};
    device.GetLight(2, &deviceLight);
    EXPECT_EQ(deviceLight.Diffuse.g, 1.0f);
    bool enabled = false;
    device.GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled) << "the list grew with default lights";
    uint32_t value = 0;
    device.GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_NONE);
    device.GetRenderState(D3DRS_SHADEMODE, &value);
    EXPECT_EQ(value, D3DSHADE_FLAT);
}

TEST_F(RenderingContract, SilhouettesTexturesAndAnimations) {
    // A marker value: had the call written a count, even 0, the check would fail. Callers have to
    // set their own starting count.
    int32_t emitted = 99;
    TSilhouette silhouette(3.0f, TColor(0, 0, 0, 1));
    EXPECT_EQ(silhouette.FindEdges(nullptr, 0, nullptr, 0, &emitted), nullptr);
    EXPECT_EQ(emitted, 99) << "no vertices: nothing emitted, the count left alone";

    // A texture that cannot be found comes back as null, so callers must test for it.
    EXPECT_FALSE(TTexture::Get("no/such/texture.png"));
    TTexturePtr empty = TSurfaceTexture::CreateEmpty(4, 4, true, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetWidth(), 4);

    class TLengthAnimation : public TAnimation {
    public:
        using TAnimation::TAnimation;
        // A fixed length of two seconds gives the instance below an end to stop at.
        float GetLength() const override { return 2.0f; }
    };
    auto animation = std::make_shared<TLengthAnimation>("walk");
    EXPECT_TRUE(animation->IsKindOf(TAnimation::GetClassId()));
    EXPECT_TRUE(animation->IsKindOf(TAsset::GetClassId()));
    EXPECT_FALSE(animation->GetReferencedAnimation());

    TClockPtr clock = TClock::Create();
    clock->SetMs(5000);
    TAnimationInstance instance(animation, clock);
    // The first Update takes the clock's 5000 ms as the start, so the time begins at 0 and not at
    // 5 seconds.
    instance.Update();
    EXPECT_EQ(instance.GetTime(), 0.0f);
    clock->SetMs(6500);
    // 6500 - 5000 ms is 1.5 seconds. GetTime follows the clock without another Update.
    EXPECT_FLOAT_EQ(instance.GetTime(), 1.5f);
    clock->SetMs(9000);
    // 9000 - 5000 ms would be 4 seconds, which is past the length of 2.
    EXPECT_FLOAT_EQ(instance.GetTime(), 2.0f) << "held at the length";
    clock->SetMs(1000);
    // The clock now stands at 1000, before the start at 5000. Update moves the start back to 1000,
    // which gives 0 where the old start would give -4 seconds.
    instance.Update();
    EXPECT_EQ(instance.GetTime(), 0.0f) << "a clock set back pulls the start with it";
    EXPECT_EQ(instance.GetBlendWeight(), 1.0f);
}

}  // namespace
}  // namespace QN50
