// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <set>

#include "engine/base/clock.h"
#include "engine/lua/task_manager.h"
#include "engine/ui/window.h"

namespace QN50 {

// A window the modal window can press: Enter presses the one with the default role, Escape the one with
// the cancel role, a hot key the one it names. The built-in button ("Button") is the one kind there is.
class TPressable {
public:
    // Role flags in the window flag word.
    enum ERoleFlags : uint32_t { kDefaultRole = 0x40000, kCancelRole = 0x80000 };

    virtual ~TPressable() = default;
    // True when the window's modal is still the top modal afterwards.
    virtual bool Press() = 0;
};

class TTask;

// One layer of the modal stack: its own task list and clock (paused while a modal lies above it), the
// window that takes the keyboard focus when the modal gets it, the windows that asked to be told when
// the mouse leaves them, the children that cover it wholly, and the hot keys of its buttons.
class TModalWindow : public TWindow {
public:
    QN_CLASS_IDENTITY(TModalWindow, TWindow);

    TModalWindow();
    // Posts kModalClosed named with the id string, so a script waiting for the modal learns it closed.
    ~TModalWindow() override;
    // Starts the clock again.
    bool Activate() override;
    // A modal always fits its children.
    void PostChildrenInit(const TWindowStyle& style) override;
    // kCloseWindow with a name pops modals down to that name; a name "http=..." opens the web page.
    bool OnMessage(TMessage* message) override;
    // Hands the keyboard focus to the modal's focus window.
    bool OnLButtonDown(TPoint point) override;
    // Enter and Escape press the default and cancel buttons, else send kDefaultAction.
    bool OnChar(const TString& character) override;
    // Hot keys press their buttons.
    bool OnKeyDown(int8_t key, int32_t modifiers) override;
    void OnSetFocus(TWindow* previous) override;
    // Stores the button name under the normalised key text; an empty name removes the entry.
    virtual void SetHotKey(const TString& keyText, const TString& buttonName);

    TClockPtr GetClock() const { return m_clock; }
    // The task list owns the task from now on.
    void AddTask(TTask* task) { m_tasks.AddTask(task); }
    void ClearTasks() { m_tasks.Clear(); }
    void UpdateTasks(bool drawPass) { m_tasks.Update(drawPass); }
    TTaskManager& GetTaskManager() { return m_tasks; }

    void AddMouseOver(TWindow* window);
    // Sets the list-changed flag when the window was there.
    void RemoveMouseOver(TWindow* window);
    bool IsMouseOver(TWindow* window) const;
    const TKvLinkList<TWindow*>& GetMouseOverList() const { return m_mouseOver; }
    // Read and cleared by input routing.
    bool TakeMouseOverChanged();

    // Inserts or erases the child; the modal counts as covering (0x1000) while any child covers it.
    void SetCoveringChild(TWindow* child, bool covers);
    // Null allowed; when the modal itself holds the keyboard focus, the focus moves on to the window.
    void SetFocusWindow(TWindow* window);
    TWindow* GetFocusWindow() const { return m_focusWindow; }
    // Presses the button of that name inside the modal; logs when there is none.
    void PressHotKeyButton(const TString& buttonName);
    // The button name bound to a key text (normalised first); empty when none.
    TString FindHotKey(const TString& keyText) const;

    // "ctrl-shift-a" -> "shift-ctrl-A", "control-x" -> "ctrl-X", "@a" -> "@A".
    static TString NormalizeKeyText(const TString& text);

private:
    TKvLinkList<TWindow*> m_mouseOver;
    bool m_mouseOverChanged = false;
    TTaskManager m_tasks;
    TWindow* m_focusWindow = nullptr;
    std::set<TWindow*> m_covering;
    TClockPtr m_clock;
    std::map<TString, TString> m_hotKeys;
};

}  // namespace QN50
