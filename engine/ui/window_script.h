// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/lua/lua_binding.h"
#include "engine/lua/script.h"
#include "engine/ui/window.h"

namespace QN50 {

class TAssetLoader;
class TLuaFunction;
class TLuaTable;
class TMessage;
class TWindowStyle;
class TWindowScript;

// A movie of a splash screen, played by the movie host (game services). Main thread only.
class TScriptMovie {
public:
    virtual ~TScriptMovie() = default;
    // False when the movie cannot play (no player installed, no such movie).
    virtual bool Start(bool loop, bool translate, bool allowInput) = 0;
    virtual bool IsPlaying() const = 0;
    // True while the playing movie takes the mouse input.
    virtual bool TakesInput() const = 0;
    virtual void Stop() = 0;
};

// What the window Lua API needs of classes the window system core does not know: the widgets (text
// windows, buttons, images) and the movie host. Their owners install an implementation
// (SetWindowScriptServices); the defaults answer as if no window were of those classes and play no
// movies.
class TWindowScriptServices {
public:
    virtual ~TWindowScriptServices() = default;

    // The label of a text window or button; false (label untouched) for any other window.
    virtual bool GetLabel(TWindow* window, TString& label);
    // False for a window that is no text window or button.
    virtual bool SetLabel(TWindow* window, const TString& label);
    // Makes the function the action of a button; false (the function dropped) for any other window.
    virtual bool SetCommand(TWindow* window, std::unique_ptr<TLuaFunction> function);
    // The toggle state of a button; false (on untouched) for any other window.
    virtual bool GetToggleState(TWindow* window, bool& on);
    virtual bool SetToggleState(TWindow* window, bool on);
    // The image of an image window ("Bitmap"): TTexture::Get(image) at the scale.
    virtual bool SetBitmap(TWindow* window, const TString& image, float scale);
    // An image window that holds a texture.
    virtual bool IsImageLoaded(TWindow* window);
    // Registers the window types of the built-in widgets ("Slider", "Bitmap", "Button", "Text",
    // "TextEdit") with a new window script; the defaults register none.
    virtual void RegisterWindowTypes(TWindowScript& script);
    // A movie for the movie host; null when movies cannot be played.
    virtual std::unique_ptr<TScriptMovie> CreateMovie(const TString& name);
};

// Installs the services (not owned; null restores the defaults).
void SetWindowScriptServices(TWindowScriptServices* services);
TWindowScriptServices& GetWindowScriptServices();

// Told about every window attached from a description, after its Init (tools and tests).
class TWindowCreationObserver {
public:
    virtual ~TWindowCreationObserver() = default;
    virtual void OnWindowCreated(TWindow* window, const TWindowStyle& style) = 0;
};

// The one global Lua host of the window system: a root script with the main Lua state in which menus,
// dialogs and level scripts run, all in its one coroutine.
//
// It registers the window Lua API ("GenericCreate", "PushModal", "HandleGetMessage", "PostMessage",
// "SetLabel", "_Load" ... see window_script_lua.cpp) and the built-in window types, and runs the window
// runtime (engine/scripts/window_runtime.lua, chunk "gScreenInit") that the API's Lua half lives in. It
// keeps the stack of parent windows that described windows attach to, delivers window messages to the
// coroutine (resuming it at once when it waits in "HandleGetMessage", else queueing them in the Lua tables
// "gMessageQueue" and "gCommandQueue"), runs the commands that must run outside the coroutine
// ("gDeferredCommand"), hosts the splash movie and keeps the bulk asset loaders started from Lua.
//
// The window manager owns it and steps it as a per-frame task. Main thread only.
class TWindowScript : public TScript {
public:
    // Wait states of the coroutine.
    enum EWaitState : int { kWaitEnded = 0, kWaitNew = 1, kWaitRunning = 2, kWaitForMessage = 3 };

    // A new main Lua state with the API, the built-in types, the message metatable and the runtime.
    TWindowScript();
    // Stops the movie and deletes the loaders (releasing what they loaded) before the state closes.
    ~TWindowScript() override;

    // ---- Parent stack ----
    // The window that newly described windows attach to; null when the stack is empty.
    TWindow* GetCurrentWindow() const { return m_parents.empty() ? nullptr : m_parents.back(); }
    void PushParent(TWindow* window);
    // Empties the stack and pushes the window (nothing for null).
    void SetParentStack(TWindow* window);
    // Removes the top entry unless it is the only one.
    void PopWindow();
    size_t GetParentDepth() const { return m_parents.size(); }

    // ---- Window types ----
    // Makes the name a Lua type constructor (name{ ... } returns the builder of the described window) and
    // maps it to the creator; a later registration of a name replaces the earlier one.
    void RegisterWindowType(const TString& name, TWindowCreator creator);
    // Null for an unknown name.
    TWindowCreator FindWindowType(const TString& name) const;
    // Attaches a new window to the current window and makes it current, initialised from the description
    // on top of L's stack (by default the current coroutine's; a description may also run on a coroutine
    // of a script's own). A window the parent refuses is replaced by a plain window, so that the
    // description's children still find a parent. False when nothing could be attached.
    bool AttachNewWindow(TWindow* window, lua_State* L = nullptr);
    void SetCreationObserver(TWindowCreationObserver* observer) { m_creationObserver = observer; }

    // Text windows translate their labels through the string table while this is on.
    bool GetLabelTranslation() const { return m_translateLabels; }
    // Returns the previous value.
    bool SetLabelTranslation(bool translate);

    // ---- The coroutine ----
    // Delivers a message and a command (both owned from here on, either may be null): a coroutine
    // waiting in "HandleGetMessage" is resumed at once with them; otherwise the message goes to
    // "gMessageQueue" and the command's function to "gCommandQueue". Always true.
    bool PostToScript(std::unique_ptr<TMessage> message, std::unique_ptr<TLuaFunction> command);
    bool PostToScript(TMessage* message, TLuaFunction* command);
    // Hands the function on top of the current state to the waiting coroutine: directly when it waits in
    // "HandleGetMessage" itself (not inside "Pause" and with no engine call open on it), else queued in
    // "gCommandQueue". True: the function is taken.
    bool InjectFunction() override;
    // Resumes the coroutine; afterwards runs "gDeferredCommand" outside it and resumes it again with the
    // command's result. A coroutine that yielded without waiting for a message is resumed on every pass.
    int Resume(int nargs) override;
    int GetWaitState() const { return m_waitState; }

    // ---- Movie ----
    // Stops and deletes the movie (a close request of the program window).
    void CloseMovie();
    // A playing movie takes the mouse input.
    bool IsMovieInputActive() const;

    // ---- The Lua API's engine side (one per Lua function, named after it) ----
    void LoaderReset();
    void Load(const TString& file, const TString& group);
    void Unload(const TString& file, const TString& group);
    void PostCreate(TLuaTable* description, const TString& typeName);
    TString GetLabel(const TString& name);
    void RegisterHotkey(const TString& key, const TString& button);
    void SetLabel(const TString& name, const TString& label);
    TString TagHotKey(const TString& key, const TString& label, const TString& extra);
    void SetBitmap(const TString& name, const TString& image, float scale);
    void SetPosition(const TString& name, int x, int y);
    void SetWindowName(const TString& name);
    void FillRect(TLuaTable* rect, TLuaTable* color);
    int GetWindowDepth();
    void DoSelectLayer(int layer);
    bool SetWindowVisible(const TString& name, bool visible);
    bool GetButtonToggleState(const TString& name);
    void SetButtonToggleState(const TString& name, bool on);
    void RealSetFocus(const TString& name);
    void UpdateWindow();
    TString PushModal(const TString& name);
    void ClearModalChildren();
    void DestroyWindow(const TString& name);
    void DoFitToChildren();
    TMessage* CreateCloseMessage();
    TString GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                      const TString& a4, const TString& a5);
    bool StartMovie(const TString& movie, bool translate, bool allowInput);
    bool IsMoviePlaying();
    void StopMovie();
    bool ImageLoaded(const TString& name);
    // Raw bindings: they read their arguments from the state and return their result count.
    int SetCommand(lua_State* L);
    int StripKeyFromLabel(lua_State* L);
    int HandleGetMessage(lua_State* L);
    int GenericCreate(lua_State* L);
    int PostMessage(lua_State* L);
    int PostMessageToParent(lua_State* L);

private:
    void RegisterApi();
    void RunRuntime();
    // Appends the value on top of the main state (popped) to the Lua table global queueName.
    void AppendToQueue(const char* queueName);
    bool CanResumeWaiting() const;
    void PostLuaMessage(lua_State* L, TWindow* target);

    std::vector<TWindow*> m_parents;
    std::vector<TAssetLoader*> m_loaderList;
    std::map<TString, std::unique_ptr<TAssetLoader>> m_loaders;
    std::map<TString, TWindowCreator> m_types;
    int m_waitState = kWaitNew;
    // The runtime's "Pause" nesting when the coroutine began to wait; -1 before the first wait.
    int m_waitDepth = -1;
    TWindowCreationObserver* m_creationObserver = nullptr;
    std::unique_ptr<TScriptMovie> m_movie;
    bool m_translateLabels = false;
    TLuaBindingOwner m_binding{this};
};

}  // namespace QN50
