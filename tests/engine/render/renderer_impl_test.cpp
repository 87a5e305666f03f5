// SPDX-License-Identifier: MIT
// The back end on the recording device: what reaches the device, and when.
#include "engine/render/renderer_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/base/settings.h"
#include "engine/render/effect.h"
#include "engine/render/vertex_set.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;
using test::TFakeTexture;
using test::TLogCapture;

// Only these eight device calls count as state. The comparison is of whole names, so "SetTexture"
// does not stand in for "SetTextureStageState". Shader, SetFVF and shader constant calls are left
// out on purpose of the list: they show up in CallNames() but not in StateCalls().
bool IsStateCall(const std::string& name) {
    static const char* const kStateCalls[] = {
        "SetRenderState", "SetTextureStageState", "SetSamplerState", "SetTexture",
        "SetLight",       "LightEnable",          "SetMaterial",     "SetTransform"};
    return std::any_of(std::begin(kStateCalls), std::end(kStateCalls),
                       [&](const char* state) { return name == state; });
}

// The call log keeps every argument as a 64-bit integer, so a float shader constant arrives as its
// bit pattern in the low 32 bits. The word 0x3F800000, for example, comes back as 1.0f.
float FloatOf(int64_t bits) {
    const auto word = static_cast<uint32_t>(bits);
    float value;
    // Copying the bytes is the defined way to reinterpret them; reading the word through a float
    // pointer would break the aliasing rules.
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Each test gets a fresh 64 x 64 recording device and its own back end. Setters on the back end
// mostly just note a wish, a draw sends what is needed, and the tests then read either the call
// log or the device's resulting state. The members are destroyed in reverse order, so the back end
// goes before the device it uses and the log capture goes last.
class BackEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pair = CreateRecordingDevice(64, 64);
        ASSERT_TRUE(m_pair.device);
        m_backEnd.SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        // The log is emptied last, so whatever connecting the device caused is not counted in a
        // test.
        Calls().Clear();
    }

    // The log belongs to the recording system, not to the back end, so a test can clear it between
    // draws without changing what the back end remembers.
    TGfxCallLog& Calls() { return m_pair.system->Log(); }
    IGfxDevice& Device() { return *m_pair.device; }

    // The states every 2-D pass starts from.
    void Set2dStates() {
        m_backEnd.SetColorWrite(true);
        m_backEnd.SetAlphaWrite(true);
        // The arguments are the mode for u, the mode for v and the sampler stage. Mode 0 reaches
        // the device as 3 (clamp) and mode 1 as 1 (wrap), as the expected calls in the tests below
        // show.
        m_backEnd.SetAddressModes(0, 0, 0);
        m_backEnd.SetBlendMode(kBlendNormal);
        m_backEnd.SetFilter(1);
        m_backEnd.SetDepthTest(false);
        m_backEnd.SetDepthWrite(false);
        m_backEnd.SetCullMode(1);
    }

    std::shared_ptr<TTexture> MakeTexture() {
        std::shared_ptr<IGfxTexture> texture;
        // EXPECT_EQ is used because ASSERT_EQ returns without a value and so compiles only in
        // functions that return void.
        EXPECT_EQ(Device().CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        return std::make_shared<TFakeTexture>(texture, 8, 8);
    }

    // One draw of `count` vertices of the format in a scene of its own.
    void Draw(int32_t type = D3DPT_TRIANGLEFAN, int32_t format = TVertexSet::k2d, int32_t count = 4) {
        // The callers must keep count at 8 or below, since the set only points at this array.
        TNormalVertex vertices[8] = {};  // large enough for every format
        TVertexSet set;
        set.InitNormalVertices(vertices, count);
        // The format is set after the vertices, so the same zeroed bytes are read in whichever
        // layout the test asks for. It also lets a test pass a format number that does not exist.
        set.SetFormat(format);
        // A failed assertion here leaves this helper only; the calling test carries on.
        ASSERT_TRUE(m_backEnd.BeginDraw());
        m_backEnd.DrawVertices(type, set);
        m_backEnd.EndDraw();
    }

    // The texts hold the name and the arguments, and for a failed call the result as well, as in
    // "SetLight(2, 1) = D3DERR_INVALIDCALL". Comparing whole lists therefore checks values, order
    // and success at once.
    std::vector<std::string> StateCalls() {
        std::vector<std::string> texts;
        for (const TGfxCall& call : Calls().Calls()) {
            if (IsStateCall(call.name)) texts.push_back(call.Text());
        }
        return texts;
    }

    std::vector<std::string> CallNames() {
        std::vector<std::string> names;
        for (const TGfxCall& call : Calls().Calls()) names.push_back(call.name);
        return names;
    }

    // This asks the device and not the log, so it gives the value in force even when the last draw
    // had no reason to send it again.
    uint32_t RenderState(TGfxRenderStateType state) {
        uint32_t value = 0;
        EXPECT_EQ(Device().GetRenderState(state, &value), D3D_OK);
        return value;
    }

    TLogCapture m_log;
    TRecordingPair m_pair;
    TRendererImpl m_backEnd;
};

TEST_F(BackEndTest, IsTheInstanceWhileItLives) {
    EXPECT_EQ(TRendererImpl::Get(), &m_backEnd);
    {
        // The newest back end takes over as the instance as soon as it is constructed.
        TRendererImpl other;
        EXPECT_EQ(TRendererImpl::Get(), &other);
    }
    // Destroying the newer one clears the instance and does not hand it back, so Get() is null
    // here although m_backEnd is still alive.
    EXPECT_EQ(TRendererImpl::Get(), nullptr);
}

TEST_F(BackEndTest, ASecondDrawWithTheSameStatesSendsNoState) {
    Set2dStates();
    m_backEnd.SetTexture(MakeTexture());
    m_backEnd.SetLight(0, TLight());
    TMaterial material;
    material.diffuse = TColor(1, 0.5f, 0.25f, 1);
    m_backEnd.SetMaterial(material);
    // The format with normals is chosen because it is lit, so the light and the material take part
    // in the comparison too.
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    // This guards the test itself: if the first draw had sent next to nothing, the silence of the
    // second would prove nothing.
    EXPECT_GT(StateCalls().size(), 20u);
    Calls().Clear();

    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    // The two shader calls and SetFVF go out with each draw, even when nothing changed; they do
    // not pass through the state comparison.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"BeginScene", "SetPixelShader", "SetVertexShader",
                                                     "SetFVF", "DrawPrimitiveUP", "EndScene"}));
}

TEST_F(BackEndTest, OnlyTheStatesThatChangedAreSent) {
    Set2dStates();
    Draw();
    Calls().Clear();

    m_backEnd.SetFilter(0);
    m_backEnd.SetAddressModes(1, 0, 2);
    Draw();
    // Sampler states 6, 5 and 7 are the minification, magnification and mip filters, all set to
    // point sampling (1). The other two are u and v of stage 2: mode 1 becomes wrap (1), mode 0
    // becomes clamp (3). Stage 0 keeps its address modes, so they are absent.
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetSamplerState(0, 6, 1)", "SetSamplerState(0, 5, 1)",
                                                      "SetSamplerState(0, 7, 1)", "SetSamplerState(2, 1, 1)",
                                                      "SetSamplerState(2, 2, 3)"}));
    Calls().Clear();

    // The alpha-write switch takes effect through the blend states: those of the unchanged mode go again,
    // and the state caches let through the two that really differ.
    m_backEnd.SetAlphaWrite(false);
    Draw();
    // States 207 and 208 are the source and destination alpha factors, now ZERO (1) and ONE (2):
    // the new alpha counts for nothing and the target's own is kept.
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetRenderState(207, 1)", "SetRenderState(208, 2)"}));
}

TEST_F(BackEndTest, EveryStateIsSentAgainAfterAReset) {
    Set2dStates();
    m_backEnd.SetTexture(MakeTexture());
    m_backEnd.SetAddressModes(2, 1, 5);
    m_backEnd.SetShadeMode(TRenderState::kShadeGouraud);
    m_backEnd.SetLight(0, TLight());  // the default light too
    TLight spot;
    spot.type = TLight::kSpot;
    // The spot light gets an attenuation and a cone angle so that the device accepts it; a refused
    // light would be switched off again and would not be in the list as expected.
    spot.attenuation0 = 1;
    spot.phi = 1;
    m_backEnd.SetLight(1, spot);
    m_backEnd.SetMaterial(TMaterial());  // the zero material too
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    const std::vector<std::string> first = StateCalls();
    // These three checks make sure that values equal to a default are really sent the first time.
    // If they were skipped in both draws, the comparison at the end would still succeed. In
    // "SetLight(1, 2)" the 1 is the index and the 2 the spot type.
    EXPECT_NE(std::find(first.begin(), first.end(), "SetMaterial()"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "LightEnable(0, 1)"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "SetLight(1, 2)"), first.end());

    TGfxPresentParams params;
    // The reset reuses the current parameters, so only the device's states change and not its
    // size.
    ASSERT_EQ(Device().GetPresentParameters(&params), D3D_OK);
    ASSERT_EQ(Device().Reset(params), D3D_OK);
    // Both layers must forget. This call drops the block of states the back end last applied, the
    // next one drops the values remembered for each single state. With the first call alone, the
    // caches would still hold the old values and hold the calls back, although the device has gone
    // back to its defaults.
    m_backEnd.InvalidateAppliedState();
    m_backEnd.ResetStateCaches();
    Calls().Clear();
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    // The order counts as well as the content, since the lists are compared element by element.
    EXPECT_EQ(StateCalls(), first);
}

TEST_F(BackEndTest, StateCachesCoverAllEightSamplers) {
    Set2dStates();
    // Stage 0 already has modes from Set2dStates(), which are overwritten here before any draw.
    // They never reach the device, because address modes are sent at the draw and not by the
    // setter.
    for (int32_t stage = 0; stage < 8; ++stage) m_backEnd.SetAddressModes(1, 2, stage);
    Draw();
    // Three filter states for stage 0, then u and v for each of the eight stages.
    EXPECT_EQ(Calls().Count("SetSamplerState"), 3u + 16u);
    // An invalidated applied block sends everything again through the caches, which hold every value.
    m_backEnd.InvalidateAppliedState();
    Calls().Clear();
    Draw();
    EXPECT_EQ(Calls().Count("SetSamplerState"), 0u);
    EXPECT_EQ(Calls().Count("SetRenderState"), 0u);
    EXPECT_EQ(Calls().Count("SetTextureStageState"), 0u);
    // Only u of the last stage differs from before, so the last sampler call must be that one:
    // stage 7, state 1 (u), value 3 (clamp).
    m_backEnd.SetAddressModes(0, 2, 7);
    Draw();
    EXPECT_EQ(Calls().Named("SetSamplerState").back().Text(), "SetSamplerState(7, 1, 3)");
}

TEST_F(BackEndTest, BlendTableForEveryModeAndBothWriteSwitches) {
    struct TRow {
        uint32_t separate, src, dest, blend;  // 0 in src and dest: never sent (the device default ONE, ZERO)
        uint32_t srcAlpha, destAlpha;
        uint32_t alphaArg;  // stage-0 alpha: TFACTOR (255) or TEXTURE
        uint32_t alphaOp;
    };
    // One row for each blend mode, indexed by the mode, for the case that both colour and alpha
    // are written. The switches are worked into a copy of the row further down. Mode 1 does not
    // blend at all, and mode 6 is the one row whose alpha factors are not ONE and ZERO.
    const TRow colourOn[7] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTA_TEXTURE,
         D3DTOP_MODULATE},
        {0, 0, 0, 0, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
        {0, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTA_TEXTURE, D3DTOP_MODULATE},
        {0, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTA_TFACTOR,
         D3DTOP_SELECTARG1},
        {0, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTA_TEXTURE, D3DTOP_MODULATE},
        {1, D3DBLEND_ONE, D3DBLEND_ZERO, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTA_TEXTURE, D3DTOP_SELECTARG1},
        {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, D3DBLEND_SRCALPHASAT, D3DBLEND_DESTALPHA,
         D3DTA_TEXTURE, D3DTOP_MODULATE},
    };
    for (int32_t mode = 0; mode <= 6; ++mode) {
        for (const bool colorWrite : {true, false}) {
            for (const bool alphaWrite : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << ", colour write " << colorWrite
                                                  << ", alpha write " << alphaWrite);
                // Every combination gets a new device and back end. On a shared device the factors
                // of an earlier mode would still be in force, and it could not be seen that mode 1
                // sends none.
                TRecordingPair pair = CreateRecordingDevice(16, 16);
                TRendererImpl backEnd;
                backEnd.SetDeviceSource(MakeDeviceSource(pair.system, pair.device));
                backEnd.SetBlendMode(mode);
                backEnd.SetColorWrite(colorWrite);
                backEnd.SetAlphaWrite(alphaWrite);
                const TColorVertex quad[3] = {};
                TVertexSet set;
                set.Init2dVertices(quad, 3);
                ASSERT_TRUE(backEnd.BeginDraw());
                backEnd.DrawVertices(D3DPT_TRIANGLELIST, set);

                TRow row = colourOn[mode];
                // The alpha switch is looked at first, so with both switches off the alpha factors
                // are ZERO and ONE. Mode 0 with both off then expects ZERO, ONE for colour and
                // alpha alike, which leaves the target as it was.
                if (!alphaWrite) {  // the target's alpha is kept
                    row.srcAlpha = D3DBLEND_ZERO;
                    row.destAlpha = D3DBLEND_ONE;
                } else if (!colorWrite) {  // the source alpha replaces it
                    row.srcAlpha = D3DBLEND_ONE;
                    row.destAlpha = D3DBLEND_ZERO;
                }
                if (!colorWrite) {  // the target's colour is kept, whatever the mode
                    // Separate factors are required here because colour and alpha may go different
                    // ways: with only alpha written, the colour uses ZERO, ONE while the alpha
                    // uses ONE, ZERO.
                    row.separate = 1;
                    row.src = D3DBLEND_ZERO;
                    row.dest = D3DBLEND_ONE;
                    row.blend = 1;
                }
                IGfxDevice& d = *pair.device;
                uint32_t value = 0;
                d.GetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, &value);
                EXPECT_EQ(value, row.separate);
                d.GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
                EXPECT_EQ(value, row.blend);
                const std::vector<std::string> texts = pair.system->Log().Texts();
                const auto sent = [&](uint32_t state) {
                    // The comma closes the state number. Without it, the search for destination
                    // blend, state 20, would also find "SetRenderState(207, ...)".
                    const std::string prefix = "SetRenderState(" + std::to_string(state) + ",";
                    return std::any_of(texts.begin(), texts.end(),
                                       [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
                };
                // The device would answer with its default for a factor that was never set, so
                // only the log can show that nothing was sent. With colour writing off, mode 1 has
                // real factors in its row and takes the other branch.
                if (row.src == 0) {
                    EXPECT_FALSE(sent(D3DRS_SRCBLEND));
                    EXPECT_FALSE(sent(D3DRS_DESTBLEND));
                } else {
                    d.GetRenderState(D3DRS_SRCBLEND, &value);
                    EXPECT_EQ(value, row.src);
                    d.GetRenderState(D3DRS_DESTBLEND, &value);
                    EXPECT_EQ(value, row.dest);
                }
                d.GetRenderState(D3DRS_SRCBLENDALPHA, &value);
                EXPECT_EQ(value, row.srcAlpha);
                d.GetRenderState(D3DRS_DESTBLENDALPHA, &value);
                EXPECT_EQ(value, row.destAlpha);
                d.GetTextureStageState(0, D3DTSS_ALPHAARG1, &value);
                EXPECT_EQ(value, row.alphaArg);
                d.GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
                EXPECT_EQ(value, row.alphaOp);
                d.GetRenderState(D3DRS_TEXTUREFACTOR, &value);
                // The factor is opaque white, so a stage that takes its alpha from TFACTOR gets 1.
                EXPECT_EQ(value, 0xFFFFFFFFu);
            }
        }
    }
}

TEST_F(BackEndTest, AnUnknownBlendModeIsLoggedWhileColourIsWritten) {
    Set2dStates();
    Draw();
    // The count is taken after a draw with a valid mode, so any later increase comes from the
    // unknown modes.
    const size_t before = Calls().Count("SetRenderState");
    // The values tried are the first one above the valid range of 0 to 6 and, below, the first one
    // under it.
    m_backEnd.SetBlendMode(7);
    Draw();
    m_backEnd.SetBlendMode(-1);
    Draw();
    // Only the alpha factors, which go first, were sent for the unknown modes (and they did not change).
    EXPECT_EQ(Calls().Count("SetRenderState"), before);
    m_backEnd.SetColorWrite(false);
    // With colour writing off the factors do not depend on the mode, so it is not looked up and 9
    // leaves no line in the log.
    m_backEnd.SetBlendMode(9);
    Draw();
    const std::vector<std::string> lines = m_log.Lines();
    // The mode is printed in hexadecimal, which turns -1 into ffffffff.
    EXPECT_EQ(lines, (std::vector<std::string>{"Unknown blendMode 7", "Unknown blendMode ffffffff"}));
}

TEST_F(BackEndTest, PrimitiveCountsFollowThePrimitiveType) {
    struct TCase {
        int32_t type, count, primitives;
    };
    // Lists divide and drop the remainder, so 7 vertices make 3 lines or 2 triangles. Strips and
    // fans subtract, so 7 give 6 lines or 5 triangles. A strip of one vertex gives -1, which is
    // why a draw has to test for a count below 1 and not just for 0.
    const TCase cases[] = {
        {D3DPT_POINTLIST, 7, 7},      {D3DPT_LINELIST, 7, 3},      {D3DPT_LINESTRIP, 7, 6},
        {D3DPT_TRIANGLELIST, 7, 2},   {D3DPT_TRIANGLESTRIP, 7, 5}, {D3DPT_TRIANGLEFAN, 7, 5},
        {D3DPT_TRIANGLESTRIP, 1, -1}, {D3DPT_TRIANGLELIST, 2, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TRendererImpl::PrimitiveCount(c.type, c.count), c.primitives) << c.type << ", " << c.count;
    }

    Set2dStates();
    Draw(D3DPT_TRIANGLESTRIP, TVertexSet::k2d, 7);
    Draw(D3DPT_TRIANGLESTRIP, TVertexSet::k2d, 1);  // too short: nothing is drawn
    Draw(D3DPT_LINELIST, TVertexSet::kScreen, 5);
    const std::vector<TGfxCall> draws = Calls().Named("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    // The arguments are the type, the number of primitives and the bytes per vertex: 24 for the
    // 2-D format, 28 for the screen format below, where the fifth vertex of the line list is left
    // over.
    EXPECT_EQ(draws[0].args, (std::vector<int64_t>{D3DPT_TRIANGLESTRIP, 5, 24}));
    EXPECT_EQ(draws[1].args, (std::vector<int64_t>{D3DPT_LINELIST, 2, 28}));

    TColorVertex vertices[4] = {};
    TVertexSet set;
    set.InitColorVertices(vertices, 4);
    // Two whole triangles and one index too many; 7 / 3 = 2, so the last index is ignored.
    const uint16_t indices[7] = {0, 1, 2, 2, 1, 3, 0};
    ASSERT_TRUE(m_backEnd.BeginDraw());
    m_backEnd.DrawIndexedVertices(D3DPT_TRIANGLELIST, set, indices, 7);
    m_backEnd.EndDraw();
    const std::vector<TGfxCall> indexed = Calls().Named("DrawIndexedPrimitiveUP");
    ASSERT_EQ(indexed.size(), 1u);
    // Minimum index 0, the set's 4 vertices, 2 triangles from 7 indices, 16-bit indices, 24-byte vertices.
    EXPECT_EQ(indexed[0].args, (std::vector<int64_t>{D3DPT_TRIANGLELIST, 0, 4, 2, D3DFMT_INDEX16, 24}));
    EXPECT_EQ(indexed[0].result, D3D_OK);
}

TEST_F(BackEndTest, VertexFormatsChooseLightingAndTheFixedFunctionLayout) {
    Set2dStates();
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    // Vertices with normals are lit by the device. Those with a colour of their own must have
    // lighting off, or the device would compute a colour in its place.
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(Calls().Named("SetFVF").back().args[0], D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kColor, 3);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(Calls().Named("SetFVF").back().args[0], D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kScreen, 3);
    // XYZRHW marks positions that are already in screen space, which the device does not
    // transform.
    EXPECT_EQ(Calls().Named("SetFVF").back().args[0], D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const size_t drawn = Calls().Count("DrawPrimitiveUP");
    Draw(D3DPT_TRIANGLELIST, 4, 3);  // no such format
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP"), drawn);
}

TEST_F(BackEndTest, WireframeShadeModes) {
    Set2dStates();
    m_backEnd.SetShadeMode(TRenderState::kShadeWireframeOnce);
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    const std::vector<std::string> texts = Calls().Texts();
    // A missing text gives the length of the list, not an error. That fails an "earlier than the
    // draw" check by itself, but would pass a "later than the draw" check.
    const auto at = [&](const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) - texts.begin();
    };
    const auto draw = std::find_if(texts.begin(), texts.end(),
                                   [](const std::string& t) { return t.rfind("DrawPrimitiveUP", 0) == 0; }) -
                      texts.begin();
    // State 8 is the fill mode, with 2 for wireframe and 3 for solid; state 176 is line
    // antialiasing.
    EXPECT_LT(at("SetRenderState(8, 2)"), draw) << "wireframe for the draw";
    EXPECT_LT(at("SetRenderState(176, 1)"), draw);
    // The search finds the first match, so this also shows that no solid fill mode was sent before
    // the draw.
    EXPECT_GT(at("SetRenderState(8, 3)"), draw) << "and solid after it";
    // This is the check that the text was found at all.
    EXPECT_LT(at("SetRenderState(8, 3)"), static_cast<ptrdiff_t>(texts.size()));
    EXPECT_EQ(RenderState(D3DRS_ANTIALIASEDLINEENABLE), 0u);
    // Unlike the mode above, this one leaves wireframe and antialiased lines on after the draw.
    m_backEnd.SetShadeMode(TRenderState::kShadeWireframe);
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), D3DFILL_WIREFRAME);
    EXPECT_EQ(RenderState(D3DRS_ANTIALIASEDLINEENABLE), 1u);
    m_backEnd.SetShadeMode(TRenderState::kShadeFlat);
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), D3DSHADE_FLAT);
}

TEST_F(BackEndTest, ProxiesOfOnePageShareTheDeviceTexture) {
    Set2dStates();
    std::shared_ptr<TTexture> page = MakeTexture();
    // Both proxies answer with the device texture of the page, so changing from one to the other
    // is a change of object but not of device texture.
    auto first = std::make_shared<TFakeTexture>(page);
    auto second = std::make_shared<TFakeTexture>(page);
    std::shared_ptr<TTexture> plain = MakeTexture();
    const int64_t pageId = RecordedId(page->GetDeviceTexture().get());
    const int64_t plainId = RecordedId(plain->GetDeviceTexture().get());
    Calls().Clear();

    m_backEnd.SetTexture(first);
    Draw();
    m_backEnd.SetTexture(second);
    Draw();
    m_backEnd.SetTexture(plain);
    Draw();
    m_backEnd.SetTexture(nullptr);
    Draw();
    std::vector<std::string> textures;
    for (const TGfxCall& call : Calls().Named("SetTexture")) textures.push_back(call.Text());
    // Four draws but three calls: the second proxy causes none, and taking the texture away is
    // sent as 0.
    EXPECT_EQ(textures, (std::vector<std::string>{"SetTexture(0, " + std::to_string(pageId) + ")",
                                                  "SetTexture(0, " + std::to_string(plainId) + ")",
                                                  "SetTexture(0, 0)"}));
    EXPECT_EQ(m_backEnd.GetTexture(), nullptr);
}

TEST_F(BackEndTest, ARefusedStateIsTriedAgainAtTheNextDraw) {
    Set2dStates();
    Draw();
    m_backEnd.SetCullMode(3);
    // The cull mode is the only state that differs from the draw before, so it is the call that
    // this failure hits.
    Calls().FailNext("SetRenderState", E_FAIL);
    Draw();
    EXPECT_EQ(m_log.Count("DX Error: E_FAIL"), 1u);
    Calls().Clear();
    Draw();
    // A refused value must not be remembered as set, or this draw would think the device has it.
    // State 22 is the cull mode and 3 is counter-clockwise.
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetRenderState(22, 3)"}));
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), D3DCULL_CCW);
    Calls().Clear();
    // Once the device has taken the value, the retries stop.
    Draw();
    EXPECT_TRUE(StateCalls().empty());
}

TEST_F(BackEndTest, LightsAreSentWhenTheyChangeAndDisabledWhenRefused) {
    Set2dStates();
    TLight point;
    point.type = TLight::kPoint;
    point.attenuation1 = 0.5f;
    m_backEnd.SetLight(2, point);  // lights 0 and 1 become default lights
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    std::vector<std::string> lights;
    for (const TGfxCall& call : Calls().Calls()) {
        if (call.name == "SetLight" || call.name == "LightEnable") lights.push_back(call.Text());
    }
    // The second argument of SetLight is the light type: 3 for the directional default lights that
    // fill the gap, 1 for the point light.
    EXPECT_EQ(lights, (std::vector<std::string>{"LightEnable(0, 1)", "SetLight(0, 3)", "LightEnable(1, 1)",
                                                "SetLight(1, 3)", "LightEnable(2, 1)", "SetLight(2, 1)"}));

    // A light the device refuses (a point light without attenuation) is switched off again.
    Calls().Clear();
    point.attenuation1 = 0;
    m_backEnd.SetLight(2, point);
    TLight off;
    off.enabled = false;
    // A light that is switched off needs only LightEnable(0, 0); its other values are not sent.
    // Light 1 did not change and does not appear.
    m_backEnd.SetLight(0, off);
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    lights.clear();
    for (const TGfxCall& call : Calls().Calls()) {
        if (call.name == "SetLight" || call.name == "LightEnable") lights.push_back(call.Text());
    }
    EXPECT_EQ(lights, (std::vector<std::string>{"LightEnable(0, 0)", "LightEnable(2, 1)",
                                                "SetLight(2, 1) = D3DERR_INVALIDCALL", "LightEnable(2, 0)"}));
    EXPECT_EQ(m_log.Count("DX Error: D3DERR_INVALIDCALL"), 1u);

    // Valid indices end at 7. The call is refused with a log line and not stored.
    m_backEnd.SetLight(8, TLight());
    EXPECT_EQ(m_log.Count("light index 8 out of range"), 1u);
}

TEST_F(BackEndTest, PerPixelLightingUsesADefaultLightWhenNoneIsPending) {
    Set2dStates();
    std::shared_ptr<TTexture> surface = MakeTexture();
    std::shared_ptr<TTexture> ramp = MakeTexture();
    m_backEnd.SetTexture(surface);
    m_backEnd.SetSecondaryTexture(ramp);
    TMaterial material;
    material.diffuse = TColor(1, 0.5f, 0.25f, 1);
    m_backEnd.SetMaterial(material);
    m_backEnd.SetShadeMode(TRenderState::kShadePerPixel);
    // View and projection stay at identity, so the product sent to the shader is this matrix alone
    // and its translation can be read off directly.
    TMat4 world;
    world.rows[3] = TVec4(5, 6, 7, 1);
    m_backEnd.SetWorldMatrix(world);
    Calls().Clear();
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);

    const std::vector<TGfxCall> vertexConstants = Calls().Named("SetVertexShaderConstantF");
    ASSERT_EQ(vertexConstants.size(), 1u);
    const std::vector<int64_t>& v = vertexConstants[0].args;
    // Two leading values, the first being the start register, then nine registers of four floats.
    // Component k of register r is therefore at 2 + r * 4 + k.
    ASSERT_EQ(v.size(), 2u + 9 * 4);
    EXPECT_EQ(v[0], 0);
    // c0-c3: the transposed world x view x projection (the translation ends up in the fourth column).
    EXPECT_EQ(FloatOf(v[2 + 0 * 4 + 3]), 5.0f);
    EXPECT_EQ(FloatOf(v[2 + 1 * 4 + 3]), 6.0f);
    EXPECT_EQ(FloatOf(v[2 + 2 * 4 + 3]), 7.0f);
    // c7 and c8: towards the default light, which points along +z.
    for (int reg : {7, 8}) {
        EXPECT_EQ(FloatOf(v[2 + reg * 4 + 0]), 0.0f);
        EXPECT_EQ(FloatOf(v[2 + reg * 4 + 2]), -1.0f);
        EXPECT_EQ(FloatOf(v[2 + reg * 4 + 3]), 1.0f);
    }
    const std::vector<TGfxCall> pixelConstants = Calls().Named("SetPixelShaderConstantF");
    ASSERT_EQ(pixelConstants.size(), 1u);
    std::vector<float> p;
    for (size_t i = 2; i < pixelConstants[0].args.size(); ++i)
        p.push_back(FloatOf(pixelConstants[0].args[i]));
    EXPECT_EQ(pixelConstants[0].args[0], 2);
    // Two registers from c2 on. The first begins with the red, green and blue of the material; its
    // fourth value is 0.4 and not the material's alpha of 1.
    EXPECT_EQ(p, (std::vector<float>{1, 0.5f, 0.25f, 0.4f, 1, 1, 1, 0}));

    std::vector<std::string> textures;
    for (const TGfxCall& call : Calls().Named("SetTexture")) textures.push_back(call.Text());
    const std::string surfaceId = std::to_string(RecordedId(surface->GetDeviceTexture().get()));
    const std::string rampId = std::to_string(RecordedId(ramp->GetDeviceTexture().get()));
    // Stage 0 gets the surface with the ordinary states first. The per-pixel path then moves the
    // surface to stage 3, puts the secondary texture on stage 2 and takes stage 0 for the cube
    // map, which has not been built in this test and so is sent as 0.
    EXPECT_EQ(textures, (std::vector<std::string>{"SetTexture(0, " + surfaceId + ")",
                                                  "SetTexture(3, " + surfaceId + ")",
                                                  "SetTexture(2, " + rampId + ")", "SetTexture(0, 0)"}));
    EXPECT_EQ(Calls().Count("SetVertexDeclaration"), 1u);
    // The log was cleared just before the draw, so finding the creation in it shows that the
    // shader is made by the first draw that needs it.
    EXPECT_EQ(Calls().Named("SetVertexShader").back().args[0], Calls().Named("CreateVertexShader")[0].object);

    // The next plain draw puts the surface back on stage 0, which held the cube map.
    m_backEnd.SetShadeMode(TRenderState::kShadeGouraud);
    Calls().Clear();
    Draw(D3DPT_TRIANGLELIST, TVertexSet::kNormal, 3);
    // This works only if the change of stage 0 by the per-pixel path is known to the state
    // comparison; otherwise the surface would look as if it were still in place.
    EXPECT_EQ(Calls().Named("SetTexture").front().Text(), "SetTexture(0, " + surfaceId + ")");
    EXPECT_EQ(Calls().Named("SetVertexShader").back().args[0], 0);
}

TEST_F(BackEndTest, TransformsGoToTheDevice) {
    TMat4 view;
    view.rows[3] = TVec4(1, 2, 3, 1);
    // A matrix goes to the device straight from the setter, without waiting for a draw.
    m_backEnd.SetViewMatrix(view);
    EXPECT_EQ(m_backEnd.GetViewMatrix().At(3, 2), 3.0f);
    TGfxMatrix device;
    ASSERT_EQ(Device().GetTransform(D3DTS_VIEW, &device), D3D_OK);
    EXPECT_EQ(device.m[3][1], 2.0f);
    EXPECT_EQ(m_backEnd.GetWorldMatrix().At(0, 0), 1.0f);

    // 2-D passes draw in pixels: with no drawing area set the projection still goes out, and a 3-D pass
    // turns clipping back on.
    EXPECT_TRUE(m_backEnd.Begin2d());
    EXPECT_EQ(RenderState(D3DRS_CLIPPING), 0u);
    EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), 0u);
    EXPECT_EQ(Calls().Named("SetTransform").back().args[0], D3DTS_PROJECTION);
    EXPECT_TRUE(m_backEnd.Begin3d());
    EXPECT_EQ(RenderState(D3DRS_CLIPPING), 1u);
}

TEST_F(BackEndTest, End2dReleasesTheTextureOfThe2dEffect) {
    std::shared_ptr<T2dEffect> effect = T2dEffect::Create();
    // The effect shares ownership of the texture, so it would keep it alive past the pass if the
    // end of the pass did not let go of it.
    effect->SetTexture(MakeTexture());
    m_backEnd.Set2dEffect(effect);
    m_backEnd.Begin2d();
    m_backEnd.End2d();
    EXPECT_FALSE(effect->GetTexture());
}

TEST_F(BackEndTest, GfxNullAndTheOtherOptions) {
    EXPECT_EQ(m_backEnd.GetOption("gfxnull"), "0") << "a recording device is a device";
    // The setting is looked up at each query, so it takes effect, and is taken back, without a new
    // back end.
    SetConfig("shutdown", "1");
    EXPECT_EQ(m_backEnd.GetOption("gfxnull"), "1");
    SetConfig("shutdown", "0");
    EXPECT_EQ(m_backEnd.GetOption("gfxnull"), "0");
    EXPECT_EQ(m_backEnd.GetOption("16bitmode"), "");

    TRendererImpl bare;
    EXPECT_EQ(bare.GetOption("gfxnull"), "1") << "no adapter object";
    // A device by itself is not enough: with the adapter object null the answer stays "1".
    bare.SetDeviceSource(MakeDeviceSource(nullptr, m_pair.device));
    EXPECT_EQ(bare.GetOption("gfxnull"), "1");
    EXPECT_FALSE(TRendererImpl().BeginDraw());

    m_backEnd.SetOption("failure", "texture:create");
    m_backEnd.SetOption("fps", "1");
    // The whole log is compared, so this also shows that the "fps" option and the queries above
    // wrote nothing.
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"DirectX Failure: texture:create"}));
}

TEST_F(BackEndTest, CapabilityQueries) {
    EXPECT_EQ(m_backEnd.GetMaxPrimitiveCount(), 1048575);
    EXPECT_FALSE(m_backEnd.RequiresPowerOfTwoTextures());
    EXPECT_FALSE(m_backEnd.RequiresSquareTextures());
    TRecordingOptions options = m_pair.system->GetOptions();
    options.caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
    options.caps.MaxPrimitiveCount = 65535;
    TRecordingPair limited = CreateRecordingDevice(16, 16, options);
    // The answers come from the device that is connected now, so a back end must not keep those of
    // an earlier one.
    m_backEnd.SetDeviceSource(MakeDeviceSource(limited.system, limited.device));
    EXPECT_EQ(m_backEnd.GetMaxPrimitiveCount(), 65535);
    EXPECT_TRUE(m_backEnd.RequiresPowerOfTwoTextures());
    EXPECT_TRUE(m_backEnd.RequiresSquareTextures());
    // Without a device the limit is 0, so a caller that divides by it or sizes a buffer from it
    // has to allow for that.
    EXPECT_EQ(TRendererImpl().GetMaxPrimitiveCount(), 0);
}

TEST_F(BackEndTest, ALostDeviceStopsDrawing) {
    Set2dStates();
    Calls().FailNext("BeginScene", E_FAIL);
    EXPECT_FALSE(m_backEnd.BeginDraw());
    EXPECT_TRUE(m_backEnd.IsDeviceReady()) << "another failure is not a loss";
    EXPECT_EQ(m_log.Count("DX Error: E_FAIL"), 1u);

    Calls().FailNext("BeginScene", D3DERR_DEVICELOST);
    EXPECT_FALSE(m_backEnd.BeginDraw());
    EXPECT_FALSE(m_backEnd.IsDeviceReady());
    EXPECT_EQ(m_log.Count("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"), 1u);
    Calls().Clear();
    // After the loss the attempt fails inside the back end. The log was cleared just before, so a
    // new BeginScene would show in the check at the end.
    EXPECT_FALSE(m_backEnd.BeginDraw());
    TColorVertex quad[3] = {};
    TVertexSet set;
    set.Init2dVertices(quad, 3);
    m_backEnd.DrawVertices(D3DPT_TRIANGLELIST, set);
    EXPECT_TRUE(Calls().Calls().empty()) << "nothing reaches a lost device";
}

TEST_F(BackEndTest, OutOfVideoMemoryCallsThePlatformNoticeExceptForDraws) {
    int notices = 0;
    SetOutOfVideoMemoryHook([&] { ++notices; });
    Set2dStates();
    // The first draw sends the material, which makes it a handy call to fail before the vertices
    // go out.
    Calls().FailNext("SetMaterial", D3DERR_OUTOFVIDEOMEMORY);
    Draw();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(m_log.Count("DX Error: D3DERR_OUTOFVIDEOMEMORY"), 1u);
    EXPECT_EQ(m_log.Count("File renderer_impl, Line "), 1u);

    // A draw that runs out of memory has a log line of its own and leaves the notice count at 1.
    Calls().FailNext("DrawPrimitiveUP", D3DERR_OUTOFVIDEOMEMORY);
    Draw();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(m_log.Count("DrawVertices out of video memory"), 1u);
    // The hook refers to a local variable of this test, so it has to be removed before the test
    // returns.
    SetOutOfVideoMemoryHook(nullptr);
}

}  // namespace
}  // namespace QN50
