// SPDX-License-Identifier: MIT
#include "engine/render/renderer.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/render/animated_texture.h"
#include "engine/base/clock.h"
#include "engine/render/draw_cache.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"
#include "shim/win/machine.h"

namespace QN50 {

namespace {

// Turns clients' drawing calls into batched vertices and device calls, and guards how frames,
// render-target blocks and 2-D or 3-D passes may nest. A frame runs from BeginDraw, which takes
// the renderer lock, through its passes to EndDraw, which draws what is left and gives the lock
// back. Both vertex calls meet in DrawPasses, which resolves the texture, lets the passes of the
// current effect set their states and fills the draw cache. Transform, clip and target changes
// flush that cache first, because batched vertices must be drawn under the state they were added
// with.
TRenderer* g_renderer = nullptr;
// Read by the loader thread (the renderer lock around uploads).
std::atomic<TRendererData*> g_data{nullptr};

// A function-local static, so a factory can be installed before a renderer exists and is still
// there after Destroy.
TStatisticsTextFactory& StatisticsTextFactory() {
    static TStatisticsTextFactory factory;
    return factory;
}

// Empty until SetScreenSizeSource fills it, and ScreenSize falls back to the drawing size while it
// is.
std::function<TPoint()>& ScreenSizeSource() {
    static std::function<TPoint()> source;
    return source;
}

// The engine version the overlay shows.
constexpr int kVersion[4] = {5, 0, 2, 4};
// Ten placeholders, filled by position in DrawStatistics: four version parts, the frame rate, the
// sprite count, then heap, texture, peak heap and peak texture. Reordering a label means
// reordering its argument there.
constexpr const char* kStatisticsFormat =
    "Tarnwick Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab pos='150'>TexMem: "
    "%dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>";
constexpr int32_t kOverlayWidth = 300;
constexpr int32_t kOverlayHeight = 64;

// Handed to SetRendererHooks as a plain function, so it looks the renderer up at each call and
// answers with an empty string when there is none.
TString RendererOption(const TString& name) {
    return g_renderer ? g_renderer->GetOption(name) : TString();
}

bool SameRect(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// The counters outlive the renderer, which is why Destroy has to clear the texture figures by
// hand.
TMemoryCounters& GetMemoryCounters() {
    static TMemoryCounters counters;
    return counters;
}

// ---- Renderer data ----

TRendererData::TRendererData() {
    // The members, the mutex among them, are constructed before this body runs. The release store
    // therefore publishes a finished lock to a thread that loads the pointer with acquire.
    g_data.store(this, std::memory_order_release);
}

TRendererData::~TRendererData() {
    // Both go while g_data still points here, so GetRenderLock keeps returning this object's mutex
    // until they are released.
    m_statisticsText.reset();
    m_drawCache.reset();
    TRendererData* self = this;
    // Clears the pointer only if it still names this object; data constructed later and already
    // published stays in place.
    g_data.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

TTexturePtr TRendererData::BindTexture(const TTexturePtr& texture) {
    TTexturePtr resolved = texture;
    if (resolved && resolved->GetState() == TAsset::kNotLoaded) resolved->EnsureLoaded();
    if (resolved && resolved->IsSystemMemory()) resolved.reset();
    // Compared before animations are resolved. m_currentTexture then holds a frame's proxy, not
    // the animation itself, so an animation passes this test and has its current frame looked up
    // again on the next bind.
    if (resolved == m_currentTexture) return resolved;
    // A frame animation draws its current frame, an atlas proxy; nothing while it has none.
    if (std::shared_ptr<TAnimatedTexture> animated = TextureCast<TAnimatedTexture>(resolved)) {
        TTexturePtr frame = animated->GetCurrentFrameTexture();
        // A frame without a page is treated like no frame, so an animation draws from an atlas
        // page or draws nothing.
        resolved = frame && frame->GetPage() ? std::move(frame) : nullptr;
    }
    // Proxies of one atlas page share its device texture and keep the batch going.
    if (TTexturePtr page = resolved ? resolved->GetPage() : nullptr) {
        // With proxies A and B of page P, binding A flushes and records P; binding B finds P
        // already recorded, skips the flush and returns B, so both land in one batch.
        if (page != m_boundTexture) {
            m_drawCache->Flush();
            m_boundTexture = std::move(page);
        }
    } else {
        // Reached for a texture without a page and for no texture at all. Both end the batch,
        // since its vertices belong to the texture bound before.
        m_drawCache->Flush();
        m_boundTexture = resolved;
    }
    m_currentTexture = resolved;
    return resolved;
}

// ---- Life ----

TRenderer::TRenderer() {
    m_data = std::make_unique<TRendererData>();
    // The draw cache takes a raw pointer to the back end, so the back end has to exist before it.
    m_backEnd = std::make_unique<TRendererImpl>();
    m_data->m_drawCache = std::make_unique<TDrawCache>(m_backEnd.get());
    m_data->m_2dEffect = T2dEffect::Create();
    // The data object owns the 2-D effect; the back end keeps a weak reference to it.
    m_backEnd->Set2dEffect(m_data->m_2dEffect);
}

TRenderer::~TRenderer() {
    m_backEnd.reset();
    m_data.reset();
}

TRenderer* TRenderer::Get() {
    if (!g_renderer) {
        g_renderer = new TRenderer();
        // Installed after the constructor has returned, so the hooks and the texture code are
        // given a fully built renderer.
        SetRendererHooks(&TRenderer::GetRenderLock, &RendererOption);
        SetTextureRenderer(g_renderer);
    }
    return g_renderer;
}

TRenderer* TRenderer::GetInstance() {
    return g_renderer;
}

void TRenderer::Destroy() {
    if (!g_renderer) return;
    // The outside references go first and the global is cleared before the delete, so GetInstance
    // and RendererOption find no renderer while it is being torn down.
    SetTextureRenderer(nullptr);
    SetRendererHooks(nullptr, nullptr);
    TRenderer* renderer = g_renderer;
    g_renderer = nullptr;
    delete renderer;
    // The texture figures were this renderer's; the next one counts from nothing.
    TMemoryCounters& counters = GetMemoryCounters();
    // Cleared after the delete, so figures stored during the teardown are wiped as well. The heap
    // figures can stay, because the overlay reads them anew from the system.
    counters.textureBytes.store(0);
    counters.peakTextureBytes.store(0);
}

TMutex* TRenderer::GetRenderLock() {
    TRendererData* data = g_data.load(std::memory_order_acquire);
    return data ? &data->m_renderLock : nullptr;
}

void TRenderer::SetStatisticsTextFactory(TStatisticsTextFactory factory) {
    // Affects text not made yet: an overlay text that already exists is kept until its renderer
    // data is destroyed.
    StatisticsTextFactory() = std::move(factory);
}

void TRenderer::SetScreenSizeSource(std::function<TPoint()> source) {
    ScreenSizeSource() = std::move(source);
}

// ---- Pass state machine ----

bool TRenderer::BeginDraw() {
    TRendererData& d = *m_data;
    d.m_renderLock.Lock();
    d.m_inDraw = m_backEnd->BeginDraw();
    // On failure the lock goes back here, so a caller that got false must not call EndDraw. On
    // success it stays held until EndDraw unlocks it.
    if (!d.m_inDraw) d.m_renderLock.Unlock();
    return d.m_inDraw;
}

void TRenderer::EndDraw(bool present) {
    TRendererData& d = *m_data;
    // What is still batched has to reach the device while its scene is open.
    d.m_drawCache->Flush();
    const uint32_t now = GetClockTime();
    d.m_frameTimes[d.m_frameIndex] = now;
    // The index returns to 0 on every fifteenth frame end, so the rate is renewed once per fifteen
    // frames and reads 0 until the first round is complete.
    d.m_frameIndex = (d.m_frameIndex + 1) % TRendererData::kFrameRing;
    if (d.m_frameIndex == 0) {
        // Fifteen stamps, the oldest written fourteen frame ends ago; equal stamps give infinity.
        d.m_framesPerSecond = 15000.0f / static_cast<float>(now - d.m_frameTimes[0]);
    }
    // Runs while m_inDraw is still set, because Begin2d refuses to open a pass outside a frame.
    // The flush after it draws the overlay's own vertices before the scene closes.
    if (d.m_showStatistics) DrawStatistics();
    d.m_drawCache->Flush();
    m_backEnd->EndDraw();
    d.m_inDraw = false;
    d.m_renderLock.Unlock();
    if (present) {
        // The lock is already released here, so a present that blocks does not keep the loader
        // thread waiting for it.
        if (std::shared_ptr<shim::gfx::IGfxDevice> device = m_backEnd->GetDevice()) device->Present();
    }
}

void TRenderer::DrawStatistics() {
    TRendererData& d = *m_data;
    // Tried again on each overlay frame while there is no text, so a factory installed late still
    // takes effect.
    if (!d.m_statisticsText && StatisticsTextFactory()) d.m_statisticsText = StatisticsTextFactory()();
    const int32_t sprites = GetConfig("current_sprite_count").ToInt();
    TMemoryCounters& counters = GetMemoryCounters();
    uint64_t held = 0, mostHeld = 0;
    // When the query fails, the figures of the last successful one are shown again.
    if (shim::ProcessMemory(&held, &mostHeld)) {
        // The counters are 32-bit. A process holding 3 GiB (3221225472 bytes) is stored as
        // 2147483647 and shown as 2097151 kB instead of turning negative.
        const auto clamp = [](uint64_t bytes) {
            return static_cast<int32_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(INT32_MAX)));
        };
        counters.heapBytes.store(clamp(held));
        counters.peakHeapBytes.store(std::max(counters.peakHeapBytes.load(), clamp(mostHeld)));
    }
    const TString text = FormatString(
        kStatisticsFormat, kVersion[0], kVersion[1], kVersion[2], kVersion[3], d.m_framesPerSecond, sprites,
        counters.heapBytes.load() / 1024, counters.textureBytes.load() / 1024,
        counters.peakHeapBytes.load() / 1024, counters.peakTextureBytes.load() / 1024);
    // False when the caller left a pass open. The overlay is then drawn inside that pass, which is
    // not closed here because it was not opened here.
    const bool began = Begin2d();
    // An opaque black box: the fill copies colour and alpha.
    FillRect(TRect(0, 0, kOverlayWidth, kOverlayHeight), TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    if (d.m_statisticsText) {
        d.m_statisticsText->SetText(text);
        d.m_statisticsText->Draw();
    }
    if (began) End2d();
}

bool TRenderer::MayBeginPass(const char* in2d, const char* in3d, const char* outside) const {
    // The first failing check picks the message, so an open 2-D pass is reported even when the
    // frame has ended too.
    const char* refusal = m_data->m_in2d ? in2d : m_data->m_in3d ? in3d : !IsInDraw() ? outside : nullptr;
    if (refusal) Log(refusal);
    return refusal == nullptr;
}

bool TRenderer::MayEndPass(bool open, const char* notOpen, const char* outside) const {
    if (!open) {
        Log(notOpen);
        return false;
    }
    // Closed all the same.
    if (!IsInDraw()) Log(outside);
    // Returning true lets the caller clear its pass flag; otherwise a pass left open past its
    // frame would make later Begin calls fail.
    return true;
}

bool TRenderer::Begin2d() {
    TRendererData& d = *m_data;
    if (!MayBeginPass("Begin2d called when already in Begin2d state",
                      "Begin2d called when already in Begin3d state",
                      "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!")) {
        return false;
    }
    // Has to come before m_in2d is set, since SetEffect ignores calls during a 2-D pass. The
    // effect is shared and callers change its states, so they are put back to fixed values for
    // every pass.
    SetEffect(d.m_2dEffect);
    T2dEffect& effect = *d.m_2dEffect;
    effect.SetColorWrite(true);
    effect.SetAlphaWrite(true);
    effect.SetAddressU(0);
    effect.SetAddressV(0);
    effect.SetBlendMode(kBlendNormal);
    effect.SetFilter(1);
    effect.SetDepthTest(false);
    effect.SetDepthWrite(false);
    effect.SetCullMode(1);
    // These setters also flush the draw cache, which lets the back end's Begin2d replace the
    // projection directly afterwards.
    SetWorldMatrix(TMat4());
    SetViewMatrix(TMat4());
    d.m_in2d = m_backEnd->Begin2d();
    return d.m_in2d;
}

void TRenderer::End2d() {
    if (!MayEndPass(m_data->m_in2d, "End2d called when not in Begin2d state",
                    "ERROR: Calling End2d after EndDraw or EndRenderTarget!")) {
        return;
    }
    m_backEnd->End2d();
    // The flush inside the setter draws what the pass batched before the transforms change.
    SetWorldMatrix(TMat4());
    SetViewMatrix(TMat4());
    m_data->m_in2d = false;
}

bool TRenderer::Begin3d() {
    TRendererData& d = *m_data;
    if (!MayBeginPass("Begin3d called when already in Begin2d state",
                      "Begin3d called when already in Begin3d state",
                      "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!")) {
        return false;
    }
    // All three transforms are replaced, so a camera or projection set before Begin3d is lost and
    // has to be set after it.
    SetViewMatrix(TMat4());
    SetWorldMatrix(TMat4());
    SetProjectionMatrix(TMat4());
    d.m_in3d = m_backEnd->Begin3d();
    return d.m_in3d;
}

void TRenderer::End3d() {
    if (!MayEndPass(m_data->m_in3d, "End3d called when not in Begin3d state",
                    "Calling End3d after EndDraw or EndRenderTarget!")) {
        return;
    }
    m_backEnd->End3d();
    SetWorldMatrix(TMat4());
    SetViewMatrix(TMat4());
    m_data->m_in3d = false;
}

bool TRenderer::BeginRenderTarget(const TTexturePtr& texture) {
    TRendererData& d = *m_data;
    d.m_drawCache->Flush();
    // Refused inside a frame or another target block, both of which already hold the lock. The
    // batch has been flushed by then even so.
    if (IsInDraw()) return false;
    d.m_renderLock.Lock();
    // Set first: the back end sizes the target's viewport as a target, not as the screen.
    d.m_inRenderTarget = true;
    d.m_inRenderTarget = m_backEnd->BeginRenderTarget(texture);
    // Both flags are set for a target block, so passes open inside it as they do inside a frame.
    d.m_inDraw = d.m_inRenderTarget;
    if (!d.m_inRenderTarget) d.m_renderLock.Unlock();
    ClearDepthBuffer(1.0f);
    return d.m_inRenderTarget;
}

void TRenderer::EndRenderTarget() {
    TRendererData& d = *m_data;
    // Without an open block there is no lock of this thread's to give back.
    if (!d.m_inRenderTarget) {
        Log("EndRenderTarget called when not in BeginRenderTarget state");
        return;
    }
    // The batch must be drawn before the back end leaves the target, or its vertices would end up
    // on whatever is set next.
    d.m_drawCache->Flush();
    m_backEnd->EndRenderTarget();
    d.m_inRenderTarget = false;
    d.m_inDraw = false;
    d.m_renderLock.Unlock();
}

// ---- Drawing ----

void TRenderer::DrawVertices(int32_t type, const TVertexSet& set) {
    if (!m_data->m_in3d && !m_data->m_in2d) {
        Log("DrawVertices called when not in Begin2d or Begin3d state");
        return;
    }
    DrawPasses(type, set, nullptr, 0);
}

void TRenderer::DrawIndexedVertices(int32_t type, const TVertexSet& set, const uint16_t* indices,
                                    int32_t indexCount) {
    if (!m_data->m_in3d && !m_data->m_in2d) {
        Log("DrawIndexedVertices called when not in Begin2d or Begin3d state");
        return;
    }
    // DrawPasses takes null indices to mean plain vertices, so letting null through would draw the
    // set unindexed.
    if (indices == nullptr) return;
    DrawPasses(type, set, indices, indexCount);
}

void TRenderer::DrawPasses(int32_t type, const TVertexSet& set, const uint16_t* indices, int32_t indexCount) {
    TRendererData& d = *m_data;
    TDrawCache& cache = *d.m_drawCache;
    TEffectPtr pass = d.m_currentEffect;
    // Vertices batched under the effect's earlier states are drawn before Apply overwrites those
    // states.
    if (pass && pass->CheckChanged()) cache.Flush();
    while (pass) {
        m_backEnd->SetTexture(d.BindTexture(pass->GetTexture()));
        // False means that the effect draws by itself; true means that its states are set and the
        // vertices can join the batch.
        if (!pass->Apply(*m_backEnd, &d)) {
            pass->Draw(&d, type, set, indices, indexCount);
        } else if (indices) {
            cache.AddIndexedVertices(type, set, indices, indexCount);
        } else {
            cache.AddVertices(type, set);
        }
        TEffectPtr next = pass->GetNextEffect();
        // Two passes need two batches, as the next one sets other states. After the last pass
        // nothing is flushed, so a following call with the same single-pass effect can extend the
        // batch.
        if (next) cache.Flush();
        pass = std::move(next);
    }
}

void TRenderer::FillRect(const TRect& rect, const TColor& color, const TTexturePtr& texture) {
    TRendererData& d = *m_data;
    d.m_drawCache->Flush();
    if (texture && texture->IsRenderTarget()) {
        const TRect whole(0, 0, texture->GetWidth(), texture->GetHeight());
        PushViewport(whole);
        PushClipRect(whole);
        if (BeginRenderTarget(texture)) {
            // Recurses with no texture, so the fill takes the path below with the target in force.
            // The pops after it run whether or not the target could be set, which pairs them with
            // the pushes.
            FillRect(rect, color, nullptr);
            EndRenderTarget();
        } else {
            Log("Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed");
        }
        PopClipRect();
        PopViewport();
        return;
    }
    if (texture) {
        m_backEnd->FillRect(rect, color, texture);
        return;
    }
    const TRect viewport = GetViewport();
    // Moves the rectangle from viewport to target coordinates and clips it. With the viewport
    // (100, 50, 500, 350), the rectangle (-20, 10, 50, 400) becomes (80, 60, 150, 450) and then
    // (100, 60, 150, 350).
    TRect r = TRect::Intersect(TRect(rect.left + viewport.left, rect.top + viewport.top,
                                     rect.right + viewport.left, rect.bottom + viewport.top),
                               viewport);
    // Bounded by the drawing size on the screen, by the target's own size inside a render target (a target
    // larger than the screen is filled whole, as clearing it needs).
    const bool inTarget = m_backEnd->IsInRenderTarget();
    const int32_t width = inTarget ? m_backEnd->GetScreenRect().Width() : d.m_width;
    const int32_t height = inTarget ? m_backEnd->GetScreenRect().Height() : d.m_height;
    if (r.left > width || r.top > height || r.right < 0 || r.bottom < 0) return;
    // The viewport may reach beyond the drawing area, so the edges are cut again. On a drawing
    // size of 120 x 600 the right edge 150 becomes 120.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    m_backEnd->FillRect(r, color, nullptr);
}

void TRenderer::ClearDepthBuffer(float depth) {
    // Batched vertices still have to be tested against the old depth values.
    m_data->m_drawCache->Flush();
    m_backEnd->ClearDepthBuffer(depth);
}

// ---- State ----

void TRenderer::SetEffect(const TEffectPtr& effect) {
    TRendererData& d = *m_data;
    if (d.m_in2d) return;
    // Setting the same effect again keeps the batch; changes made inside that effect are caught by
    // CheckChanged in DrawPasses.
    if (effect != d.m_currentEffect) d.m_drawCache->Flush();
    d.m_currentEffect = effect;
}

void TRenderer::SetWorldMatrix(const TMat4& matrix) {
    // The device applies its transform when it draws, so vertices already batched would otherwise
    // move with the new matrix.
    m_data->m_drawCache->Flush();
    m_backEnd->SetWorldMatrix(matrix);
}

void TRenderer::SetViewMatrix(const TMat4& matrix) {
    m_data->m_drawCache->Flush();
    m_backEnd->SetViewMatrix(matrix);
}

void TRenderer::SetProjectionMatrix(const TMat4& matrix) {
    m_data->m_drawCache->Flush();
    m_backEnd->SetProjectionMatrix(matrix);
}

TMat4 TRenderer::GetWorldMatrix() const {
    return m_backEnd->GetWorldMatrix();
}

TMat4 TRenderer::GetViewMatrix() const {
    return m_backEnd->GetViewMatrix();
}

TMat4 TRenderer::GetProjectionMatrix() const {
    return m_backEnd->GetProjectionMatrix();
}

void TRenderer::PushClipRect(const TRect& rect) {
    m_data->m_drawCache->Flush();
    // Stored as given, not intersected with the entry below, so a nested clip can be larger than
    // the one around it.
    m_data->m_clipStack.push_back(rect);
    m_backEnd->SetClipRect(rect);
}

void TRenderer::PopClipRect() {
    std::vector<TRect>& stack = m_data->m_clipStack;
    // With entries A and B the pop puts A back in force; with A alone the call does nothing.
    if (stack.size() < 2) return;
    m_data->m_drawCache->Flush();
    stack.pop_back();
    m_backEnd->SetClipRect(stack.back());
}

TRect TRenderer::GetClipRect() const {
    return m_data->m_clipStack.empty() ? TRect() : m_data->m_clipStack.back();
}

void TRenderer::SetViewport(const TRect& rect) {
    std::vector<TRect>& stack = m_data->m_viewportStack;
    if (stack.empty()) {
        stack.push_back(rect);
        m_data->m_drawCache->Flush();
    } else if (!SameRect(stack.back(), rect)) {
        // An unchanged rectangle keeps the batch, although the back end is still told about it
        // below.
        m_data->m_drawCache->Flush();
        stack.back() = rect;
    }
    m_backEnd->SetViewport(rect);
}

void TRenderer::PushViewport(const TRect& rect) {
    m_data->m_viewportStack.push_back(m_backEnd->GetViewport());
    SetViewport(rect);
}

void TRenderer::PopViewport() {
    std::vector<TRect>& stack = m_data->m_viewportStack;
    if (!stack.empty()) stack.pop_back();
    if (stack.empty()) stack.push_back(m_backEnd->GetViewport());
    SetViewport(stack.back());
}

TRect TRenderer::GetViewport() const {
    return m_backEnd->GetViewport();
}

TPoint TRenderer::ScreenSize() const {
    if (ScreenSizeSource()) return ScreenSizeSource()();
    return TPoint(m_data->m_width, m_data->m_height);
}

void TRenderer::SetCaptureTexture(const TTexturePtr& texture) {
    if (!texture) {
        m_data->m_captureTexture.reset();
        return;
    }
    const TPoint size = ScreenSize();
    // A texture that does not fit leaves the one set earlier in place.
    if (texture->GetWidth() != size.x || texture->GetHeight() != size.y ||
        !TextureCast<TSurfaceTexture>(texture))
        return;
    m_data->m_captureTexture = texture;
}

void TRenderer::SetOption(const TString& name, const TString& value) {
    TRendererData& d = *m_data;
    if (name == "initcache") {
        d.m_drawCache->InitCache();
        return;
    }
    if (name == "fps") d.m_frameRateReport = value.ToInt() != 0;
    // Width and height are 0 until set, and FillRect cuts screen fills to them, so they have to be
    // set before a fill can cover anything.
    if (name == "width") d.m_width = value.ToInt();
    if (name == "height") d.m_height = value.ToInt();
    m_backEnd->SetOption(name, value);
}

TString TRenderer::GetOption(const TString& name) const {
    return m_backEnd->GetOption(name);
}

// ---- 2-D scope ----

TRender2dScope::TRender2dScope() : m_began(TRenderer::Get()->Begin2d()) {}

void TRender2dScope::End() {
    if (!m_began) return;
    // Cleared before the pass is ended, so the destructor does nothing after an explicit End.
    m_began = false;
    TRenderer::Get()->End2d();
}

}  // namespace QN50
