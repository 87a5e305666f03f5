// SPDX-License-Identifier: MIT
#include "engine/ui/window_script.h"

#include <lua.hpp>

#include <algorithm>
#include <utility>

#include "engine/lua/asset_loader.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/scripts/embedded_scripts.h"
#include "engine/ui/layered_window.h"
#include "engine/lua/lua_fiber.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_libraries.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/lua/lua_table.h"
#include "engine/lua/lua_thread.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_style.h"

namespace QN50 {

// ---- Services of classes the core does not know ----

bool TWindowScriptServices::GetLabel(TWindow*, TString&) {
    // False means this window has no label to give. TWindowScript::GetLabel then answers with its
    // "_is_not_a_TText_window_or_TButton" text instead.
    return false;
}

bool TWindowScriptServices::SetLabel(TWindow*, const TString&) {
    return false;
}

bool TWindowScriptServices::SetCommand(TWindow*, std::unique_ptr<TLuaFunction>) {
    return false;
}

bool TWindowScriptServices::GetToggleState(TWindow*, bool&) {
    return false;
}

bool TWindowScriptServices::SetToggleState(TWindow*, bool) {
    return false;
}

bool TWindowScriptServices::SetBitmap(TWindow*, const TString&, float) {
    return false;
}

bool TWindowScriptServices::IsImageLoaded(TWindow*) {
    return false;
}

// With these defaults the script knows no window type beyond the "Window" that the TWindowScript
// constructor registers itself.
void TWindowScriptServices::RegisterWindowTypes(TWindowScript&) {}

// A null movie makes TWindowScript::StartMovie report false.
std::unique_ptr<TScriptMovie> TWindowScriptServices::CreateMovie(const TString&) {
    return nullptr;
}

namespace {

// Not owned. While null, GetWindowScriptServices falls back to the do-nothing defaults.
TWindowScriptServices* g_services = nullptr;

// ---- Windows ----

TWindowManager* Manager() {
    return TWindowManager::Get();
}

TModalWindow* TopModal() {
    TWindowManager* manager = Manager();
    return manager ? manager->GetTopModal() : nullptr;
}

TWindow* FindIn(TWindow* window, const TString& name) {
    return window ? window->FindChild(name, -1) : nullptr;
}

TWindow* FindInTopModal(const TString& name) {
    return FindIn(TopModal(), name);
}

// The top modal and every modal below it, top first.
std::vector<TModalWindow*> ModalChain() {
    // Callers walk this snapshot, so a modal pushed or popped meanwhile does not disturb their
    // loop. Without a modal it is empty.
    std::vector<TModalWindow*> chain;
    for (TModalWindow* modal = TopModal(); modal; modal = modal->GetParentModal()) chain.push_back(modal);
    return chain;
}

// The message on top of L's stack: a Lua message pushes its own value again (and the wrapper goes),
// an engine message becomes a new message userdata that owns it.
void PushMessage(lua_State* L, std::unique_ptr<TMessage> message) {
    // One value is pushed on either path, nil if the Lua message cannot be pushed, because
    // PostToScript counts the message as exactly one resume value.
    if (auto* wrapper = dynamic_cast<TLuaMessageWrapper*>(message.get())) {
        if (!wrapper->GetLuaMessage().Push(L)) lua_pushnil(L);
    } else {
        // The release hands the message to the userdata, so the unique_ptr must not delete it
        // here.
        PushMessageUserdata(L, message.release());
    }
}

}  // namespace

void SetWindowScriptServices(TWindowScriptServices* services) {
    // Install the services before a TWindowScript is built: its constructor asks them for window
    // types once.
    g_services = services;
}

TWindowScriptServices& GetWindowScriptServices() {
    static TWindowScriptServices defaults;
    return g_services ? *g_services : defaults;
}

// ---- Construction ----

TWindowScript::TWindowScript() {
    // The runtime chunk runs last, when the API, the window types and the message metatable are in
    // place for it. "Window" is registered after the services' types, so it replaces one of the
    // same name in m_types.
    RegisterApi();
    GetWindowScriptServices().RegisterWindowTypes(*this);
    RegisterWindowType("Window", TWindow::Create);
    RegisterMessageMetatable(GetLuaState());
    RunRuntime();
}

TWindowScript::~TWindowScript() {
    StopMovie();
    // A full collection while the loaders and the parent stack still exist, so finalizers run
    // before those members are emptied.
    lua_gc(GetMainLuaState(GetLuaState()), LUA_GCCOLLECT, 0);
    m_loaders.clear();
    m_loaderList.clear();
    m_parents.clear();
}

void TWindowScript::RunRuntime() {
    lua_State* L = GetLuaState();
    const int top = lua_gettop(L);
    const TEmbeddedScript& runtime = scripts::kWindowRuntimeLua;
    if (luaL_loadbuffer(L, runtime.text, runtime.size, "gScreenInit") == 0) {
        PushAlertHandler(L);
        // The handler moves below the chunk, giving (handler, chunk). With no arguments, index -2
        // in the call below is therefore the handler.
        lua_insert(L, -2);
        lua_pcall(L, 0, LUA_MULTRET, -2);
    }
    // Drops the handler, the results and a load or run error alike, so the stack height is the
    // same on every path.
    lua_settop(L, top);
}

// ---- Parent stack and types ----

void TWindowScript::PushParent(TWindow* window) {
    // Null is skipped, so the stack holds real windows and SetParentStack(nullptr) simply leaves
    // it empty.
    if (window) m_parents.push_back(window);
}

void TWindowScript::SetParentStack(TWindow* window) {
    m_parents.clear();
    PushParent(window);
}

void TWindowScript::PopWindow() {
    // The bottom entry stays, so one pop too many in a script still leaves a parent for new
    // windows. SetParentStack replaces it.
    if (m_parents.size() > 1) m_parents.pop_back();
}

void TWindowScript::RegisterWindowType(const TString& name, TWindowCreator creator) {
    // The type name becomes a Lua function that records the description and returns its builder. Run in
    // the main state directly: a coroutine waiting meanwhile must not delay the definition.
    lua_State* main = GetMainLuaState(GetLuaState());
    const int top = lua_gettop(main);
    // The name is pasted into Lua source, so it must be a valid Lua identifier. For "Window" this
    // defines Window(table), which calls Creating at once, stores typename "Window" in the table
    // and returns a function that runs DoWindow later.
    const TString text = FormatString(
        "function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\n\treturn "
        "function() DoWindow( table ) end end;",
        name, name, name);
    if (luaL_loadbuffer(main, text.CStr(), static_cast<size_t>(text.ByteLength()), text.CStr()) == 0) {
        lua_pcall(main, 0, LUA_MULTRET, 0);
    }
    lua_settop(main, top);
    // Registering a name again replaces the earlier creator. GenericCreate finds it through the
    // typename that the Lua function stored.
    m_types[name] = creator;
}

TWindowCreator TWindowScript::FindWindowType(const TString& name) const {
    auto found = m_types.find(name);
    return found == m_types.end() ? nullptr : found->second;
}

bool TWindowScript::SetLabelTranslation(bool translate) {
    // The previous setting is returned so that a caller can change it for a while and put it back.
    const bool previous = m_translateLabels;
    m_translateLabels = translate;
    return previous;
}

int TWindowScript::GenericCreate(lua_State* L) {
    // Leaves the description on top of the stack, where AttachNewWindow reads it at index -1. A
    // missing argument becomes nil and no window is made.
    lua_settop(L, 1);
    bool made = false;
    if (TLuaTable* description = lua_istable(L, 1) ? TLuaTableFromArg(L, 1) : nullptr) {
        const TWindowStyle style(description);
        const TString type = style.GetString("typename", TString());
        TWindowCreator creator = FindWindowType(type);
        if (!creator) Log(FormatString("Unknown window type \"%s\" at %s: left out", type, DescribeLuaPosition(L)));
        TWindow* window = creator ? creator() : nullptr;
        if (window) {
            // Set before attaching, so the window is already marked as awaiting both init steps
            // when AddChild sees it.
            window->SetFlags(window->GetFlags() | TWindow::kInitPending | TWindow::kPostInitPending);
            made = AttachNewWindow(window, L);
        }
    }
    // The runtime builds the children of a window only when one was made and attached.
    lua_pushboolean(L, made);
    return 1;
}

// Attaches the window to the current one, initializes it from the table on top of L and makes it
// the parent of what follows. Takes over the window in every case; false means nothing was pushed
// on the parent stack, so no PopWindow may follow.
bool TWindowScript::AttachNewWindow(TWindow* window, lua_State* L) {
    TWindow* parent = GetCurrentWindow();
    if (!L) L = GetLuaState();
    if (!window) return false;
    if (!parent) {
        delete window;  // never attached: nobody else knows it
        return false;
    }
    bool attached = parent->AddChild(window, true);
    if (!attached) {
        // The parent queued the refused window for deletion; a plain window stands in for it.
        window->SetFlags(window->GetFlags() & ~(TWindow::kInitPending | TWindow::kPostInitPending));
        window = TWindow::Create();
        window->SetFlags(window->GetFlags() | TWindow::kInitPending | TWindow::kPostInitPending);
        attached = parent->AddChild(window, true);
        if (!attached) return false;
    }
    // A top value that is not a table gives a style built on null.
    TLuaTable* description = lua_istable(L, -1) ? TLuaTableFromArg(L, -1) : nullptr;
    const TWindowStyle style(description);
    window->Init(style);
    // Pushed after Init, so Init still runs with the parent as the current window. The children
    // built next attach to this window until PopWindow.
    PushParent(window);
    lua_State* main = GetMainLuaState(L);
    // Read after Init, so the script sees the size that the style produced. The two globals
    // describe the latest window attached, and the next one overwrites them.
    lua_pushnumber(main, window->GetWidth());
    lua_setfield(main, LUA_GLOBALSINDEX, "gDialogWidth");
    lua_pushnumber(main, window->GetHeight());
    lua_setfield(main, LUA_GLOBALSINDEX, "gDialogHeight");
    // The observer sees an attached and initialized window, before its children are built.
    if (m_creationObserver) m_creationObserver->OnWindowCreated(window, style);
    return true;
}

void TWindowScript::PostCreate(TLuaTable* description, const TString&) {
    // Acts on the window on top of the parent stack, so it has to run after the children are built
    // and before that window is popped.
    if (TWindow* window = GetCurrentWindow()) window->PostChildrenInit(TWindowStyle(description));
}

void TWindowScript::SetWindowName(const TString& name) {
    if (TWindow* window = GetCurrentWindow()) window->SetName(name);
}

void TWindowScript::DoFitToChildren() {
    if (TWindow* window = GetCurrentWindow()) window->FitToChildren();
}

void TWindowScript::DoSelectLayer(int layer) {
    if (auto* layered = WindowCast<TLayeredWindow>(GetCurrentWindow())) layered->SelectLayer(layer);
}

void TWindowScript::RealSetFocus(const TString& name) {
    // A name that is not found passes null to SetFocus.
    if (TWindowManager* manager = Manager()) manager->SetFocus(FindIn(GetCurrentWindow(), name));
}

void TWindowScript::DestroyWindow(const TString& name) {
    TWindowManager* manager = Manager();
    TWindow* window = FindIn(GetCurrentWindow(), name);
    // A window without a parent is left alone, as there is nothing to detach it from.
    if (!manager || !window || !window->GetParent()) return;
    // A modal still on the stack is popped by the manager, with the modals above it.
    if (!manager->IsOnModalStack(window)) window->GetParent()->RemoveChild(window);
    // An ordinary child has been detached by now, so a search from its former parent no longer
    // finds it while it waits for destruction.
    manager->SafeDestroyWindow(window);
}

TString TWindowScript::PushModal(const TString& name) {
    TWindowManager* manager = Manager();
    if (!manager) return TString();
    auto* modal = new TModalWindow();
    modal->SetName(name);
    // The id is copied before the manager takes the modal, so the return value does not depend on
    // what happens to the modal during the push.
    const TString id = modal->GetIdString();
    manager->PushModal(modal);
    return id;
}

void TWindowScript::ClearModalChildren() {
    TModalWindow* top = TopModal();
    if (!top) return;
    // The modal itself stays on the stack and is only emptied. Its tasks go first, so none of them
    // is left to work on a deleted child.
    top->ClearTasks();
    top->DeleteChildren();
    top->SetSize(0, 0);
    top->SetPosition(0, 0);
}

int TWindowScript::GetWindowDepth() {
    int depth = 0;
    // The count includes the top modal: one whose parent is the root window gives 2, and no modal
    // gives 0.
    for (TWindow* window = TopModal(); window; window = window->GetParent()) ++depth;
    return depth;
}

void TWindowScript::UpdateWindow() {
    if (TWindowManager* manager = Manager()) manager->Invalidate();
}

void TWindowScript::SetPosition(const TString& name, int x, int y) {
    TWindow* window = FindInTopModal(name);
    if (!window) return;
    const TWindow* parent = window->GetParent();
    // Both coordinates are resolved against the parent's size, taken as 0 by 0 when there is no
    // parent.
    const int32_t width = parent ? parent->GetWidth() : 0;
    const int32_t height = parent ? parent->GetHeight() : 0;
    window->SetPosition(TWindow::ResolvePosition(x, window->GetWidth(), width),
                        TWindow::ResolvePosition(y, window->GetHeight(), height));
}

void TWindowScript::FillRect(TLuaTable* rect, TLuaTable* color) {
    TRenderer* renderer = TRenderer::GetInstance();
    TWindowManager* manager = Manager();
    if (!renderer || !rect || !color) return;
    // The rectangle's entries are left, top, right and bottom, not a width and height. Fractions
    // are cut off toward zero.
    TRect area(static_cast<int32_t>(rect->GetNumberAt(1)), static_cast<int32_t>(rect->GetNumberAt(2)),
               static_cast<int32_t>(rect->GetNumberAt(3)), static_cast<int32_t>(rect->GetNumberAt(4)));
    const TColor fill(static_cast<float>(color->GetNumberAt(1)), static_cast<float>(color->GetNumberAt(2)),
                      static_cast<float>(color->GetNumberAt(3)), static_cast<float>(color->GetNumberAt(4)));
    if (TScreen* screen = manager ? manager->GetScreen() : nullptr) {
        const TRect bounds = screen->GetRect();
        // Cuts the area to the screen: with bounds 0, 0, 800, 600 the rectangle -10, 20, 900, 50
        // becomes 0, 20, 800, 50.
        area = TRect(std::max(area.left, bounds.left), std::max(area.top, bounds.top),
                     std::min(area.right, bounds.right), std::min(area.bottom, bounds.bottom));
    }
    // Also catches a rectangle wholly off screen: left 900 and right 950 on a screen 800 wide
    // leave left 900 and right 800.
    if (area.right <= area.left || area.bottom <= area.top) return;
    renderer->PushClipRect(area);
    renderer->FillRect(area, fill, nullptr);
    renderer->PopClipRect();
}

// ---- Labels, buttons and images ----

TString TWindowScript::GetLabel(const TString& name) {
    TModalWindow* top = TopModal();
    if (!top) return TString();
    TWindow* window = FindIn(top, name);
    // A missing window and a window without a label give different texts, so a script mistake
    // shows up in what is displayed.
    if (!window) return name + "_is_not_found";
    TString label;
    if (GetWindowScriptServices().GetLabel(window, label)) return label;
    return name + "_is_not_a_TText_window_or_TButton";
}

void TWindowScript::SetLabel(const TString& name, const TString& label) {
    if (TWindow* window = FindInTopModal(name)) GetWindowScriptServices().SetLabel(window, label);
}

void TWindowScript::RegisterHotkey(const TString& key, const TString& button) {
    TModalWindow* top = TopModal();
    if (key.NotEmpty() && top) top->SetHotKey(key, button);
}

int TWindowScript::SetCommand(lua_State* L) {
    TWindow* window = FindInTopModal(ToTString(L, 1));
    if (!window || !lua_isfunction(L, 2)) return 0;
    // Drops further arguments so that the function is on top of the stack when TLuaFunction is
    // built from it.
    lua_settop(L, 2);
    GetWindowScriptServices().SetCommand(window, std::make_unique<TLuaFunction>(L));
    return 0;
}

bool TWindowScript::SetWindowVisible(const TString& name, bool visible) {
    // Searches below the top modal too, unlike SetLabel or SetBitmap, and stops at the first match
    // from the top.
    for (TModalWindow* modal : ModalChain()) {
        TWindow* window = FindIn(modal, name);
        if (!window) continue;
        const uint32_t flags = window->GetFlags();
        window->SetFlags(visible ? flags | TWindow::kVisible : flags & ~TWindow::kVisible);
        // A hidden button is told that the mouse left, so it does not keep a hover state for its
        // next showing.
        if (!visible && dynamic_cast<TPressable*>(window)) window->OnMouseLeave();
        UpdateWindow();
        return true;
    }
    return false;
}

bool TWindowScript::GetButtonToggleState(const TString& name) {
    for (TModalWindow* modal : ModalChain()) {
        TWindow* window = FindIn(modal, name);
        if (!window) continue;
        bool on = false;
        // The first window of that name decides. If it is not pressable the answer is false, and
        // modals further down are not asked.
        return dynamic_cast<TPressable*>(window) && GetWindowScriptServices().GetToggleState(window, on) && on;
    }
    return false;
}

void TWindowScript::SetButtonToggleState(const TString& name, bool on) {
    // Unlike the getter, this does not stop at a match: a pressable window of that name is set in
    // each modal of the chain. The cast of a null result is null, so modals without one are passed
    // over.
    for (TModalWindow* modal : ModalChain()) {
        TWindow* window = FindIn(modal, name);
        if (dynamic_cast<TPressable*>(window)) GetWindowScriptServices().SetToggleState(window, on);
    }
}

void TWindowScript::SetBitmap(const TString& name, const TString& image, float scale) {
    if (TWindow* window = FindInTopModal(name)) GetWindowScriptServices().SetBitmap(window, image, scale);
}

bool TWindowScript::ImageLoaded(const TString& name) {
    TWindow* window = FindInTopModal(name);
    return window && GetWindowScriptServices().IsImageLoaded(window);
}

int TWindowScript::StripKeyFromLabel(lua_State* L) {
    // The label is the last argument, so arguments before it are ignored.
    TString label = lua_gettop(L) > 0 ? ToTString(L, lua_gettop(L)) : TString();
    TString key;
    const int32_t ampersand = label.FindChar('&', 0);
    // "&Play" gives the label "Play" and the key "@P". Only the first ampersand counts, and it is
    // removed even when a non-ASCII character follows and the key stays empty.
    if (ampersand >= 0) {
        const uint32_t c = label.CharAt(ampersand + 1);
        if (c != 0 && c < 128) {
            key = "@";
            key.AppendChar(c);
        }
        label.Erase(ampersand, 1);
    }
    lua_settop(L, 0);
    PushString(L, label);
    PushString(L, key);
    return 2;
}

TString TWindowScript::TagHotKey(const TString& key, const TString& label, const TString&) {
    if (key.IsEmpty()) return label;
    // The last character of the key is what gets underlined, so the "@" of "@P" plays no part. In
    // "Stop" the search ignores case and finds "p" at index 3, which splits the label into "Sto",
    // "p" and an empty rest.
    const int32_t at = label.FindChar(key.CharAt(key.Length() - 1), 0, kSearchIgnoreCase);
    if (at < 0) return label;
    return label.Substr(0, at) + "<u>" + label.Substr(at, 1) + "</u>" + label.Substr(at + 1);
}

TString TWindowScript::GetString(const TString& label, const TString& a1, const TString& a2,
                                 const TString& a3, const TString& a4, const TString& a5) {
    // A leading "#" marks literal text: "#42" gives "42" without a table lookup, and the arguments
    // are not used.
    if (label.CharAt(0) == '#') return label.Substr(1);
    TWindowManager* manager = Manager();
    TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
    const TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    // Without a table (before the strings are loaded) the label stands for itself.
    return table ? table->GetString(label, a1, a2, a3, a4, a5) : label;
}

// ---- Messages ----

TMessage* TWindowScript::CreateCloseMessage() {
    TWindow* window = GetCurrentWindow();
    return new TMessage(kCloseWindow, window ? window->GetIdString() : TString(), 0);
}

void TWindowScript::PostLuaMessage(lua_State* L, TWindow* target) {
    // The message must be on top when the wrapper is built from the stack. Without a manager the
    // wrapper is simply destroyed and the message is lost.
    lua_settop(L, 1);
    auto message = std::make_unique<TLuaMessageWrapper>(L);
    if (target) message->SetTarget(target);
    if (TWindowManager* manager = Manager()) manager->PostMessage(std::move(message));
}

int TWindowScript::PostMessage(lua_State* L) {
    PostLuaMessage(L, nullptr);
    return 0;
}

int TWindowScript::PostMessageToParent(lua_State* L) {
    TModalWindow* top = TopModal();
    // Without a top modal, or when it has no parent, the message goes out untargeted, just as
    // PostMessage sends it.
    PostLuaMessage(L, top ? top->GetParent() : nullptr);
    return 0;
}

// ---- The coroutine ----

int TWindowScript::HandleGetMessage(lua_State* L) {
    if (lua_gettop(L) == 1) {
        const double timeout = lua_tonumber(L, 1);
        // The clamp keeps the conversion to int defined for negative or huge timeouts. A nil
        // argument still counts as an argument and gives a timeout of 0.
        SetTimer(static_cast<int>(std::clamp(timeout, 0.0, 2147483647.0)), 1);
    } else {
        SetIdle();
    }
    m_waitState = kWaitForMessage;
    lua_State* main = GetMainLuaState(L);
    PushRawGlobal(main, "gPauseDepth");
    // Kept from the moment of the wait, because InjectFunction enters the coroutine only at depth
    // 0. An unset global reads as 0.
    m_waitDepth = static_cast<int>(lua_tonumber(main, -1));
    lua_pop(main, 1);
    lua_settop(L, 0);
    PushRawGlobal(L, "gYieldResult");
    return LuaWait(L, 1);
}

bool TWindowScript::CanResumeWaiting() const {
    const TLuaThread* thread = GetThread();
    // A coroutine that merely yielded does not qualify: its Yield expects other values than a
    // message and a command.
    return thread && m_waitState == kWaitForMessage && IsYielded() && thread->GetFiber()->CanResume();
}

// Expects the value on top of the main state's stack and removes it whether or not the queue
// exists.
void TWindowScript::AppendToQueue(const char* queueName) {
    lua_State* main = GetMainLuaState(GetLuaState());
    PushRawGlobal(main, queueName);
    if (lua_istable(main, -1)) {
        // The order becomes (queue, value), so index -2 is the queue. With three entries in it,
        // the value is stored at index 4.
        lua_insert(main, -2);
        lua_rawseti(main, -2, static_cast<int>(lua_objlen(main, -2)) + 1);
    } else {
        lua_pop(main, 1);  // the queue is missing: the value goes to the collector
    }
    lua_pop(main, 1);
}

bool TWindowScript::PostToScript(TMessage* message, TLuaFunction* command) {
    // Takes ownership of both raw pointers, either of which may be null.
    return PostToScript(std::unique_ptr<TMessage>(message), std::unique_ptr<TLuaFunction>(command));
}

bool TWindowScript::PostToScript(std::unique_ptr<TMessage> message, std::unique_ptr<TLuaFunction> command) {
    if (CanResumeWaiting()) {
        lua_State* L = GetLuaState();
        // If the stack cannot grow, nothing has been consumed yet and both values go to the queues
        // below.
        if (lua_checkstack(L, 2)) {
            // The waiting script reads the message first and the command second, so a command
            // alone needs a message in front of it.
            if (!message) message = std::make_unique<TMessage>(kCommandOnly, TString(), 0);
            PushMessage(L, std::move(message));
            int values = 1;
            if (command && command->Push(L)) ++values;
            // The Lua stack holds the function by now, so the C++ reference is given up before
            // script code runs.
            command.reset();
            // Anything but a yield means the coroutine finished or failed. From then on
            // CanResumeWaiting is false and later posts go to the queues.
            if (Resume(values) != LUA_YIELD) m_waitState = kWaitEnded;
            return true;
        }
    }
    // The script is busy: the runtime's WaitForMessage takes them later.
    lua_State* main = GetMainLuaState(GetLuaState());
    if (message && lua_checkstack(main, 3)) {
        PushMessage(main, std::move(message));
        AppendToQueue("gMessageQueue");
    }
    message.reset();
    if (command && lua_checkstack(main, 3) && command->Push(main)) AppendToQueue("gCommandQueue");
    return true;
}

// Expects the function on top of the script's stack and consumes it, either by resuming the
// coroutine with it or by queueing it.
bool TWindowScript::InjectFunction() {
    lua_State* L = GetLuaState();
    if (CanResumeWaiting() && m_waitDepth == 0) {
        // "HandleGetMessage" returns (nil, function) and the runtime runs the function in the coroutine.
        lua_pushnil(L);
        lua_insert(L, -2);
        Resume(2);
        // Taken in every case: the function has run (or failed) inside the coroutine already.
        return true;
    }
    lua_State* main = GetMainLuaState(L);
    // lua_xmove does nothing when both states are the same, which leaves the function on top where
    // AppendToQueue expects it.
    lua_xmove(L, main, 1);
    AppendToQueue("gCommandQueue");
    return true;
}

int TWindowScript::Resume(int nargs) {
    // While the script runs it does not count as waiting, so a message posted from inside it is
    // queued instead of resuming the coroutine again. HandleGetMessage sets the waiting state
    // anew.
    if (m_waitState != kWaitEnded) m_waitState = kWaitRunning;
    const int result = TScript::Resume(nargs);
    if (result != LUA_YIELD) return result;

    lua_State* main = GetMainLuaState(GetLuaState());
    // A script can yield to have a function run outside its coroutine. It leaves the function in
    // this global, and its Yield returns the function's result.
    PushRawGlobal(main, "gDeferredCommand");
    if (!lua_isfunction(main, -1)) {
        lua_pop(main, 1);
        // A plain yield (not a wait for messages) is resumed on the next pass.
        if (m_waitState != kWaitForMessage) SetTimer(0, 1);
        return LUA_YIELD;
    }
    // Cleared before the call, so the command runs once and the nested Resume below does not find
    // it again.
    lua_pushnil(main);
    lua_setfield(main, LUA_GLOBALSINDEX, "gDeferredCommand");
    // Outside the coroutine: the command's one result becomes the result of the coroutine's Yield.
    PushAlertHandler(main);
    lua_insert(main, -2);
    // On failure the error value is replaced by nil, so one result lies above the handler either
    // way.
    if (lua_pcall(main, 0, 1, -2) != 0) {
        lua_pop(main, 1);
        lua_pushnil(main);
    }
    lua_remove(main, -2);
    lua_State* coroutine = GetLuaState();
    // Without a separate coroutine, or without room on its stack, the result is dropped and the
    // script stays yielded.
    if (coroutine == main || !lua_checkstack(coroutine, 1)) {
        lua_pop(main, 1);
        return LUA_YIELD;
    }
    lua_xmove(main, coroutine, 1);
    // The recursion deals with a further deferred command or a plain yield, and its result is the
    // final one.
    return Resume(1);
}

// ---- Movie ----

bool TWindowScript::StartMovie(const TString& movie, bool translate, bool allowInput) {
    // An empty name leaves a movie that is already playing alone. Any other name stops it first,
    // even if the new one then fails to start.
    if (movie.IsEmpty()) return false;
    StopMovie();
    m_movie = GetWindowScriptServices().CreateMovie(movie);
    if (m_movie && !m_movie->Start(false, translate, allowInput)) m_movie.reset();
    return m_movie != nullptr;
}

bool TWindowScript::IsMoviePlaying() {
    return m_movie && m_movie->IsPlaying();
}

bool TWindowScript::IsMovieInputActive() const {
    return m_movie && m_movie->IsPlaying() && m_movie->TakesInput();
}

void TWindowScript::StopMovie() {
    if (!m_movie) return;
    m_movie->Stop();
    m_movie.reset();
}

void TWindowScript::CloseMovie() {
    const int top = lua_gettop(GetLuaState());
    StopMovie();
    // Puts the stack height back, so values left behind by stopping the movie do not reach the
    // calling script.
    lua_settop(GetLuaState(), top);
}

// ---- Asset loading ----

void TWindowScript::LoaderReset() {
    // Clears the record but not m_loaders, which owns the loaders, so they live on. A later Load
    // of a known key reuses its loader and does not record it again.
    m_loaderList.clear();
}

void TWindowScript::Load(const TString& file, const TString& group) {
    const TString key = file + ":" + group;
    // The lookup creates an empty slot for a new key, such as "ui.lua:menu" for file "ui.lua" and
    // group "menu". A known key runs the script again on its existing loader.
    std::unique_ptr<TAssetLoader>& loader = m_loaders[key];
    if (!loader) {
        loader = std::make_unique<TAssetLoader>();
        m_loaderList.push_back(loader.get());
    }
    loader->RunScript(file, group);
    loader->Start();
}

void TWindowScript::Unload(const TString& file, const TString& group) {
    auto found = m_loaders.find(file + ":" + group);
    if (found == m_loaders.end()) return;
    // The record of created loaders must not keep a deleted one.
    std::erase(m_loaderList, found->second.get());
    m_loaders.erase(found);
}

}  // namespace QN50
