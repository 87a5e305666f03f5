// SPDX-License-Identifier: MIT
#pragma once

// A window manager with a 1024 x 768 screen, a platform whose time, mouse mode and key names the test
// controls, and windows that record what reaches them.

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/input_event.h"
#include "engine/base/format.h"
#include "engine/lua/lua_table.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/lua/task_manager.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "tests/engine/lua/script_test_support.h"

namespace qntest {

// Lets a test drive a real window manager and read back what its windows received. The fixture
// builds the manager for each test, gives it the fake platform and then a screen, and Send passes
// events straight to HandleMessage. Probe windows append a line to the shared g_trace for the
// callbacks they override and answer with flags the test sets, so a test can compare the order of
// calls across windows. The platform's quit and URL requests are only stored. The trace and the
// deletion counter outlive a test, so SetUp resets both.
class FakePlatform : public QN50::TWindowPlatform {
public:
    QN50::TTaskManager* GetTaskManager() override { return &tasks; }
    void PostQuit(int exitCode) override { quitCodes.push_back(exitCode); }
    bool IsDeviceAvailable() const override { return deviceAvailable; }
    int32_t GetMouseMode() const override { return mouseMode; }
    // The two named keys are tested before the range, so 13 gives "Enter" while 9 gives "Key9".
    // Codes from 32 up go to the string's uint32_t constructor.
    QN50::TString GetKeyName(int32_t code) const override {
        if (code == 13) return "Enter";
        if (code == QN50::kKeyF1) return "F1";
        if (code < 32) return QN50::FormatString("Key%d", code);
        return QN50::TString(static_cast<uint32_t>(code));
    }
    bool OpenUrl(const QN50::TString& url) override {
        urls.push_back(url.CStr());
        return true;
    }
    QN50::TStringTable* GetStringTable() override { return strings; }

    QN50::TTaskManager tasks;
    std::vector<int> quitCodes;
    std::vector<std::string> urls;
    // Null until a test supplies a table, which the test must keep alive itself: nothing here
    // deletes it.
    QN50::TStringTable* strings = nullptr;
    bool deviceAvailable = true;
    int32_t mouseMode = 0;
};

// Everything that reaches a window, as lines "name:what".
inline std::vector<std::string> g_trace;

inline void Trace(const QN50::TWindow* window, const std::string& what) {
    g_trace.push_back(std::string(window->GetName().CStr()) + ":" + what);
}

inline std::string PointText(QN50::TPoint point) {
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

// A window that records its operations and handles the kinds of event it is told to.
class TProbeWindow : public QN50::TWindow {
public:
    TProbeWindow(const char* name, QN50::TRect rect, uint32_t addFlags = 0) {
        SetName(name);
        SetPosition(rect.left, rect.top);
        SetSize(rect.Width(), rect.Height());
        AddConstructionFlags(addFlags);
    }
    // Counted over all probes, so a test can tell whether and when a window it handed over was
    // deleted.
    ~TProbeWindow() override { ++deletions; }

    bool OnLButtonDown(QN50::TPoint p) override { return Record("down", p, handleDown); }
    bool OnLButtonUp(QN50::TPoint p) override { return Record("up", p, handleUp); }
    bool OnMouseMove(QN50::TPoint p) override { return Record("move", p, handleMove); }
    // Reported as unhandled whatever the flags say, and the second argument is left out of the
    // trace.
    bool OnButton(QN50::TPoint p, int32_t) override { return Record("button", p, false); }
    bool OnMouseLeave() override {
        Trace(this, "leave");
        if (untrackOnLeave) TrackMouseLeave(false);
        return true;
    }
    bool OnChar(const QN50::TString& c) override {
        Trace(this, std::string("char ") + c.CStr());
        return handleKeys;
    }
    // The key is written as a signed number: a code of 65 reads "65", but one above 127 arrives
    // negative.
    bool OnKeyDown(int8_t key, int32_t modifiers) override {
        Trace(this, "key " + std::to_string(key) + " " + std::to_string(modifiers));
        return handleKeys;
    }
    bool OnMessage(QN50::TMessage* message) override {
        Trace(this,
              std::string("message ") + std::to_string(message->GetType()) + " " + message->GetName().CStr());
        return takeMessages;
    }
    void OnSetFocus(QN50::TWindow*) override { Trace(this, "focus"); }
    bool OnTimer() override {
        Trace(this, "timer");
        // Counts down before comparing: the default 1 returns false on the first call, while 3
        // gives true, true, false.
        return --timerRuns > 0;
    }

    bool handleDown = false;
    bool handleUp = false;
    bool handleMove = false;
    bool handleKeys = false;
    bool takeMessages = false;
    bool untrackOnLeave = true;
    int timerRuns = 1;
    static inline int deletions = 0;

private:
    // For a window named "a", a press at (5, 7) adds "a:down 5,7". The line is added even when the
    // event is then reported as unhandled.
    bool Record(const char* what, QN50::TPoint p, bool handled) {
        Trace(this, std::string(what) + " " + PointText(p));
        return handled;
    }
};

class WindowTest : public ScriptTree {
protected:
    void SetUp() override {
        ScriptTree::SetUp();
        g_trace.clear();
        TProbeWindow::deletions = 0;
        m_manager = std::make_unique<QN50::TWindowManager>();
        m_manager->SetPlatform(&m_platform);
        m_screen = new QN50::TScreen();
        m_screen->SetSize(1024, 768);
        m_manager->SetScreen(m_screen);
    }
    void TearDown() override {
        // The manager goes while the platform it points to and the base fixture's state still
        // exist.
        m_manager.reset();
        ScriptTree::TearDown();
    }

    // Attached to the parent (the screen when null) without activation.
    TProbeWindow* Probe(const char* name, QN50::TRect rect, QN50::TWindow* parent = nullptr,
                        uint32_t flags = 0) {
        auto* window = new TProbeWindow(name, rect, flags);
        (parent ? parent : m_screen)->AddChild(window, false);
        return window;
    }
    QN50::TModalWindow* PushModal(const char* name, QN50::TRect rect = QN50::TRect()) {
        auto* modal = new QN50::TModalWindow();
        modal->SetName(name);
        modal->SetPosition(rect.left, rect.top);
        modal->SetSize(rect.Width(), rect.Height());
        m_manager->PushModal(modal);
        return modal;
    }
    // The event takes param before the coordinates, unlike this argument list: Send(t, 10, 20, 1)
    // builds {t, 1, 10, 20, 0}.
    void Send(int32_t type, int32_t x, int32_t y, int32_t param = 0, int32_t extra = 0) {
        m_manager->HandleMessage(QN50::TPlatformEvent{type, param, x, y, extra});
    }
    // Runs Lua text in the window script's state (there must be one).
    void RunLua(const char* text) {
        lua_State* L = m_manager->GetWindowScript()->GetLuaState();
        // On failure Lua leaves its message on top of the stack, which is printed. The assertion
        // leaves only this helper, so the calling test carries on.
        ASSERT_EQ(luaL_dostring(L, text), 0) << lua_tostring(L, -1);
    }

    // Declared before the manager, so it is destroyed after it even if TearDown did not run.
    FakePlatform m_platform;
    std::unique_ptr<QN50::TWindowManager> m_manager;
    QN50::TScreen* m_screen = nullptr;
};

}  // namespace qntest
