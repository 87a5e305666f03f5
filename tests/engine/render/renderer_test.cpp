// SPDX-License-Identifier: MIT
// The renderer front end on the recording device: the pass state machine, the renderer lock, render-target
// blocks, batching and what breaks a batch, the stacks, fills, options, the frame rate and the overlay.
#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/base/settings.h"
#include "engine/base/clock.h"
#include "engine/render/draw_cache.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"
#include "shim/gfx/null/recording_device.h"
#include "shim/win/machine.h"
#include "tests/engine/base/base_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;
using test::TFakeTexture;
using test::TLogCapture;

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
// The two triangles of a quad whose corners are in the order of Quad(): top left, top right,
// bottom left, then top right, bottom right, bottom left. Both turn the same way, so culling
// treats them alike.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// The corners run top left, top right, bottom left, bottom right. That order suits kQuadIndices
// and is also a valid triangle strip. The texture coordinates go from 0 to 1 across the quad.
std::vector<TColorVertex> Quad(float x0, float y0, float x1, float y1, uint32_t color = 0xFFFFFFFF) {
    return {{{x0, y0, 0.1f}, color, 0, 0},
            {{x1, y0, 0.1f}, color, 1, 0},
            {{x0, y1, 0.1f}, color, 0, 1},
            {{x1, y1, 0.1f}, color, 1, 1}};
}

// The log keeps the vertex bytes of the draw. Reading them this way is right only for draws with
// 24-byte vertices; a draw in another format would come out shifted.
std::vector<TColorVertex> VerticesOf(const TGfxCall& call) {
    std::vector<TColorVertex> vertices(call.vertices.size() / sizeof(TColorVertex));
    std::memcpy(vertices.data(), call.vertices.data(), vertices.size() * sizeof(TColorVertex));
    return vertices;
}

// Indices are recorded as bytes as well, two for each 16-bit index.
std::vector<uint16_t> IndicesOf(const TGfxCall& call) {
    std::vector<uint16_t> indices(call.indices.size() / 2);
    std::memcpy(indices.data(), call.indices.data(), indices.size() * 2);
    return indices;
}

bool SameRect(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A texture that fills part of its device texture.
class TWindowTexture : public TFakeTexture {
public:
    TWindowTexture(std::shared_ptr<IGfxBaseTexture> device, TTexCoordRect window)
        : TFakeTexture(std::move(device), 8, 8), m_window(window) {}
    // The window is the left edge, the top edge, the width and the height, in texture coordinates.
    // Returning true tells the caller that the coordinates need mapping.
    bool GetSourceRect(TTexCoordRect* rect, bool* rotated) const override {
        *rect = m_window;
        *rotated = false;
        return true;
    }

private:
    TTexCoordRect m_window;
};

// The tests drive the renderer singleton and look at what its back end sends to a recording
// device. The renderer is made by Open() and must be destroyed before a test opens another one.
// TearDown() destroys it while m_pair still holds the device; the raw pointer m_renderer owns
// nothing.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        qntest::ForgetEngineBase();
        Open(kWidth, kHeight);
    }
    void TearDown() override {
        TRenderer::Destroy();
        qntest::ForgetEngineBase();
    }

    // The back buffer may be larger than the drawing area, which stays at 1024 x 768 whatever is
    // passed here. The options let a test lower the limits of the device.
    void Open(uint32_t backBufferWidth, uint32_t backBufferHeight, TRecordingOptions options = {}) {
        m_pair = CreateRecordingDevice(backBufferWidth, backBufferHeight, options);
        ASSERT_TRUE(m_pair.device);
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        Connect(TDeviceSource());
        // The screen size is set after the device source and before the viewport is pushed, so the
        // entry at the bottom of the stack is the full 1024 x 768.
        BackEnd().SetScreenSize(kWidth, kHeight);
        // As the platform starts: the viewport in force at the bottom of the stack.
        m_renderer->PushViewport(m_renderer->GetViewport());
        m_renderer->SetOption("width", "1024");
        m_renderer->SetOption("height", "768");
        m_renderer->SetOption("initcache", "1");
        // The tests count calls from here, so the ones made by starting up must not be in the log.
        Calls().Clear();
    }

    // The device with the platform's display functions of `display`.
    void Connect(TDeviceSource display) {
        // The system and the device always come from m_pair. Only the display functions are taken
        // over, so a test can leave those it does not need empty, and can connect again with
        // others in the middle of a test.
        TDeviceSource source = MakeDeviceSource(m_pair.system, m_pair.device);
        source.centeringOffset = display.centeringOffset;
        source.drawingScale = display.drawingScale;
        source.multisampled = display.multisampled;
        source.cursorPosition = display.cursorPosition;
        BackEnd().SetDeviceSource(source);
    }

    TGfxCallLog& Calls() { return m_pair.system->Log(); }
    TRendererImpl& BackEnd() { return *m_renderer->GetBackEnd(); }
    TRenderer& R() { return *m_renderer; }

    std::shared_ptr<IGfxTexture> NewDeviceTexture() {
        std::shared_ptr<IGfxTexture> texture;
        EXPECT_EQ(m_pair.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        return texture;
    }
    std::shared_ptr<TTexture> NewTexture() {
        return std::make_shared<TFakeTexture>(NewDeviceTexture(), 8, 8);
    }

    void DrawIndexedQuad(float x, const TTexturePtr& texture) {
        // The texture goes through the 2-D effect, so the call has an effect on the draw only
        // inside a 2-D pass.
        R().Get2dEffect()->SetTexture(texture);
        // These vertices are gone when the function returns, while the draw may still be waiting
        // in a batch. The tests that read them from the log afterwards rely on the renderer having
        // copied them.
        const std::vector<TColorVertex> quad = Quad(x, 0, x + 32, 32);
        TVertexSet set;
        set.Init2dVertices(quad.data(), 4);
        R().DrawIndexedVertices(TRenderer::kTriangleList, set, kQuadIndices, 6);
    }

    // The last device viewport as (x, y, width, height).
    std::vector<int64_t> LastViewport() {
        const std::vector<TGfxCall> calls = Calls().Named("SetViewport");
        // The list is empty when no viewport was set since the log was last cleared, so a
        // comparison fails cleanly and does not read past the end.
        return calls.empty() ? std::vector<int64_t>() : calls.back().args;
    }

    TLogCapture m_log;
    TRecordingPair m_pair;
    TRenderer* m_renderer = nullptr;
};

TEST_F(RendererTest, PassStateMachineMisuseLogsItsMessageAndChangesNothing) {
    std::vector<TColorVertex> quad = Quad(0, 0, 8, 8);
    TVertexSet set;
    set.Init2dVertices(quad.data(), 4);
    // Each row is one wrong call with everything that should follow from it: the result, the
    // single message and the passes left open.
    struct TMisuse {
        const char* what;
        // Where calls are chained with &&, a false result could also come from an earlier step.
        // The message tells the cases apart, since it names the call and the state it met.
        std::function<bool(TRenderer&)> act;  // the result of the misused call (true for one without)
        bool result;
        const char* message;
        bool in2d, in3d;  // the passes open afterwards
    };
    const TMisuse cases[] = {
        {"Begin2d outside a frame", [](TRenderer& r) { return r.Begin2d(); }, false,
         "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!", false, false},
        {"Begin3d outside a frame", [](TRenderer& r) { return r.Begin3d(); }, false,
         "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!", false, false},
        {"Begin2d twice", [](TRenderer& r) { return r.BeginDraw() && r.Begin2d() && r.Begin2d(); }, false,
         "Begin2d called when already in Begin2d state", true, false},
        {"Begin2d in a 3-D pass", [](TRenderer& r) { return r.BeginDraw() && r.Begin3d() && r.Begin2d(); },
         false, "Begin2d called when already in Begin3d state", false, true},
        {"Begin3d in a 2-D pass", [](TRenderer& r) { return r.BeginDraw() && r.Begin2d() && r.Begin3d(); },
         false, "Begin3d called when already in Begin2d state", true, false},
        {"Begin3d twice", [](TRenderer& r) { return r.BeginDraw() && r.Begin3d() && r.Begin3d(); }, false,
         "Begin3d called when already in Begin3d state", false, true},
        {"End2d without a pass",
         [](TRenderer& r) {
             r.BeginDraw();
             r.End2d();
             return true;
         },
         true, "End2d called when not in Begin2d state", false, false},
        {"End3d without a pass",
         [](TRenderer& r) {
             r.BeginDraw();
             r.End3d();
             return true;
         },
         true, "End3d called when not in Begin3d state", false, false},
        {"End2d after EndDraw (still closes the pass)",
         [](TRenderer& r) {
             // The frame is closed while its pass is still open. The late End2d() then complains
             // but does clear the pass, so the next frame does not begin inside a stale one.
             r.BeginDraw();
             r.Begin2d();
             r.EndDraw();
             r.End2d();
             return true;
         },
         true, "ERROR: Calling End2d after EndDraw or EndRenderTarget!", false, false},
        {"End3d after EndDraw (still closes the pass)",
         [](TRenderer& r) {
             r.BeginDraw();
             r.Begin3d();
             r.EndDraw();
             r.End3d();
             return true;
         },
         true, "Calling End3d after EndDraw or EndRenderTarget!", false, false},
        {"DrawVertices outside a pass",
         [&](TRenderer& r) {
             r.BeginDraw();
             r.DrawVertices(TRenderer::kTriangleFan, set);
             return true;
         },
         true, "DrawVertices called when not in Begin2d or Begin3d state", false, false},
        {"DrawIndexedVertices outside a pass",
         [&](TRenderer& r) {
             r.BeginDraw();
             r.DrawIndexedVertices(TRenderer::kTriangleList, set, kQuadIndices, 6);
             return true;
         },
         true, "DrawIndexedVertices called when not in Begin2d or Begin3d state", false, false},
        {"EndRenderTarget without a block",
         [](TRenderer& r) {
             r.EndRenderTarget();
             return true;
         },
         true, "EndRenderTarget called when not in BeginRenderTarget state", false, false},
    };
    for (const TMisuse& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is never cleared in the loop, so each case is measured against its length at the
        // start.
        const size_t before = m_log.Lines().size();
        EXPECT_EQ(c.act(R()), c.result);
        const std::vector<std::string> lines = m_log.Lines();
        // Exactly one new line: a case that logged twice, or in a correct step before the misuse,
        // fails here.
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), c.message);
        EXPECT_EQ(R().IsIn2d(), c.in2d);
        EXPECT_EQ(R().IsIn3d(), c.in3d);
        // What a case left open is closed so that the next one starts clean. The passes come
        // before the frame, because ending a pass after EndDraw() is itself a misuse that logs a
        // line.
        if (R().IsIn2d()) R().End2d();
        if (R().IsIn3d()) R().End3d();
        if (R().IsInDraw()) R().EndDraw();
        // The tidy-up is correct use and must stay silent, which also shows that the state was
        // still consistent after the misuse.
        EXPECT_EQ(m_log.Lines().size(), before + 1);
    }
    // The two draws outside a pass were dropped and not kept for later, as the frames that
    // followed them have ended by now.
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP") + Calls().Count("DrawIndexedPrimitiveUP"), 0u);
}

TEST_F(RendererTest, TheRendererLockIsHeldFromBeginDrawToEndDrawOnly) {
    TMutex* lock = TRenderer::GetRenderLock();
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(R().BeginDraw());
    EXPECT_TRUE(lock->IsHeldByCurrentThread());
    // The lock counts the holds of its thread, so the number shows a hold too many or too few
    // where a plain yes or no would not.
    EXPECT_EQ(lock->GetLockCount(), 1);
    R().EndRenderTarget();  // a stray end inside the frame gives back nothing
    EXPECT_EQ(lock->GetLockCount(), 1);
    R().EndDraw();
    EXPECT_EQ(lock->GetLockCount(), 0);

    // A scene that does not open leaves the lock free.
    Calls().FailNext("BeginScene", D3DERR_INVALIDCALL);
    EXPECT_FALSE(R().BeginDraw());
    EXPECT_FALSE(R().IsInDraw());
    EXPECT_EQ(lock->GetLockCount(), 0);

    // A hold the caller took itself (the platform's around a reset) survives a stray EndRenderTarget.
    lock->Lock();
    R().EndRenderTarget();
    EXPECT_EQ(lock->GetLockCount(), 1);
    lock->Unlock();
}

TEST_F(RendererTest, RenderTargetBlocksRefuseToNestOrToOpenInsideAFrame) {
    TTexturePtr target = TTexture::Create(32, 16, true, TTexture::kRenderTarget);
    TTexturePtr other = TTexture::Create(32, 16, true, TTexture::kRenderTarget);
    TTexturePtr plain = TTexture::Create(32, 16, true, TTexture::kPlain);
    ASSERT_TRUE(target && other && plain);
    // Creating render targets may use the device, so the log is cleared before the counting
    // starts.
    Calls().Clear();

    ASSERT_TRUE(R().BeginDraw());
    // A frame already has a scene open on the back buffer, so the block is refused before the
    // target is changed, as the count of SetRenderTarget calls below confirms.
    EXPECT_FALSE(R().BeginRenderTarget(target));
    EXPECT_TRUE(m_log.Lines().empty()) << "refused without a message";
    // A fill of a render target opens a block of its own. Inside a frame that fails, and unlike
    // the bare call above the fill does report it.
    R().FillRect(TRect(0, 0, 4, 4), TColor(1, 0, 0, 1), target);
    EXPECT_EQ(m_log.Count(
                  "Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed"),
              1u);
    R().EndDraw();
    EXPECT_EQ(Calls().Count("SetRenderTarget"), 0u);

    EXPECT_FALSE(R().BeginRenderTarget(plain)) << "not a render target";
    // The kind of texture is checked before the device is asked for its current target, so there
    // is nothing to undo.
    EXPECT_EQ(Calls().Count("GetRenderTarget") + Calls().Count("SetRenderTarget"), 0u);

    ASSERT_TRUE(R().BeginRenderTarget(target));
    EXPECT_TRUE(R().IsInDraw());
    EXPECT_FALSE(R().IsDrawingToScreen());
    // A block takes the lock just as a frame does, and EndRenderTarget() gives it back.
    EXPECT_EQ(TRenderer::GetRenderLock()->GetLockCount(), 1);
    // Inside the block, the target's size replaces the screen size and the viewport. The values
    // from before have to be kept, since they are expected back after the block.
    EXPECT_TRUE(SameRect(BackEnd().GetScreenRect(), TRect(0, 0, 32, 16)));
    EXPECT_TRUE(SameRect(R().GetViewport(), TRect(0, 0, 32, 16)));
    // The refused inner call must leave the outer block intact; the single EndRenderTarget() that
    // follows is enough to restore everything.
    EXPECT_FALSE(R().BeginRenderTarget(other)) << "blocks do not nest";
    R().EndRenderTarget();

    EXPECT_FALSE(R().IsInDraw());
    EXPECT_TRUE(R().IsDrawingToScreen());
    EXPECT_EQ(TRenderer::GetRenderLock()->GetLockCount(), 0);
    EXPECT_TRUE(SameRect(BackEnd().GetScreenRect(), TRect(0, 0, kWidth, kHeight)));
    EXPECT_TRUE(SameRect(R().GetViewport(), TRect(0, 0, kWidth, kHeight)));
    const std::vector<TGfxCall> targets = Calls().Named("SetRenderTarget");
    // One call puts the target in place and one puts back the surface that was there. The second
    // argument is the id of the surface, compared with the one GetRenderTarget handed out at the
    // start of the block.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1].args[1], Calls().Named("GetRenderTarget").front().object) << "the back buffer again";
}

TEST_F(RendererTest, ATargetWhoseSceneCannotOpenIsNotLeftInPlace) {
    TTexturePtr target = TTexture::Create(16, 16, true, TTexture::kRenderTarget);
    ASSERT_TRUE(target);
    Calls().Clear();
    // The scene is opened only after the target, its size and its viewport are in place, so a
    // failure at this point has the most to undo.
    Calls().FailNext("BeginScene", D3DERR_INVALIDCALL);
    EXPECT_FALSE(R().BeginRenderTarget(target));
    EXPECT_FALSE(R().IsInDraw());
    EXPECT_FALSE(BackEnd().IsInRenderTarget());
    EXPECT_EQ(TRenderer::GetRenderLock()->GetLockCount(), 0);
    EXPECT_TRUE(SameRect(BackEnd().GetScreenRect(), TRect(0, 0, kWidth, kHeight)));
    EXPECT_TRUE(SameRect(R().GetViewport(), TRect(0, 0, kWidth, kHeight)));
    const std::vector<TGfxCall> targets = Calls().Named("SetRenderTarget");
    // Should the target have been set at all, the last call decides: it has to name the original
    // surface.
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back().args[1], Calls().Named("GetRenderTarget").front().object);
}

TEST_F(RendererTest, TwoIndexedQuadsWithOneTextureBecomeOneDraw) {
    TTexturePtr texture = NewTexture();
    ASSERT_TRUE(R().BeginDraw());
    ASSERT_TRUE(R().Begin2d());
    DrawIndexedQuad(0, texture);
    // The second quad starts at x = 40 and the first ends at 32, so a vertex at 40 can only be
    // from the second.
    DrawIndexedQuad(40, texture);
    R().End2d();
    R().EndDraw();
    const std::vector<TGfxCall> draws = Calls().Named("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].args[2], 8) << "vertices";
    EXPECT_EQ(draws[0].args[3], 4) << "triangles";
    // The indices of the second quad are raised by the 4 vertices already in the batch: 1, 3, 2
    // becomes 5, 7, 6. Without that, it would draw the first quad again.
    EXPECT_EQ(IndicesOf(draws[0]), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    EXPECT_EQ(VerticesOf(draws[0])[4].position.x, 40.0f);
}

TEST_F(RendererTest, AStateChangeBetweenTwoQuadsFlushesTheFirst) {
    TTexturePtr page = NewTexture();
    TTexturePtr proxyA = std::make_shared<TFakeTexture>(page);
    TTexturePtr proxyB = std::make_shared<TFakeTexture>(page);
    TTexturePtr texture = NewTexture();
    TTexturePtr another = NewTexture();
    // Two quads with something done between them. The last field is the number of draws that
    // should result: 1 when the quads can share a batch, 2 when the first has to go out
    // beforehand.
    struct TBetween {
        const char* what;
        TTexturePtr first, second;
        std::function<void(TRenderer&)> act;
        size_t draws;
    };
    // With this in the middle, only the two textures decide whether the quads can be joined.
    const auto nothing = [](TRenderer&) {};
    const TBetween cases[] = {
        {"nothing", texture, texture, nothing, 1},
        {"two proxies of one page", proxyA, proxyB, nothing, 1},
        {"another texture", texture, another, nothing, 2},
        {"a proxy, then a texture of its own", proxyA, texture, nothing, 2},
        {"the blend mode", texture, texture,
         [](TRenderer& r) { r.Get2dEffect()->SetBlendMode(kBlendAdditiveAlpha); }, 2},
        {"the world transform", texture, texture,
         [](TRenderer& r) { r.SetWorldMatrix(TMat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)); }, 2},
        {"the clip rectangle", texture, texture, [](TRenderer& r) { r.PushClipRect(TRect(0, 0, 100, 100)); },
         2},
        {"the viewport", texture, texture, [](TRenderer& r) { r.SetViewport(TRect(0, 0, 512, 512)); }, 2},
    };
    for (const TBetween& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(R().BeginDraw());
        ASSERT_TRUE(R().Begin2d());
        // Cleared after the pass has begun, so that only the two quads are counted.
        Calls().Clear();
        DrawIndexedQuad(0, c.first);
        c.act(R());
        DrawIndexedQuad(40, c.second);
        R().End2d();
        R().EndDraw();
        // Counted after the frame has ended, when nothing can be waiting any more. What a case
        // changed is not taken back, but later cases are unaffected by that, since only a change
        // between the two quads splits them.
        EXPECT_EQ(Calls().Count("DrawIndexedPrimitiveUP"), c.draws);
    }
}

TEST_F(RendererTest, OtherPrimitiveTypesFlushTheBatchAndDrawAtOnce) {
    const std::vector<TColorVertex> triangles = {
        {{0, 0, 0.1f}, 0, 0, 0}, {{8, 0, 0.1f}, 0, 0, 0}, {{0, 8, 0.1f}, 0, 0, 0}};
    const std::vector<TColorVertex> strip = Quad(0, 0, 8, 8);
    TVertexSet list, stripSet;
    list.Init2dVertices(triangles.data(), 3);
    stripSet.Init2dVertices(strip.data(), 4);
    ASSERT_TRUE(R().BeginDraw());
    ASSERT_TRUE(R().Begin2d());
    Calls().Clear();
    // Nothing is sent at this point. The two lists have the same type and states and are appended
    // to one another.
    R().DrawVertices(TRenderer::kTriangleList, list);
    R().DrawVertices(TRenderer::kTriangleList, list);
    R().DrawVertices(TRenderer::kTriangleStrip, stripSet);
    R().DrawVertices(TRenderer::kTriangleList, list);
    // One draw for the two joined lists, which the strip pushed out, and one for the strip itself.
    // This is checked before the pass ends, because ending it would send the waiting list too.
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP"), 2u) << "the last list waits";
    R().End2d();
    R().EndDraw();
    const std::vector<TGfxCall> draws = Calls().Named("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 3u);
    // Two triangles in one call show that the lists were joined; the 24 is the size of a vertex.
    EXPECT_EQ(draws[0].args, (std::vector<int64_t>{D3DPT_TRIANGLELIST, 2, 24}));
    EXPECT_EQ(draws[1].args, (std::vector<int64_t>{D3DPT_TRIANGLESTRIP, 2, 24}));
    EXPECT_EQ(draws[2].args, (std::vector<int64_t>{D3DPT_TRIANGLELIST, 1, 24}));
}

TEST_F(RendererTest, FansJoinIndexedBatchesInOrder) {
    TTexturePtr texture = NewTexture();
    const std::vector<TColorVertex> triangles = {
        {{0, 0, 0.1f}, 0, 0, 0}, {{8, 0, 0.1f}, 0, 0, 0}, {{0, 8, 0.1f}, 0, 0, 0}};
    const std::vector<TColorVertex> quad = Quad(0, 0, 8, 8);
    const std::vector<TColorVertex> pentagon = {{{4, 0, 0.1f}, 0, 0, 0},
                                                {{8, 3, 0.1f}, 0, 0, 0},
                                                {{6, 8, 0.1f}, 0, 0, 0},
                                                {{2, 8, 0.1f}, 0, 0, 0},
                                                {{0, 3, 0.1f}, 0, 0, 0}};
    // The sets only point at the arrays above, so one set can be drawn several times.
    TVertexSet list, quadSet, pentagonSet;
    list.Init2dVertices(triangles.data(), 3);
    quadSet.Init2dVertices(quad.data(), 4);
    pentagonSet.Init2dVertices(pentagon.data(), 5);
    ASSERT_TRUE(R().BeginDraw());
    ASSERT_TRUE(R().Begin2d());
    R().Get2dEffect()->SetTexture(texture);
    Calls().Clear();
    // Quads and a longer fan share a batch; an indexed list joins it; a plain list ends it.
    R().DrawVertices(TRenderer::kTriangleFan, quadSet);
    // A second fan cannot simply be appended, as it has a first corner of its own. Each fan is
    // rewritten as a triangle list with indices, and as such it can join the others.
    R().DrawVertices(TRenderer::kTriangleFan, quadSet);
    R().DrawVertices(TRenderer::kTriangleFan, pentagonSet);
    R().DrawIndexedVertices(TRenderer::kTriangleList, quadSet, kQuadIndices, 6);
    // A plain list has no indices, so it cannot join the indexed batch. It sends that batch first
    // and then waits as a batch of its own.
    R().DrawVertices(TRenderer::kTriangleList, list);
    // Quads alone: one more batch, drawn at the frame end.
    R().DrawVertices(TRenderer::kTriangleFan, quadSet);
    R().DrawVertices(TRenderer::kTriangleFan, quadSet);
    R().End2d();
    R().EndDraw();
    const std::vector<TGfxCall> indexed = Calls().Named("DrawIndexedPrimitiveUP");
    ASSERT_EQ(indexed.size(), 2u);
    // Two quads, the pentagon and the indexed quad: 4 + 4 + 5 + 4 = 17 vertices, and 2 + 2 + 3 + 2
    // = 9 triangles.
    EXPECT_EQ(indexed[0].args[2], 17) << "vertices";
    EXPECT_EQ(indexed[0].args[3], 9) << "triangles";
    // A fan with its first vertex at b becomes b+1, b+2, b, then b+2, b+3, b and so on. The
    // pentagon begins at 8 and gives 9, 10, 8 to 11, 12, 8. The indexed quad keeps its own
    // pattern, raised by 13. Putting the shared corner last only rotates a triangle, so it still
    // turns the same way.
    EXPECT_EQ(IndicesOf(indexed[0]),
              (std::vector<uint16_t>{1, 2,  0,  2, 3,  0,  5, 6,  4,  6,  7,  4,  9, 10,
                                     8, 10, 11, 8, 11, 12, 8, 13, 14, 15, 14, 16, 15}));
    // The numbering starts again at 0, because the vertices of the first batch have left the
    // buffer.
    EXPECT_EQ(IndicesOf(indexed[1]), (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    const std::vector<TGfxCall> plain = Calls().Named("DrawPrimitiveUP");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].args, (std::vector<int64_t>{D3DPT_TRIANGLELIST, 1, 24}));
    // In the order they were drawn: the batch of fans, the list, the second batch.
    std::vector<std::string> order;
    // Both draw calls have "Primitive" in their names, so this keeps exactly the draws and their
    // order.
    for (const TGfxCall& call : Calls().Calls())
        if (call.name.find("Primitive") != std::string::npos) order.push_back(call.name);
    EXPECT_EQ(order, (std::vector<std::string>{"DrawIndexedPrimitiveUP", "DrawPrimitiveUP",
                                               "DrawIndexedPrimitiveUP"}));
}

TEST_F(RendererTest, EachPassOfAnEffectDrawsInTurn) {
    // A pass that draws by itself: its Apply declines the cache.
    struct TSelfDrawing : TEffect {
        // The states are applied by the base class first. The false result then sends the geometry
        // to Draw() below in place of the cache.
        bool Apply(TRendererImpl& backEnd, TRendererData* data) override {
            TEffect::Apply(backEnd, data);
            return false;
        }
        void Draw(TRendererData*, int32_t type, const TVertexSet&, const uint16_t*, int32_t) override {
            drawnTypes.push_back(type);
        }
        std::vector<int32_t> drawnTypes;
    };
    // The chain runs first, second, third: two passes that use the cache and, last, one that draws
    // by itself.
    auto first = std::make_shared<TBasicEffect>();
    auto second = std::make_shared<TBasicEffect>();
    auto third = std::make_shared<TSelfDrawing>();
    second->SetBlendMode(kBlendAdditiveAlpha);
    first->SetNextEffect(second);
    second->SetNextEffect(third);
    const std::vector<TColorVertex> triangle = {
        {{0, 0, 0.1f}, 0, 0, 0}, {{8, 0, 0.1f}, 0, 0, 0}, {{0, 8, 0.1f}, 0, 0, 0}};
    TVertexSet set;
    set.InitColorVertices(triangle.data(), 3);
    ASSERT_TRUE(R().BeginDraw());
    ASSERT_TRUE(R().Begin3d());
    R().SetEffect(first);
    // SetEffect() may already use the device, so the counting begins after it.
    Calls().Clear();
    R().DrawVertices(TRenderer::kTriangleList, set);
    // The first two passes are drawn one after the other, each in its own states.
    const std::vector<TGfxCall> draws = Calls().Named("DrawPrimitiveUP");
    // Both draws are there before the pass has ended. Each pass of the chain needs other states,
    // so its geometry cannot wait in the cache while the next pass is applied.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(third->drawnTypes, (std::vector<int32_t>{TRenderer::kTriangleList}));
    uint32_t dest = 0;
    // The device still has the states of the last draw it received. The third pass sets none that
    // change this factor, so the additive blend of the second is what remains.
    m_pair.device->GetRenderState(D3DRS_DESTBLEND, &dest);
    EXPECT_EQ(dest, D3DBLEND_ONE) << "the second pass drew last";
    R().End3d();
    R().EndDraw();

    // Effects are not changed during a 2-D pass.
    ASSERT_TRUE(R().BeginDraw());
    ASSERT_TRUE(R().Begin2d());
    R().SetEffect(first);
    // The call is ignored and the 2-D effect stays the current one.
    EXPECT_EQ(R().GetCurrentEffect(), R().Get2dEffect());
    R().End2d();
    R().EndDraw();
}

TEST_F(RendererTest, DrawCacheSizesAndCapacity) {
    // The back end's own BeginDraw() is used, so the cache is tested without the renderer's passes
    // around it.
    ASSERT_TRUE(BackEnd().BeginDraw());
    TDrawCache cache(&BackEnd());
    // The array has the size of the largest format, so the set can be switched to 32-byte vertices
    // without reading past the end.
    std::vector<TNormalVertex> vertices(200);
    TVertexSet set;
    set.Init2dVertices(reinterpret_cast<const TColorVertex*>(vertices.data()), 3);
    // Nothing is drawn before the buffers exist.
    cache.AddVertices(TRenderer::kTriangleList, set);
    cache.Flush();
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP"), 0u);

    // 1,048,575 primitives x 28 bytes is capped at 2 MiB; 24-byte vertices would fit 87381, 16 bits 65535.
    cache.InitCache();
    // 1,048,575 x 28 is about 29 million bytes, far above the limit, so the limit of 2,097,152
    // applies.
    EXPECT_EQ(cache.GetBufferBytes(), 2097152);
    EXPECT_EQ(cache.GetVertexSize(), 24);
    // 2,097,152 / 24 gives 87381 vertices, but 16-bit indices cannot address that many, so the
    // smaller number wins.
    EXPECT_EQ(cache.GetCapacity(), 65535);
    cache.AddVertices(TRenderer::kTriangleList, set);
    EXPECT_TRUE(cache.IsPending()) << "a format chosen before the buffers existed batches once they do";
    cache.SetVertexFormat(TVertexSet::kNormal);
    // The waiting vertices have another size than the new ones. They have to go out before the
    // switch, or they would be read with the wrong stride.
    EXPECT_FALSE(cache.IsPending()) << "a format switch flushes";
    EXPECT_EQ(cache.GetVertexSize(), 32);
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP"), 1u);
}

TEST_F(RendererTest, AFullBatchIsFlushedAndAnOversizeStreamDroppedWithOneLogLine) {
    TRecordingOptions small;
    small.caps.MaxPrimitiveCount = 100;  // 2800 bytes: 116 vertices of 24 bytes
    // The renderer of SetUp() was made for a device with the usual limits, so it is replaced by
    // one on a device with a small primitive count.
    TRenderer::Destroy();
    Open(kWidth, kHeight, small);
    TDrawCache cache(&BackEnd());
    cache.InitCache();
    cache.SetVertexFormat(TVertexSet::k2d);
    // 100 x 28 = 2800 bytes, and 2800 / 24 is 116 with 16 bytes left over.
    ASSERT_EQ(cache.GetCapacity(), 116);
    // One vertex more than the capacity, which makes the second set the smallest one that can
    // never fit.
    std::vector<TColorVertex> vertices(117);
    TVertexSet sixty, tooMany;
    sixty.Init2dVertices(vertices.data(), 60);
    tooMany.Init2dVertices(vertices.data(), 117);
    ASSERT_TRUE(BackEnd().BeginDraw());
    cache.AddVertices(TRenderer::kTriangleList, sixty);
    cache.AddVertices(TRenderer::kTriangleList, sixty);
    // 60 + 60 = 120 is more than 116, so the first set is sent to make room and the second waits
    // until the flush.
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP"), 1u);
    cache.Flush();
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP"), 2u);
    cache.AddVertices(TRenderer::kTriangleList, tooMany);
    cache.AddVertices(TRenderer::kTriangleList, tooMany);
    cache.Flush();
    // A stream larger than the whole buffer would not fit after a flush either. It is left out and
    // not split, so there is nothing for the flush to send.
    EXPECT_EQ(Calls().Count("DrawPrimitiveUP"), 2u);
    // Two streams were dropped but only one line was written, so a scene that does this in each
    // frame does not fill the log.
    EXPECT_EQ(m_log.Count("exceeds the cache"), 1u);
}

TEST_F(RendererTest, TextureCoordinatesAreMappedIntoTheTexturesWindowInTheCopyOnly) {
    // The window starts at (0.25, 0.5) and is 0.5 wide and 0.25 high. The corner (1, 1) of the
    // quad thus lands on 0.25 + 0.5 = 0.75 and 0.5 + 0.25 = 0.75.
    TTexturePtr window =
        std::make_shared<TWindowTexture>(NewDeviceTexture(), TTexCoordRect{0.25f, 0.5f, 0.5f, 0.25f});
    std::vector<TColorVertex> quad = Quad(0, 0, 8, 8);
    TVertexSet set;
    set.Init2dVertices(quad.data(), 4);
    ASSERT_TRUE(R().BeginDraw());
    ASSERT_TRUE(R().Begin2d());
    R().Get2dEffect()->SetTexture(window);
    R().DrawIndexedVertices(TRenderer::kTriangleList, set, kQuadIndices, 6);
    R().End2d();
    R().EndDraw();
    const std::vector<TGfxCall> draws = Calls().Named("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<TColorVertex> drawn = VerticesOf(draws[0]);
    EXPECT_FLOAT_EQ(drawn[3].u, 0.75f);  // (1, 1)
    EXPECT_FLOAT_EQ(drawn[3].v, 0.75f);
    EXPECT_FLOAT_EQ(drawn[0].u, 0.25f);  // (0, 0)
    EXPECT_FLOAT_EQ(drawn[0].v, 0.5f);
    // The mapping works on the copy in the batch. If it changed the caller's array, drawing the
    // same vertices a second time would map them twice.
    EXPECT_EQ(quad[3].u, 1.0f) << "the caller's vertices are untouched";
}

TEST_F(RendererTest, ClipAndViewportStacks) {
    EXPECT_TRUE(SameRect(R().GetClipRect(), TRect())) << "empty stack";
    R().PushClipRect(TRect(0, 0, 100, 100));
    // Popping does not remove the last entry, so there is still a clip rectangle in force
    // afterwards.
    R().PopClipRect();
    EXPECT_TRUE(SameRect(R().GetClipRect(), TRect(0, 0, 100, 100))) << "the bottom entry stays";
    R().PushClipRect(TRect(10, 10, 20, 20));
    // The back end is asked here and not the stack, to show that a push and a pop both reach the
    // place where clipping is applied.
    EXPECT_TRUE(SameRect(BackEnd().GetClipRect(), TRect(10, 10, 20, 20)));
    R().PopClipRect();
    EXPECT_TRUE(SameRect(BackEnd().GetClipRect(), TRect(0, 0, 100, 100)));

    // Open() has pushed one viewport already. SetViewport() replaces that entry and adds none, so
    // the pop that follows finds a stack of one.
    R().SetViewport(TRect(0, 0, 800, 600));
    R().PopViewport();
    EXPECT_TRUE(SameRect(R().GetViewport(), TRect(0, 0, 800, 600))) << "a one-entry stack keeps the viewport";
    R().PushViewport(TRect(100, 50, 200, 150));
    EXPECT_TRUE(SameRect(R().GetViewport(), TRect(100, 50, 200, 150)));
    // The rectangles are given by their edges, the device takes a corner and a size: 200 - 100 =
    // 100 wide and 150 - 50 = 100 high.
    EXPECT_EQ(LastViewport(), (std::vector<int64_t>{100, 50, 100, 100}));
    R().PopViewport();
    EXPECT_TRUE(SameRect(R().GetViewport(), TRect(0, 0, 800, 600)));
    // The pop sets the older viewport on the device again and does not just change the stack.
    EXPECT_EQ(LastViewport(), (std::vector<int64_t>{0, 0, 800, 600}));
}

TEST_F(RendererTest, DeviceViewportsStayOnTheScreenAndFollowTheLetterbox) {
    TRenderer::Destroy();
    // 1364 - 1024 = 340 pixels are left over, and half of them is the offset of 170 used below.
    Open(1364, kHeight);  // a letterboxed back buffer: the drawing area sits 170 pixels in
    TDeviceSource display;
    display.centeringOffset = [] { return TPoint(170, 0); };
    Connect(display);
    BackEnd().SetViewport(TRect(-10, -10, 2000, 2000));
    // The rectangle is first cut to the drawing area of 1024 x 768 and then moved by the offset.
    // Done the other way round, it could spill into the borders.
    EXPECT_EQ(LastViewport(), (std::vector<int64_t>{170, 0, kWidth, kHeight}));
    BackEnd().SetViewport(TRect(2000, 10, 2100, 20));
    // A rectangle wholly outside cannot be cut to an empty one, since the result keeps a width of
    // at least 1. The left edge moves to the last column, 1023, and 170 + 1023 is where it ends
    // up.
    EXPECT_EQ(LastViewport(), (std::vector<int64_t>{170 + kWidth - 1, 10, 1, 10})) << "off the right edge";

    display.drawingScale = [] { return 0.5f; };
    Connect(display);
    BackEnd().SetViewport(TRect(100, 100, 300, 200));
    // The offset is scaled together with the position: (100 + 170) x 0.5 = 135 and 100 x 0.5 = 50.
    // The size shrinks from 200 x 100 to 100 x 50.
    EXPECT_EQ(LastViewport(), (std::vector<int64_t>{135, 50, 100, 50}));

    // A viewport the device refuses leaves the old one in force.
    Calls().FailNext("SetViewport", D3DERR_INVALIDCALL);
    BackEnd().SetViewport(TRect(0, 0, 10, 10));
    // The stored viewport changes only once the device has accepted the new one, so the two cannot
    // drift apart.
    EXPECT_TRUE(SameRect(BackEnd().GetViewport(), TRect(100, 100, 300, 200)));
}

TEST_F(RendererTest, ScissorTestingIsOnExactlyWhenTheClipLiesInsideTheScreen) {
    TDeviceSource display;
    display.centeringOffset = [] { return TPoint(0, 0); };
    Connect(display);
    struct TClip {
        TRect clip;
        uint32_t scissor;
    };
    // The first row covers the screen exactly and the last reaches beyond it on all sides; neither
    // cuts anything off, so the test stays off. The four in between are each one pixel short on a
    // different side.
    const TClip cases[] = {
        {{0, 0, kWidth, kHeight}, 0},     {{1, 0, kWidth, kHeight}, 1},
        {{0, 1, kWidth, kHeight}, 1},     {{0, 0, kWidth - 1, kHeight}, 1},
        {{0, 0, kWidth, kHeight - 1}, 1}, {{-5, -5, kWidth + 5, kHeight + 5}, 0},
    };
    for (const TClip& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.clip.left << "," << c.clip.top << "," << c.clip.right << "," << c.clip.bottom);
        BackEnd().SetClipRect(c.clip);
        // A value that the device never returns here, so a query that left the variable alone
        // would be noticed.
        uint32_t enabled = 99;
        ASSERT_EQ(m_pair.device->GetRenderState(D3DRS_SCISSORTESTENABLE, &enabled), D3D_OK);
        EXPECT_EQ(enabled, c.scissor);
        // The rectangle is passed on as it is, even where it reaches beyond the screen and the
        // test is off.
        EXPECT_EQ(Calls().Named("SetScissorRect").back().args,
                  (std::vector<int64_t>{c.clip.left, c.clip.top, c.clip.right, c.clip.bottom}));
    }
}

TEST_F(RendererTest, ScreenFillsAreClippedToTheViewportAndTheDrawingSize) {
    // A fill is cut in two steps, against the viewport and the drawing size, and is skipped if
    // nothing remains. The expected quad is relative to the viewport's corner and not to the
    // screen.
    struct TFill {
        const char* what;
        TRect viewport, rect;
        bool drawn;
        TRect quad;  // in viewport pixels
    };
    const TRect screen(0, 0, kWidth, kHeight);
    // In the last two rows the viewport is 100 x 100. A fill from -10 to 20 is cut to 0 to 20,
    // while one that starts at x = 150 lies beyond the width and is not drawn.
    const TFill cases[] = {
        {"inside", screen, {10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {"right of the drawing width", screen, {1030, 0, 1040, 10}, false, {}},
        {"above the top edge", screen, {0, -20, 10, -1}, false, {}},
        {"across the top left corner", screen, {-5, -5, 10, 10}, true, {0, 0, 10, 10}},
        {"across the bottom right corner", screen, {1000, 760, 1100, 800}, true, {1000, 760, 1024, 768}},
        {"in a viewport", {100, 50, 200, 150}, {-10, -10, 20, 20}, true, {0, 0, 20, 20}},
        {"beyond a viewport", {100, 50, 200, 150}, {150, 10, 170, 20}, false, {}},
    };
    for (const TFill& c : cases) {
        SCOPED_TRACE(c.what);
        R().SetViewport(c.viewport);
        // Setting the viewport is itself a device call, so it is cleared away before the fill.
        Calls().Clear();
        R().FillRect(c.rect, TColor(1.0f, 0.5f, 0.0f, 0.25f), nullptr);
        const std::vector<TGfxCall> draws = Calls().Named("DrawPrimitiveUP");
        ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        // The fill opened a frame and a 2-D pass of its own and closed them again.
        EXPECT_EQ(Calls().Count("BeginScene"), 1u);
        EXPECT_EQ(Calls().Count("EndScene"), 1u);
        EXPECT_FALSE(R().IsInDraw());
        const std::vector<TColorVertex> quad = VerticesOf(draws[0]);
        ASSERT_EQ(quad.size(), 4u);
        // The corners 0 and 2 lie opposite each other, so together they give all four edges. This
        // order differs from that of Quad(), where 3 is the far corner.
        EXPECT_EQ(quad[0].position.x, c.quad.left);
        EXPECT_EQ(quad[0].position.y, c.quad.top);
        EXPECT_EQ(quad[2].position.x, c.quad.right);
        EXPECT_EQ(quad[2].position.y, c.quad.bottom);
        // Each channel is scaled by 255 and cut off, not rounded: alpha 0.25 gives 63 (3F) and
        // green 0.5 gives 127 (7F).
        EXPECT_EQ(quad[0].color, 0x3FFF7F00u);
        // Copied, colour and alpha alike.
        uint32_t src = 0, dest = 0;
        m_pair.device->GetRenderState(D3DRS_SRCBLEND, &src);
        m_pair.device->GetRenderState(D3DRS_DESTBLEND, &dest);
        // ONE and ZERO replace the target with the fill. With ordinary blending, the alpha of 0.25
        // would let most of the old picture show through.
        EXPECT_EQ(src, D3DBLEND_ONE);
        EXPECT_EQ(dest, D3DBLEND_ZERO);
    }
}

TEST_F(RendererTest, ATextureFillIsClippedToTheTexture) {
    TTexturePtr texture = TTexture::Create(8, 8, true, TTexture::kPlain);
    ASSERT_TRUE(texture);
    // The rectangle is cut to x from 0 to 8 and y from 6 to 8, so the last two rows are filled and
    // no pixel outside the texture is written.
    R().FillRect(TRect(-4, 6, 20, 100), TColor(1, 0, 0, 1), texture);
    R().FillRect(TRect(3, 0, 3, 8), TColor(0, 1, 0, 1), texture);  // zero width: nothing
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(texture->Lock(&pixels, &pitch, TTexture::kLockRead));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // The pitch counts pixels and not bytes, as it is used to index the 32-bit pixels
            // directly. The rows above 6 are still 0, the value a new texture has here.
            EXPECT_EQ(pixels[y * pitch + x], y >= 6 ? 0xFFFF0000u : 0u) << x << "," << y;
        }
    }
    texture->Unlock();
    // Fills and locks of textures may take the renderer lock for a while, but none of it may be
    // left over.
    EXPECT_EQ(TRenderer::GetRenderLock()->GetLockCount(), 0);
}

TEST_F(RendererTest, TheFrameRateIsMeasuredOverFifteenFrameEnds) {
    // A clock under the test's control makes the times exact. It moves on only after a frame has
    // ended, so the stamps are 1000, 1010 and so on.
    uint32_t now = 1000;
    SetClockTimeSource([&] { return now; });
    const auto frames = [&](int count, uint32_t step) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(R().BeginDraw());
            R().EndDraw();
            now += step;
        }
    };
    frames(14, 10);
    EXPECT_EQ(R().GetFramesPerSecond(), 0.0f) << "not before the fifteenth frame";
    frames(1, 10);
    // Fifteen stamps span fourteen steps of 10 ms, which is 140 ms, yet the count of frames in the
    // formula is 15: 15 x 1000 / 140 is about 107.
    EXPECT_FLOAT_EQ(R().GetFramesPerSecond(), 15000.0f / 140.0f);
    // The whole window then has a span of 0 ms. The floating-point division gives infinity, which
    // callers that print or convert the rate have to expect.
    frames(15, 0);  // every stamp the same
    EXPECT_TRUE(std::isinf(R().GetFramesPerSecond()));
    // The time source refers to a local variable, so it must not outlive the test.
    SetClockTimeSource(nullptr);
}

TEST_F(RendererTest, TheStatisticsOverlayIsABlackBoxWithTheFiguresInRed) {
    struct TRecordedText : TStatisticsText {
        void SetText(const TString& text) override { texts->push_back(text.CStr()); }
        void Draw() override { ++*draws; }
        std::vector<std::string>* texts;
        int* draws;
    };
    std::vector<std::string> texts;
    int draws = 0;
    int made = 0;
    // The factory is called when the overlay first needs its text, so it has to be set before the
    // first frame with the overlay on.
    TRenderer::SetStatisticsTextFactory([&] {
        ++made;
        auto text = std::make_unique<TRecordedText>();
        text->texts = &texts;
        text->draws = &draws;
        return text;
    });
    // The overlay reads the number of sprites from the settings, and the 7 must turn up in the
    // text below.
    SetConfig("current_sprite_count", "7");
    R().ToggleDebugOverlay();
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(R().BeginDraw());
        R().EndDraw();
    }
    // The second frame uses the same text object again and only gives it a new text.
    EXPECT_EQ(made, 1) << "made on the first overlay frame only";
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(draws, 2);
    // The memory the process holds, as the system tells it, and the most it has held.
    int mem = -1, texMem = -1, maxMem = -1, maxTexMem = -1;
    // Matching the text with sscanf checks the fixed parts and reads the figures in one step. A
    // difference in the wording stops the reading early, so a result of 4 means that all up to the
    // last figure was as expected. The rate is 0 because fewer than fifteen frames have ended.
    ASSERT_EQ(std::sscanf(texts[0].c_str(),
                          "Tarnwick Version 5.0.2.4<br>0.000000 FPS<tab pos='150'>Sprites: 7<br>Mem: %dkB<tab "
                          "pos='150'>TexMem: %dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
                          &mem, &texMem, &maxMem, &maxTexMem),
              4)
        << texts[0];
    uint64_t held = 0, mostHeld = 0;
    ASSERT_TRUE(shim::ProcessMemory(&held, &mostHeld));
    EXPECT_GT(mem, 1024) << "a process of this size holds more than a megabyte";
    // Both sides are in kB, so the tolerance is 64 MB. The process goes on allocating between the
    // overlay's reading and this one, and an exact match cannot be expected.
    EXPECT_NEAR(mem, static_cast<double>(held / 1024), 64.0 * 1024);
    EXPECT_GE(maxMem, mem);
    EXPECT_EQ(texMem, 0);
    // The texture figures are the renderer's: earlier renderers of the process took theirs with them.
    EXPECT_EQ(maxTexMem, 0);
    const std::vector<TGfxCall> fills = Calls().Named("DrawPrimitiveUP");
    // One filled box for each of the two frames, drawn by the same kind of fill as FillRect().
    ASSERT_EQ(fills.size(), 2u);
    const std::vector<TColorVertex> box = VerticesOf(fills[0]);
    // Corner 2 is the far one, so the box is 300 x 64.
    EXPECT_EQ(box[2].position.x, 300.0f);
    EXPECT_EQ(box[2].position.y, 64.0f);
    // The box has alpha 0 as well as black. It is still visible on the screen, since fills copy
    // their colour and do not blend it.
    EXPECT_EQ(box[0].color, 0u);
    // The overlay opens a 2-D pass for itself while the frame ends, and has to close it again.
    EXPECT_FALSE(R().IsIn2d());

    R().ToggleDebugOverlay();
    ASSERT_TRUE(R().BeginDraw());
    R().EndDraw();
    EXPECT_EQ(draws, 2);
    // The factory refers to local variables of this test and must not be called after it.
    TRenderer::SetStatisticsTextFactory(nullptr);
}

TEST_F(RendererTest, OptionsAndTheTextureMemoryTotal) {
    EXPECT_EQ(R().GetOption("gfxnull"), "0");
    EXPECT_EQ(R().GetOption("16bitmode"), "") << "an unknown query";
    R().SetOption("failure", "texture:create");
    EXPECT_EQ(m_log.Count("DirectX Failure: texture:create"), 1u);
    // The renderer passes the query on to the back end, which looks at the setting each time.
    SetConfig("shutdown", "1");
    EXPECT_EQ(R().GetOption("gfxnull"), "1");

    // A drawing size of 100 x 50 bounds the fills.
    R().SetOption("width", "100");
    R().SetOption("height", "50");
    // The device is still 1024 x 768, so a far corner at (100, 50) can only come from the two
    // options.
    R().FillRect(TRect(90, 40, 200, 200), TColor(1, 1, 1, 1), nullptr);
    const std::vector<TColorVertex> quad = VerticesOf(Calls().Named("DrawPrimitiveUP").back());
    EXPECT_EQ(quad[2].position.x, 100.0f);
    EXPECT_EQ(quad[2].position.y, 50.0f);

    const int32_t base = BackEnd().GetTextureMemory();
    // Adding the difference brings the total to a known 100, whatever textures made before have
    // counted.
    EXPECT_EQ(BackEnd().AddTextureMemory(100 - base), 100);
    // 100 - 150 would be -50. The total stops at 0, and the next 40 are added to that 0, so the
    // shortfall is not remembered.
    EXPECT_EQ(BackEnd().AddTextureMemory(-150), 0) << "never below 0";
    EXPECT_EQ(BackEnd().AddTextureMemory(40), 40);
    // The shared memory counter follows the total of the back end, including the stop at 0.
    EXPECT_EQ(GetMemoryCounters().textureBytes.load(), 40);
}

TEST_F(RendererTest, CaptureTexturesMustMatchTheScreenAndAreFilledOnce) {
    TTexturePtr wrongSize = TTexture::Create(kWidth / 2, kHeight, true, TTexture::kPlain);
    // This one has the right size but is not a texture with a surface of the kind that
    // TTexture::Create() makes, so it is turned down for its type alone.
    TTexturePtr notSurface = std::make_shared<TFakeTexture>(NewDeviceTexture(), kWidth, kHeight);
    TTexturePtr capture = TTexture::Create(kWidth, kHeight, true, TTexture::kPlain);
    R().SetCaptureTexture(wrongSize);
    R().SetCaptureTexture(notSurface);
    // Both were refused without replacing the empty setting.
    EXPECT_FALSE(R().GetCaptureTexture());
    R().SetCaptureTexture(capture);
    EXPECT_EQ(R().GetCaptureTexture(), capture);
    Calls().Clear();
    ASSERT_TRUE(R().BeginDraw());
    R().EndDraw();
    // The picture is taken when the frame ends, by copying the back buffer into memory the
    // processor can read.
    EXPECT_EQ(Calls().Count("GetRenderTargetData"), 1u);
    EXPECT_EQ(Calls().Count("Surface::LockRect"), 2u) << "the copy read, the capture written";
    EXPECT_FALSE(R().GetCaptureTexture()) << "once";
    ASSERT_TRUE(R().BeginDraw());
    R().EndDraw();
    // The texture was dropped after the first capture, so the second frame does not pay for
    // another copy.
    EXPECT_EQ(Calls().Count("GetRenderTargetData"), 1u);

    // Without a back buffer the capture is given up; a failed copy surface is tried again.
    R().SetCaptureTexture(capture);
    // Lack of memory for the copy may pass, so the request stays and a later frame tries again.
    Calls().FailNext("CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_TRUE(R().BeginDraw());
    R().EndDraw();
    EXPECT_EQ(R().GetCaptureTexture(), capture);
    // A missing back buffer ends the request with a log line. The texture still set at this point
    // is the one left over from the failed try before.
    Calls().FailNext("GetBackBuffer", D3DERR_INVALIDCALL);
    ASSERT_TRUE(R().BeginDraw());
    R().EndDraw();
    EXPECT_FALSE(R().GetCaptureTexture());
    EXPECT_EQ(m_log.Count("Failed to get a back buffer surface from DirectX"), 1u);
}

TEST_F(RendererTest, TheCursorTakesLevelZeroOfItsTextureAndTheMouseIsInDrawingCoordinates) {
    TDeviceSource display;
    display.centeringOffset = [] { return TPoint(170, 20); };
    display.cursorPosition = [] { return TPoint(200, 100); };
    Connect(display);
    // The cursor image is level 0 of the texture's device texture: its size and its pixels.
    std::vector<uint32_t> image(24 * 16);
    // Neighbouring pixels get different values, so a shifted row or a wrong pitch would show in
    // the comparison below. The alpha is set to opaque for all of them.
    for (size_t i = 0; i < image.size(); ++i) image[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
    TTexturePtr cursor = TTexture::Create(24, 16, true, TTexture::kPlain);
    ASSERT_TRUE(static_cast<TSurfaceTexture*>(cursor.get())->GetTextureData()->Upload(24, 16, image.data()));
    BackEnd().SetCursorTexture(cursor, 3, 4);
    const std::vector<TGfxCall> set = Calls().Named("SetCursorProperties");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].args[0], 3);
    EXPECT_EQ(set[0].args[1], 4);
    std::shared_ptr<IGfxSurface> level;
    ASSERT_EQ(std::static_pointer_cast<IGfxTexture>(cursor->GetDeviceTexture())->GetSurfaceLevel(0, &level),
              D3D_OK);
    // The cursor is given to the device as a surface, and its id is that of level 0 itself and not
    // of a copy.
    EXPECT_EQ(set[0].args[2], RecordedId(level.get()));
    TGfxSurfaceDesc desc;
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 24u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    TGfxLockedRect locked;
    ASSERT_EQ(level->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The rows are compared one at a time because the pitch may be larger than the 24 x 4 bytes of
    // a row.
    for (int32_t y = 0; y < 16; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
        EXPECT_EQ(std::vector<uint32_t>(row, row + 24),
                  std::vector<uint32_t>(image.begin() + y * 24, image.begin() + (y + 1) * 24));
    }
    EXPECT_EQ(level->UnlockRect(), D3D_OK);
    // A device that cannot show it (no colour cursors) merely lacks the feature: said once, as no error;
    // any other failure is reported.
    for (int i = 0; i < 2; ++i) {
        Calls().FailNext("SetCursorProperties", D3DERR_NOTAVAILABLE);
        BackEnd().SetCursorTexture(cursor, 3, 4);
    }
    // Two refusals gave one line, so a program that sets its cursor often does not repeat it.
    EXPECT_EQ(m_log.Count("The device shows no cursor pictures: the system cursor is used."), 1u);
    // This must come before the next failure, which does count as an error.
    EXPECT_EQ(m_log.Count("DX Error"), 0u);
    Calls().FailNext("SetCursorProperties", D3DERR_INVALIDCALL);
    BackEnd().SetCursorTexture(cursor, 3, 4);
    EXPECT_EQ(m_log.Count("DX Error: D3DERR_INVALIDCALL"), 1u);
    // A texture without a device texture has no surface to pass on, which is reported with a
    // message of its own.
    BackEnd().SetCursorTexture(std::make_shared<TFakeTexture>(nullptr, 32, 32), 0, 0);
    EXPECT_EQ(m_log.Count("ERROR setting cursor: Cursor surface null."), 1u);

    const TPoint mouse = BackEnd().GetMousePosition();
    // The position on the display less the offset of the drawing area: 200 - 170 = 30 and 100 - 20
    // = 80.
    EXPECT_EQ(mouse.x, 30);
    EXPECT_EQ(mouse.y, 80);
    BackEnd().SetMousePosition(-1, 5);
    // A negative coordinate makes the whole call do nothing; it is not moved to the edge.
    EXPECT_EQ(Calls().Count("SetCursorPosition"), 0u);
    BackEnd().SetMousePosition(7, 9);
    // Setting takes the numbers as they are, without adding the offset that reading takes away.
    // The third argument holds the flags.
    EXPECT_EQ(Calls().Named("SetCursorPosition").back().args, (std::vector<int64_t>{7, 9, 0}));
}

TEST_F(RendererTest, A2dScopeClosesOnlyThePassItOpened) {
    {
        TRender2dScope outside;  // no frame: Begin2d fails
        EXPECT_FALSE(outside.HasBegun());
    }
    // The scope remembers that its pass did not begin, so its end does not call End2d() and cause
    // a second message.
    EXPECT_EQ(m_log.Count("End2d called"), 0u);
    ASSERT_TRUE(R().BeginDraw());
    {
        TRender2dScope scope;
        EXPECT_TRUE(R().IsIn2d());
        scope.End();
        // Ending early is allowed, and doing it again has no effect. The destructor, which runs
        // after this, must not end the pass a third time either.
        scope.End();
        EXPECT_FALSE(R().IsIn2d());
    }
    R().EndDraw();
    EXPECT_EQ(m_log.Lines().size(), 1u) << "only the failed Begin2d";
}

// ---- Device life ----

TEST_F(RendererTest, ALostDeviceDrawsAgainAfterTheResetSequence) {
    Calls().FailNext("BeginScene", D3DERR_DEVICELOST);
    EXPECT_FALSE(R().BeginDraw());
    EXPECT_EQ(m_log.Count("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"), 1u);
    EXPECT_FALSE(BackEnd().IsDeviceReady());
    EXPECT_FALSE(R().BeginDraw());
    // The second attempt was turned down inside the back end, so drawing can go on being tried
    // each frame at no cost to the lost device.
    EXPECT_EQ(Calls().Count("BeginScene"), 1u) << "a lost device is not asked again";

    // The three notices have to come in this order. Only the last one says that the device can be
    // used again.
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceLost);
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceResetting);
    EXPECT_FALSE(BackEnd().IsDeviceReady()) << "not before the reset has ended";
    BackEnd().OnDeviceChange(TRendererImpl::kDeviceNormal);
    EXPECT_TRUE(BackEnd().IsDeviceReady());
    ASSERT_TRUE(R().BeginDraw());
    R().EndDraw();
}

TEST_F(RendererTest, TheNormalisationCubeMapIsBuiltOnceAfterAReset) {
    TRendererImpl& backEnd = BackEnd();
    // A new device by itself does not build the map; it is made at the end of a reset.
    backEnd.OnDeviceChange(TRendererImpl::kDeviceCreated);
    EXPECT_FALSE(backEnd.HasNormalisationCubeMap());
    backEnd.OnDeviceChange(TRendererImpl::kDeviceResetting);
    backEnd.OnDeviceChange(TRendererImpl::kDeviceNormal);
    EXPECT_TRUE(backEnd.HasNormalisationCubeMap());
    const std::vector<TGfxCall> created = Calls().Named("CreateCubeTexture");
    ASSERT_EQ(created.size(), 1u);
    // Cube faces of 128 x 128, one level, no special usage. The managed pool is what lets the map
    // live through a reset without being made again.
    EXPECT_EQ(created[0].args, (std::vector<int64_t>{128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}));
    // Each of the six faces is locked and filled once.
    EXPECT_EQ(Calls().Count("CubeTexture::LockRect"), 6u);

    backEnd.OnDeviceChange(TRendererImpl::kDeviceResetting);
    backEnd.OnDeviceChange(TRendererImpl::kDeviceNormal);
    EXPECT_EQ(Calls().Count("CreateCubeTexture"), 1u) << "a second reset keeps it";

    // A loss releases the map, unlike a reset on its own, so the next full sequence has to build a
    // second one.
    backEnd.OnDeviceChange(TRendererImpl::kDeviceLost);
    EXPECT_FALSE(backEnd.HasNormalisationCubeMap());
    backEnd.OnDeviceChange(TRendererImpl::kDeviceResetting);
    backEnd.OnDeviceChange(TRendererImpl::kDeviceNormal);
    EXPECT_EQ(Calls().Count("CreateCubeTexture"), 2u);
}

}  // namespace
}  // namespace QN50
