// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/player.h"
#include "shim/bass/bass.h"
#include "shim/canvas/fixed_rate_timer.h"
#include "shim/vcl/application.h"
#include "shim/vcl/form.h"

#include <memory>
#include <string>
#include <vector>

namespace shim::canvas {
class TCanvasWindow;
class TCanvasImage;
}  // namespace shim::canvas

namespace zp {

struct TZPIm;

struct TFormOptions {
    // The command line after the program's name.
    std::vector<std::string> Arguments;
    // The program's file name: the scene file is looked for under it.
    std::string ProgramName = "tessaly";
    // Becomes the current folder at the start; empty leaves the current folder.
    std::string ProgramFolder;
    // The timer's clock; nullptr for the system's.
    shim::canvas::IClock* Clock = nullptr;
    // Sound is mixed only when pulled (tests), instead of on the audio device.
    bool PulledAudio = false;
    // The desktop's size; 0 asks the system.
    int DesktopWidth = 0;
    int DesktopHeight = 0;
};

// The player's window and the owner of the run: start-up checks, audio and the window with its canvas,
// the scene file and its document, the splash and logo pictures, and then one fixed-rate timer driving 30
// logic ticks a second (screen, stars, cursor and document processing, music fades, display-mode changes,
// the exit request, hover tests) and at most 35 frames a second. Mouse, keyboard and activation reach the
// elements from here; closing runs the document's exit script and starts the follow-up program.
class TFormMain final : public shim::vcl::TFormEvents, public TPlayerWindow {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    // A splash or logo picture shows this many ticks: fading in up to kFadeInEnd, out from kFadeOutStart.
    static constexpr int kSplashTicks = 100;
    static constexpr int kFadeInEnd = 18;
    static constexpr int kFadeOutStart = 83;
    static constexpr int kLastLogo = 10;
    // The hover test runs every this many ticks when the mouse does not move.
    static constexpr int kHoverTestTicks = 10;

    explicit TFormMain(TFormOptions options);
    ~TFormMain() override;
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    // Checks the machine, opens audio and the window, loads the scene. False when the start ended (the
    // reason was shown or logged): a scene file that is missing, cannot be read or is damaged ends it with
    // a message box over the window, once that is closed.
    bool Create();
    // Runs the message loop until the window closes, then starts the follow-up program when there is one.
    void Run();

    // One logic tick.
    void TimerProcess();
    // One frame: the logic ticks owed, then the frame drawn and shown.
    void TimerTimer();
    // Draws the frame into the back buffer and shows it.
    void RenderFrame();
    // The frame drawn into the back buffer, not presented (RenderFrame is this and the swap): what the back
    // buffer then holds is this frame, whatever the swap chain keeps.
    void DrawFrame();
    // Draws the frame's content (the splash sequence or the scene).
    void DeviceRender();
    // Makes the display mode match the full-screen flag and rebuilds the media.
    void FlWin();
    // Once a second: an active window whose timer stopped gets it back.
    void Timer1Timer();
    // Closes the window (FormClose runs).
    void Close() { form_.Close(); }
    bool Closed() const { return form_.Closed(); }

    // --- The form's handlers.
    void FormMouseDown(shim::vcl::TMouseButton button, shim::vcl::TShiftState shift, int x, int y) override;
    void FormMouseMove(shim::vcl::TShiftState shift, int x, int y) override;
    void FormMouseUp(shim::vcl::TMouseButton button, shim::vcl::TShiftState shift, int x, int y) override;
    void FormKeyDown(uint16_t& key, shim::vcl::TShiftState shift) override;
    void WMChar(uint32_t wParam) override;
    void WMActivate(bool active, bool minimized) override;
    void WMActivateApp(bool active) override;
    void WMKillFocus() override;
    void FormClose() override;
    void FormPaint() override;

    // --- What the document asks of the window.
    void ApplyDisplaySettings() override;
    void ShowSystemCursor(bool show) override;
    void PresentFrame() override;
    int DesktopWidth() override;

    TZPPlayer& Player() { return player_; }
    shim::canvas::TCanvasWindow* Window() { return window_.get(); }
    shim::canvas::TFixedRateTimer& Timer() { return timer_; }
    shim::bass::TBass& Bass() { return bass_; }
    shim::vcl::TForm& Form() { return form_; }
    // The splash sequence: its index (-1 once it is over) and the ticks the current picture has shown.
    int SplashIndex() const { return splashIndex_; }
    int SplashTick() const { return splashTick_; }
    bool DeviceReady() const { return deviceReady_; }

private:
    bool DeviceInitialize();
    void SplashProcess();
    void NextSplashPicture();
    void EndSplash();
    void DrawSplash();
    void DrawScene();
    void HoverTest(int32_t x, int32_t y);
    void GetDesktop(int& width, int& height) const;
    void CentreWindow(bool vertically);
    void SetTimerRunning(bool on);

    TFormOptions options_;
    TZPPlayer player_;
    shim::canvas::TSteadyClock steadyClock_;
    shim::canvas::TFixedRateTimer timer_;
    shim::bass::TBass bass_;
    std::unique_ptr<shim::canvas::TCanvasWindow> window_;
    shim::vcl::TForm form_;
    shim::vcl::TApplication app_;
    bool running_ = false;
    bool deviceReady_ = false;
    // Why the scene cannot be played; empty when it can.
    std::string sceneError_;
    int hoverCounter_ = 0;
    // The splash and logo sequence.
    int splashIndex_ = 0;
    int splashTick_ = 0;
    bool logoPhase_ = false;
    bool stretch_ = true;
    bool initDone_ = false;
    bool shown_ = false;
    TZPIm* splashPicture_ = nullptr;
    std::shared_ptr<shim::canvas::TCanvasImage> fillOf_;  // the picture whose top-left pixel is fillColour_
    uint32_t fillColour_ = 0;
};

}  // namespace zp
