// SPDX-License-Identifier: MIT
#include "player/main/form_main.h"

#include "player/elements/shape.h"
#include "player/levels/level_functions.h"
#include "player/main/startup.h"
#include "player/media/image_cache.h"
#include "player/media/sound_player.h"
#include "player/scene/code_page.h"
#include "player/scene/db.h"
#include "player/script/wide_text.h"
#include "shim/canvas/canvas_window.h"
#include "shim/log/log.h"
#include "shim/vcl/message_box.h"
#include "shim/win/folders.h"
#include "shim/win/ini_file.h"

#include <cctype>
#include <filesystem>

namespace zp {

using shim::vcl::TMouseButton;
using shim::vcl::TShiftState;

namespace {

// Brings the player up, keeps it running and takes it down. Create checks the desktop and the
// audio library, makes the window and loads the scene; Run then pumps messages and lets the
// fixed-rate timer call TimerTimer for frames and TimerProcess for logic ticks. While splashIndex_
// is 0 or more, ticks and drawing serve the splash pictures, afterwards the scene. The mouse
// handlers leave position and button flags in player_, where ticks and drawing read them. With the
// timer off, mouse and character input is ignored. FormClose runs the exit script before the
// document is freed.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kNoBlend = 1;
constexpr uint32_t kAlphaBlend = 1284;

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Members are made in the order of their declaration, so options_ is already filled when timer_
// reads the clock from it, and steadyClock_ exists before the timer that may use it.
TFormMain::TFormMain(TFormOptions options)
    : options_(std::move(options)),
      player_({&RegisterLevelFunctions}),
      timer_(options_.Clock ? *options_.Clock : steadyClock_, kLogicTicksPerSecond, 35),
      form_(*this),
      app_(form_) {
    timer_.OnProcess = [this] { TimerProcess(); };
    timer_.OnTimer = [this] { TimerTimer(); };
    player_.OnTimerReset = [this] { timer_.Reset(); };
    player_.SetWindow(this);
}

// player_ is declared before bass_ and window_, so it is destroyed after them. Freeing the
// document here lets its elements go while canvas and sound still exist.
TFormMain::~TFormMain() {
    player_.SetWindow(nullptr);
    player_.FreeDocument();
}

// The sizes from the options count only when both are positive: 1920 by 0 asks the window for
// both. Without a window, or when it gives no answer, the player's own 1024 by 768 stands in, so
// the caller gets a usable size in each case.
void TFormMain::GetDesktop(int& width, int& height) const {
    width = options_.DesktopWidth;
    height = options_.DesktopHeight;
    if (width > 0 && height > 0) return;
    if (!window_ || !window_->GetDesktopSize(&width, &height)) {
        width = kWidth;
        height = kHeight;
    }
}

int TFormMain::DesktopWidth() {
    int w, h;
    GetDesktop(w, h);
    return w;
}

// --- Start.

bool TFormMain::Create() {
    std::string error;
    shim::canvas::TWindowOptions wo;
    wo.width = kWidth;
    wo.height = kHeight;
    // Made before the desktop is measured, because GetDesktop asks the window. A failure is not
    // reported yet; the checks in between run without a window too.
    window_ = shim::canvas::TCanvasWindow::Create(wo, &error);
    int desktopW, desktopH;
    GetDesktop(desktopW, desktopH);
    // A square desktop passes, and so does the 1024 by 768 fallback used when there is no window.
    if (desktopW < desktopH) {
        shim::vcl::ShowMessageBox("Not accept portrait mode!", "Error", shim::vcl::EMessageKind::Error);
        return false;
    }
    player_.TestMode = !options_.Arguments.empty() && Upper(options_.Arguments[0]) == "/TESTMODE";
    if (shim::bass::TBass::GetVersion() != 0x20002) {
        shim::vcl::ShowMessageBox("BASS version 2.2 was not loaded!", "Error", shim::vcl::EMessageKind::Error);
        return false;
    }
    // A device that does not open leaves the sound muted; the scene plays on.
    const bool audio = options_.PulledAudio ? bass_.InitPulled(44100) : bass_.Init(44100);
    if (!audio) shim::Log("Audio output could not be opened; sound is muted");
    // The window test must come first, since DeviceInitialize uses window_ unchecked. A scene that
    // cannot be played does not fail this step: it leaves its reason in sceneError_, to be shown
    // once the window is visible.
    if (!window_ || !DeviceInitialize()) {
        if (!window_) shim::Log("The window cannot be made: %s", error.c_str());
        shim::vcl::ShowMessageBox("Failed initializing Asphyre device!", "Error", shim::vcl::EMessageKind::Error,
                                  window_.get());
        form_.Close();
        return false;
    }
    CentreWindow(false);
    window_->Show();
    window_->Raise();
    if (!sceneError_.empty()) {
        // Nothing to play: the reason is shown over the window, and the player ends when it is closed.
        shim::vcl::ShowMessageBox(sceneError_, "Error", shim::vcl::EMessageKind::Error, window_.get());
        // deviceReady_ is still false here, so FormClose runs no exit script and only ends the
        // application; the destructor frees the document.
        form_.Close();
        return false;
    }
    window_->WarpCursor(kWidth / 2, kHeight / 2);
    return true;
}

// Needs a window. Without the vertical flag the top edge stays where it is. On a desktop of 3840
// by 1080, 3840 is more than 2160, so w is 1920, and a window 1040 wide gets left = 440.
void TFormMain::CentreWindow(bool vertically) {
    int desktopW, desktopH, outerW, outerH, left, top;
    GetDesktop(desktopW, desktopH);
    window_->GetOuterSize(&outerW, &outerH);
    window_->GetPosition(&left, &top);
    // Two screens side by side: the window goes to the middle of the first.
    const int w = desktopW > 2 * desktopH ? desktopW / 2 : desktopW;
    left = (w - outerW) / 2;
    if (vertically) top = (desktopH - outerH) / 2;
    window_->SetPosition(left, top);
}

bool TFormMain::DeviceInitialize() {
    form_.Attach(window_.get());
    player_.AttachMedia(window_->Canvas(), bass_);
    int desktopW, desktopH, outerW, outerH;
    GetDesktop(desktopW, desktopH);
    window_->GetOuterSize(&outerW, &outerH);
    // A desktop exactly as wide as the window is enough, but it must be higher than the window:
    // 797 lines do not hold an outer height of 797. FlWin then forces full screen.
    player_.ScreenTooSmall = desktopW < outerW || desktopH <= outerH;
    // The error file stays in the program folder, even where the scene file is found elsewhere.
    std::filesystem::path programFolder =
        options_.ProgramFolder.empty() ? shim::CurrentFolder() : options_.ProgramFolder;
    std::error_code ec;
    // Has to happen before the current folder changes below, or a relative folder would be
    // resolved against the wrong place.
    if (programFolder.is_relative())
        programFolder = std::filesystem::absolute(programFolder, ec).lexically_normal();
    player_.SetProgramFolder(programFolder.string());
    if (!options_.ProgramFolder.empty() && !shim::SetCurrentFolder(options_.ProgramFolder))
        shim::Log("The program folder %s cannot be made current", options_.ProgramFolder.c_str());
    // Searches the current folder, so it must follow the change of folder. It may move the current
    // folder itself, which is why the message below asks for the folder again.
    const std::string scene = FindSceneFile(options_.ProgramName);
    TZPDB& doc = player_.NewDocument();
    // Stays off while the scene is read and goes on only when the scene has proved good; the error
    // returns below leave it off.
    player_.SetLoadNow(false);
    if (scene.empty()) {
        sceneError_ = "No scene file (*.zpv) was found in " + shim::CurrentFolder() + ".";
        return true;
    }
    if (!doc.LoadScene(scene)) {
        sceneError_ = "The scene file " + scene + " cannot be found or read.";
        return true;
    }
    if (doc.LoadReport().Damaged > 0) {
        sceneError_ = "The scene file " + scene + " is damaged (" + doc.LoadReport().FirstDamage + ").";
        return true;
    }
    std::string title = doc.GetText("Title");
    if (title.empty()) title = doc.IdText();
    window_->SetTitle(doc.UnicodeMode() ? Utf8FromWide(WideFromProgramText(title)) : Utf8FromAnsi(title));
    player_.SetLoadNow(true);
    player_.CurrentScreen = doc.ElementByKey(doc.InitScreen());
    // Set last, on success only. Until then TimerTimer, WMActivate and Timer1Timer return at once,
    // and FormClose skips the exit script.
    deviceReady_ = true;
    timer_.Reset();
    SetTimerRunning(true);
    return true;
}

void TFormMain::SetTimerRunning(bool on) {
    timer_.SetEnabled(on);
    timer_.Reset();
}

// --- Run.

void TFormMain::Run() {
    // While this is set, TimerProcess pumps messages within a tick as well, so input is taken
    // between the ticks of one frame. Ticks driven without Run leave the messages alone.
    running_ = true;
    app_.SetTimer(1000, [this] { Timer1Timer(); });
    app_.Run([this] { timer_.Idle(); });
    running_ = false;
    StartFollowUpProgram();
}

void TFormMain::TimerProcess() {
    ++player_.Tick;
    // During the splash nothing below runs: no element processing, no music fade, no display-mode
    // change and no exit request.
    if (splashIndex_ >= 0) {
        SplashProcess();
        return;
    }
    if (running_) {
        app_.ProcessMessages();
        // A message just handled may have closed the window, and FormClose frees the document. For
        // that reason the document is fetched only after this test.
        if (form_.Closed()) return;
    }
    TZPDB* doc = player_.Document();
    if (!doc) return;
    TSoundPlayer* sounds = player_.Sounds();
    // With a loading screen, that element alone is processed and the flag is not cleared here.
    // Without one, the media are reloaded in a single call and normal processing resumes with the
    // next tick.
    if (player_.LoadingPending) {
        if (TZPElement* loading = doc->ElementByKey(doc->LoadingScreen())) {
            loading->Process();
        } else {
            doc->ReloadMedia();
            player_.LoadingPending = false;
        }
        if (sounds) sounds->UpdateMusicFade();
        return;
    }
    if (player_.CurrentScreen) player_.CurrentScreen->Process();
    player_.Stars().Update();
    if (player_.CursorElement) player_.CursorElement->Process();
    doc->Process();
    if (sounds) sounds->UpdateMusicFade();
    // Equal values mean a mismatch: both true is full screen wanted but windowed, both false is a
    // window wanted but full screen. Scripts can thus just set the flag and leave the switch to
    // this line.
    if (window_ && player_.FullScreen == window_->Windowed()) FlWin();
    if (player_.ExitRequest) {
        form_.Close();
        return;
    }
    // Elements can move under a resting mouse. With 30 ticks a second this finds them three times
    // a second, and the hovered element gets its MouseMove each time.
    if (++hoverCounter_ >= kHoverTestTicks) {
        hoverCounter_ = 0;
        if (player_.CurrentScreen) HoverTest(player_.MouseX, player_.MouseY);
    }
}

// --- The splash and logo sequence.

void TFormMain::SplashProcess() {
    TZPDB* doc = player_.Document();
    TZPElement* screen = player_.CurrentScreen;
    // Index 0 means that no picture has been chosen yet, so the very first tick goes straight to
    // NextSplashPicture. After that a picture counts 100 ticks, and the tick after those moves on.
    if (splashTick_ < kSplashTicks && splashIndex_ > 0) {
        ++splashTick_;
        // At tick 18 the fade-in has reached full opacity, so slow work does not interrupt it. One
        // step is done per logo: the first runs Init and loads the screen, the second shows it.
        if (logoPhase_ && splashTick_ == kFadeInEnd) {
            if (!initDone_) {
                // The first logo hides the scene's initialisation.
                if (doc) doc->Init();
                if (screen) screen->LoadResources();
                initDone_ = true;
            } else if (!shown_) {
                if (screen) screen->Show();
                shown_ = true;
            }
        }
    } else if (splashIndex_ >= kLastLogo) {
        EndSplash();
    } else {
        NextSplashPicture();
    }
}

void TFormMain::NextSplashPicture() {
    TImageCache* images = player_.Images();
    auto hasTexture = [&](TZPIm* entry) { return images && entry && images->GetImTexture(entry); };
    if (!logoPhase_) {
        bool found = false;
        // The splash pictures run backwards: index 1 looks for splash2.jpg, index 2 for
        // splash1.jpg. Missing ones are skipped in the same call.
        while (!found && splashIndex_ < 2) {
            ++splashIndex_;
            const std::string picture = "fsdata\\splash" + std::to_string(3 - splashIndex_) + ".jpg";
            splashPicture_ = images ? images->LoadOptionalImage(picture) : nullptr;
            found = hasTexture(splashPicture_);
        }
        // Nothing left in this phase: the index starts again for the logos, and the block below
        // looks for the first of them in the same call. Logos are drawn at their own size, not
        // stretched.
        if (!found) {
            stretch_ = false;
            logoPhase_ = true;
            splashIndex_ = 0;
        }
    }
    if (logoPhase_) {
        bool found = false;
        // Gaps in the numbering are skipped. When no further logo exists the index ends at 10 with
        // no picture; that still lasts 100 ticks, so the work at tick 18 is done even without a
        // single logo file.
        while (!found && splashIndex_ < kLastLogo) {
            ++splashIndex_;
            const std::string n = std::to_string(splashIndex_);
            splashPicture_ = images ? images->LoadOptionalImage("logos\\logo" + n + ".jpg") : nullptr;
            if (TSoundPlayer* sounds = player_.Sounds()) sounds->PlaySound("logo" + n + ".mp3", 100);
            found = hasTexture(splashPicture_);
        }
    }
    splashTick_ = 0;
    timer_.Reset();
}

void TFormMain::EndSplash() {
    TZPDB* doc = player_.Document();
    TZPElement* screen = player_.CurrentScreen;
    // A scene saved with its state starts from that state, without its init scripts.
    if (!initDone_ && doc && !doc->HasFileVars()) doc->Init();
    // Show is left over when tick 18 came only once in the logo phase, as with no logo files at
    // all: that one pass went to Init.
    if (!shown_ && screen) {
        screen->LoadResources();
        screen->Show();
    }
    timer_.Reset();
    // From here on ticks, drawing and mouse presses go to the scene. The two lines after it let go
    // of the last picture; fillOf_ would otherwise keep its texture alive.
    splashIndex_ = -1;
    splashPicture_ = nullptr;
    fillOf_.reset();
    // Every sound still playing (the logo's) ends.
    bass_.Stop();
    bass_.Start();
}

void TFormMain::DrawSplash() {
    TImageCache* images = player_.Images();
    if (!images || !splashPicture_) return;
    std::shared_ptr<shim::canvas::TCanvasImage> picture = images->GetImTexture(splashPicture_);
    if (!picture) return;
    shim::canvas::ICanvas& canvas = window_->Canvas();
    // Ticks 0 to 17 rise by 15 each, reaching 255 at 17; tick 18 stays at 255. The way down starts
    // at 1500 - 15 * 83 = 255 and reaches 0 at tick 100, so there is no jump at either end.
    int alpha = 255;
    if (splashTick_ < kFadeInEnd)
        alpha = 15 * splashTick_;
    else if (splashTick_ >= kFadeOutStart)
        alpha = 1500 - 15 * splashTick_;
    alpha = std::clamp(alpha, 0, 255);
    // The pixels are read once per picture, not once per frame. Holding the picture in fillOf_
    // also keeps its address from being reused, so the comparison cannot take a new picture for
    // the old one.
    if (fillOf_ != picture) {
        std::vector<shim::canvas::TArgb> pixels;
        fillColour_ = canvas.ReadPattern(*picture, 0, pixels) && !pixels.empty() ? pixels[0] : kBlack;
        fillOf_ = picture;
    }
    // Opaque and in the picture's own corner colour, so a centred logo has no visible edge where
    // its border is plain. The picture fades in and out over this colour.
    canvas.FillRect(0, 0, kWidth, kHeight, fillColour_, kNoBlend);
    // White leaves the picture's colours alone and carries only the opacity: tick 10 gives 150,
    // hence 0x96FFFFFF.
    const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | 0xFFFFFF;
    const float w = static_cast<float>(picture->PatternWidth());
    const float h = static_cast<float>(picture->PatternHeight());
    // The centring uses whole-number division before the conversion to float, which keeps the
    // picture on whole pixels: a width of 801 gives left = 223 / 2 = 111.
    const shim::canvas::TQuad quad =
        stretch_ ? shim::canvas::RectQuad(0, 0, kWidth, kHeight)
                 : shim::canvas::RectQuad(static_cast<float>((kWidth - picture->PatternWidth()) / 2),
                                          static_cast<float>((kHeight - picture->PatternHeight()) / 2), w, h);
    canvas.DrawPattern(*picture, 0, quad, shim::canvas::Color4(colour), kAlphaBlend);
}

// --- Frames.

void TFormMain::TimerTimer() {
    if (!deviceReady_) return;
    timer_.Process();
    // One of the ticks just run may have closed the window, and with it freed the document;
    // nothing is drawn then.
    if (form_.Closed() || !window_) return;
    RenderFrame();
}

void TFormMain::RenderFrame() {
    if (!window_) return;
    DrawFrame();
    window_->Flip();
}

void TFormMain::DrawFrame() {
    if (!window_) return;
    // Masked shapes on the current screen make their off-screen pictures before the frame.
    if (TZPElement* screen = player_.CurrentScreen; screen && splashIndex_ < 0 && timer_.Enabled()) {
        for (int i = 0; i < screen->ChildCount(); ++i) {
            TZPElement* child = screen->Child(i);
            // The kind must be tested before the cast to TZPShape, and the class before the cast
            // to TZPShapeEff on the next line. Effect shapes without AutoRender are not redrawn
            // here.
            if (!child->IsKindOf("TZPShape") || !static_cast<TZPShape*>(child)->Masked()) continue;
            if (child->IsClass(TZPClassId::ShapeEff) && !static_cast<TZPShapeEff*>(child)->AutoRender()) continue;
            static_cast<TZPShape*>(child)->RenderToTarget();
        }
    }
    window_->Render(kBlack, true, [this] { DeviceRender(); });
}

void TFormMain::PresentFrame() {
    RenderFrame();
}

void TFormMain::DeviceRender() {
    // With the timer stopped, as after a loss of focus, neither splash nor scene is drawn.
    if (!timer_.Enabled()) return;
    if (splashIndex_ >= 0) {
        DrawSplash();
        return;
    }
    DrawScene();
}

void TFormMain::DrawScene() {
    TZPDB* doc = player_.Document();
    if (!doc) return;
    constexpr uint32_t kNoTint = 0xFFFFFFFFu;
    // The current screen is drawn first and the loading screen over it, each through its own range
    // of layers. Stars and cursor are left out until loading is done.
    if (player_.LoadingPending) {
        if (TZPElement* screen = player_.CurrentScreen)
            for (int64_t layer = screen->LayerLow(); layer <= screen->LayerHigh(); ++layer)
                screen->Render(static_cast<int32_t>(layer), kNoTint, 0, 0);
        if (TZPElement* loading = doc->ElementByKey(doc->LoadingScreen()))
            for (int64_t layer = loading->LayerLow(); layer <= loading->LayerHigh(); ++layer)
                loading->Render(static_cast<int32_t>(layer), kNoTint, 0, 0);
        return;
    }
    if (TZPElement* screen = player_.CurrentScreen) {
        // The 64-bit counter lets the loop end even when the top layer is the largest 32-bit
        // value. Stars follow the elements of the same layer, so elements of higher layers cover
        // them.
        for (int64_t layer = doc->LayerLow(); layer <= doc->LayerHigh(); ++layer) {
            screen->Render(static_cast<int32_t>(layer), kNoTint, 0, 0);
            doc->DrawStars(static_cast<int32_t>(layer));
        }
    }
    doc->DrawStars(1000);
    // Drawn last, so the cursor element lies over the whole scene; the mouse position is passed as
    // its offset.
    if (TZPElement* cursor = player_.CursorElement)
        for (int64_t layer = cursor->LayerLow(); layer <= cursor->LayerHigh(); ++layer)
            cursor->Render(static_cast<int32_t>(layer), kNoTint, player_.MouseX, player_.MouseY);
}

// --- Mouse.

void TFormMain::HoverTest(int32_t x, int32_t y) {
    TZPDB* doc = player_.Document();
    if (!doc) return;
    TZPElement* candidate = doc->ElementAt(player_.CurrentScreen, x, y, 0);
    TZPElement* hover = player_.HoverElement;
    // While a button is held, a hovered element with MsKeep keeps the mouse even when the pointer
    // leaves it, which makes dragging possible. The old element gets MouseOut before the new one
    // gets MouseIn.
    if (!(player_.ButtonHeld && hover && hover->MsKeep()) && candidate != hover) {
        if (hover) hover->MouseOut();
        player_.HoverElement = candidate;
        if (candidate) candidate->MouseIn();
    }
    // Read again rather than taken from candidate, because MouseOut and MouseIn may have changed
    // the hovered element or the document.
    if (player_.HoverElement) player_.HoverElement->MouseMove();
    if (TZPDB* d = player_.Document()) d->MouseMove();
}

void TFormMain::FormMouseMove(TShiftState, int x, int y) {
    if (!timer_.Enabled() || player_.LoadingPending) return;
    // The differences must be taken before the stored position is overwritten below.
    player_.MouseDX = x - player_.MouseX;
    player_.MouseDY = y - player_.MouseY;
    player_.MouseX = x;
    player_.MouseY = y;
    if (player_.CurrentScreen) HoverTest(x, y);
}

void TFormMain::FormMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (!timer_.Enabled()) return;
    if (splashIndex_ >= 0) {
        // A press skips to the fade-out of the picture shown.
        if (splashTick_ > kFadeInEnd && splashTick_ < kFadeOutStart) splashTick_ = kFadeOutStart;
        return;
    }
    if (player_.LoadingPending) return;
    player_.MouseX = x;
    player_.MouseY = y;
    // Small elements with a press script are found a little beside the pointer too.
    static constexpr int kProbes[9][2] = {{0, 0},  {-2, -2}, {-2, 0}, {-2, 2}, {0, -2},
                                          {0, 2},  {2, -2},  {2, 0},  {2, 2}};
    // The exact point comes first, then eight points 2 pixels around it; the first element with a
    // press script ends the search. Each probe is a full mouse move, so MouseIn and MouseOut can
    // run on the way.
    for (const auto& probe : kProbes) {
        FormMouseMove(shift, x + probe[0], y + probe[1]);
        const TZPElement* hover = player_.HoverElement;
        if (hover && !hover->Event(evMouseDown).Source.empty()) break;
    }
    player_.RightButton = button == TMouseButton::mbRight;
    TZPElement* hover = player_.HoverElement;
    if (hover) hover->MouseDown();
    // Read after MouseDown, which may have changed the hovered element. FormMouseUp compares with
    // this one.
    player_.PressedElement = player_.HoverElement;
    player_.ButtonHeld = true;
    hover = player_.HoverElement;
    if (TZPDB* doc = player_.Document(); doc && !(hover && hover->NoMsZPDB())) doc->MouseDown();
    // Puts the mouse back on the real point: a press at (100, 50) that hit at (98, 50) has left
    // MouseX at 98 until now. ButtonHeld is already set, so an element with MsKeep stays hovered.
    FormMouseMove(shift, x, y);
}

void TFormMain::FormMouseUp(TMouseButton, TShiftState shift, int x, int y) {
    if (!timer_.Enabled() || player_.LoadingPending) return;
    // Stored before the move, so MouseDX and MouseDY come out as 0 for a release.
    player_.MouseX = x;
    player_.MouseY = y;
    FormMouseMove(shift, x, y);
    TZPElement* hover = player_.HoverElement;
    // A release counts only on the element that took the press; letting go elsewhere sends no
    // MouseUp to either element.
    if (hover && hover == player_.PressedElement) hover->MouseUp();
    hover = player_.HoverElement;
    if (TZPDB* doc = player_.Document(); doc && !(hover && hover->NoMsZPDB())) doc->MouseUp();
    hover = player_.HoverElement;
    // Without a kept element, the flags are cleared first and the hover is tested again. An
    // element with MsKeep stays hovered for now; the next mouse move or periodic hover test
    // releases it, since the flags are cleared below.
    if (!(player_.ButtonHeld && hover && hover->MsKeep())) {
        player_.ButtonHeld = player_.RightButton = false;
        FormMouseMove(shift, x, y);
    }
    player_.ButtonHeld = player_.RightButton = false;
}

// --- Keyboard.

void TFormMain::FormKeyDown(uint16_t& key, TShiftState shift) {
    constexpr TShiftState kModifiers = shim::vcl::ssShift | shim::vcl::ssAlt | shim::vcl::ssCtrl;
    // Alt must be the only modifier: Ctrl+Alt+Enter does not switch. The key goes on to the
    // document in either case.
    if (key == 13 && (shift & kModifiers) == shim::vcl::ssAlt) {
        player_.FullScreen = !player_.FullScreen;
        FlWin();
    }
    if (TZPDB* doc = player_.Document()) doc->KeyDown(key);
}

void TFormMain::WMChar(uint32_t wParam) {
    if (!timer_.Enabled()) return;
    TZPDB* doc = player_.Document();
    if (!doc) return;
    uint32_t code = wParam & 0xFFFF;
    if (code == 255) code = wParam >> 16;
    if (doc->UnicodeMode()) {
        doc->HandleChar(code);
        return;
    }
    const std::string ansi = AnsiFromUtf8(Utf8FromWide(std::u16string(1, static_cast<char16_t>(code))));
    // Through unsigned char, so that characters above 127 arrive as 128 to 255 and not as negative
    // values. A character without an ANSI form gives an empty string and is dropped.
    if (!ansi.empty()) doc->HandleChar(static_cast<unsigned char>(ansi[0]));
}

// --- Activation.

void TFormMain::WMActivate(bool active, bool minimized) {
    if (!deviceReady_) return;
    // An active but minimized window counts as inactive: timer and sound stop.
    if (active && !minimized) {
        SetTimerRunning(true);
        bass_.Start();
        if (TZPDB* doc = player_.Document()) doc->RunEvent(doc->ExChangeRes(), "ms_ChRes");
    } else {
        timer_.SetEnabled(false);
        bass_.Pause();
    }
}

void TFormMain::WMActivateApp(bool active) {
    SetTimerRunning(active);
    if (active)
        bass_.Start();
    else
        bass_.Pause();
}

// There is no matching handler for regained focus; an activation message or the check in
// Timer1Timer starts things again.
void TFormMain::WMKillFocus() {
    SetTimerRunning(false);
    bass_.Pause();
}

void TFormMain::Timer1Timer() {
    if (!deviceReady_ || timer_.Enabled() || !window_ || !window_->Focused() || window_->Minimized()) return;
    SetTimerRunning(true);
    bass_.Start();
    if (TZPDB* doc = player_.Document()) doc->RunEvent(doc->ExChangeRes(), "ms_ChRes");
}

// --- Display mode.

void TFormMain::ApplyDisplaySettings() {
    if (!window_) return;
    window_->SetWindowed(!player_.FullScreen);
    // Asks the window for its real state instead of trusting the flag, so border and stacking fit
    // the mode it actually took.
    if (window_->Windowed()) {
        window_->SetAlwaysOnTop(false);
        window_->SetBordered(true);
        CentreWindow(true);
    } else {
        window_->SetBordered(false);
        window_->SetAlwaysOnTop(true);
    }
}

void TFormMain::FlWin() {
    if (player_.ScreenTooSmall) player_.FullScreen = true;
    // Saved before test mode overrides the flag: with "/TESTMODE" and full screen wanted, the file
    // gets "1" while the window stays a window.
    if (TZPDB* doc = player_.Document(); doc && doc->Settings())
        doc->Settings()->WriteString("Def", "FS", player_.FullScreen ? "1" : "0");
    if (player_.TestMode) player_.FullScreen = false;
    if (!window_ || window_->Windowed() == !player_.FullScreen) return;
    // No tick or scene drawing may run while the window changes and the media are rebuilt;
    // SetTimerRunning below starts the timer again.
    timer_.SetEnabled(false);
    window_->SetWindowed(!player_.FullScreen);
    if (window_->Windowed()) {
        int desktopW, desktopH, outerW, outerH;
        GetDesktop(desktopW, desktopH);
        window_->GetOuterSize(&outerW, &outerH);
        // The outer size with its border is known only after the switch to windowed, hence the
        // test here and the way back. ScreenTooSmall then makes later calls choose full screen
        // from the start.
        if (desktopW <= kWidth || desktopH <= outerH) {
            // The desktop cannot hold the window: full screen it stays.
            player_.ScreenTooSmall = true;
            player_.FullScreen = true;
            window_->SetWindowed(false);
        }
    }
    ApplyDisplaySettings();
    window_->Show();
    window_->Raise();
    // The media are made again for the new mode; the order of their use stays.
    if (TImageCache* images = player_.Images()) images->ReloadTextures();
    if (TZPDB* doc = player_.Document()) {
        doc->ResetLoaded();
        player_.SetLoadNow(true);
        doc->TakePinnedPictures();
    }
    SetTimerRunning(true);
    if (TZPDB* doc = player_.Document()) doc->RunEvent(doc->ExChangeRes(), "ms_ChRes");
}

void TFormMain::ShowSystemCursor(bool show) {
    if (window_) window_->ShowCursor(show);
}

// --- Close.

void TFormMain::FormClose() {
    if (deviceReady_) {
        timer_.SetEnabled(false);
        // The exit script needs the document and the current screen intact, so it runs before both
        // go. The pointer to the screen is cleared before the document is freed, so it is not left
        // pointing at a freed element.
        if (TZPDB* doc = player_.Document()) doc->RunExit();
        player_.CurrentScreen = nullptr;
        player_.FreeDocument();
        player_.HoverElement = nullptr;
    }
    app_.Terminate();
}

void TFormMain::FormPaint() {
    if (window_) window_->Render(kBlack, true, [] {});
}

}  // namespace zp
