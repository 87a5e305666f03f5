// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shim/app/messages.h"
#include "shim/app/timer.h"
#include "shim/gfx/device.h"

namespace shim::app {

// How the device is (to be) made. A zero field of a hint is completed by the framework: the desktop's
// format, the window's size, one back buffer, a depth buffer (D24S8).
struct TDeviceSettings {
    uint32_t adapterOrdinal = 0;
    gfx::TGfxDeviceType deviceType = gfx::D3DDEVTYPE_HAL;
    gfx::TGfxFormat adapterFormat = gfx::D3DFMT_UNKNOWN;
    uint32_t behaviorFlags = 0;
    gfx::TGfxPresentParams pp;
};

// A callback and the context pointer it is called with.
template <class TFunction>
struct TCallback {
    TFunction* function = nullptr;
    void* context = nullptr;
};

using TIsDeviceAcceptableFn = bool(const gfx::TGfxCaps& caps, gfx::TGfxFormat adapterFormat,
                                   gfx::TGfxFormat backBufferFormat, bool windowed, void* context);
using TModifyDeviceSettingsFn = bool(TDeviceSettings* settings, const gfx::TGfxCaps& caps, void* context);
using TDeviceCreatedFn = gfx::HRESULT(gfx::IGfxDevice* device, const gfx::TGfxSurfaceDesc& backBuffer,
                                      void* context);
using TDeviceResetFn = gfx::HRESULT(gfx::IGfxDevice* device, const gfx::TGfxSurfaceDesc& backBuffer,
                                    void* context);
using TDeviceLostFn = void(void* context);
using TDeviceDestroyedFn = void(void* context);
using TFrameMoveFn = void(double time, float elapsedSeconds, void* context);
using TFrameRenderFn = void(gfx::IGfxDevice* device, double time, float elapsedSeconds, void* context);
using TMessageProcFn = intptr_t(TWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                bool* noFurtherProcessing, void* context);
using TDeviceMarkedLostFn = void(void* context);

// The nine callbacks of an application, plus the notice that the device was found lost and cannot be
// reset yet.
struct TFrameworkCallbacks {
    TCallback<TIsDeviceAcceptableFn> isDeviceAcceptable;
    TCallback<TModifyDeviceSettingsFn> modifyDeviceSettings;
    TCallback<TDeviceCreatedFn> deviceCreated;
    TCallback<TDeviceResetFn> deviceReset;
    TCallback<TDeviceLostFn> deviceLost;
    TCallback<TDeviceDestroyedFn> deviceDestroyed;
    TCallback<TFrameMoveFn> frameMove;
    TCallback<TFrameRenderFn> frameRender;
    TCallback<TMessageProcFn> messageProc;
    TCallback<TDeviceMarkedLostFn> deviceMarkedLost;
};

// The graphics back end the framework's window and device are made with, which the program chooses: what
// the window system is told before the window exists, and how the graphics system is opened on the window
// (passed as an SDL_Window*).
struct TGfxBackEnd {
    void (*prepareWindow)() = nullptr;
    gfx::TCreated<gfx::IGfxSystem> (*openSystem)(void* sdlWindow) = nullptr;
};

// A window icon: width x height pixels, packed 0xAARRGGBB, row by row.
struct TWindowIcon {
    uint32_t width = 0, height = 0;
    const uint32_t* pixels = nullptr;
};

class TEventTranslator;

// The application framework over SDL2: one window, its graphics device, the device life callbacks, the
// message pump and the frame loop. The life of the device, in callback order:
//   CreateDevice: acceptable -> modify settings -> created -> reset
//   a lost device, or CreateDevice again with a new back buffer: lost -> reset
//   Shutdown: (shutdown hook) -> lost -> destroyed
// The main loop hands every pending message to the message callback, then runs one frame (frame move,
// frame render, present) whenever no message waits, and ends on WM_QUIT. Everything runs on the thread
// that made the framework, except GetDevice, which any thread may call.
class TFramework {
public:
    TFramework();
    ~TFramework();
    TFramework(const TFramework&) = delete;
    TFramework& operator=(const TFramework&) = delete;

    // Starts SDL's video; fails where no display opens and no driver was asked for by name (SDL would run
    // on its offscreen driver, unseen). parseCommandLine is accepted and ignored (the application reads
    // its own); with showMessageBoxOnError a failed device creation is also shown in a message box where the
    // video driver can show one; the framework is always safe to reach from other threads.
    gfx::HRESULT Init(bool parseCommandLine, bool showMessageBoxOnError, bool threadSafe);
    // Pause toggles the time pause when pauseTogglesTimePause; Escape posts WM_QUIT when escapeQuits.
    // Alt+Enter is the application's: the framework never toggles full screen by itself.
    void SetHotkeyHandling(bool altEnterTogglesFullScreen, bool escapeQuits, bool pauseTogglesTimePause);
    // Full screen keeps the pointer inside the window when clipCursorWhenFullScreen.
    void SetCursorSettings(bool showCursorWhenFullScreen, bool clipCursorWhenFullScreen);
    void SetCallbacks(const TFrameworkCallbacks& callbacks);
    // Before CreateWindow; without one, CreateDevice fails.
    void SetGfxBackEnd(const TGfxBackEnd& backEnd) { m_backEnd = backEnd; }
    // Runs first thing in Shutdown (the engine sets its "shutdown" setting there).
    void SetShutdownHook(std::function<void()> hook);
    // Called once, after the first frame has been presented and drawn.
    void SetFirstPresentHook(std::function<void()> hook);

    // The window, hidden until its device exists, of the given size and centred on its display. Not
    // resizable by the user. A windowed device of another size later re-centres it, unless the window was
    // put inside another program's (SetWindowEmbedded).
    gfx::HRESULT CreateWindow(const std::string& title, const TWindowIcon* icon = nullptr, int width = 640,
                              int height = 480);
    // The window lies inside a host window, at its top left.
    void SetWindowEmbedded(bool embedded);
    // First call: makes the graphics system (through the back end) and device. Later calls change the back
    // buffer and the full-screen state (lost, then reset callbacks) when they differ. Every reason for a
    // failure is in LastError.
    gfx::HRESULT CreateDevice(const TDeviceSettings& hint);
    const std::string& LastError() const { return m_lastError; }

    // Runs until WM_QUIT. Unless the device presents immediately (D3DPRESENT_INTERVAL_IMMEDIATE),
    // frames follow one another no faster than the display refreshes.
    int MainLoop();
    // Seconds between two refreshes of the window's display (1/60 where the display does not say).
    double GetRefreshPeriod() const;
    void PostQuitMessage(int exitCode);
    // Whether a close request waits in the queue (the window's close button, SDL's quit event, which
    // SIGINT and SIGTERM also become): fetches pending events and looks at them without taking any, so
    // code that keeps the loop from running can tell that it should stop. Main thread only.
    bool IsCloseRequested() const;
    void Shutdown(int exitCode = 0);
    int GetExitCode() const { return m_exitCode; }

    std::shared_ptr<gfx::IGfxDevice> GetDevice() const;
    gfx::IGfxSystem* GetSystem() const { return m_system.get(); }
    const TDeviceSettings& GetDeviceSettings() const { return m_settings; }
    gfx::TGfxSurfaceDesc GetBackBufferSurfaceDesc() const;
    bool IsWindowed() const { return m_settings.pp.Windowed; }
    bool HasWindow() const { return m_window != nullptr; }
    TWindowHandle GetWindow() const;
    bool GetDesktopSize(uint32_t* width, uint32_t* height) const;
    bool IsActive() const { return m_active; }

    double GetTime() const { return m_timer.GetTime(); }
    float GetElapsedTime() const { return m_elapsed; }
    void Pause(bool pauseTime, bool pauseRendering);
    bool IsTimePaused() const { return m_timer.IsStopped(); }
    bool IsRenderingPaused() const { return m_renderingPaused; }

    // For the application's window procedure.
    bool TrackMouseEvent(uint32_t flags);
    void SetCapture();
    void ReleaseCapture();
    void SetFocus();
    // High bit set while the key is held, as of the message being handled.
    int16_t GetKeyState(int virtualKey) const;
    // The pointer in back-buffer pixels (outside the back buffer on a letterbox bar).
    bool GetCursorPos(int32_t* x, int32_t* y) const;
    // WM_TIMER with the id every `milliseconds` while the loop runs; SetTimer again replaces it.
    void SetTimer(uintptr_t id, uint32_t milliseconds);
    void KillTimer(uintptr_t id);

    // One message through the message callback and then the framework's own handling.
    intptr_t Dispatch(const TWindowMessage& message);
    // One pass of the frame: reset a lost device when it can be, frame move, frame render, present.
    void RenderFrame();

private:
    gfx::HRESULT MakeDevice(TDeviceSettings settings);
    gfx::HRESULT ChangeDevice(TDeviceSettings settings);
    void CompleteSettings(TDeviceSettings* settings) const;
    void ApplyWindowMode(const gfx::TGfxPresentParams& pp);
    void UpdatePresentMap();
    gfx::HRESULT CallReset();
    void Fail(const std::string& message);
    void HandleIdle(uint64_t nowMs);
    bool IsPaced() const;

    struct TTimerEntry {
        uintptr_t id;
        uint32_t interval;
        uint64_t due;
    };

    bool m_sdlStarted = false;
    bool m_messageBoxOnError = false;
    bool m_escapeQuits = false;
    bool m_pauseHotkey = true;
    bool m_clipCursor = false;
    bool m_embedded = false;
    TFrameworkCallbacks m_callbacks;
    TGfxBackEnd m_backEnd;
    std::function<void()> m_shutdownHook;
    std::function<void()> m_firstPresentHook;
    void* m_window = nullptr;  // SDL_Window
    std::shared_ptr<gfx::IGfxSystem> m_system;
    mutable std::mutex m_deviceMutex;
    std::shared_ptr<gfx::IGfxDevice> m_device;
    TDeviceSettings m_settings;
    gfx::TGfxPresentParams m_requested;
    bool m_needsReset = false;
    bool m_markedLost = false;
    std::string m_lastError;
    std::unique_ptr<TEventTranslator> m_translator;
    TTimer m_timer;
    float m_elapsed = 0.0f;
    bool m_renderingPaused = false;
    bool m_active = true;
    bool m_quit = false;
    int m_exitCode = 0;
    uint32_t m_quitEvent = 0;
    std::vector<TTimerEntry> m_timers;
    bool m_shutDown = false;
};

}  // namespace shim::app
