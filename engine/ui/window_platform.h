// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/string.h"

namespace QN50 {

class TStringTable;
class TTask;
class TTaskManager;

// What the window system uses of the platform (TPlatform): the per-frame tasks, the quit request, the
// device state, the mouse mode, key names and web pages. The platform installs its implementation in
// the window manager (TWindowManager::SetPlatform), so the window system does not depend on the
// platform library; tests install their own. Main thread only.
class TWindowPlatform {
public:
    virtual ~TWindowPlatform() = default;

    // The per-frame task manager (window scripts, effects, animations); null while the platform is not
    // (or no longer) there.
    virtual TTaskManager* GetTaskManager() = 0;
    // Ends the main loop with the exit code.
    virtual void PostQuit(int exitCode) = 0;
    // False while the device is lost or missing: nothing is drawn then.
    virtual bool IsDeviceAvailable() const = 0;
    // 0 normal, 1 relative (mouse moves carry motion, not positions).
    virtual int32_t GetMouseMode() const = 0;
    // The name of an engine key code ("Enter", "F1", "A" ...).
    virtual TString GetKeyName(int32_t code) const = 0;
    // Opens a web page; false when nothing could be started.
    virtual bool OpenUrl(const TString& url) = 0;
    // Puts the text on the clipboard; false when it could not (no clipboard here).
    virtual bool StringToClipboard(const TString&) { return false; }
    // The program's string table; null while there is none.
    virtual TStringTable* GetStringTable() { return nullptr; }
    // The display mode's size in pixels; false when there is none yet.
    virtual bool GetDisplaySize(int32_t* width, int32_t* height) const {
        (void)width;
        (void)height;
        return false;
    }
    // The text on the system clipboard; empty when there is none.
    virtual TString GetClipboardText() { return TString(); }
};

}  // namespace QN50
