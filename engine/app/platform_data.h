// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "engine/app/platform_event.h"
#include "engine/base/math.h"
#include "engine/base/random.h"
#include "engine/base/string.h"
#include "engine/render/texture.h"
#include "engine/lua/task_manager.h"
#include "shim/app/framework.h"
#include "shim/win/single_instance.h"

namespace QN50 {

class TAssetManager;
class TPlatformHostLink;

// The game's callbacks (besides init, which EngineMain calls itself).
using TGameEventCallback = bool (*)(TPlatformEvent* event);
using TGameDrawCallback = void (*)();
using TGameUpdateCallback = void (*)(float elapsedSeconds);
using TGameShutdownCallback = void (*)();

// Multisample levels a device may be asked for: 2, 4 and 6 stay, every other level means none.
int32_t FilterMultisampleLevel(int32_t level);

// The back-buffer size of a display mode. Full screen with letterbox widens (or heightens) the back buffer
// to the desktop's aspect when that differs from width / height by more than 0.05, so the drawing area
// keeps its shape and sits centred.
TPoint LetterboxBackBufferSize(int32_t width, int32_t height, bool fullscreen, bool letterbox,
                               uint32_t desktopWidth, uint32_t desktopHeight);

// The single-instance lock name: the program's path, lower-cased, without "/" and ":", + "_MUTEX".
TString SingleInstanceName(const TString& programPath);

// The platform side of the engine: one object, made by EngineMain before anything else and owned by the
// platform facade (TPlatform). It holds the data folders, the single-instance lock, the application
// framework with the window and the device and its callbacks, the game's callbacks, the event queue, the
// per-frame task manager, the random generator, the window manager (through the window system), the asset
// manager and the string table, and carries out what the facade forwards: display mode, cursor,
// clipboard, time and web pages.
//
// Main thread only, except GetTime and Sleep.
class TPlatformData {
public:
    // Sets up the folders' first values, the single-instance lock (unless allowMultiple), the window
    // manager, the asset manager, the string table and the version text. The instance handles and the
    // show command come from the program entry and mean nothing here.
    TPlatformData(void* instance, void* previousInstance, const TString& commandLine, int showCommand,
                  bool allowMultiple);
    ~TPlatformData();

    TPlatformData(const TPlatformData&) = delete;
    TPlatformData& operator=(const TPlatformData&) = delete;

    // Another instance of the program holds the single-instance lock: this one is to end at once.
    bool IsSecondInstance() const { return m_secondInstance; }

    // The data folders for a game name: per-user, shared and desktop (the shared and desktop ones fall
    // back to the per-user one); all three stay the program folder for a game hosted without "-pq=".
    // Then "-wd=" and the settings "userdata", "commondata" and "workingdir".
    void SetupFolders(const TString& gameName);
    const TString& GetUserDataFolder() const { return m_userDataFolder; }
    const TString& GetCommonDataFolder() const { return m_commonDataFolder; }
    const TString& GetDesktopFolder() const { return m_desktopFolder; }
    const TString& GetProgramFolder() const { return m_programFolder; }
    const TString& GetAssetsFolder() const { return m_assetsFolder; }
    const TString& GetStartupFolder() const { return m_startupFolder; }

    TString GetGameName() const { return m_gameName; }
    TString GetVersion() const { return m_version; }
    TString GetInternalName() const { return m_internalName; }

    // "viewportscale" sets the viewport scale; other keys do nothing here.
    void OnSettingChanged(const TString& key, const TString& value);
    float GetViewportScale(bool* hosted = nullptr) const;
    // Where the drawing area sits inside a letterboxed back buffer; (0, 0) without letterbox.
    TPoint GetCenteringOffset() const;

    // Hosting: "-wnd=" and "--axtest" mark the game hosted (and "--axtest" test-hosted).
    void SetHosted(bool testHosted);
    bool IsHosted() const { return m_hosted; }
    bool IsTestHosted() const { return m_testHosted; }
    void SetHostWindow(uintptr_t window) { m_hostWindow = window; }
    // The link to the host window of "-wnd=" (not owned): the game's window is embedded there when made.
    void SetHostLink(TPlatformHostLink* link) { m_hostLink = link; }
    uintptr_t GetHostWindow() const { return m_hostWindow; }

    void SetCallbacks(TGameDrawCallback draw, TGameUpdateCallback update, TGameEventCallback event,
                      TGameShutdownCallback shutdown);
    TGameShutdownCallback GetShutdownCallback() const { return m_shutdown; }

    // Creates the window on first use, then the device at the mode's back-buffer size, asking for fewer
    // samples until a device is made. The caller holds the renderer lock and has paused the loader.
    void SetDisplayMode(int32_t width, int32_t height, bool fullscreen, bool letterbox, int32_t multisample);
    // Each pointer may be null. Full screen is always false with "-pq=".
    void GetDisplayMode(int32_t* width, int32_t* height, bool* fullscreen, bool* letterbox,
                        int32_t* multisample) const;
    bool IsFullscreen() const;
    bool IsLetterbox() const { return m_letterbox; }
    // Re-apply the current mode with the one flag changed and without multisampling.
    void SetFullscreen(bool fullscreen);
    void SetLetterbox(bool letterbox);
    TPoint GetBackBufferSize() const { return TPoint(m_backBufferWidth, m_backBufferHeight); }

    // Engine milliseconds since construction, less the time a portal host kept the game paused; wraps
    // at 2^32. Any thread.
    uint32_t GetTime() const;
    // Test mode: from the first call on, GetTime (and every clock and timed task with it) answers the
    // time last set here, so a test drives the game's time by hand.
    void SetDrivenTime(uint32_t now);
    static void Sleep(uint32_t milliseconds);

    // Opens a web page: with the desktop's URL handler, or when hosted with the program of "-host=" (the
    // same handler without it). No shell is involved. False when nothing could be started.
    bool OpenUrl(const TString& url);

    bool SetClipboardText(const TString& text);
    TString GetClipboardText();

    // The cursor image (null: the built-in system cursor, hot spot (1, 1)) and its hot spot.
    void SetCursor(const TTexturePtr& texture, int32_t hotSpotX, int32_t hotSpotY);
    void SetCursorVisible(bool visible);
    bool IsCursorVisible() const { return m_cursorVisible; }
    const TTexturePtr& GetCursorTexture() const { return m_cursorTexture; }
    TPoint GetCursorHotSpot() const { return TPoint(m_cursorHotSpotX, m_cursorHotSpotY); }
    // Sets the current cursor image and hot spot again (after something else showed its own cursor).
    void ReapplyCursor() { SetCursor(m_cursorTexture, m_cursorHotSpotX, m_cursorHotSpotY); }
    // Mode 1 (relative) centres the cursor on the root screen.
    void SetMouseMode(int32_t mode);
    int32_t GetMouseMode() const { return m_mouseMode; }
    void StoreMouseMode(int32_t mode) { m_mouseMode = mode; }
    // Moves the cursor to a point in back-buffer units.
    void CenterCursor(TPoint point);
    void SetDialogBoxMode(bool on);
    bool IsDeviceAvailable() const;

    // ---- Input (window_proc.cpp) ----
    // The framework's message callback: turns window messages into events.
    intptr_t MsgProc(shim::app::TWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                     bool* handled);
    // An event at the point (kCurrentCursorPosition: the cursor's position now): queued for the next
    // frame, or delivered at once to the game; a refused event, or one arriving while the platform or
    // the window manager is missing, posts a quit with exit code 0.
    void PostEvent(int32_t type, int32_t param, int32_t extra, TPoint point, bool queue);
    void PostKeyEvent(int virtualKey, bool down, int32_t modifiers, bool queue);
    // Queues an activation event when the state changes and recomputes the sound pause.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    size_t GetQueuedEventCount() const { return m_events.size(); }

    // ---- Framework callbacks (platform_callbacks.cpp) ----
    // Registers them all with the framework, and the shutdown hook that sets "shutdown" to "1".
    void RegisterFrameworkCallbacks();
    bool IsDeviceAcceptable(const shim::gfx::TGfxCaps& caps, shim::gfx::TGfxFormat adapterFormat,
                            shim::gfx::TGfxFormat backBufferFormat, bool windowed);
    bool ModifyDeviceSettings(shim::app::TDeviceSettings* settings);
    shim::gfx::HRESULT OnDeviceCreated();
    shim::gfx::HRESULT OnDeviceReset();
    void OnDeviceLost();
    void OnDeviceDestroyed();
    void OnFrameMove(float elapsedSeconds);
    void OnFrameRender(shim::gfx::IGfxDevice* device);
    void OnDeviceMarkedLost();

    shim::app::TFramework& GetFramework() { return *m_framework; }
    TRandom& GetRandom() { return m_random; }
    TTaskManager& GetTaskManager() { return m_taskManager; }
    TAssetManager* GetAssetManager() const { return m_assetManager.get(); }
    void DeleteAssetManager();

private:
    void UpdateSoundPause();
    void DeliverQueuedEvents();
    TPoint CursorPosition() const;
    int32_t KeyModifiers() const;
    bool AltEnterAllowed() const;

    // Input handlers (window_proc.cpp).
    void OnChar(uint32_t code);
    void OnSysKeyDown(uintptr_t wParam, intptr_t lParam);
    void OnSysKeyUp(uintptr_t wParam, intptr_t lParam);
    void OnKeyDown(uintptr_t wParam, intptr_t lParam);
    void OnMouseMove(uintptr_t wParam);
    void OnButtonDown(uint32_t message, uintptr_t wParam);
    void OnButtonUp(uint32_t message, uintptr_t wParam);
    void OnMouseLeave(uintptr_t wParam);

    int m_showCommand = 0;
    bool m_hosted = false;
    bool m_testHosted = false;
    float m_viewportScale = 1.0f;
    bool m_cursorVisible = true;
    TPlatformHostLink* m_hostLink = nullptr;
    TTexturePtr m_cursorTexture;
    int32_t m_cursorHotSpotX = 0, m_cursorHotSpotY = 0;
    bool m_active = true;
    bool m_deviceLostPause = false;
    bool m_closingForLua = false;  // the quit after a close request stopped Lua code is posted
    TString m_assetsFolder;
    TString m_programFolder;
    TString m_programPath;
    TString m_userDataFolder;
    TString m_commonDataFolder;
    TString m_desktopFolder;
    TString m_startupFolder;
    uint32_t m_startTime = 0;
    std::atomic<bool> m_timeDriven{false};
    std::atomic<uint32_t> m_drivenTime{0};
    bool m_hoverTracking = false;
    bool m_leaveTracking = false;
    std::unique_ptr<TAssetManager> m_assetManager;
    int32_t m_mouseMode = 0;
    TPoint m_mouseCenter;           // drawing units
    TPoint m_mouseReferenceCenter;  // what cursor positions are compared with in relative mode
    TRandom m_random;
    bool m_letterbox = false;
    int32_t m_width = 0, m_height = 0;
    int32_t m_backBufferWidth = 0, m_backBufferHeight = 0;
    TTaskManager m_taskManager;
    TGameDrawCallback m_draw = nullptr;
    TGameUpdateCallback m_update = nullptr;
    TGameEventCallback m_event = nullptr;
    TGameShutdownCallback m_shutdown = nullptr;
    uintptr_t m_hostWindow = 0;
    std::deque<TPlatformEvent> m_events;
    TTexturePtr m_systemCursor;
    TString m_gameName;
    TString m_version;
    TString m_internalName;
    shim::TSingleInstanceLock m_instanceLock;
    bool m_secondInstance = false;
    uint32_t m_highSurrogate = 0;
    uint32_t m_lastPixelShaderVersion = 0;
    std::unique_ptr<shim::app::TFramework> m_framework;
};

}  // namespace QN50
