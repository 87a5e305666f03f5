// SPDX-License-Identifier: MIT
// The back end's pending and applied render states, the device-state caches, the blend table and the
// frame calls. Drawing and per-pixel lighting are in renderer_impl_draw.cpp.
#include "engine/render/renderer_impl.h"

#include <cstring>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/render/effect.h"
#include "engine/render/renderer.h"

namespace QN50 {

using namespace shim::gfx;

namespace {

// Collects render states from the effects and sends the device what differs from its last known
// state. Setters write to a pending block, and Apply compares it with the applied block and sends
// the differences. Below that, SendCached drops values the device already holds, so a change
// passes two filters. Transforms skip both and go straight to the device. Results of most device
// calls pass through Sent, which logs failures. Once the device is lost, BeginDraw refuses frames
// and Apply sends nothing.
TRendererImpl* g_instance = nullptr;

// Stays empty until a hook is installed, which NotifyOutOfVideoMemory checks before calling it.
std::function<void()>& OutOfVideoMemoryHook() {
    static std::function<void()> hook;
    return hook;
}

// What the state caches hold for a state whose device value is not known.
constexpr uint32_t kUnknownCacheValue = 0xCDCDCDCDu;

// Names this file in the "DX Error" lines.
constexpr const char* kSourceName = "renderer_impl";

// Elements keep their row and column. A transpose here would have to be matched in FromDevice,
// which copies the same way.
TGfxMatrix ToDevice(const TMat4& m) {
    TGfxMatrix out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out.m[r][c] = m.At(r, c);
    }
    return out;
}

TMat4 FromDevice(const TGfxMatrix& m) {
    TMat4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out.At(r, c) = m.m[r][c];
    }
    return out;
}

TGfxColorValue ToDevice(const TColor& c) {
    return {c.r, c.g, c.b, c.a};
}

// Copies the light field by field, with the falloff fixed at 1. A type outside the three known
// ones becomes 0, which makes SetLight fail and lets ApplyLights switch the light off.
TGfxLight ToDevice(const TLight& light) {
    TGfxLight out;
    switch (light.type) {
        case TLight::kDirectional:
            out.Type = D3DLIGHT_DIRECTIONAL;
            break;
        case TLight::kPoint:
            out.Type = D3DLIGHT_POINT;
            break;
        case TLight::kSpot:
            out.Type = D3DLIGHT_SPOT;
            break;
        default:
            out.Type = static_cast<TGfxLightType>(0);  // the device refuses it
            break;
    }
    out.Diffuse = ToDevice(light.diffuse);
    out.Specular = ToDevice(light.specular);
    out.Ambient = ToDevice(light.ambient);
    out.Position = {light.position.x, light.position.y, light.position.z};
    out.Direction = {light.direction.x, light.direction.y, light.direction.z};
    out.Range = light.range;
    out.Falloff = 1.0f;
    out.Attenuation0 = light.attenuation0;
    out.Attenuation1 = light.attenuation1;
    out.Attenuation2 = light.attenuation2;
    out.Theta = light.theta;
    out.Phi = light.phi;
    return out;
}

// Sends a value unless the cache already holds it. A refused value is not what the device holds, so the
// cache forgets it and the next attempt goes through.
template <class TSend>
HRESULT SendCached(uint32_t* cached, uint32_t value, TSend send) {
    // A null slot means that the state lies outside the cache and is sent each time. If the slot
    // holds 1, a request for 1 returns without a device call. A refused 0 leaves the slot unknown,
    // so the next request for 0 or 1 goes out.
    if (cached != nullptr && *cached == value) return D3D_OK;
    const HRESULT hr = send();
    if (cached != nullptr) *cached = Succeeded(hr) ? value : kUnknownCacheValue;
    return hr;
}

// A light slot the applied block has never sent: it matches no pending light.
TLight UnknownLight() {
    // A default light would equal a pending light left at its defaults, and ApplyLights would then
    // skip a slot the device has not been told about.
    TLight light;
    light.type = TRenderState::kUnknown;
    return light;
}

}  // namespace

// The lambdas hold shared pointers, so the source keeps both objects alive. The raw system pointer
// it returns is good for as long as the source is.
TDeviceSource MakeDeviceSource(std::shared_ptr<IGfxSystem> system, std::shared_ptr<IGfxDevice> device) {
    TDeviceSource source;
    source.system = [system] { return system.get(); };
    source.device = [device] { return device; };
    return source;
}

void SetOutOfVideoMemoryHook(std::function<void()> hook) {
    OutOfVideoMemoryHook() = std::move(hook);
}

void NotifyOutOfVideoMemory() {
    if (OutOfVideoMemoryHook()) OutOfVideoMemoryHook()();
}

// ---- Life ----

TRendererImpl::TRendererImpl() {
    // Nothing is known about the device yet, so the first value of every cached state has to go
    // out.
    ResetStateCaches();
    g_instance = this;
}

TRendererImpl::~TRendererImpl() {
    // Another back end constructed in the meantime has replaced the pointer and must keep it.
    if (g_instance == this) g_instance = nullptr;
}

TRendererImpl* TRendererImpl::Get() {
    return g_instance;
}

void TRendererImpl::SetDeviceSource(TDeviceSource source) {
    m_source = std::move(source);
}

void TRendererImpl::Set2dEffect(const std::shared_ptr<T2dEffect>& effect) {
    m_2dEffect = effect;
}

std::shared_ptr<IGfxDevice> TRendererImpl::GetDevice() const {
    // Null without a source, so callers test the result. The shared pointer they get keeps the
    // device alive for the length of their call.
    return m_source.device ? m_source.device() : nullptr;
}

void TRendererImpl::Report(HRESULT hr, int line) const {
    // The hook runs before the line is logged, and only for this one error code.
    if (hr == D3DERR_OUTOFVIDEOMEMORY) NotifyOutOfVideoMemory();
    LogDxError(static_cast<uint32_t>(hr), kSourceName, line);
}

void TRendererImpl::ResetStateCaches() {
    // Covers the caches alone. Where the pending block equals the applied one Apply still skips
    // the state, so making it send everything again takes InvalidateAppliedState too.
    m_renderStates.fill(kUnknownCacheValue);
    m_stageStates.fill(kUnknownCacheValue);
    m_samplerStates.fill(kUnknownCacheValue);
}

bool TRendererImpl::Sent(HRESULT hr, int line) const {
    // Returns whether the call succeeded, which SetDeviceCullMode and ApplyLights use to decide
    // what to do next; most other callers just want the failure logged.
    if (Succeeded(hr)) return true;
    Report(hr, line);
    return false;
}

void TRendererImpl::InvalidateAppliedState() {
    // Covers the applied block alone. Apply may then walk through a state again, but a value the
    // caches still hold stops in SendCached.
    m_applied.Invalidate();
}

// ---- Pending states ----

void TRendererImpl::SetShadeMode(int32_t mode) {
    // Like the setters below, this only records the value. Changing a state and changing it back
    // before the next Apply therefore costs no device call.
    m_pending.shadeMode = mode;
}

void TRendererImpl::SetBlendMode(int32_t mode) {
    m_pending.blendMode = mode;
}

void TRendererImpl::SetFilter(int32_t filter) {
    m_pending.filter = filter;
}

void TRendererImpl::SetAddressModes(int32_t u, int32_t v, int32_t stage) {
    // A stage outside the arrays is ignored without a message.
    if (stage < 0 || stage >= TRenderState::kAddressStages) return;
    m_pending.addressU[stage] = u;
    m_pending.addressV[stage] = v;
}

void TRendererImpl::SetCullMode(int32_t mode) {
    m_pending.cullMode = mode;
}

void TRendererImpl::SetTexture(const TTexturePtr& texture) {
    m_pending.texture = texture;
}

void TRendererImpl::SetSecondaryTexture(const TTexturePtr& texture) {
    m_pending.secondTexture = texture;
}

void TRendererImpl::SetDepthWrite(bool on) {
    // Stored as a number rather than a bool, because the applied block needs a further value for a
    // switch whose device state is unknown.
    m_pending.depthWrite = on ? 1 : 0;
}

void TRendererImpl::SetDepthTest(bool on) {
    m_pending.depthTest = on ? 1 : 0;
}

void TRendererImpl::SetColorWrite(bool on) {
    m_pending.colorWrite = on ? 1 : 0;
}

void TRendererImpl::SetAlphaWrite(bool on) {
    m_pending.alphaWrite = on ? 1 : 0;
}

void TRendererImpl::SetMaterial(const TMaterial& material) {
    m_pending.material = material;
}

void TRendererImpl::SetLight(int32_t index, const TLight& light) {
    if (index < 0 || index >= static_cast<int32_t>(kMaxActiveLights)) {
        Log(FormatString("TRendererImpl::SetLight: light index %d out of range", index));
        return;
    }
    // Grows the list up to the index. Setting light 2 on an empty list makes three entries, with
    // default lights in slots 0 and 1 that ApplyLights sends as well.
    if (m_pending.lights.size() <= static_cast<size_t>(index)) m_pending.lights.resize(index + 1);
    m_pending.lights[index] = light;
}

void TRendererImpl::SetEffectColor(const TColor&) {}

// ---- Cached device states ----

bool TRendererImpl::SetRenderState(IGfxDevice& device, TGfxRenderStateType state, uint32_t value) {
    // States beyond the array get no slot and are sent on every call.
    uint32_t* cached = state < m_renderStates.size() ? &m_renderStates[state] : nullptr;
    return Sent(SendCached(cached, value, [&] { return device.SetRenderState(state, value); }), __LINE__);
}

bool TRendererImpl::SetTextureStageState(IGfxDevice& device, uint32_t stage, TGfxTextureStageStateType type,
                                         uint32_t value) {
    // One flat array holds a row of kStatesPerStage entries per stage. The check on the type
    // matters as much as the one on the stage: a type past the row's end would land in the next
    // stage's row.
    uint32_t* cached = stage < kCacheStages && type < kStatesPerStage
                           ? &m_stageStates[stage * kStatesPerStage + type]
                           : nullptr;
    return Sent(SendCached(cached, value, [&] { return device.SetTextureStageState(stage, type, value); }),
                __LINE__);
}

bool TRendererImpl::SetSamplerState(IGfxDevice& device, uint32_t sampler, TGfxSamplerStateType type,
                                    uint32_t value) {
    // All eight samplers that address modes reach are cached.
    uint32_t* cached = sampler < kCacheStages && type < kStatesPerStage
                           ? &m_samplerStates[sampler * kStatesPerStage + type]
                           : nullptr;
    return Sent(SendCached(cached, value, [&] { return device.SetSamplerState(sampler, type, value); }),
                __LINE__);
}

void TRendererImpl::SetDeviceTexture(IGfxDevice& device, uint32_t stage, const TTexturePtr& texture) {
    // Textures are not cached at this level; ApplyTexture is what avoids binding the same one
    // twice. Null unbinds the stage.
    Sent(device.SetTexture(stage, texture ? texture->GetDeviceTexture() : nullptr), __LINE__);
}

// ---- Transforms ----

void TRendererImpl::SetTransform(TGfxTransformStateType state, const TMat4& matrix) {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    // Without a device the matrix is dropped, not kept for later, so it must be set again once
    // there is one.
    if (!device) return;
    Sent(device->SetTransform(state, ToDevice(matrix)), __LINE__);
}

TMat4 TRendererImpl::GetTransform(TGfxTransformStateType state) const {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    // The answer when there is no device. With one, the matrix is read back from it, as no copy is
    // kept here.
    TGfxMatrix matrix = TGfxMatrix::Identity();
    if (device) {
        Sent(device->GetTransform(state, &matrix), __LINE__);
    }
    return FromDevice(matrix);
}

void TRendererImpl::SetWorldMatrix(const TMat4& matrix) {
    SetTransform(D3DTS_WORLD, matrix);
}

void TRendererImpl::SetViewMatrix(const TMat4& matrix) {
    SetTransform(D3DTS_VIEW, matrix);
}

void TRendererImpl::SetProjectionMatrix(const TMat4& matrix) {
    SetTransform(D3DTS_PROJECTION, matrix);
}

TMat4 TRendererImpl::GetWorldMatrix() const {
    return GetTransform(D3DTS_WORLD);
}

TMat4 TRendererImpl::GetViewMatrix() const {
    return GetTransform(D3DTS_VIEW);
}

TMat4 TRendererImpl::GetProjectionMatrix() const {
    return GetTransform(D3DTS_PROJECTION);
}

// ---- Queries ----

int32_t TRendererImpl::AddTextureMemory(int32_t delta) {
    int32_t total = m_textureMemory.load(std::memory_order_relaxed);
    int32_t next = 0;
    do {
        // Added in 64 bits and then limited. 2000000000 + 300000000 is stored as 2147483647 rather
        // than wrapping, and 100 - 150 is stored as 0. When another thread changed the total
        // meanwhile, the exchange reloads it and the sum is made again.
        const int64_t sum = int64_t{total} + delta;
        next = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    } while (!m_textureMemory.compare_exchange_weak(total, next, std::memory_order_relaxed));
    // The statistics overlay shows the total and its peak.
    TMemoryCounters& counters = GetMemoryCounters();
    counters.textureBytes.store(next, std::memory_order_relaxed);
    int32_t peak = counters.peakTextureBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads the peak, so the loop ends either when this total is stored or
    // when another thread has stored one at least as high.
    while (next > peak &&
           !counters.peakTextureBytes.compare_exchange_weak(peak, next, std::memory_order_relaxed)) {
    }
    return next;
}

TString TRendererImpl::GetOption(const TString& name) const {
    if (name == "gfxnull") {
        // "1" means there is nothing to draw with: no source, a source without a system, or a
        // shutdown in progress. Other option names get an empty string.
        if (!m_source.system || m_source.system() == nullptr) return "1";
        return GetConfig("shutdown") == "1" ? "1" : "0";
    }
    return TString();
}

void TRendererImpl::SetOption(const TString& name, const TString& value) {
    // Other names have no effect here, including the width and height that TRenderer::SetOption
    // passes on.
    if (name == "failure") Log(FormatString("DirectX Failure: %s", value));
}

int32_t TRendererImpl::GetMaxPrimitiveCount() const {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    TGfxCaps caps;
    // 0 stands for an unknown limit, when there is no device or its capabilities cannot be read.
    if (!device || Failed(device->GetDeviceCaps(&caps))) return 0;
    // The device's figure is unsigned. 0xFFFFFFFF is cut to 0x7FFFFFFF, since a plain cast would
    // make it negative.
    return caps.MaxPrimitiveCount > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(caps.MaxPrimitiveCount);
}

TString TRendererImpl::GetAdapterName() const {
    IGfxSystem* system = m_source.system ? m_source.system() : nullptr;
    TGfxAdapterIdentifier identifier;
    // Asks for adapter 0, the default one, and gives an empty string when that fails.
    if (system == nullptr || Failed(system->GetAdapterIdentifier(0, &identifier))) return TString();
    return TString((identifier.Description + " / " + identifier.Driver).c_str());
}

bool TRendererImpl::RequiresSquareTextures() const {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    TGfxCaps caps;
    // False also covers a missing device and unreadable capabilities, so it does not prove that
    // other shapes are supported. The same holds for the power-of-two query.
    return device && Succeeded(device->GetDeviceCaps(&caps)) &&
           (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
}

bool TRendererImpl::RequiresPowerOfTwoTextures() const {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    TGfxCaps caps;
    return device && Succeeded(device->GetDeviceCaps(&caps)) && (caps.TextureCaps & D3DPTEXTURECAPS_POW2);
}

// ---- Frame ----

bool TRendererImpl::BeginDraw() {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    // Once a loss has been seen, calls return here without touching the device for as long as the
    // flag is set.
    if (!device || m_lost) return false;
    const HRESULT hr = device->BeginScene();
    if (Succeeded(hr)) return true;
    if (hr == D3DERR_DEVICELOST) {
        Log("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene");
        // A lost device is remembered, while any other failure is just reported and the next frame
        // tries again.
        m_lost = true;
    } else {
        Report(hr, __LINE__);
    }
    return false;
}

void TRendererImpl::EndDraw() {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) return;
    // The capture follows even when closing the scene fails; that failure is only logged.
    Sent(device->EndScene(), __LINE__);
    CaptureBackBuffer(*device);
}

bool TRendererImpl::Begin2d() {
    // The pass also opens without a device, so callers can keep their Begin and End calls paired.
    if (std::shared_ptr<IGfxDevice> device = GetDevice()) {
        SetRenderState(*device, D3DRS_SPECULARENABLE, 0);
        SetRenderState(*device, D3DRS_CLIPPING, 0);
        Set2dProjection();
    }
    return true;
}

void TRendererImpl::Set2dProjection() {
    const TRect& v = m_viewport;
    const TRect& s = m_screenRect;
    // The part of the viewport inside the screen, in viewport pixels.
    int32_t left = 0, top = 0, right = v.right - v.left, bottom = v.bottom - v.top;
    if (v.left < s.left) left = s.left - v.left;
    if (v.top < s.top) top = s.top - v.top;
    if (s.right < v.right) right = s.right - v.left;
    if (s.bottom < v.bottom) bottom = s.bottom - v.top;
    // Pixel coordinates with y downwards; the half-pixel shift puts pixel centres on integers.
    SetProjectionMatrix(TMat4::Orthographic(static_cast<float>(left) + 0.5f, static_cast<float>(right) + 0.5f,
                                            static_cast<float>(bottom) + 0.5f, static_cast<float>(top) + 0.5f,
                                            0.0f, 1.0f));
}

void TRendererImpl::End2d() {
    // Lets go of the last texture drawn, which the shared effect would otherwise keep alive until
    // something replaced it. The lock gives null once the front end has freed the effect.
    if (std::shared_ptr<T2dEffect> effect = m_2dEffect.lock()) effect->SetTexture(nullptr);
}

bool TRendererImpl::Begin3d() {
    if (std::shared_ptr<IGfxDevice> device = GetDevice()) {
        SetRenderState(*device, D3DRS_SPECULARENABLE, 0);
        // Turns back on what Begin2d turned off; between passes of the same kind the cache absorbs
        // the call.
        SetRenderState(*device, D3DRS_CLIPPING, 1);
    }
    return true;
}

// ---- Applying the pending block ----

void TRendererImpl::Apply(IGfxDevice& device) {
    // Pending and applied blocks keep their differences while the device is lost, so those states
    // are still due when Apply runs again.
    if (m_lost) return;
    TRenderState& p = m_pending;
    TRenderState& a = m_applied;
    // Both write switches act through the blend states, which are sent again with them.
    if (p.alphaWrite != a.alphaWrite) {
        // Copied before the blend step below, because SetDeviceBlendMode reads the switches from
        // the applied block. If colour write goes off under kBlendNormal, the unknown mode makes
        // the comparison fail and the factors that keep the target's colour are sent, although the
        // mode itself did not change.
        a.alphaWrite = p.alphaWrite;
        a.blendMode = TRenderState::kUnknown;
    }
    if (p.colorWrite != a.colorWrite) {
        a.colorWrite = p.colorWrite;
        a.blendMode = TRenderState::kUnknown;
    }
    bool stageSetup = false;
    // The flag forces this step even for an unchanged texture, when stage 0 no longer holds what
    // the applied block says.
    if (p.texture != a.texture || m_stage0Overridden) {
        ApplyTexture(device);
        stageSetup = true;
    }
    if (p.shadeMode != a.shadeMode) {
        SetDeviceShadeMode(device, p.shadeMode);
        a.shadeMode = p.shadeMode;
        stageSetup = true;
    }
    if (p.blendMode != a.blendMode) {
        SetDeviceBlendMode(device, p.blendMode);
        a.blendMode = p.blendMode;
        stageSetup = true;
    }
    if (p.filter != a.filter) {
        SetDeviceFilter(device, p.filter);
        a.filter = p.filter;
    }
    // The applied mode is not recorded here, since SetDeviceCullMode does so only when the device
    // accepts it.
    if (p.cullMode != a.cullMode) SetDeviceCullMode(device, p.cullMode);
    SetDeviceAddressModes(device);
    // Has to follow the blend step, as it picks the alpha setup from the applied blend mode.
    // Filter, cull and address changes do not need it.
    if (stageSetup) SetupTextureStage(device);
    if (p.depthWrite != a.depthWrite) {
        a.depthWrite = p.depthWrite;
        SetRenderState(device, D3DRS_ZWRITEENABLE, p.depthWrite != 0 ? 1 : 0);
    }
    if (p.depthTest != a.depthTest) {
        a.depthTest = p.depthTest;
        SetRenderState(device, D3DRS_ZENABLE, p.depthTest != 0 ? D3DZB_TRUE : D3DZB_FALSE);
    }
    ApplyLights(device);
    // A material has no value that could stand for unknown, so a separate flag makes the first one
    // go out.
    if (!a.materialKnown || p.material != a.material) {
        a.material = p.material;
        a.materialKnown = true;
        const TGfxMaterial material{ToDevice(p.material.diffuse), ToDevice(p.material.ambient),
                                    ToDevice(p.material.specular), ToDevice(p.material.emissive),
                                    p.material.power};
        Sent(device.SetMaterial(material), __LINE__);
    }
}

void TRendererImpl::ApplyTexture(IGfxDevice& device) {
    TRenderState& a = m_applied;
    a.texture = m_pending.texture;
    // Read and cleared up front, so that each way out of the method leaves the flag down.
    const bool overridden = m_stage0Overridden;
    m_stage0Overridden = false;
    if (!a.texture) {
        a.deviceTexture.reset();
        SetDeviceTexture(device, 0, nullptr);
        return;
    }
    // An atlas proxy draws from its page's device texture, which its sibling proxies share.
    TTexturePtr bound = a.texture->GetPage();
    if (!bound) bound = a.texture;
    // The applied block keeps the requested texture and the bound one apart. Going from proxy A to
    // proxy B of one page changes the first but not the second, and no device call is made.
    if (bound == a.deviceTexture && !overridden) return;
    a.deviceTexture = bound;
    SetDeviceTexture(device, 0, bound);
}

void TRendererImpl::ApplyLights(IGfxDevice& device) {
    const std::vector<TLight>& pending = m_pending.lights;
    std::vector<TLight>& applied = m_applied.lights;
    // New slots are filled with a light that matches nothing, so each is sent once. The list is
    // not shortened, so a light is turned off by setting it again with enabled false.
    if (applied.size() < pending.size()) applied.resize(pending.size(), UnknownLight());
    for (size_t i = 0; i < pending.size(); ++i) {
        const TLight& light = pending[i];
        if (light == applied[i]) continue;
        // Recorded before sending, so a light the device refused stays off until its pending
        // values change and is not retried on each draw.
        applied[i] = light;
        const auto index = static_cast<uint32_t>(i);
        Sent(device.LightEnable(index, light.enabled), __LINE__);
        // A light the device refuses is switched off rather than left shining as it was.
        if (light.enabled && !Sent(device.SetLight(index, ToDevice(light)), __LINE__)) {
            Sent(device.LightEnable(index, false), __LINE__);
        }
    }
}

void TRendererImpl::SetDeviceShadeMode(IGfxDevice& device, int32_t mode) {
    // Other modes send nothing and leave the device's shading as it is.
    if (mode == TRenderState::kShadeFlat) SetRenderState(device, D3DRS_SHADEMODE, D3DSHADE_FLAT);
    if (mode == TRenderState::kShadeGouraud) SetRenderState(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

void TRendererImpl::SetDeviceBlendMode(IGfxDevice& device, int32_t mode) {
    // A switch never set (unknown) writes, as a device does by default.
    const bool alphaWrite = m_applied.alphaWrite != 0;
    const bool colorWrite = m_applied.colorWrite != 0;
    // The alpha channel's factors go first: the source alpha replaces the target's, or the target's is
    // kept. Alpha-weighted blending saturates the source alpha over the target's instead.
    uint32_t srcAlpha = alphaWrite ? D3DBLEND_ONE : D3DBLEND_ZERO;
    uint32_t destAlpha = alphaWrite ? D3DBLEND_ZERO : D3DBLEND_ONE;
    // Needs both switches: with colour write off, the plain factors above stay in use for this
    // mode too.
    if (colorWrite && alphaWrite && mode == kBlendAlphaWeighted) {
        srcAlpha = D3DBLEND_SRCALPHASAT;
        destAlpha = D3DBLEND_DESTALPHA;
    }
    // The device uses these two only when separate alpha blending is on, which the row below
    // decides. In kBlendCopy, a source alpha of 0.5 over 0.8 gives 0.5 with alpha write on and 0.8
    // with it off.
    SetRenderState(device, D3DRS_SRCBLENDALPHA, srcAlpha);
    SetRenderState(device, D3DRS_DESTBLENDALPHA, destAlpha);

    // One line of the blend table: whether alpha has its own factors, the two colour factors, and
    // whether blending is on. 0 can mean "left as it is" because the device's blend factors start
    // at 1.
    struct TRow {
        bool separate;
        uint32_t src, dest;  // 0: left as it is
        bool blend;
    };
    TRow row;
    if (!colorWrite) {
        row = {true, D3DBLEND_ZERO, D3DBLEND_ONE, true};  // the target's colour is kept, whatever the mode
    } else {
        switch (mode) {
            case kBlendNormal:
                // Source colour 1.0 with alpha 0.25 over 0.2 gives 0.25 + 0.15 = 0.4.
                row = {false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true};
                break;
            case kBlendOpaque:
                // With blending off the factors do not count, so the old ones are left in the
                // device.
                row = {false, 0, 0, false};
                break;
            case kBlendAdditiveAlpha:
                // The target is kept in full: colour 0.6 with alpha 0.5 over 0.5 gives 0.3 + 0.5 =
                // 0.8.
                row = {false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true};
                break;
            case kBlendSubtractive:
                // Darkens by the source colour and ignores its alpha: 0.25 over 0.8 gives 0.8 x
                // 0.75 = 0.6.
                row = {false, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, true};
                break;
            case kBlendMultiplicative:
                // The product of both colours: 0.25 over 0.8 gives 0.2.
                row = {false, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, true};
                break;
            case kBlendCopy:
                row = {true, D3DBLEND_ONE, D3DBLEND_ZERO, true};
                break;
            case kBlendAlphaWeighted:
                // Colour blends as in kBlendNormal; the difference is in alpha, which uses the
                // factors chosen above.
                row = {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true};
                break;
            default:
                // The alpha factors have been sent by now, but the other blend states stay as they
                // were. Apply still records the mode, so the message is not repeated for each
                // draw.
                Log(FormatString("Unknown blendMode %x", static_cast<uint32_t>(mode)));
                return;
        }
    }
    SetRenderState(device, D3DRS_SEPARATEALPHABLENDENABLE, row.separate ? 1 : 0);
    if (row.src != 0) SetRenderState(device, D3DRS_SRCBLEND, row.src);
    if (row.dest != 0) SetRenderState(device, D3DRS_DESTBLEND, row.dest);
    SetRenderState(device, D3DRS_ALPHABLENDENABLE, row.blend ? 1 : 0);
}

void TRendererImpl::SetDeviceFilter(IGfxDevice& device, int32_t filter) {
    // Another value leaves the sampler as it was.
    if (filter != 0 && filter != 1) return;
    const uint32_t value = filter == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    SetSamplerState(device, 0, D3DSAMP_MINFILTER, value);
    SetSamplerState(device, 0, D3DSAMP_MAGFILTER, value);
    SetSamplerState(device, 0, D3DSAMP_MIPFILTER, value);
}

void TRendererImpl::SetDeviceCullMode(IGfxDevice& device, int32_t mode) {
    // 2 and 3 name the winding that is dropped; every other value, 1 included, draws both sides.
    const uint32_t value = mode == 2 ? D3DCULL_CW : mode == 3 ? D3DCULL_CCW : D3DCULL_NONE;
    // A refused cull mode keeps the applied one, so the next draw tries again.
    if (SetRenderState(device, D3DRS_CULLMODE, value)) m_applied.cullMode = mode;
}

void TRendererImpl::SetDeviceAddressModes(IGfxDevice& device) {
    // 1 wraps and 2 mirrors; every other value, 0 included, clamps.
    const auto address = [](int32_t mode) -> uint32_t {
        return mode == 1 ? D3DTADDRESS_WRAP : mode == 2 ? D3DTADDRESS_MIRROR : D3DTADDRESS_CLAMP;
    };
    for (int32_t stage = 0; stage < TRenderState::kAddressStages; ++stage) {
        const auto sampler = static_cast<uint32_t>(stage);
        // U and V are compared apart, so changing one axis sends one sampler state.
        if (m_pending.addressU[stage] != m_applied.addressU[stage]) {
            m_applied.addressU[stage] = m_pending.addressU[stage];
            SetSamplerState(device, sampler, D3DSAMP_ADDRESSU, address(m_pending.addressU[stage]));
        }
        if (m_pending.addressV[stage] != m_applied.addressV[stage]) {
            m_applied.addressV[stage] = m_pending.addressV[stage];
            SetSamplerState(device, sampler, D3DSAMP_ADDRESSV, address(m_pending.addressV[stage]));
        }
    }
}

void TRendererImpl::SetupTextureStage(IGfxDevice& device) {
    // Opaque white. Its alpha of 255 is what the opaque and subtractive modes below use in place
    // of the texture's.
    SetRenderState(device, D3DRS_TEXTUREFACTOR, MakeColor(255, 255, 255, 255));
    SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // In stage 0 the current colour is the vertex colour, so the modulate below multiplies it with
    // the texture.
    SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Reads the applied mode, not the pending one, so the blend mode must be recorded before this
    // runs.
    switch (m_applied.blendMode) {
        case kBlendOpaque:
        case kBlendSubtractive:
            SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);  // alpha 255
            SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            break;
        case kBlendCopy:
            SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);  // the texture's alpha alone
            SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            break;
        // Covers the blended modes and an unknown mode alike: a texture alpha of 0.5 on a vertex
        // alpha of 0.5 gives 0.25, so a sprite can be faded through its vertices.
        default:
            SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);  // times the vertex alpha
            SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            break;
    }
}

}  // namespace QN50
