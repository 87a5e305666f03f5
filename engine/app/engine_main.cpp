// SPDX-License-Identifier: MIT
#include "engine/app/engine_main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/app/command_line.h"
#include "engine/app/host_link.h"
#include "engine/app/platform.h"
#include "engine/app/window_system.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/base/startup_phase.h"
#include "engine/files/file_system.h"
#include "engine/files/settings_file.h"
#include "engine/lua/lua_watchdog.h"
#include "engine/model/container_file.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/services/dll_game_state.h"
#include "engine/services/game_state.h"
#include "engine/services/portal.h"
#include "engine/sound/sound_manager.h"
#include "shim/app/timer.h"
#include "shim/display/display_loss.h"
#include "shim/host/host_window.h"
#include "shim/win/library.h"
#include "shim/win/machine.h"

namespace QN50 {

namespace {

// The test hook library stays loaded while EngineMain runs: the command line it supplied may live in it.
class TTestHookLibrary {
public:
    void Call(const char** commandLine) {
        // Only from the program's own folder: a bare name would be looked for along the library path.
        const TString folder = GetConfig("programdir", "");
        if (folder.IsEmpty() || folder.CharAt(0) != '/') return;
        const TString path = folder + kTestHookLibrary;
        // Normally there is none; one that is there but does not load is worth a line in the log.
        std::error_code error;
        if (!std::filesystem::exists(path.CStr(), error)) return;
        if (!m_library.Open(path.CStr())) {
            Log(FormatString("Test hook %s not loaded: %s", path, m_library.Error().c_str()));
            return;
        }
        auto hook = m_library.Function<TTestHook>(kTestHookExport);
        if (hook) hook(commandLine);
    }

private:
    shim::Library m_library;
};

// The back end reaches the device and the display through the framework and the platform data.
void ConnectRenderer(TPlatformData* data) {
    TRenderer::Get();
    TRendererImpl* backEnd = TRendererImpl::Get();
    if (!backEnd) return;
    shim::app::TFramework* framework = &data->GetFramework();
    TDeviceSource source;
    source.device = [framework] { return framework->GetDevice(); };
    source.system = [framework] { return framework->GetSystem(); };
    source.centeringOffset = [data] { return data->GetCenteringOffset(); };
    // The drawing is scaled only inside a host window.
    source.drawingScale = [data] {
        bool hosted = false;
        const float scale = data->GetViewportScale(&hosted);
        return hosted ? scale : 1.0f;
    };
    source.multisampled = [data] {
        int32_t level = 0;
        data->GetDisplayMode(nullptr, nullptr, nullptr, nullptr, &level);
        return level != 0;
    };
    source.cursorPosition = [framework] {
        TPoint point;
        if (!framework->GetCursorPos(&point.x, &point.y)) return TPoint();
        return point;
    };
    backEnd->SetDeviceSource(source);
    TRenderer::SetScreenSizeSource([] { return GetWindowSystem().GetScreenSize(); });
}

}  // namespace

TPlatformData* CreatePlatformData(void* instance, void* previousInstance, const TString& commandLine,
                                  int showCommand, bool allowMultiple) {
    // The product wraps as a 32-bit unsigned number.
    std::srand((shim::app::GetTickMilliseconds() * 8627u) % 104729u);
    return new TPlatformData(instance, previousInstance, commandLine, showCommand, allowMultiple);
}

int EngineMain(void* instance, void* previousInstance, const char* commandLine, int showCommand,
               TGameInitCallback init, TGameEventCallback event, TGameDrawCallback draw,
               TGameUpdateCallback update, TGameShutdownCallback shutdown, bool allowMultiple) {
    // Pictures are decoded and uploaded in large blocks that are freed at once: they go back to the system.
    shim::ReturnLargeBlocksToSystem();
    TTestHookLibrary testHook;
    testHook.Call(&commandLine);
    SetCommandLine(commandLine ? commandLine : "");
    const TString& line = GetCommandLine();

    const bool hostWindowSwitch = HasSwitch("-wnd=");
    const bool cheatSwitch = HasSwitch("--cheat");
    if (hostWindowSwitch || HasSwitch("--multiple")) allowMultiple = true;

    std::unique_ptr<TPlatformData> data(
        CreatePlatformData(instance, previousInstance, line, showCommand, allowMultiple));
    if (data->IsSecondInstance()) {
        // The first copy keeps its log to itself.
        TellUser("another copy of the game is running; this one ends");
        return 0;
    }
    data->SetCallbacks(draw, update, event, shutdown);

    // The portal bridges talk to the host window over a link of their own; the game's window goes inside
    // the host's once it exists.
    TPlatformHostLink hostLink;
    if (hostWindowSwitch) {
        const uint32_t window = ParseHostWindow(line);
        data->SetHostWindow(window);
        data->SetHosted(false);
        SetConfig("activex", "1");
        if (!shim::host::IsHostWindow(window)) return -1;
        if (hostLink.Open(window)) {
            SetPortalHostLink(&hostLink);
            data->SetHostLink(&hostLink);
        }
    }
    SetPortalSilent(HasPqSwitch());
    if (HasSwitch("-mirvo")) InstallMirvoHandler();
    if (HasSwitch("-vantor")) InstallVantorHandler();
    if (HasSwitch("-ossken")) InstallOsskenHandler();
    if (HasSwitch("--axtest")) data->SetHosted(true);

    data->SetupFolders(data->GetGameName());
    // A game inside a host window writes no log, except in the hosted portal edition.
    if (!data->IsHosted() || HasPqSwitch()) InitLog(data->GetUserDataFolder());
    LogEarlySettingsMessages();
    // A lost display ends the program on the spot (its handler says so on standard error): the log hears
    // of it too, while this run lasts.
    struct TDisplayLossToLog {
        TDisplayLossToLog() {
            shim::display::SetDisplayLossLog([](const char* line) { Log(TString(line)); });
        }
        ~TDisplayLossToLog() { shim::display::SetDisplayLossLog(nullptr); }
    } displayLossToLog;

    auto platform = std::make_unique<TPlatform>(data.release());
    TPlatformData* platformData = platform->GetData();
    if (platformData->IsTestHosted()) {
        platformData->SetHostWindow(platformData->GetFramework().GetWindow());
        SetConfig("activex", "1");
    }

    shim::app::TFramework& framework = platformData->GetFramework();
    shim::gfx::HRESULT videoStarted = shim::gfx::D3D_OK;
    {
        TStartupPhase phase(TStartupPhaseId::kDevice);
        ConnectRenderer(platformData);
        videoStarted = framework.Init(false, true, true);
    }
    if (shim::gfx::Failed(videoStarted)) {
        // Without a display the game would run unseen and never end by itself: it says why and ends, as a
        // window that cannot be made ends it.
        TellUser(FormatString("The game cannot show its window: %s", TString(framework.LastError().c_str())));
        return -1;
    }
    // Alt+Enter is the window procedure's; Escape does not quit; Pause stops the time.
    framework.SetHotkeyHandling(false, false, true);
    // Lua code that keeps the loop from running stops when the program is asked to close (SIGINT and
    // SIGTERM are close requests too).
    SetLuaCloseCheck([&framework] { return framework.IsCloseRequested(); });
    platform->CreateSoundManager();

    // Paths are not shortened on this system: the program folder is the install key as it stands.
    SetConfig("installkey", GetConfig("programdir", ""));
    SetConfig("startupdir", platformData->GetStartupFolder());
    if (cheatSwitch) SetConfig("cheatcode", ParseCheatCode(line));
    for (const auto& [name, value] : ParseOptions(line)) SetConfig(name, value);
    if (HasPqSwitch()) InstallMirvoHandler();

    LoadGameStateModules();
    if (TGameState* state = GetGameState()) {
        state->SetState("cmdline", line);
        state->SetState("commondatadir", platformData->GetCommonDataFolder());
        state->SetState("userdatadir", platformData->GetUserDataFolder());
    }

    platformData->RegisterFrameworkCallbacks();
    framework.SetCursorSettings(true, true);
    framework.SetFirstPresentHook(ReportFirstFrame);

    if (init && init(line)) {
        if (TRenderer* renderer = TRenderer::GetInstance()) renderer->PushViewport(renderer->GetViewport());
        // Until the first frame has been shown; the loop's later time is not timed.
        TStartupPhase phase(TStartupPhaseId::kFirstFrame);
        framework.MainLoop();
    } else {
        Log("kvInit returned FALSE: going to immediate shutdown.");
    }
    // The shutdown may run Lua code of its own.
    SetLuaCloseCheck(nullptr);
    ClearLuaCloseRequest();

    if (TGameShutdownCallback shutdownCallback = platformData->GetShutdownCallback()) shutdownCallback();
    if (GetWindowSystem().HasWindowManager()) GetWindowSystem().DestroyAllWindows();
    DeleteGameState();
    SetPortalHostLink(nullptr);
    const int exitCode = framework.GetExitCode();
    platform.reset();
    ShutdownModelAssets();
    return exitCode;
}

}  // namespace QN50
