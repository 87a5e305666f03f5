// SPDX-License-Identifier: MIT
// The application framework's callbacks: device acceptance, creation, reset, loss and destruction, and the
// two halves of a frame.
#include "engine/app/platform.h"
#include "engine/app/platform_data.h"
#include "engine/app/window_system.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/loader.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/base/settings.h"
#include "engine/lua/lua_watchdog.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/sound/sound_manager.h"

namespace QN50 {

using namespace shim::gfx;
using namespace shim::app;

namespace {

// Ties the framework's callbacks to the platform data object, which travels as the context pointer
// that this cast turns back. Device candidates are checked and their settings adjusted; a created
// or reset device gets its texture formats selected, and a reset also releases the assets, runs
// the reset tasks and puts the cursor back. Loss and destruction tell the renderer back end first,
// then sweep the asset manager. The frame callbacks deliver events and update the game, or clear
// the back buffer and draw. OnDeviceMarkedLost and OnDeviceLost share m_deviceLostPause, which
// holds the sound between them.
TPlatformData* Data(void* context) {
    return static_cast<TPlatformData*>(context);
}

// Pauses the loader under its own lock; the caller holds the renderer lock (lock order: renderer, then
// loader).
void PauseLoader() {
    if (TLoader* loader = GetLoaderThread()) loader->Pause();
}

}  // namespace

// The lambdas capture nothing and find the object through the context stored beside them, so this
// object has to stay in place for as long as the framework may call back. It owns the framework
// and resets it in its destructor.
void TPlatformData::RegisterFrameworkCallbacks() {
    TFrameworkCallbacks callbacks;
    callbacks.isDeviceAcceptable = {[](const TGfxCaps& caps, TGfxFormat adapterFormat,
                                       TGfxFormat backBufferFormat, bool windowed, void* context) {
                                        return Data(context)->IsDeviceAcceptable(caps, adapterFormat,
                                                                                 backBufferFormat, windowed);
                                    },
                                    this};
    callbacks.deviceCreated = {
        [](IGfxDevice*, const TGfxSurfaceDesc&, void* context) { return Data(context)->OnDeviceCreated(); },
        this};
    callbacks.deviceReset = {
        [](IGfxDevice*, const TGfxSurfaceDesc&, void* context) { return Data(context)->OnDeviceReset(); },
        this};
    callbacks.frameRender = {
        [](IGfxDevice* device, double, float, void* context) { Data(context)->OnFrameRender(device); }, this};
    callbacks.deviceLost = {[](void* context) { Data(context)->OnDeviceLost(); }, this};
    callbacks.deviceDestroyed = {[](void* context) { Data(context)->OnDeviceDestroyed(); }, this};
    callbacks.messageProc = {
        [](TWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, bool* handled,
           void* context) { return Data(context)->MsgProc(window, message, wParam, lParam, handled); },
        this};
    callbacks.frameMove = {[](double, float elapsed, void* context) { Data(context)->OnFrameMove(elapsed); },
                           this};
    callbacks.modifyDeviceSettings = {[](TDeviceSettings* settings, const TGfxCaps&, void* context) {
                                          return Data(context)->ModifyDeviceSettings(settings);
                                      },
                                      this};
    callbacks.deviceMarkedLost = {[](void* context) { Data(context)->OnDeviceMarkedLost(); }, this};
    m_framework->SetCallbacks(callbacks);
    m_framework->SetShutdownHook([] { SetConfig("shutdown", "1"); });
}

// Returning false rejects just this combination of adapter, device type and formats. The tests
// stop at the first requirement that is not met, so a refusal logs one missing feature at most.
bool TPlatformData::IsDeviceAcceptable(const TGfxCaps& caps, TGfxFormat adapterFormat,
                                       TGfxFormat backBufferFormat, bool) {
    IGfxSystem* system = m_framework->GetSystem();
    if (!system) return false;
    const uint32_t adapter = caps.AdapterOrdinal;
    const TGfxDeviceType type = caps.DeviceType;
    if (!TDxTextureData::SelectFormats(*system, adapter, type, adapterFormat)) return false;
    const auto supports = [&](uint32_t usage) {
        return Succeeded(system->CheckDeviceFormat(adapter, type, adapterFormat, usage, D3DRTYPE_TEXTURE,
                                                   backBufferFormat));
    };
    if (!supports(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) {
        Log("Device failed: No support for alpha blending.");
        return false;
    }
    if (!supports(D3DUSAGE_QUERY_WRAPANDMIP)) {
        Log("Device failed: No support for texture wrapping and mipmapping.");
        return false;
    }
    if (!supports(D3DUSAGE_RENDERTARGET)) {
        Log("Device failed: No support for render target textures.");
        return false;
    }
    if ((caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) == 0) {
        Log("Device failed: No support for dynamic textures.");
        return false;
    }
    // This method can run for many candidates, so the version is logged only when it differs from
    // the last one seen.
    if (caps.PixelShaderVersion != m_lastPixelShaderVersion) {
        Log(FormatString("Pixel Shader Version: %x", caps.PixelShaderVersion));
        m_lastPixelShaderVersion = caps.PixelShaderVersion;
    }
    if (GetConfigBool("needshaders")) {
        // Direct3D packs the major number above the minor one, so a plain comparison orders
        // versions: 1.3 is below 1.4, and 2.0 is above both.
        if (caps.PixelShaderVersion < PixelShaderVersion(1, 4)) {
            Log("Device failed: No support for pixel shader 1.4.");
            return false;
        }
        if (caps.VertexShaderVersion < VertexShaderVersion(1, 1)) {
            Log("Device failed: No support for vertex shader 1.1.");
            return false;
        }
    }
    // The accepted back-buffer format is tested last; a candidate with another format is refused
    // here without a log line of its own.
    return backBufferFormat == D3DFMT_X8R8G8B8;
}

bool TPlatformData::ModifyDeviceSettings(TDeviceSettings* settings) {
    // The loader thread uploads textures while the main thread draws.
    settings->behaviorFlags |= D3DCREATE_MULTITHREADED;
    // Direct3D 9 does not allow a multisampled back buffer to be lockable, so the flag is added
    // only without multisampling.
    if (settings->pp.MultiSampleType == D3DMULTISAMPLE_NONE)
        settings->pp.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return true;
}

HRESULT TPlatformData::OnDeviceCreated() {
    if (IGfxSystem* system = m_framework->GetSystem()) {
        const TDeviceSettings& settings = m_framework->GetDeviceSettings();
        // IsDeviceAcceptable calls SelectFormats for the candidates it is given, and the last of
        // those need not be the device that was made. Selecting again with the final settings
        // makes the formats match it.
        TDxTextureData::SelectFormats(*system, settings.adapterOrdinal, settings.deviceType,
                                      settings.adapterFormat);
    }
    if (TRendererImpl* backEnd = TRendererImpl::Get()) backEnd->OnDeviceChange(TRendererImpl::kDeviceCreated);
    return D3D_OK;
}

HRESULT TPlatformData::OnDeviceReset() {
    // Held to the end of the method, so drawing code that takes this lock cannot run against a
    // half-reset device. It is taken before the loader is paused, which keeps the lock order given
    // at PauseLoader.
    TMutexLock rendererLock(TRenderer::GetRenderLock());
    PauseLoader();
    SetActive(true);
    TRendererImpl* backEnd = TRendererImpl::Get();
    // The back end is told twice, and the work on assets lies between the two notices. ReleaseAll
    // comes before the reset tasks, so it does not release what those tasks load or build.
    if (backEnd) backEnd->OnDeviceChange(TRendererImpl::kDeviceResetting);
    if (IGfxSystem* system = m_framework->GetSystem()) {
        const TDeviceSettings& settings = m_framework->GetDeviceSettings();
        TDxTextureData::SelectFormats(*system, settings.adapterOrdinal, settings.deviceType,
                                      settings.adapterFormat);
    }
    if (m_assetManager) m_assetManager->ReleaseAll();
    if (TPlatform* platform = TPlatform::Instance()) platform->RunResetTasks();
    if (backEnd) backEnd->OnDeviceChange(TRendererImpl::kDeviceNormal);
    if (TRenderer* renderer = TRenderer::GetInstance()) renderer->SetOption("initcache", "1");
    GetWindowSystem().CalibrateGlyphDrawer();
    // The cursor lives in the device: it is applied again (the engine's own arrow until one was set).
    SetCursor(m_cursorTexture, m_cursorHotSpotX, m_cursorHotSpotY);
    return D3D_OK;
}

// Ends the pause that OnDeviceMarkedLost began. The sound goes on only if the program is active
// too, since UpdateSoundPause weighs both conditions.
void TPlatformData::OnDeviceLost() {
    m_deviceLostPause = false;
    UpdateSoundPause();
    if (TRendererImpl* backEnd = TRendererImpl::Get()) backEnd->OnDeviceChange(TRendererImpl::kDeviceLost);
    if (m_assetManager) m_assetManager->Sweep();
}

void TPlatformData::OnDeviceDestroyed() {
    if (TRendererImpl* backEnd = TRendererImpl::Get())
        backEnd->OnDeviceChange(TRendererImpl::kDeviceDestroyed);
    if (m_assetManager) m_assetManager->Sweep();
}

// Does nothing before the platform exists or while the program is inactive; an inactive program
// already counts as a reason for pausing in UpdateSoundPause.
void TPlatformData::OnDeviceMarkedLost() {
    if (!TPlatform::Instance() || !m_active) return;
    m_deviceLostPause = true;
    UpdateSoundPause();
}

void TPlatformData::OnFrameMove(float elapsedSeconds) {
    // Events come before the update, so the game steps with the input queued since the last
    // delivery; finished sounds are reported after it.
    DeliverQueuedEvents();
    if (m_update) m_update(elapsedSeconds);
    if (TSoundManager* sound = GetSoundManager()) sound->DeliverCompletions();
    // Lua code was stopped because the program was asked to close while it ran: the request has reached
    // the game by now, and the program ends whatever the scripts make of it (they may be the ones that
    // hung). The main loop then shuts down in order.
    if (IsLuaCloseRequested() && !m_closingForLua) {
        // Set before quitting, so that later frames, which may still see the close request, do not
        // log and post it again.
        m_closingForLua = true;
        Log("A script was stopped by a close request: the program ends.");
        m_framework->PostQuitMessage(0);
    }
}

void TPlatformData::OnFrameRender(IGfxDevice* device) {
    TGfxViewport saved;
    device->GetViewport(&saved);
    TGfxViewport whole = saved;
    // Direct3D's Clear reaches no further than the viewport, so it is widened for the clear and
    // set back before the game draws. With a viewport of 1024 x 768 in a 1365 x 768 back buffer,
    // 341 columns would otherwise keep their old content.
    whole.X = 0;
    whole.Y = 0;
    const TGfxSurfaceDesc backBuffer = m_framework->GetBackBufferSurfaceDesc();
    whole.Width = backBuffer.Width;
    whole.Height = backBuffer.Height;
    device->SetViewport(whole);
    // The whole back buffer, letterbox bars included: a clip rectangle left from the last frame must not
    // narrow the clear.
    uint32_t scissor = 0;
    device->GetRenderState(D3DRS_SCISSORTESTENABLE, &scissor);
    if (scissor) device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    const HRESULT hr = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (scissor) device->SetRenderState(D3DRS_SCISSORTESTENABLE, scissor);
    if (Failed(hr)) LogDxError(static_cast<uint32_t>(hr), __FILE__, __LINE__);
    device->SetViewport(saved);
    if (m_draw) m_draw();
}

}  // namespace QN50
