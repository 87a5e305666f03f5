// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/scene_host.h"
#include "player/script/script_context.h"
#include "player/script/star_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shim::canvas {
class ICanvas;
}
namespace shim::bass {
class TBass;
}

namespace zp {

class TZPDB;
class TZPElement;

// Logic ticks a second: the speed of the frame loop's timer, which effects and built-ins turn ticks into
// seconds with.
constexpr double kLogicTicksPerSecond = 30;
class TImageCache;
class TSoundPlayer;
class TMediaHost;

// What the document asks of the window it plays in. The defaults serve a player without a window (tests,
// tools): nothing is shown and the desktop has no size.
class TPlayerWindow {
public:
    virtual ~TPlayerWindow() = default;
    // The settings file was read: the window takes the display mode of the full-screen flag.
    virtual void ApplyDisplaySettings() {}
    // The system pointer is shown over the window (or none at all, when the scene draws its own).
    virtual void ShowSystemCursor(bool /*show*/) {}
    // Draws and presents one frame at once (a loading screen shows its progress while pictures load).
    virtual void PresentFrame() {}
    virtual int DesktopWidth() { return 0; }
};

// One running player: the script context with its interpreter pool, the host the built-ins call, the scene
// document, the media, and the state that the main window, the elements and the scripts share (current
// screen, mouse, cursor, flags of loading and saving, volumes, stars). One object instead of process-wide
// variables, so that tests can run players side by side.
class TZPPlayer {
public:
    // The interpreters know the standard built-ins, then whatever `moreFunctions` register (the program
    // adds the level functions).
    explicit TZPPlayer(std::vector<TScriptContext::TRegistrar> moreFunctions = {});
    ~TZPPlayer();
    TZPPlayer(const TZPPlayer&) = delete;
    TZPPlayer& operator=(const TZPPlayer&) = delete;

    TScriptContext& Script() { return script_; }
    TZPSceneHost& Host() { return host_; }
    // The program's folder: while the scene's SaveErr is on, script errors and variable reports are appended
    // to kErrorFileName there. Without it (tools, tests of the scene alone) they are written nowhere.
    void SetProgramFolder(const std::string& folder);

    TZPDB* Document() const { return doc_.get(); }
    // Frees the document, if any, and makes a new empty one.
    TZPDB& NewDocument();
    void FreeDocument();

    // --- Media. Pictures are made on the canvas and sounds play on the audio library; a player without
    // media (nullptr) loads and plays nothing.
    void AttachMedia(shim::canvas::ICanvas& canvas, shim::bass::TBass& bass);
    TImageCache* Images() const { return images_.get(); }
    TSoundPlayer* Sounds() const { return sounds_.get(); }
    shim::canvas::ICanvas* Canvas() const { return canvas_; }
    shim::bass::TBass* Bass() const { return bass_; }

    // Pictures load when they are asked for (on), or are only registered to load later (off).
    bool LoadNow() const;
    void SetLoadNow(bool on);
    // IMFORLOADCOUNT and IMFORLOADPOS: the pictures a screen switch registered, and those loaded so far.
    int32_t ImForLoadCount() const;
    int32_t ImForLoadPos() const;
    void ResetImageLoadCounters();

    // Drops every reference the shared state holds to an element that is going away.
    void Forget(const TZPElement* element);
    // Discards the time the logic timer has gathered (after a long operation).
    void ResetTimer() {
        if (OnTimerReset) OnTimerReset();
    }

    TPlayerWindow& Window() { return window_ ? *window_ : noWindow_; }
    void SetWindow(TPlayerWindow* window) { window_ = window; }

    // --- Shared state.
    TZPElement* CurrentScreen = nullptr;
    TZPElement* CursorElement = nullptr;   // drawn at the mouse position; the special name CURSOR
    TZPElement* HoverElement = nullptr;    // under the mouse
    TZPElement* PressedElement = nullptr;  // the hover element at the last button press
    TZPElement* PendingScreen = nullptr;   // shown when the screen switch under way completes
    TZPElement* FocusedText = nullptr;     // the text element typed characters go to
    int32_t MouseX = 0, MouseY = 0;        // client coordinates (MSX, MSY)
    int32_t MouseDX = 0, MouseDY = 0;      // the last mouse move (MSDX, MSDY)
    bool ButtonHeld = false;               // MOUSEDOWN
    bool RightButton = false;              // the last press was the right button
    int32_t KeyDowned = 0;                 // the last key or character code
    // Set while the scene file or the save state is read and while the document initialises.
    bool BulkUpdate = false;
    // A screen switch waits for its pictures.
    bool LoadingPending = false;
    // Moves on when every render target is released: shapes then make theirs again.
    uint32_t RenderTargetGeneration = 0;
    // ExitGame asked to close the window at the next tick.
    bool ExitRequest = false;
    // Logic ticks since the start: the image cache's clock.
    uint32_t Tick = 0;
    // VOLSND and VOLMUZ, 0..100.
    int32_t VolSnd = 100;
    int32_t VolMuz = 50;
    bool SysCursor = false;       // the system pointer shows over the window
    bool FullScreen = false;      // the display mode wanted
    bool ScreenTooSmall = false;  // the desktop cannot hold the window: full screen is forced
    bool TestMode = false;        // "/TESTMODE": window mode is forced
    std::string VendorUrl1, VendorUrl2;
    bool VendorLogo = false;
    // Where settings and the save state live, without a trailing "/"; "." for the program folder. Set from
    // the document's FileRS.
    std::string UserFolder;
    TStarTable& Stars() { return *stars_; }
    // Called by ResetTimer; the frame loop sets it.
    std::function<void()> OnTimerReset;

private:
    TZPSceneHost host_;
    TScriptContext script_;
    std::unique_ptr<TZPDB> doc_;
    std::unique_ptr<TStarTable> stars_;
    shim::canvas::ICanvas* canvas_ = nullptr;
    shim::bass::TBass* bass_ = nullptr;
    std::unique_ptr<TMediaHost> mediaHost_;
    std::unique_ptr<TImageCache> images_;
    std::unique_ptr<TSoundPlayer> sounds_;
    bool loadNow_ = true;
    TPlayerWindow* window_ = nullptr;
    TPlayerWindow noWindow_;
};

}  // namespace zp
