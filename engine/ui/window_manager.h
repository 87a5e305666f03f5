// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/base/list.h"
#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "engine/ui/window.h"

namespace QN50 {

class TLuaFunction;
class TMessage;
class TModalWindow;
class TScreen;
class TWindowPlatform;
class TWindowScript;
struct TPlatformEvent;

// The one window manager of the process: the modal stack (front = top, the screen at the bottom), the
// keyboard focus, the overlay windows drawn above everything, the mouse listeners, the deferred deletion
// of windows and the queue of messages for the window script. The game's draw, update and event
// callbacks call Draw, Update and HandleMessage.
//
// Ownership: modal windows belong to their parents' child lists (each pushed modal is a child of the one
// below; the screen has none) and reach the deletion list when popped; the manager owns the overlay
// windows, the queued messages and the window script. Main thread only.
class TWindowManager {
public:
    // Becomes the process's manager (Get) unless one exists.
    TWindowManager();
    // DestroyAllWindows, then the window script goes.
    ~TWindowManager();

    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // The process's manager; null when there is none.
    static TWindowManager* Get();

    // The platform services; null (none) in bare tests: Update then does nothing, nothing is drawn and
    // quit requests go nowhere. Not owned.
    void SetPlatform(TWindowPlatform* platform) { m_platform = platform; }
    TWindowPlatform* GetPlatform() const { return m_platform; }

    TScreen* GetScreen() const { return m_screen; }
    // Front of the modal stack; null when it is empty.
    TModalWindow* GetTopModal() const;
    TWindowScript* GetWindowScript() const { return m_script; }
    bool IsOnModalStack(const TWindow* window) const;

    // Records the screen, pushes it as the first modal, sizes it to the renderer's viewport and
    // activates it once more.
    void SetScreen(TScreen* screen);
    // Takes the script over (deleted with the manager): registers "SetTopModalOnly", makes the top modal
    // its current parent and adds it to the platform's per-frame tasks.
    void SetWindowScript(TWindowScript* script);
    // Forwards to TWindowScript::RegisterWindowType.
    void RegisterWindowType(const TString& name, TWindowCreator creator);
    // Runs a Lua file (text) with the window as the current parent, so the windows it describes become
    // its children.
    bool RunWindowFile(TWindow* window, const TString& path);
    bool RunWindowString(TWindow* window, const TString& text);
    // The window script's switch for translating text labels; returns the previous value.
    bool SetLabelTranslation(bool translate);

    TWindow* GetFocus() const { return m_focus; }
    // Null allowed; a new focus window is told the previous one.
    void SetFocus(TWindow* window);
    void Invalidate() { m_redraw = true; }
    bool NeedsRedraw() const { return m_redraw; }
    void SetTopModalOnly(bool only) { m_topModalOnly = only; }

    // ---- Modal stack ----
    void PushModal(TModalWindow* window);
    // Pops the top modal and queues it for deletion; logs and does nothing on an empty stack. The new
    // top's clock is not resumed here.
    void PopModal();
    // Pops modals from the top down to the first one (above the screen) whose name or id string is
    // `name`; nothing when there is none. The clock of the top modal is started again in every case.
    void DoPopModal(const TString& name);

    // ---- Deletion ----
    // Queues a window its owner has already removed from its parent; a window still on the modal stack
    // is popped (with the modals above it) instead. Queued messages addressed to it or inside it lose
    // their target; it leaves the listeners and the mouse-over lists at once.
    void SafeDestroyWindow(TWindow* window);
    void DeletePendingWindows();
    // Called by ~TWindow: the focus and every other reference to the window are dropped.
    void OnWindowDestroyed(TWindow* window);
    // Teardown: every modal (the screen too), pending windows, overlays and queued messages.
    void DestroyAllWindows();

    // ---- Overlays (owned, drawn after the modal stack and hit before it) ----
    void AddOverlay(TWindow* window);
    // Hands the window back to the caller; false when it is no overlay.
    bool RemoveOverlay(TWindow* window);

    // ---- Messages ----
    // Delivered at the next update or input event.
    void PostMessage(std::unique_ptr<TMessage> message);
    // The same, taking ownership of the message.
    void PostMessage(TMessage* message);
    // Delivers queued messages, including those posted meanwhile.
    void DispatchQueuedMessages();
    void DeliverMessage(std::unique_ptr<TMessage> message);
    // Hands the message and the command (either may be null) to the window script.
    void OnScriptMessage(std::unique_ptr<TMessage> message, std::unique_ptr<TLuaFunction> command);
    // The same, taking ownership of both.
    void OnScriptMessage(TMessage* message, TLuaFunction* command);
    size_t GetQueuedMessageCount() const { return m_messages.size(); }

    // ---- Input ----
    void AddMouseListener(TWindow* window);
    void RemoveMouseListener(TWindow* window);
    // Offers the event, in screen coordinates, to every listener.
    void BroadcastToListeners(const TPlatformEvent& event);
    // Routes one input event (see window_manager_input.cpp).
    bool HandleMessage(const TPlatformEvent& event);
    // Set when a hot key pressed a button: the character of the same key press is dropped.
    void SetSwallowNextChar(bool swallow) { m_swallowNextChar = swallow; }
    // The flag, cleared.
    bool TakeSwallowNextChar();

    // ---- Frame ----
    // Per-frame tasks, messages, the top modal's tasks, deletions; false without a platform.
    bool Update(float elapsedSeconds);
    // The modal stack from the lowest modal that must be seen up to the top, then the overlays.
    void Draw();

private:
    void DrawModalStack();
    // The manager's functions in the window script (window_manager_lua.cpp).
    void BindLuaFunctions(lua_State* L);
    void DropMouseReferences(TWindow* window);
    void ClearMessageTargets(TWindow* window);
    void PopModalsThrough(TWindow* window);
    void MouseRoute(TModalWindow* top, const TPlatformEvent& event);

    TScreen* m_screen = nullptr;
    bool m_stopDrawing = false;
    std::list<TModalWindow*> m_modals;  // front = top
    TKvLinkList<TWindow*> m_deletions;
    TKvLinkList<TWindow*> m_overlays;
    bool m_topModalOnly = false;
    bool m_redraw = true;
    TWindow* m_focus = nullptr;
    TWindowScript* m_script = nullptr;
    std::list<std::unique_ptr<TMessage>> m_messages;
    std::vector<TWindow*> m_listeners;  // in order of registration
    TWindowPlatform* m_platform = nullptr;
    bool m_swallowNextChar = false;
    TLuaBindingOwner m_binding{this};
};

}  // namespace QN50
