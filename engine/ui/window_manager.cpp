// SPDX-License-Identifier: MIT
#include "engine/ui/window_manager.h"

#include <algorithm>

#include <lua.hpp>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/animation.h"
#include "engine/render/renderer.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/lua/task_manager.h"
#include "engine/ui/window_list.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"

namespace QN50 {

namespace {

// Keeps the modal stack, focus, overlays, message queue and deferred deletions consistent while
// windows come and go. Opening a modal puts it at the front of the stack and makes it a child of
// the previous top; closing one detaches it and queues it, and DeletePendingWindows deletes it
// later. Deleting a window leads back into OnWindowDestroyed, which clears references to it, so
// entries leave their list before the delete. Update runs a frame in a fixed order: tasks,
// messages, the top modal's tasks, then deletions. The first manager registers itself in a global
// pointer that Get and the keyframe hook read.
TWindowManager* g_manager = nullptr;

// Whether `inner` is `outer` or lies inside it.
bool IsWithin(const TWindow* inner, const TWindow* outer) {
    // A null `inner` skips the loop and gives false, so messages without a target are left alone
    // by ClearMessageTargets.
    for (const TWindow* w = inner; w; w = w->GetParent()) {
        if (w == outer) return true;
    }
    return false;
}

bool NamesWindow(const TWindow* window, const TString& name) {
    return window->GetName() == name || window->GetIdString() == name;
}

}  // namespace

TWindowManager::TWindowManager() {
    // A further manager leaves the first one registered and does not touch the keyframe hook; the
    // destructor makes the same distinction.
    if (g_manager) return;
    g_manager = this;
    // Lua keyframes of frame animations run in whichever window script is installed when they are reached.
    SetKeyFrameScriptHook([](const TString& source) {
        TWindowScript* script = g_manager ? g_manager->GetWindowScript() : nullptr;
        if (script) script->DoLuaString(source, -1, 0);
    });
}

TWindowManager::~TWindowManager() {
    // Windows go while the script and the global pointer are still in place: PopModal resets the
    // script's parent stack, and window destructors report back to the manager.
    DestroyAllWindows();
    if (m_script) {
        // The task manager was given this pointer in SetWindowScript, so it has to drop it before
        // the script is deleted.
        if (TTaskManager* tasks = m_platform ? m_platform->GetTaskManager() : nullptr)
            tasks->RemoveTask(m_script);
        delete m_script;
        m_script = nullptr;
    }
    if (g_manager == this) {
        g_manager = nullptr;
        SetKeyFrameScriptHook(nullptr);
    }
}

TWindowManager* TWindowManager::Get() {
    return g_manager;
}

TModalWindow* TWindowManager::GetTopModal() const {
    return m_modals.empty() ? nullptr : m_modals.front();
}

bool TWindowManager::IsOnModalStack(const TWindow* window) const {
    return std::find(m_modals.begin(), m_modals.end(), window) != m_modals.end();
}

void TWindowManager::SetScreen(TScreen* screen) {
    m_screen = screen;
    if (!screen) return;
    PushModal(screen);
    if (TRenderer* renderer = TRenderer::GetInstance()) {
        const TRect viewport = renderer->GetViewport();
        screen->SetSize(viewport.Width(), viewport.Height());
    }
    screen->Activate();
}

void TWindowManager::SetWindowScript(TWindowScript* script) {
    m_script = script;
    if (!script) return;
    if (TModalWindow* top = GetTopModal()) script->PushParent(top);
    BindLuaFunctions(script->GetLuaState());
    if (TTaskManager* tasks = m_platform ? m_platform->GetTaskManager() : nullptr) tasks->AddTask(script);
}

void TWindowManager::RegisterWindowType(const TString& name, TWindowCreator creator) {
    if (m_script) m_script->RegisterWindowType(name, creator);
}

bool TWindowManager::RunWindowFile(TWindow* window, const TString& path) {
    if (!m_script) return false;
    m_script->PushParent(window);
    const bool ran = m_script->RunScriptFile(path);
    // The parent is popped whether or not the file ran, so a failed script does not leave its
    // window as the current parent.
    m_script->PopWindow();
    return ran;
}

bool TWindowManager::RunWindowString(TWindow* window, const TString& text) {
    if (!m_script) return false;
    m_script->PushParent(window);
    const bool ran = m_script->DoLuaString(text) == 0;
    m_script->PopWindow();
    return ran;
}

bool TWindowManager::SetLabelTranslation(bool translate) {
    return m_script ? m_script->SetLabelTranslation(translate) : false;
}

void TWindowManager::SetFocus(TWindow* window) {
    TWindow* previous = m_focus;
    m_focus = window;
    // The new focus is stored before the callback, so OnSetFocus already sees itself as the focus.
    // With null nobody is notified.
    if (window) window->OnSetFocus(previous);
}

// ---- Modal stack ----

void TWindowManager::PushModal(TModalWindow* window) {
    if (!window) return;
    TModalWindow* top = GetTopModal();
    if (top) {
        // The windows under the mouse in the old top no longer hear it.
        for (TWindow* w : ListToVector(top->GetMouseOverList())) {
            if (w->GetParentModal()) w->OnMouseLeave();
        }
    }
    m_modals.push_front(window);
    if (top) {
        // Makes the parent chain follow the stack, which DoPopModal and DropMouseReferences rely
        // on when they walk up from the top modal.
        top->AddChild(window, false);
        top->GetClock()->Pause();
    }
    SetFocus(window);
    if (m_script) m_script->SetParentStack(window);
    window->Activate();
    // Only the width is tested, after Activate has had its chance to set a size. Under an 800x600
    // parent a window of 0x50 becomes 800x600, its height replaced too.
    if (window->GetWidth() == 0 && window->GetParent()) {
        window->SetSize(window->GetParent()->GetWidth(), window->GetParent()->GetHeight());
    }
    m_redraw = true;
}

void TWindowManager::PopModal() {
    if (m_modals.empty()) {
        Log("TWindowManager::PopModal: the modal stack is empty");
        return;
    }
    TModalWindow* window = m_modals.front();
    // Off the stack first, so that the deletion request below does not pop it a second time.
    m_modals.pop_front();
    // Detached before it is queued, so the old parent no longer lists a window that is about to be
    // deleted.
    if (TWindow* parent = window->GetParent()) parent->RemoveChild(window);
    SafeDestroyWindow(window);
    // The window is only queued at this point and still exists, which the calls on it from here on
    // depend on.
    window->ClearTasks();
    if (TModalWindow* top = GetTopModal()) {
        if (m_script) m_script->SetParentStack(top);
        SetFocus(top);
    } else if (m_script) {
        m_script->SetParentStack(nullptr);
    }
    TModalPoppedSpider popped;
    window->VisitChildren(popped, false);
    m_redraw = true;
    // Ends the walk in DrawModalStack, which goes over a list copied before this pop.
    m_stopDrawing = true;
}

void TWindowManager::DoPopModal(const TString& name) {
    // Scripts close their own dialogs: the screen is never popped this way.
    TWindow* target = nullptr;
    // The search covers every window on the parent chain, but only a match that is itself on the
    // modal stack leads to a pop; any other match closes nothing.
    for (TWindow* w = GetTopModal(); w && w != m_screen; w = w->GetParent()) {
        if (NamesWindow(w, name)) {
            target = w;
            break;
        }
    }
    if (target && IsOnModalStack(target)) {
        while (!m_modals.empty() && m_modals.front() != m_screen) {
            TModalWindow* popped = m_modals.front();
            PopModal();
            // Reading the popped window is valid because its deletion is deferred. With C on B on
            // A above the screen, closing A pops C, B and A, then stops.
            if (NamesWindow(popped, name)) break;
        }
    }
    if (TModalWindow* top = GetTopModal()) top->GetClock()->Start();
}

// Pops the modals above the window and the window itself.
void TWindowManager::PopModalsThrough(TWindow* window) {
    while (IsOnModalStack(window)) PopModal();
}

// ---- Deletion ----

void TWindowManager::SafeDestroyWindow(TWindow* window) {
    if (!window) return;
    // PopModal calls back into this method once the window is off the stack, and that second call
    // does the queueing.
    if (IsOnModalStack(window)) {
        PopModalsThrough(window);
        return;
    }
    // Queued twice, a window would be deleted twice, so a repeated request is only logged. The
    // references are cleared again either way.
    if (ListContains(m_deletions, window)) {
        Log(FormatString("Warning:: Calling SafeDestroyWindow twice on the same window[%p:%s]",
                         static_cast<const void*>(window), window->GetName()));
    } else {
        m_deletions.PushBack(window);
    }
    ClearMessageTargets(window);
    DropMouseReferences(window);
}

void TWindowManager::ClearMessageTargets(TWindow* window) {
    for (const auto& message : m_messages) {
        if (IsWithin(message->GetTarget(), window)) message->SetTarget(nullptr);
    }
}

void TWindowManager::DropMouseReferences(TWindow* window) {
    RemoveMouseListener(window);
    // Modals below the top are reached through the parent chain, so their mouse-over lists are
    // cleaned too.
    for (TWindow* w = GetTopModal(); w; w = w->GetParent()) {
        if (auto* modal = WindowCast<TModalWindow>(w)) modal->RemoveMouseOver(window);
    }
}

void TWindowManager::DeletePendingWindows() {
    if (m_deletions.IsEmpty()) return;
    // A window's destructor may queue further windows; they go in the same call.
    while (!m_deletions.IsEmpty()) {
        TWindow* window = m_deletions.GetFirst();
        // Taken off the list before the delete, because the destructor may add to or remove from
        // this same list.
        m_deletions.PopFront();
        // Queued while still attached: taken out so its parent does not keep a dangling child.
        if (TWindow* parent = window->GetParent()) parent->RemoveChild(window);
        delete window;
    }
    m_redraw = true;
}

void TWindowManager::OnWindowDestroyed(TWindow* window) {
    // A modal deleted with its parent, rather than popped: the stack must not keep it.
    if (IsOnModalStack(window)) {
        Log(FormatString("Warning: window[%p:%s] deleted while on the modal stack",
                         static_cast<const void*>(window), window->GetName()));
        m_modals.remove_if([window](const TWindow* modal) { return modal == window; });
    }
    if (window == m_screen) m_screen = nullptr;
    // Cleared without a callback, since SetFocus notifies only a non-null window.
    if (m_focus == window) SetFocus(nullptr);
    DropMouseReferences(window);
    // Each modal on the chain also remembers a focus window of its own, which must not outlive the
    // window it names.
    for (TWindow* w = GetTopModal(); w; w = w->GetParent()) {
        auto* modal = WindowCast<TModalWindow>(w);
        if (modal && modal->GetFocusWindow() == window) modal->SetFocusWindow(nullptr);
    }
    // Nothing may keep pointing at a deleted window: a child of a queued window, a message target.
    ListRemove(m_deletions, window);
    for (const auto& message : m_messages) {
        if (message->GetTarget() == window) message->SetTarget(nullptr);
    }
}

void TWindowManager::DestroyAllWindows() {
    while (!m_modals.empty()) PopModal();
    // The pops above only queued the modals; this is where they are deleted.
    DeletePendingWindows();
    while (!m_overlays.IsEmpty()) {
        TWindow* overlay = m_overlays.GetFirst();
        m_overlays.PopFront();
        delete overlay;
    }
    // The modals' closing messages are among these.
    m_messages.clear();
}

void TWindowManager::AddOverlay(TWindow* window) {
    // DestroyAllWindows deletes each entry, so a window listed twice would be deleted twice.
    if (window && !ListContains(m_overlays, window)) m_overlays.PushBack(window);
}

bool TWindowManager::RemoveOverlay(TWindow* window) {
    // The window is not deleted here. It has to leave the list before its new owner deletes it, as
    // DestroyAllWindows deletes whatever is still listed.
    return ListRemove(m_overlays, window);
}

// ---- Messages ----

void TWindowManager::PostMessage(TMessage* message) {
    PostMessage(std::unique_ptr<TMessage>(message));
}

void TWindowManager::PostMessage(std::unique_ptr<TMessage> message) {
    // Null is dropped here, so walks over the queue can use each entry without a check.
    if (message) m_messages.push_back(std::move(message));
}

void TWindowManager::DispatchQueuedMessages() {
    while (!m_messages.empty()) {
        std::unique_ptr<TMessage> message = std::move(m_messages.front());
        // Removed before delivery, so a handler may post messages or destroy windows without
        // meeting a moved-from entry in the queue. A handler that always posts another message
        // would keep this loop running.
        m_messages.pop_front();
        DeliverMessage(std::move(message));
    }
}

void TWindowManager::DeliverMessage(std::unique_ptr<TMessage> message) {
    if (!message) return;
    if (message->GetType() == kQuitNow) {
        // A quit request goes to the platform and reaches no window, whatever its target.
        message.reset();
        if (m_platform) m_platform->PostQuit(0);
        return;
    }
    // A message whose target was cleared, for example by SafeDestroyWindow, is not lost: it goes
    // to the focus window, or failing that to the top modal. With neither it is discarded.
    TWindow* receiver = message->GetTarget();
    if (!receiver) receiver = m_focus;
    if (!receiver) receiver = GetTopModal();
    if (receiver) receiver->SendMessage(std::move(message));
}

void TWindowManager::OnScriptMessage(TMessage* message, TLuaFunction* command) {
    OnScriptMessage(std::unique_ptr<TMessage>(message), std::unique_ptr<TLuaFunction>(command));
}

void TWindowManager::OnScriptMessage(std::unique_ptr<TMessage> message, std::unique_ptr<TLuaFunction> command) {
    if (m_script) {
        m_script->PostToScript(std::move(message), std::move(command));
        return;
    }
    // Without a script both objects are destroyed on return.
    Log(FormatString(
        "TWindowManager::OnScriptMessage dumps message[%p] command[%p] without processing [no script]",
        static_cast<const void*>(message.get()), static_cast<const void*>(command.get())));
}

// ---- Frame ----

bool TWindowManager::Update(float) {
    TTaskManager* tasks = m_platform ? m_platform->GetTaskManager() : nullptr;
    // Without a task manager nothing else runs either: messages stay queued and pending windows
    // are not deleted.
    if (!tasks) return false;
    tasks->Update(false);
    DispatchQueuedMessages();
    // The top modal is fetched after the messages, since handling them may have opened or closed
    // one.
    if (TModalWindow* top = GetTopModal()) top->UpdateTasks(false);
    // Deletion comes last, so windows queued by the steps above stay valid until those steps are
    // done.
    DeletePendingWindows();
    return true;
}

}  // namespace QN50
