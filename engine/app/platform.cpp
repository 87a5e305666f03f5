// SPDX-License-Identifier: MIT
#include "engine/app/platform.h"

#include <cstring>

#include "engine/app/command_line.h"
#include "engine/app/window_system.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/loader.h"
#include "engine/base/format.h"
#include "engine/lua/script_code.h"
#include "engine/base/identity.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/base/settings.h"
#include "engine/base/startup_phase.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/files/settings_file.h"
#include "engine/model/container_file.h"
#include "engine/render/animated_texture.h"
#include "engine/base/clock.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"
#include "engine/services/foreview_handler.h"
#include "engine/services/game_state.h"
#include "engine/sound/ogg_data_source.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"
#include "engine/lua/task.h"
#include "shim/audio/sdl/sdl_audio.h"

namespace QN50 {

// Brings the engine's shared services up in the TPlatform constructor and takes them down in its
// destructor. The constructor publishes g_platform, hooks settings, clock and video memory to it,
// then sets the folders, builds the file index, loads strings and registers asset kinds, in that
// order because later steps use earlier ones. In between, the methods mostly pass calls on to the
// platform data, the window system or a task manager; SetDisplayMode does more, as it keeps
// loader, device and renderer in step. The destructor stops the users of the platform data before
// it frees that data.
extern const unsigned char kSystemCursorPng[];
extern const size_t kSystemCursorPngSize;

namespace {

// Null except between the start of the constructor and the later part of the destructor; the
// callbacks that go through it therefore test it first.
TPlatform* g_platform = nullptr;

void ForwardSettingChange(const TString& key, const TString& value) {
    if (g_platform) g_platform->GetData()->OnSettingChanged(key, value);
}

// The string files of a data folder: names beginning with "string" that contain ".xml", in index order.
void AddStringFiles(const TString& folder) {
    TString cursor;
    // The cursor carries the search: it starts empty, and each call replaces it with the next file
    // found.
    while (FindNextFile(folder, cursor, false)) {
        // The cursor includes the folder prefix, so for "user:" the first 5 characters are
        // dropped: "user:strings_b.xml" is tested as "strings_b.xml".
        const TString name = cursor.Substr(folder.Length());
        if (name.Substr(0, 6) == TString("string") && name.Find(".xml") >= 0) {
            GetWindowSystem().AddStringFile(cursor);
        }
    }
}

}  // namespace

void RegisterSystemCursor() {
    // A cursor file that is already known keeps its place, and the built-in picture only fills the
    // gap. The constructor calls this after BuildFileIndex for that reason.
    if (FileExists(kSystemCursorName)) return;
    RegisterMemoryFile(kSystemCursorName, kSystemCursorPng, kSystemCursorPngSize);
}

TPlatform* TPlatform::Instance() {
    return g_platform;
}

// Takes ownership of data; the destructor frees it.
TPlatform::TPlatform(TPlatformData* data) : m_resetTasks(std::make_unique<TTaskManager>()), m_data(data) {
    // Set first, so that the settings written below already reach the platform data.
    g_platform = this;
    // The destructor removes this same function again, so the two calls must stay paired.
    AddSettingObserver(ForwardSettingChange);
    SetGameStatePlatform(true);
    SetClockTimeSource([] { return g_platform ? g_platform->GetTime() : 0u; });
    SetOutOfVideoMemoryHook([] { TPlatform::OnOutOfVideoMemory(); });

    SetConfig("memorymax", "100000000");
    if (HasSwitch("--stringtest")) SetConfig("stringtest", "1");

    // Three GUIDs of 16 bytes fill the 48 bytes of these 12 words; the last one lands in words 8
    // to 11.
    uint32_t seed[12];
    for (int i = 0; i < 3; ++i) {
        uint8_t guid[16];
        GenerateGuid(guid);
        std::memcpy(&seed[i * 4], guid, sizeof(guid));
    }
    m_data->GetRandom().SeedByArray(seed, 12);

    {
        TStartupPhase phase(TStartupPhaseId::kScripts);
        GetWindowSystem().InstallWindowScript();
    }
    SetConfig("computerid", GetComputerId());
    // The roots are set before the index is built and before "user:" and "common:" are searched
    // for string files.
    SetFileSystemRoots(m_data->GetUserDataFolder(), m_data->GetCommonDataFolder(),
                       m_data->GetDesktopFolder());
    // With "foreview" on, the index build reads the preview edition's exclusion list.
    {
        TStartupPhase phase(TStartupPhaseId::kFileIndex);
        BuildFileIndex();
    }
    RegisterSystemCursor();

    {
        TStartupPhase phase(TStartupPhaseId::kStrings);
        // Label translation is switched on only when the main table loads; the extra string files
        // are added either way, the user's before the common ones.
        if (GetWindowSystem().LoadStrings("strings.xml")) GetWindowSystem().SetLabelTranslation(true);
        AddStringFiles("user:");
        AddStringFiles("common:");
    }

    SetConfig("buildtag", m_data->GetInternalName());
    Log(FormatString("%s, version %s.", m_data->GetGameName(), m_data->GetVersion()));
    SetConfig("gamename", m_data->GetGameName());
    SetConfig("version", m_data->GetVersion());

    RegisterOggDataSourceBuilder();
    RegisterSoundAssets();
    RegisterTextureAssets();
    RegisterAnimatedTextureAssets();
    RegisterModelAssets();
    RegisterScriptCodeAssets();
    if (TAssetManager* assets = m_data->GetAssetManager()) assets->PumpLoader();
    if (FileExists("foreview.kvmod")) {
        if (TGameState* state = GetGameState()) state->AddHandler(new TForeviewHandler());
    }
    if (GetConfigBool("noflipcenter")) TTexture::SetNoFlipCenter();
}

// The order matters: windows, tasks and the loader go first, while framework and renderer still
// exist, then the hooks, and the platform data only after its last use here.
TPlatform::~TPlatform() {
    GetWindowSystem().DeleteWindowManager();
    m_data->GetTaskManager().Clear();
    GetWindowSystem().DeleteGlyphDrawer();

    if (TLoader* loader = GetLoaderThread()) {
        loader->Join();
        loader->RequestStop();
        loader->ReleaseFinished();
    }

    // The framework goes down while the renderer still exists: its last device callbacks reach the back
    // end. The exit code of the main loop stays.
    shim::app::TFramework& framework = m_data->GetFramework();
    framework.Shutdown(framework.GetExitCode());
    TRenderer::Destroy();
    m_soundManager.reset();

    // The setting observer and the clock source reach the platform data through this pointer, so
    // it is cleared before that data is freed.
    g_platform = nullptr;
    SetGameStatePlatform(false);
    RemoveSettingObserver(ForwardSettingChange);
    SetClockTimeSource(nullptr);
    SetOutOfVideoMemoryHook(nullptr);

    GetWindowSystem().DeleteStringTable();
    m_data->DeleteAssetManager();
    // The framework is reached through this data, so EngineMain reads the exit code before it
    // destroys the platform.
    m_data.reset();
    ClearAssetFactories();
    RemoveCheatLock();
    ClearConfig();
    ClearPlayerNotices();
    ResetFileSystem();
    m_resetTasks.reset();
    // Every engine thread has been joined: a later run numbers its threads from 0 again.
    ResetThreadIndices();
}

// Kept out of the constructor: EngineMain calls it after the framework has started, so a run that
// ends for want of a display opens no audio.
void TPlatform::CreateSoundManager() {
    TStartupPhase phase(TStartupPhaseId::kSound);
    // SDL's audio (its dummy driver where no device opens) is chosen here, as the graphics back end is in
    // TPlatformData.
    m_soundManager = std::make_unique<TSoundManager>(shim::audio::OpenSdlAudio());
}

void TPlatform::PostQuit(int exitCode) {
    m_data->GetFramework().PostQuitMessage(exitCode);
}

TStringTable* TPlatform::GetStringTable() const {
    return GetWindowSystem().GetStringTable();
}

TWindowManager* TPlatform::GetWindowManager() const {
    return GetWindowSystem().GetWindowManager();
}

void TPlatform::AddTask(TTask* task) {
    m_data->GetTaskManager().AddTask(task);
}

void TPlatform::RemoveTask(TTask* task) {
    m_data->GetTaskManager().RemoveTask(task);
}

// Reset tasks live in a manager of their own, apart from those of AddTask, and run when
// RunResetTasks is called. A task added here has to be taken out with RemoveResetTask.
void TPlatform::AddResetTask(TTask* task) {
    m_resetTasks->AddTask(task);
}

void TPlatform::RemoveResetTask(TTask* task) {
    m_resetTasks->RemoveTask(task);
}

void TPlatform::RunResetTasks() {
    m_resetTasks->Update(false);
}

void TPlatform::SetCursor(const TTexturePtr& texture, int32_t hotSpotX, int32_t hotSpotY) {
    m_data->SetCursor(texture, hotSpotX, hotSpotY);
}

void TPlatform::SetMouseMode(int32_t mode) {
    // Setting the current mode again neither applies nor stores anything.
    if (mode == m_data->GetMouseMode()) return;
    m_data->SetMouseMode(mode);
    m_data->StoreMouseMode(mode);
}

TString TPlatform::GetKeyName(int32_t code) {
    TString name = GetKeyCodeName(code);
    // A code without a name is taken as a character: if 65 has none, the result is "A".
    if (name.IsEmpty()) name.AppendChar(static_cast<uint32_t>(code));
    return name;
}

void TPlatform::SetDisplayMode(int32_t width, int32_t height, bool fullscreen, bool letterbox,
                               int32_t multisample) {
    TStartupPhase phase(TStartupPhaseId::kDevice);
    // Held to the end of the method, so whoever takes the same lock does not see a new device with
    // the old size or clip rectangle.
    TMutexLock rendererLock(TRenderer::GetRenderLock());
    // Until the next load is queued, the loader puts back what it takes: no texture reaches a device that
    // is being replaced.
    if (TLoader* loader = GetLoaderThread()) loader->Pause();
    GetWindowSystem().EnsureScreen(width, height);
    m_data->SetDisplayMode(width, height, fullscreen, letterbox, multisample);
    if (TRenderer* renderer = TRenderer::GetInstance()) {
        renderer->SetOption("initcache", "1");
        renderer->SetOption("width", FormatString("%d", width));
        renderer->SetOption("height", FormatString("%d", height));
        // Popping before pushing replaces the top clip rectangle instead of stacking another one
        // at each mode change. For 800 by 600 the new one is (0, 0, 800, 600).
        renderer->PopClipRect();
        renderer->PushClipRect(TRect(0, 0, width, height));
    }
    GetWindowSystem().EnsureGlyphDrawer();
}

}  // namespace QN50
