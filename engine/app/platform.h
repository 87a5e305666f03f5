// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/app/platform_data.h"
#include "engine/base/string.h"
#include "engine/render/texture.h"
#include "engine/lua/task_manager.h"

namespace QN50 {

class TAssetManager;
class TSoundManager;
class TStringTable;
class TTask;
class TWindowManager;

// The name of the built-in system cursor image, registered as a file in memory unless the asset folder
// has a file of that name (a 32 x 32 image with its hot spot at (1, 1)).
constexpr const char* kSystemCursorName = "__systemcursor__.png";
void RegisterSystemCursor();

// The engine's platform singleton: the one object through which the engine and the game reach time,
// sleeping, the cursor, the clipboard, key names, web pages, the display mode, the per-frame and
// device-reset tasks, the window manager, the asset manager and the string table. It owns the platform
// data, to which most operations go.
//
// Made by EngineMain after the platform data; its construction is a fixed part of the engine start-up
// (settings defaults, random seed, window script, computer id, file-system roots and index, string tables,
// version line of the log, loader thread) and its destruction the matching teardown. Main thread only,
// except GetTime and Sleep.
class TPlatform {
public:
    // Takes the platform data over.
    explicit TPlatform(TPlatformData* data);
    ~TPlatform();

    TPlatform(const TPlatform&) = delete;
    TPlatform& operator=(const TPlatform&) = delete;

    // Makes the sound manager (GetSoundManager reaches it), kept until the platform's teardown.
    void CreateSoundManager();

    // The singleton; null before construction and after the teardown.
    static TPlatform* Instance();

    uint32_t GetTime() const { return m_data->GetTime(); }
    static void Sleep(uint32_t milliseconds) { TPlatformData::Sleep(milliseconds); }
    // Ends the main loop with the exit code.
    void PostQuit(int exitCode);
    bool OpenUrl(const TString& url) { return m_data->OpenUrl(url); }

    TStringTable* GetStringTable() const;
    TWindowManager* GetWindowManager() const;
    TAssetManager* GetAssetManager() const { return m_data->GetAssetManager(); }
    // The per-frame tasks, stepped by the window manager's update.
    TTaskManager* GetTaskManager() { return &m_data->GetTaskManager(); }
    // The task managers own their tasks until they are removed again.
    void AddTask(TTask* task);
    void RemoveTask(TTask* task);
    // Tasks that run once after every device reset.
    void AddResetTask(TTask* task);
    void RemoveResetTask(TTask* task);
    // One pass over the device-reset tasks (the device-reset callback).
    void RunResetTasks();

    bool StringToClipboard(const TString& text) { return m_data->SetClipboardText(text); }
    TString GetClipboardText() { return m_data->GetClipboardText(); }

    void ShowCursor(bool visible) { m_data->SetCursorVisible(visible); }
    // Null: the system cursor. The texture and hot spot are applied again after every device reset.
    void SetCursor(const TTexturePtr& texture, int32_t hotSpotX, int32_t hotSpotY);
    bool IsDeviceAvailable() const { return m_data->IsDeviceAvailable(); }
    // 0 normal, 1 relative (moves are reported as motion from the centre); entering 1 centres the cursor.
    void SetMouseMode(int32_t mode);
    int32_t GetMouseMode() const { return m_data->GetMouseMode(); }
    void SetDialogBoxMode(bool on) { m_data->SetDialogBoxMode(on); }

    // The name of an engine key code: its own name, else the code point as a one-character text (empty
    // for codes that are no code point, such as the function keys').
    static TString GetKeyName(int32_t code);

    // Each pointer may be null.
    void GetDisplayMode(int32_t* width, int32_t* height, bool* fullscreen, bool* letterbox,
                        int32_t* multisample) const {
        m_data->GetDisplayMode(width, height, fullscreen, letterbox, multisample);
    }
    bool IsFullscreen() const { return m_data->IsFullscreen(); }
    void SetFullscreen(bool fullscreen) { m_data->SetFullscreen(fullscreen); }
    bool IsLetterbox() const { return m_data->IsLetterbox(); }
    void SetLetterbox(bool letterbox) { m_data->SetLetterbox(letterbox); }
    // Makes the root screen on first use, then the window and the device; holds the renderer lock and
    // keeps the loader paused meanwhile.
    void SetDisplayMode(int32_t width, int32_t height, bool fullscreen, bool letterbox, int32_t multisample);

    // Called wherever a device call reports that video memory ran out; the caller logs the error.
    static void OnOutOfVideoMemory() {}

    TPlatformData* GetData() { return m_data.get(); }

private:
    std::unique_ptr<TTaskManager> m_resetTasks;
    std::unique_ptr<TPlatformData> m_data;
    std::unique_ptr<TSoundManager> m_soundManager;
};

}  // namespace QN50
