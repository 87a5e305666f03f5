// SPDX-License-Identifier: MIT
#include "shim/app/framework.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "shim/app/event_translator.h"
#include "shim/display/display_loss.h"
#include "shim/display/window_size.h"
#include "shim/gl/gl_driver.h"
#include "shim/gfx/present_rect.h"
#include "shim/host/host_link.h"
#include "shim/log/log.h"

namespace shim::app {

using namespace shim::gfx;
using namespace shim::display;

namespace {

SDL_Window* Sdl(void* window) {
    return static_cast<SDL_Window*>(window);
}

uint64_t NowMs() {
    return SDL_GetTicks64();
}

}  // namespace

TFramework::TFramework() : m_translator(std::make_unique<TEventTranslator>()) {}

TFramework::~TFramework() {
    Shutdown(m_exitCode);
}

HRESULT TFramework::Init(bool, bool showMessageBoxOnError, bool) {
    m_messageBoxOnError = showMessageBoxOnError;
    if (m_sdlStarted) return D3D_OK;
    // The close button must reach the application as a close request, never end the program by itself.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The click that activates the window reaches it, as it does on the system the engine was made for.
    // Without this, a click read together with the focus change (the program was busy, as at start-up)
    // is dropped.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Fail(std::string("the video system does not start (SDL_VIDEODRIVER=") +
             (SDL_getenv("SDL_VIDEODRIVER") ? SDL_getenv("SDL_VIDEODRIVER") : "") + "): " + SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    std::string noDisplay;
    if (IsDisplayMissing(&noDisplay)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        // Not logged here: the application tells the user, once.
        m_lastError = noDisplay;
        return D3DERR_NOTAVAILABLE;
    }
    // Xlib's own way out when the X server goes away would tear the program down under its running loop.
    EndProgramOnDisplayLoss();
    m_sdlStarted = true;
    m_quitEvent = SDL_RegisterEvents(1);
    m_timer.Reset();
    return D3D_OK;
}

void TFramework::SetHotkeyHandling(bool, bool escapeQuits, bool pauseTogglesTimePause) {
    m_escapeQuits = escapeQuits;
    m_pauseHotkey = pauseTogglesTimePause;
}

void TFramework::SetCursorSettings(bool, bool clipCursorWhenFullScreen) {
    m_clipCursor = clipCursorWhenFullScreen;
    if (m_window != nullptr)
        SDL_SetWindowGrab(Sdl(m_window), m_clipCursor && !IsWindowed() ? SDL_TRUE : SDL_FALSE);
}

void TFramework::SetCallbacks(const TFrameworkCallbacks& callbacks) {
    m_callbacks = callbacks;
}

void TFramework::SetShutdownHook(std::function<void()> hook) {
    m_shutdownHook = std::move(hook);
}

void TFramework::SetFirstPresentHook(std::function<void()> hook) {
    m_firstPresentHook = std::move(hook);
}

void TFramework::Fail(const std::string& message) {
    m_lastError = message;
    Log("Framework: %s", message.c_str());
}

HRESULT TFramework::CreateWindow(const std::string& title, const TWindowIcon* icon, int width, int height) {
    if (!m_sdlStarted) {
        const HRESULT hr = Init(false, m_messageBoxOnError, true);
        if (Failed(hr)) return hr;
    }
    if (m_window != nullptr) return D3D_OK;
    if (m_backEnd.prepareWindow != nullptr) m_backEnd.prepareWindow();
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(width, 1),
                         std::max(height, 1), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        Fail(std::string("the window cannot be made: ") + SDL_GetError());
        return E_FAIL;
    }
    // A GL window has loaded the GL libraries, whether or not a device is made on it later.
    KeepGlDriverMapped();
    if (icon != nullptr && icon->pixels != nullptr && icon->width > 0 && icon->height > 0) {
        // SDL reads the pixels only; the cast drops a const it never uses.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(icon->pixels), static_cast<int>(icon->width),
            static_cast<int>(icon->height), 32, static_cast<int>(icon->width * 4), SDL_PIXELFORMAT_ARGB8888);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }
    m_window = window;
    return D3D_OK;
}

void TFramework::CompleteSettings(TDeviceSettings* settings) const {
    TGfxDisplayMode mode;
    if (m_system && Succeeded(m_system->GetAdapterDisplayMode(0, &mode))) {
        if (settings->adapterFormat == D3DFMT_UNKNOWN) settings->adapterFormat = mode.Format;
    }
    if (settings->adapterFormat == D3DFMT_UNKNOWN) settings->adapterFormat = D3DFMT_X8R8G8B8;
    TGfxPresentParams& pp = settings->pp;
    int width = 640, height = 480;
    if (m_window != nullptr) WindowPixelSize(Sdl(m_window), &width, &height);
    CompletePresentParams(&pp, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!pp.EnableAutoDepthStencil || pp.AutoDepthStencilFormat == D3DFMT_UNKNOWN) {
        pp.EnableAutoDepthStencil = true;
        if (pp.AutoDepthStencilFormat == D3DFMT_UNKNOWN) pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    }
    if (settings->behaviorFlags == 0) settings->behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
}

HRESULT TFramework::CreateDevice(const TDeviceSettings& hint) {
    if (m_window == nullptr) {
        Fail("a device needs a window first");
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = m_device ? ChangeDevice(hint) : MakeDevice(hint);
    if (Failed(hr) && m_messageBoxOnError && !m_lastError.empty()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) {
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Graphics", m_lastError.c_str(), Sdl(m_window));
        }
    }
    return hr;
}

HRESULT TFramework::MakeDevice(TDeviceSettings settings) {
    if (!m_system) {
        if (m_backEnd.openSystem == nullptr) {
            Fail("no graphics back end was chosen");
            return D3DERR_NOTAVAILABLE;
        }
        TCreated<IGfxSystem> system = m_backEnd.openSystem(m_window);
        if (!system.object) {
            Fail("no graphics device: " + system.message);
            return D3DERR_NOTAVAILABLE;
        }
        m_system = system.object;
    }
    CompleteSettings(&settings);
    TGfxCaps caps;
    m_system->GetDeviceCaps(settings.adapterOrdinal, settings.deviceType, &caps);
    if (m_callbacks.isDeviceAcceptable.function != nullptr &&
        !m_callbacks.isDeviceAcceptable.function(caps, settings.adapterFormat, settings.pp.BackBufferFormat,
                                                 settings.pp.Windowed,
                                                 m_callbacks.isDeviceAcceptable.context)) {
        Fail("the application accepts no device this adapter can make");
        return D3DERR_NOTAVAILABLE;
    }
    if (m_callbacks.modifyDeviceSettings.function != nullptr &&
        !m_callbacks.modifyDeviceSettings.function(&settings, caps,
                                                   m_callbacks.modifyDeviceSettings.context)) {
        Fail("the application withdrew the device settings");
        return D3DERR_INVALIDCALL;
    }
    ApplyWindowMode(settings.pp);
    m_requested = settings.pp;
    TCreated<IGfxDevice> device = m_system->CreateDevice(settings.adapterOrdinal, settings.deviceType,
                                                         settings.behaviorFlags, settings.pp);
    if (!device.object) {
        Fail("the device cannot be made: " + device.message);
        return D3DERR_NOTAVAILABLE;
    }
    device.object->GetPresentParameters(&settings.pp);
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_device = device.object;
    }
    m_settings = settings;
    m_needsReset = false;
    m_markedLost = false;
    m_lastError.clear();
    UpdatePresentMap();

    const TGfxSurfaceDesc backBuffer = GetBackBufferSurfaceDesc();
    HRESULT hr = D3D_OK;
    if (m_callbacks.deviceCreated.function != nullptr) {
        hr =
            m_callbacks.deviceCreated.function(m_device.get(), backBuffer, m_callbacks.deviceCreated.context);
    }
    if (Succeeded(hr)) {
        hr = CallReset();
        if (Failed(hr) && m_callbacks.deviceLost.function != nullptr) {
            m_callbacks.deviceLost.function(m_callbacks.deviceLost.context);
        }
    }
    if (Failed(hr)) {
        if (m_callbacks.deviceDestroyed.function != nullptr) {
            m_callbacks.deviceDestroyed.function(m_callbacks.deviceDestroyed.context);
        }
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_device.reset();
        Fail(std::string("the application could not set up the device: ") + ResultName(hr));
        return hr;
    }
    SDL_ShowWindow(Sdl(m_window));
    return D3D_OK;
}

void TFramework::SetWindowEmbedded(bool embedded) {
    m_embedded = embedded;
    // SDL keeps the place it made the window at (centred on the display) and puts it there again as it
    // shows it: inside the host that place is the host's top left.
    if (embedded && m_window != nullptr) SDL_SetWindowPosition(Sdl(m_window), 0, 0);
}

HRESULT TFramework::ChangeDevice(TDeviceSettings settings) {
    CompleteSettings(&settings);
    const TGfxPresentParams wanted = settings.pp;
    // Compared with what was asked last time: the device may have given more samples than asked for.
    if (!m_needsReset && wanted == m_requested) return D3D_OK;
    if (!m_needsReset && m_callbacks.deviceLost.function != nullptr) {
        m_callbacks.deviceLost.function(m_callbacks.deviceLost.context);
    }
    m_needsReset = true;
    ApplyWindowMode(wanted);
    const HRESULT hr = m_device->Reset(wanted);
    if (Failed(hr)) {
        Fail(std::string("the back buffer cannot be changed: ") + ResultName(hr));
        return hr;
    }
    m_needsReset = false;
    m_requested = wanted;
    m_device->GetPresentParameters(&settings.pp);
    m_settings = settings;
    UpdatePresentMap();
    return CallReset();
}

HRESULT TFramework::CallReset() {
    if (m_callbacks.deviceReset.function == nullptr) return D3D_OK;
    return m_callbacks.deviceReset.function(m_device.get(), GetBackBufferSurfaceDesc(),
                                            m_callbacks.deviceReset.context);
}

void TFramework::ApplyWindowMode(const TGfxPresentParams& pp) {
    SDL_Window* window = Sdl(m_window);
    if (pp.Windowed) {
        SDL_SetWindowFullscreen(window, 0);
        const int width = static_cast<int>(pp.BackBufferWidth),
                  height = static_cast<int>(pp.BackBufferHeight);
        int oldWidth = 0, oldHeight = 0;
        WindowPointSize(window, &oldWidth, &oldHeight);
        SDL_SetWindowSize(window, width, height);
        // A window that grows from its centre keeps the whole game on the screen.
        if (!m_embedded && (width != oldWidth || height != oldHeight)) {
            const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        }
    } else {
        // Full screen over the desktop as it is; the back buffer is scaled into it with bars.
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_SetWindowGrab(window, m_clipCursor && !pp.Windowed ? SDL_TRUE : SDL_FALSE);
}

void TFramework::UpdatePresentMap() {
    if (m_window == nullptr) return;
    // The window as the window system has it: after a switch to full screen that nothing granted (no
    // window manager) SDL still reports the size it asked for.
    int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    WindowPointSize(Sdl(m_window), &windowWidth, &windowHeight);
    WindowPixelSize(Sdl(m_window), &drawableWidth, &drawableHeight);
    const TGfxPresentParams& pp = m_settings.pp;
    const TPresentRect rect =
        ComputePresentRect(pp.BackBufferWidth, pp.BackBufferHeight, static_cast<uint32_t>(drawableWidth),
                           static_cast<uint32_t>(drawableHeight));
    m_translator->SetPresentMap(rect,
                                windowWidth > 0 ? static_cast<double>(drawableWidth) / windowWidth : 1.0,
                                windowHeight > 0 ? static_cast<double>(drawableHeight) / windowHeight : 1.0);
}

std::shared_ptr<IGfxDevice> TFramework::GetDevice() const {
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_device;
}

TGfxSurfaceDesc TFramework::GetBackBufferSurfaceDesc() const {
    return BackBufferDesc(m_settings.pp);
}

TWindowHandle TFramework::GetWindow() const {
    return m_window != nullptr ? static_cast<TWindowHandle>(SDL_GetWindowID(Sdl(m_window))) : 0;
}

bool TFramework::GetDesktopSize(uint32_t* width, uint32_t* height) const {
    SDL_DisplayMode mode;
    const int display = m_window != nullptr ? SDL_GetWindowDisplayIndex(Sdl(m_window)) : 0;
    if (!m_sdlStarted || SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
    *width = static_cast<uint32_t>(mode.w);
    *height = static_cast<uint32_t>(mode.h);
    return true;
}

void TFramework::Pause(bool pauseTime, bool pauseRendering) {
    if (pauseTime) {
        m_timer.Stop();
    } else {
        m_timer.Start();
    }
    m_renderingPaused = pauseRendering;
}

bool TFramework::TrackMouseEvent(uint32_t flags) {
    return m_translator->TrackMouseEvent(flags, NowMs());
}

void TFramework::SetCapture() {
    SDL_CaptureMouse(SDL_TRUE);
}

void TFramework::ReleaseCapture() {
    SDL_CaptureMouse(SDL_FALSE);
}

void TFramework::SetFocus() {
    if (m_window == nullptr) return;
    SDL_RaiseWindow(Sdl(m_window));
    SDL_SetWindowInputFocus(Sdl(m_window));
}

int16_t TFramework::GetKeyState(int virtualKey) const {
    return m_translator->IsKeyDown(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
}

bool TFramework::GetCursorPos(int32_t* x, int32_t* y) const {
    if (m_translator->PointerPosition(x, y)) return true;
    if (m_window == nullptr) return false;
    // Before the first pointer event: ask the window system and map the point the same way.
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    SDL_GetMouseState(&windowX, &windowY);
    WindowPointSize(Sdl(m_window), &windowWidth, &windowHeight);
    WindowPixelSize(Sdl(m_window), &drawableWidth, &drawableHeight);
    const TPresentRect rect =
        ComputePresentRect(m_settings.pp.BackBufferWidth, m_settings.pp.BackBufferHeight,
                           static_cast<uint32_t>(drawableWidth), static_cast<uint32_t>(drawableHeight));
    if (windowWidth <= 0 || windowHeight <= 0) return false;
    WindowToBackBuffer(rect, windowX * drawableWidth / windowWidth, windowY * drawableHeight / windowHeight,
                       x, y);
    return true;
}

void TFramework::SetTimer(uintptr_t id, uint32_t milliseconds) {
    KillTimer(id);
    const uint32_t interval = std::max<uint32_t>(milliseconds, 1);
    m_timers.push_back({id, interval, NowMs() + interval});
}

void TFramework::KillTimer(uintptr_t id) {
    m_timers.erase(
        std::remove_if(m_timers.begin(), m_timers.end(), [id](const TTimerEntry& t) { return t.id == id; }),
        m_timers.end());
}

intptr_t TFramework::Dispatch(const TWindowMessage& message) {
    bool handled = false;
    intptr_t result = 0;
    if (m_callbacks.messageProc.function != nullptr) {
        result = m_callbacks.messageProc.function(GetWindow(), message.message, message.wParam,
                                                  message.lParam, &handled, m_callbacks.messageProc.context);
    }
    if (message.message == WM_CLOSE && message.wParam == kCloseEndsProgram) {
        // The application has seen the request; the program ends all the same.
        PostQuitMessage(0);
        return result;
    }
    if (handled) return result;
    switch (message.message) {
        case WM_ACTIVATE:
            m_active = message.wParam == WA_ACTIVE || message.wParam == WA_CLICKACTIVE;
            break;
        case WM_CLOSE:
            PostQuitMessage(0);
            break;  // an unhandled close ends the program
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (message.wParam == static_cast<uintptr_t>(VK_PAUSE) && m_pauseHotkey &&
                (static_cast<uint32_t>(message.lParam) & kKeyPreviousDown) == 0) {
                Pause(!m_timer.IsStopped(), m_renderingPaused);
            }
            if (message.wParam == static_cast<uintptr_t>(VK_ESCAPE) && m_escapeQuits) PostQuitMessage(0);
            break;
        default:
            break;
    }
    return result;
}

void TFramework::PostQuitMessage(int exitCode) {
    SDL_Event event;
    SDL_zero(event);
    event.type = m_quitEvent;
    event.user.code = exitCode;
    if (m_quitEvent == 0 || m_quitEvent == static_cast<uint32_t>(-1) || SDL_PushEvent(&event) < 0) {
        // No event queue: end the loop at its next turn all the same.
        m_quit = true;
        m_exitCode = exitCode;
    }
}

bool TFramework::IsCloseRequested() const {
    if (!m_sdlStarted) return false;
    SDL_PumpEvents();
    if (SDL_HasEvent(SDL_QUIT) == SDL_TRUE) return true;
    SDL_Event events[64];
    const int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i) {
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    }
    return false;
}

void TFramework::HandleIdle(uint64_t nowMs) {
    std::vector<TWindowMessage> messages;
    m_translator->Idle(nowMs, &messages);
    for (TTimerEntry& timer : m_timers) {
        if (nowMs >= timer.due) {
            messages.push_back({WM_TIMER, timer.id, 0});
            timer.due = nowMs + timer.interval;
        }
    }
    for (const TWindowMessage& message : messages) Dispatch(message);
}

double TFramework::GetRefreshPeriod() const {
    SDL_DisplayMode mode;
    const int display = m_window != nullptr ? SDL_GetWindowDisplayIndex(Sdl(m_window)) : 0;
    if (m_sdlStarted && SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 &&
        mode.refresh_rate > 0) {
        return 1.0 / mode.refresh_rate;
    }
    // A display that says nothing of its rate (a virtual one) is taken to refresh 60 times a second.
    return 1.0 / 60.0;
}

bool TFramework::IsPaced() const {
    return m_settings.pp.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
}

int TFramework::MainLoop() {
    if (!m_sdlStarted) return m_exitCode;
    m_quit = false;
    m_timer.GetElapsedTime();
    std::vector<TWindowMessage> messages;
    // With a presentation interval a frame is shown at most once a refresh of the display. The swap
    // waits for it where the driver synchronises with the display; where it does not (a software
    // renderer, a virtual display) the loop waits for the rest of the period itself.
    using TClockPoint = std::chrono::steady_clock::time_point;
    TClockPoint nextFrame;
    while (!m_quit) {
        const bool minimized =
            m_window != nullptr && (SDL_GetWindowFlags(Sdl(m_window)) & SDL_WINDOW_MINIMIZED) != 0;
        // Nothing to draw while minimised or paused: wait for messages (timers keep the wait short).
        const bool waitForMessages = minimized || m_renderingPaused || !m_device;
        SDL_Event event;
        const bool got = waitForMessages ? SDL_WaitEventTimeout(&event, 50) != 0 : SDL_PollEvent(&event) != 0;
        if (got) {
            if (event.type == m_quitEvent) {
                m_exitCode = event.user.code;
                break;
            }
            if (event.type == SDL_WINDOWEVENT) UpdatePresentMap();
            messages.clear();
            m_translator->Translate(event, NowMs(), &messages);
            for (const TWindowMessage& message : messages) Dispatch(message);
            continue;
        }
        HandleIdle(NowMs());
        if (waitForMessages) continue;
        RenderFrame();
        if (!IsPaced()) continue;
        // As a swap that waits for the display would: the messages that came meanwhile are handled
        // after the wait, before the next frame.
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(GetRefreshPeriod()));
        const auto now = std::chrono::steady_clock::now();
        // Each frame is due a period after the one before; a loop that fell behind starts afresh.
        nextFrame =
            nextFrame != TClockPoint() && now - nextFrame < period ? nextFrame + period : now + period;
        std::this_thread::sleep_until(nextFrame);
    }
    return m_exitCode;
}

void TFramework::RenderFrame() {
    if (!m_device) return;
    // The window may have changed size without the events reaching the loop yet (a switch to full
    // screen); the pointer must map through what is shown now.
    UpdatePresentMap();
    HRESULT hr = m_device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) {
        if (!m_markedLost && m_active && m_callbacks.deviceMarkedLost.function != nullptr) {
            m_callbacks.deviceMarkedLost.function(m_callbacks.deviceMarkedLost.context);
        }
        m_markedLost = true;
        SDL_Delay(50);
        return;
    }
    if (hr == D3DERR_DEVICENOTRESET || m_needsReset) {
        if (!m_needsReset && m_callbacks.deviceLost.function != nullptr) {
            m_callbacks.deviceLost.function(m_callbacks.deviceLost.context);
        }
        m_needsReset = true;
        hr = m_device->Reset(m_settings.pp);
        if (Failed(hr)) {
            Log("Framework: the lost device cannot be reset yet: %s", ResultName(hr));
            SDL_Delay(50);
            return;
        }
        m_needsReset = false;
        m_markedLost = false;
        m_device->GetPresentParameters(&m_settings.pp);
        CallReset();
    }
    const double time = m_timer.GetTime();
    m_elapsed = m_timer.GetElapsedTime();
    if (m_callbacks.frameMove.function != nullptr) {
        m_callbacks.frameMove.function(time, m_elapsed, m_callbacks.frameMove.context);
    }
    if (m_callbacks.frameRender.function != nullptr) {
        m_callbacks.frameRender.function(m_device.get(), time, m_elapsed, m_callbacks.frameRender.context);
    }
    if (Failed(m_device->Present()) || !m_firstPresentHook) return;
    // Once only: the hook is taken out before it runs.
    std::function<void()> hook = std::move(m_firstPresentHook);
    m_firstPresentHook = nullptr;
    // A presented frame may still be being drawn; the first one counts as shown once it is drawn.
    std::shared_ptr<IGfxQuery> drawn;
    if (Succeeded(m_device->CreateQuery(D3DQUERYTYPE_EVENT, &drawn)) &&
        Succeeded(drawn->Issue(D3DISSUE_END))) {
        while (drawn->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) std::this_thread::yield();
    }
    hook();
}

void TFramework::Shutdown(int exitCode) {
    if (m_shutDown) return;
    m_shutDown = true;
    m_exitCode = exitCode;
    if (m_shutdownHook) m_shutdownHook();
    if (m_device) {
        if (!m_needsReset && m_callbacks.deviceLost.function != nullptr) {
            m_callbacks.deviceLost.function(m_callbacks.deviceLost.context);
        }
        if (m_callbacks.deviceDestroyed.function != nullptr) {
            m_callbacks.deviceDestroyed.function(m_callbacks.deviceDestroyed.context);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_device.reset();
    }
    m_system.reset();
    if (m_window != nullptr) {
        SDL_DestroyWindow(Sdl(m_window));
        m_window = nullptr;
        // A window that went with a portal host's leaves errors that must not reach SDL's last handler.
        shim::host::SettleWindowErrors();
    }
    if (m_sdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        m_sdlStarted = false;
    }
}

}  // namespace shim::app
