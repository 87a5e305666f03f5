// SPDX-License-Identifier: MIT
#include "engine/app/platform_data.h"

#include <thread>
#include <vector>

#include "engine/app/command_line.h"
#include "engine/app/host_link.h"
#include "engine/app/platform.h"
#include "engine/app/window_system.h"
#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/services/portal.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_manager_data.h"
#include "shim/app/clipboard.h"
#include "shim/app/timer.h"
#include "shim/gfx/gl/gl_system.h"
#include "shim/win/folders.h"
#include "shim/win/spawn.h"
#include "shim/win/web_page.h"

#ifndef QN_PROGRAM_VERSION
// Carries out the platform's start-up, display mode, time, link, cursor and sound-pause work. The
// constructor builds the managers and gives the folders provisional values, which SetupFolders may
// replace before it publishes them as settings. SetDisplayMode records the game's size and the
// back buffer's size separately; GetCenteringOffset derives the picture's position from the two,
// and CenterCursor uses it to place the mouse. The cursor's image and visibility are kept as
// members, so they can be set before a device exists and applied once it does.
#define QN_PROGRAM_VERSION ""
#endif

namespace QN50 {

using namespace shim::gfx;

namespace {

std::string ToStd(const TString& text) {
    return std::string(text.CStr(), static_cast<size_t>(text.ByteLength()));
}

// The length test keeps the root folder: "/home/a//" becomes "/home/a", while "/" stays as it is.
// Position -1 is the last character.
TString WithoutTrailingSlash(TString folder) {
    while (folder.ByteLength() > 1 && folder.CharAt(-1) == '/') folder.Erase(-1, 1);
    return folder;
}

TString DataFolder(bool common, const TString& gameName) {
    char buffer[4096];
    return GetDataFolder(common, gameName, buffer, sizeof(buffer)) == 0 ? TString(buffer) : TString();
}

TString DesktopFolder() {
    char buffer[4096];
    return GetDesktopFolder(buffer, sizeof(buffer)) == 0 ? TString(buffer) : TString();
}

// The window icon: a quill nib in the game's colours on a round plate, drawn once.
const shim::app::TWindowIcon& WindowIcon() {
    // Static because the icon keeps a pointer to these pixels and is handed out by reference; the
    // lambda below fills them once, on the first call.
    static uint32_t pixels[32 * 32];
    static const shim::app::TWindowIcon icon = [] {
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Measured from pixel centres and compared squared, which saves the root: the
                // corner pixel gives 240.25 + 240.25 = 480.5, beyond the plate's 240.25, and keeps
                // colour 0.
                const float dx = x + 0.5f - 16.0f, dy = y + 0.5f - 16.0f;
                const float distance = dx * dx + dy * dy;
                uint32_t color = 0;
                if (distance < 15.5f * 15.5f) color = 0xFF2A3B5C;                              // plate
                if (distance < 15.5f * 15.5f && distance > 13.5f * 13.5f) color = 0xFFD8B25A;  // rim
                // The nib: a band along the diagonal, thinning towards the lower left.
                const float along = (x - y) * 0.7071f, across = (x + y - 31) * 0.7071f;
                // Half the band's width is a quarter of across + 10: nothing at -10, 2.5 at 0 and
                // close to 5.5 near 12. The later tests overwrite the colour, so the nib lies over
                // plate and rim.
                if (across > -10.0f && across < 12.0f && along > -(across + 10.0f) * 0.25f &&
                    along < (across + 10.0f) * 0.25f) {
                    color = 0xFFF2EEE4;
                }
                pixels[y * 32 + x] = color;
            }
        }
        return shim::app::TWindowIcon{32, 32, pixels};
    }();
    return icon;
}

}  // namespace

// Levels other than 2, 4 and 6 mean no multisampling: 3 and 8 both give 0.
int32_t FilterMultisampleLevel(int32_t level) {
    return level == 2 || level == 4 || level == 6 ? level : 0;
}

// Stretches the back buffer to the desktop's shape, so that the game's picture can keep its own.
// For 1024 x 768 on a 1920 x 1080 desktop, 1.78 exceeds 1.33 + 0.05 and the width becomes 768 *
// 1920 / 1080 = 1365. For 1280 x 720 on 1280 x 1024 the height grows to 1024 instead. A windowed
// mode or an unknown desktop size (0) returns the size unchanged.
TPoint LetterboxBackBufferSize(int32_t width, int32_t height, bool fullscreen, bool letterbox,
                               uint32_t desktopWidth, uint32_t desktopHeight) {
    TPoint size(width, height);
    if (!fullscreen || !letterbox || desktopWidth == 0 || desktopHeight == 0 || width <= 0 || height <= 0) {
        return size;
    }
    const double desktopAspect = static_cast<double>(desktopWidth) / desktopHeight;
    const double aspect = static_cast<double>(width) / height;
    // The margin of 0.05 ignores small differences: 1366 x 768 on a 1920 x 1080 desktop has nearly
    // the same aspect and is left alone.
    if (desktopAspect > aspect + 0.05) {
        // Multiplied in 64 bits before the division, so the product cannot overflow and the result
        // is cut to whole pixels only once.
        size.x = static_cast<int32_t>(int64_t{height} * desktopWidth / desktopHeight);
    } else if (desktopAspect < aspect - 0.05) {
        size.y = static_cast<int32_t>(int64_t{width} * desktopHeight / desktopWidth);
    }
    return size;
}

// Flattens the path into a single file name: "/opt/Game/run" gives "optgamerun_MUTEX". The lock
// therefore goes by where the program lies, not by the game's title.
TString SingleInstanceName(const TString& programPath) {
    TString name = programPath;
    name.ToLower();
    name.Replace("/", "", kSearchAll);
    name.Replace(":", "", kSearchAll);
    return name + "_MUTEX";
}

TPlatformData::TPlatformData(void*, void*, const TString&, int showCommand, bool allowMultiple)
    : m_showCommand(showCommand), m_framework(std::make_unique<shim::app::TFramework>()) {
    // The program draws through OpenGL; the sound back end is chosen with the sound manager.
    m_framework->SetGfxBackEnd({&shim::gfx::PrepareGlWindowAttributes,
                                [](void* window) { return shim::gfx::OpenGlSystem(window); }});
    GetWindowSystem().CreateWindowManager();
    m_assetManager = std::make_unique<TAssetManager>();
    GetWindowSystem().CreateStringTable();

    m_programFolder = GetConfig("programdir", "");
    m_programPath = GetConfig("exepath", "");
    m_startupFolder = GetConfig("startupdir", "");

    if (!allowMultiple) {
        const TString name = SingleInstanceName(TString(shim::ProgramPath().c_str()));
        // Without a runtime folder the lock lies in the game's own data folder. A lock that cannot be taken
        // at all leaves the check off.
        const TString folder = DataFolder(false, GetConfig("gamename", "Tarnwick Application"));
        m_secondInstance = m_instanceLock.Acquire(ToStd(name), ToStd(folder)) ==
                           shim::TSingleInstanceLock::kHeldElsewhere;
    }

    // The name is appended directly, so m_programFolder has to end in a slash.
    m_assetsFolder = m_programFolder + "assets/";
    m_startTime = shim::app::GetTickMilliseconds();
    // The program folder stands in for the three data folders until SetupFolders runs; a hosted
    // game without the switch tested there keeps it afterwards.
    m_userDataFolder = m_programFolder;
    m_commonDataFolder = m_programFolder;
    m_desktopFolder = m_programFolder;

    m_version = QN_PROGRAM_VERSION;
    m_internalName = GetConfig("internalname", "TarnwickGame");
    m_gameName = GetConfig("gamename", "Tarnwick Application");
}

TPlatformData::~TPlatformData() {
    // The explicit resets fix the order of the teardown, which would otherwise follow the member
    // declarations in reverse.
    m_cursorTexture.reset();
    m_systemCursor.reset();
    m_instanceLock.Release();
    m_events.clear();
    // The platform's teardown has normally deleted these already; not when the program ended before there
    // was a platform.
    if (GetWindowSystem().HasWindowManager()) {
        GetWindowSystem().DeleteWindowManager();
        GetWindowSystem().DeleteStringTable();
    }
    // The framework goes last: the asset manager and the textures above may still speak to its device.
    m_assetManager.reset();
    m_framework.reset();
}

// Lets the asset manager go ahead of this object. The device callbacks test the pointer, so a
// device lost afterwards just skips the sweep, and the destructor's own reset has no effect.
void TPlatformData::DeleteAssetManager() {
    m_assetManager.reset();
}

void TPlatformData::SetupFolders(const TString& gameName) {
    if (!m_hosted || HasPqSwitch()) {
        m_userDataFolder = DataFolder(false, gameName);
        m_commonDataFolder = DataFolder(true, gameName);
        m_desktopFolder = DesktopFolder();
        if (m_commonDataFolder.IsEmpty()) m_commonDataFolder = m_userDataFolder;
        if (m_desktopFolder.IsEmpty()) m_desktopFolder = m_userDataFolder;
    }
    m_userDataFolder = WithoutTrailingSlash(m_userDataFolder);
    m_commonDataFolder = WithoutTrailingSlash(m_commonDataFolder);

    TString folder;
    if (ParseWorkingFolder(GetCommandLine(), &folder)) {
        Log(FormatString("Switching current directory to: %s", folder));
        shim::SetCurrentFolder(ToStd(folder));
    }

    SetConfig("userdata", m_userDataFolder);
    SetConfig("commondata", m_commonDataFolder);
    // This setting names the assets folder, not the current directory that may have been switched
    // above.
    SetConfig("workingdir", m_assetsFolder);
}

void TPlatformData::OnSettingChanged(const TString& key, const TString& value) {
    if (key == TString("viewportscale")) m_viewportScale = value.ToFloat();
}

float TPlatformData::GetViewportScale(bool* hosted) const {
    if (hosted) *hosted = m_hosted;
    return m_viewportScale;
}

// Half of what the back buffer has beyond the game's size: 1365 against 1024 gives (1365 - 1024) /
// 2 = 170. If either direction comes out negative, both offsets are dropped.
TPoint TPlatformData::GetCenteringOffset() const {
    const int32_t x = (m_backBufferWidth - m_width) / 2;
    const int32_t y = (m_backBufferHeight - m_height) / 2;
    if (x < 0 || y < 0) return TPoint();
    return TPoint(x, y);
}

void TPlatformData::SetHosted(bool testHosted) {
    m_hosted = true;
    if (testHosted) m_testHosted = true;
}

void TPlatformData::SetCallbacks(TGameDrawCallback draw, TGameUpdateCallback update, TGameEventCallback event,
                                 TGameShutdownCallback shutdown) {
    m_draw = draw;
    m_update = update;
    m_event = event;
    m_shutdown = shutdown;
}

// ---- display mode

void TPlatformData::SetDisplayMode(int32_t width, int32_t height, bool fullscreen, bool letterbox,
                                   int32_t multisample) {
    // Inside a host's window the game keeps to that window.
    if (m_hostLink) fullscreen = false;
    m_width = width;
    m_height = height;
    m_letterbox = letterbox;
    uint32_t desktopWidth = 0, desktopHeight = 0;
    // Asked for only when letterboxing can apply; otherwise the size stays 0 and
    // LetterboxBackBufferSize returns the game's own size.
    if (fullscreen && letterbox) m_framework->GetDesktopSize(&desktopWidth, &desktopHeight);
    const TPoint backBuffer =
        LetterboxBackBufferSize(width, height, fullscreen, letterbox, desktopWidth, desktopHeight);
    m_backBufferWidth = backBuffer.x;
    m_backBufferHeight = backBuffer.y;

    if (!m_framework->HasWindow()) {
        const TString title = GetConfig("windowtitle", "Tarnwick Application");
        if (Failed(m_framework->CreateWindow(ToStd(title), &WindowIcon(), width, height))) {
            // Without a window there is nothing to make a device for: the program ends.
            m_framework->PostQuitMessage(-1);
            return;
        }
        if (m_hostLink) m_framework->SetWindowEmbedded(m_hostLink->Embed(m_framework->GetWindow()));
        if (shim::audio::ISoundDevice* sound = GetDirectSound()) {
            const int32_t hr = sound->SetCooperativeLevel(m_framework->GetWindow(), shim::audio::DSSCL_PRIORITY);
            if (hr != 0) {
                LogDxError(static_cast<uint32_t>(hr), __FILE__, __LINE__);
                return;
            }
        }
    }

    TRendererImpl* backEnd = TRendererImpl::Get();
    if (backEnd) backEnd->SetScreenSize(width, height);

    shim::app::TDeviceSettings settings;
    settings.pp.BackBufferWidth = static_cast<uint32_t>(m_backBufferWidth);
    settings.pp.BackBufferHeight = static_cast<uint32_t>(m_backBufferHeight);
    settings.pp.BackBufferCount = 1;
    settings.pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    settings.pp.Windowed = !fullscreen;

    // Fewer samples until a device is made with the number asked for; the level is filtered first, so
    // the steps of 2 always end at 0.
    int32_t level = FilterMultisampleLevel(multisample);
    for (;;) {
        settings.pp.MultiSampleType = static_cast<TGfxMultiSampleType>(level);
        const HRESULT hr = m_framework->CreateDevice(settings);
        // Success alone is not enough: the framework's settings must show the requested level too.
        // A request for 6 tries 6, 4, 2 and 0 in turn, and at 0 the loop ends even if the creation
        // failed.
        const bool made = Succeeded(hr) &&
                          static_cast<int32_t>(m_framework->GetDeviceSettings().pp.MultiSampleType) == level;
        if (made || level == 0) break;
        level -= 2;
    }

    if (backEnd) {
        // A new or reset Direct3D device starts from default states, so what the back end
        // remembers as already set no longer holds.
        backEnd->ResetStateCaches();
        backEnd->InvalidateAppliedState();
        backEnd->SetScreenSize(width, height);
    }
    const TGfxSurfaceDesc desc = m_framework->GetBackBufferSurfaceDesc();
    // The reported size replaces the requested one, so GetCenteringOffset works with the real
    // buffer; a size of zero leaves the request in place.
    if (desc.Width > 0 && desc.Height > 0) {
        m_backBufferWidth = static_cast<int32_t>(desc.Width);
        m_backBufferHeight = static_cast<int32_t>(desc.Height);
    }
    m_framework->SetTimer(0, 250);
}

// Width and height are the game's size, not the back buffer's. Fullscreen and multisample are read
// from the framework, so they tell what is in force rather than what was last asked for; without a
// device multisample is 0.
void TPlatformData::GetDisplayMode(int32_t* width, int32_t* height, bool* fullscreen, bool* letterbox,
                                   int32_t* multisample) const {
    if (width) *width = m_width;
    if (height) *height = m_height;
    if (fullscreen) *fullscreen = IsFullscreen();
    if (letterbox) *letterbox = m_letterbox;
    if (multisample) {
        *multisample = m_framework->GetDevice() ? FilterMultisampleLevel(static_cast<int32_t>(
                                                      m_framework->GetDeviceSettings().pp.MultiSampleType))
                                                : 0;
    }
}

bool TPlatformData::IsFullscreen() const {
    if (HasPqSwitch()) return false;
    return !m_framework->IsWindowed();
}

// Repeats the current mode with one value changed. It goes through the platform, whose
// SetDisplayMode holds the renderer lock and keeps the loader paused during the change; without a
// platform nothing happens. The last argument asks for no multisampling.
void TPlatformData::SetFullscreen(bool fullscreen) {
    int32_t width = 0, height = 0;
    bool letterbox = false;
    GetDisplayMode(&width, &height, nullptr, &letterbox, nullptr);
    if (TPlatform* platform = TPlatform::Instance())
        platform->SetDisplayMode(width, height, fullscreen, letterbox, 0);
}

void TPlatformData::SetLetterbox(bool letterbox) {
    int32_t width = 0, height = 0;
    bool fullscreen = false;
    GetDisplayMode(&width, &height, &fullscreen, nullptr, nullptr);
    if (TPlatform* platform = TPlatform::Instance())
        platform->SetDisplayMode(width, height, fullscreen, letterbox, 0);
}

// ---- time, web pages, clipboard

uint32_t TPlatformData::GetTime() const {
    // The acquire pairs with the release in SetDrivenTime, so a thread that sees the flag also
    // sees a time stored before it.
    if (m_timeDriven.load(std::memory_order_acquire)) return m_drivenTime.load(std::memory_order_relaxed);
    // Unsigned subtraction survives a wrap of the tick counter: a start of 0xFFFFFFF0 and a
    // present value of 0x10 give 0x20, or 32 ms. Time spent paused by the host is taken off.
    return shim::app::GetTickMilliseconds() - m_startTime - GetHostPausedTime();
}

void TPlatformData::SetDrivenTime(uint32_t now) {
    // The time goes in before the flag; the other way round, GetTime could switch to the driven
    // clock before it has a value.
    m_drivenTime.store(now, std::memory_order_relaxed);
    m_timeDriven.store(true, std::memory_order_release);
}

void TPlatformData::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool TPlatformData::OpenUrl(const TString& url) {
    // Links come from game content: web pages and mail only, never local files, programs or options.
    const std::string address = shim::WebAddressOfLink(ToStd(url));
    if (address.empty()) {
        Log(FormatString("Not a web address, not opened: %s", url));
        return false;
    }
    // The desktop's handler opens the page; a hosted game may be told to use another program.
    std::string program = "xdg-open";
    if (m_hosted) {
        const TString host = ParseHostProgram(GetCommandLine());
        if (host.NotEmpty()) program = ToStd(host);
    }
    return shim::StartProgram(program, {address});
}

bool TPlatformData::SetClipboardText(const TString& text) {
    return shim::app::SetClipboardText(ToStd(text));
}

TString TPlatformData::GetClipboardText() {
    std::string text;
    if (!shim::app::GetClipboardText(&text)) return TString();
    return TString(text.c_str(), static_cast<int32_t>(text.size()));
}

// ---- cursor and mouse

void TPlatformData::SetCursor(const TTexturePtr& texture, int32_t hotSpotX, int32_t hotSpotY) {
    // A copy, because OnDeviceReset passes m_cursorTexture itself, which is assigned below.
    TTexturePtr image = texture;
    if (!image) {
        if (!m_systemCursor) m_systemCursor = TTexture::Get(TString(kSystemCursorName) + "?alpha");
        image = m_systemCursor;
        hotSpotX = 1;
        hotSpotY = 1;
    }
    m_cursorTexture = image;
    m_cursorHotSpotX = hotSpotX;
    m_cursorHotSpotY = hotSpotY;
    if (TRendererImpl* backEnd = TRendererImpl::Get()) backEnd->SetCursorTexture(image, hotSpotX, hotSpotY);
    // Visibility is sent along with the image, so a change made while there was no device still
    // reaches the next one.
    if (std::shared_ptr<IGfxDevice> device = m_framework->GetDevice()) device->ShowCursor(m_cursorVisible);
}

void TPlatformData::SetCursorVisible(bool visible) {
    if (visible == m_cursorVisible) return;
    m_cursorVisible = visible;
    if (std::shared_ptr<IGfxDevice> device = m_framework->GetDevice()) device->ShowCursor(visible);
}

void TPlatformData::SetMouseMode(int32_t mode) {
    if (mode != 1) return;
    const TPoint screen = GetWindowSystem().GetScreenSize();
    m_mouseCenter = TPoint(screen.x / 2, screen.y / 2);
    const float scale = m_viewportScale;
    // Positions come back through the scale, so the centre they are compared with goes through it too.
    if (scale != 0.0f) {
        // Puts the centre through the same rounding as the positions: with a scale of 0.5, a
        // centre of 401 becomes 200 and then 400. Compared with 401, a resting mouse would seem to
        // have moved by -1.
        m_mouseReferenceCenter =
            TPoint(static_cast<int32_t>(static_cast<int32_t>(m_mouseCenter.x * scale) / scale),
                   static_cast<int32_t>(static_cast<int32_t>(m_mouseCenter.y * scale) / scale));
    } else {
        m_mouseReferenceCenter = m_mouseCenter;
    }
    CenterCursor(m_mouseCenter);
}

void TPlatformData::CenterCursor(TPoint point) {
    TRendererImpl* backEnd = TRendererImpl::Get();
    if (!backEnd) return;
    // Turns game coordinates into back-buffer ones: with an offset of 170 and a scale of 1, x =
    // 512 lands at 682.
    const TPoint offset = GetCenteringOffset();
    backEnd->SetMousePosition(offset.x + static_cast<int32_t>(point.x * m_viewportScale),
                              offset.y + static_cast<int32_t>(point.y * m_viewportScale));
}

void TPlatformData::SetDialogBoxMode(bool on) {
    std::shared_ptr<IGfxDevice> device = m_framework->GetDevice();
    if (!device) return;
    HRESULT hr = device->SetDialogBoxMode(on);
    if (Failed(hr)) {
        Log(FormatString("pd3dDevice->SetDialogBoxMode(%d) failed", on ? 1 : 0));
        TRenderer* renderer = TRenderer::GetInstance();
        // A draw in progress is ended for one more attempt and begun again whatever the outcome,
        // so the caller finds the renderer drawing as before. The second result replaces the first
        // in hr and decides whether the error is logged at the end.
        if (renderer && renderer->IsInDraw()) {
            Log("Trying again while not IN DRAW");
            renderer->EndDraw();
            hr = device->SetDialogBoxMode(on);
            if (Failed(hr)) Log(FormatString("pd3dDevice->SetDialogBoxMode(%d) still failed", on ? 1 : 0));
            renderer->BeginDraw();
        }
    }
    if (Failed(hr)) LogDxError(static_cast<uint32_t>(hr), __FILE__, __LINE__);
}

bool TPlatformData::IsDeviceAvailable() const {
    TRendererImpl* backEnd = TRendererImpl::Get();
    return backEnd && backEnd->IsDeviceReady();
}

void TPlatformData::UpdateSoundPause() {
    // Both reasons are weighed at each call, so becoming active does not start the sound while the
    // device is marked lost, and the end of that mark does not start it in an inactive program.
    if (TSoundManager* sound = GetSoundManager()) sound->SetPaused(!m_active || m_deviceLostPause);
}

}  // namespace QN50
