// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/task.h"

struct lua_State;

namespace QN50 {

class TLuaObjectWrapper;
class TLuaThread;

// The host between engine code and one Lua state. A root script creates its state (and closes it when
// it goes); a script given a state shares it. Every script opens the libraries base, package, table,
// string and the "jit" stand-in (not with the setting "nojit"), puts Lua's file loading onto the
// engine's files, and installs the host globals ("_ALERT", "DebugOut", "toparams", the table dump
// helpers, "GetClosure"); a root script also sets "_SCRIPT" to itself.
//
// A script runs at most one coroutine at a time (its thread): a function that a script text, a script
// file or RunFunction hands back becomes that coroutine and starts at once. The script is a timed task:
// each time it is due the coroutine is resumed, and once the coroutine has finished or failed the task
// goes idle. Coroutines run on fibers of their own (with "nojit", as plain Lua coroutines), so a script
// may wait anywhere, also inside dofile, require, pcall and engine calls.
//
// Errors of Lua code are logged ("Lua error: %s" through the message handler "_ALERT", which every
// protected call of the host uses) and returned as codes; engine code carries on. A root script's state
// carries the watchdog (engine/lua/lua_watchdog.h), so code that runs on without waiting is reported and
// stops when the program is asked to close. Main thread only.
class TScript : public TAnimTask {
public:
    // Creates a root script with a state of its own when state is null.
    explicit TScript(lua_State* state = nullptr);
    // Deletes the coroutine and the deferred wrappers, then closes an owned state.
    ~TScript() override;

    // The timed action: resumes the coroutine; when it finished or failed the task goes idle and the
    // coroutine is deleted. Always true: a script stays registered, waiting idle for its next coroutine.
    bool Step() override;
    // Takes the function on top of the current state to run it inside the waiting coroutine. The base
    // pops it and declines (false).
    virtual bool InjectFunction();
    // Resumes the innermost coroutine handing it the top nargs values of GetLuaState(). 0 when it
    // finished, 1 (LUA_YIELD) when it waits again, else the Lua error code after logging
    // "lua_resume ERROR: %s". With no coroutine to resume it returns 0 and leaves every state alone.
    virtual int Resume(int nargs);
    virtual bool IsThread() const { return false; }

    // The state of the innermost current coroutine (this script's thread, its thread, ...), or the
    // script's own state. Every operation below works on it.
    lua_State* GetLuaState() const;
    // The innermost current coroutine waits to be resumed.
    bool IsYielded() const;
    // This script's coroutine, or null.
    TLuaThread* GetThread() const { return m_thread; }

    // Stores the path, writes it into "package.path" and passes it on to the current thread.
    void SetPackagePath(const TString& path);
    TString GetPackagePath() const { return m_packagePath; }
    // The path every new script starts with: "?.lua;scripts/?.lua;../?.lua;../../?.lua".
    static TString GetDefaultPackagePath();

    // Calls the function lying below nargs arguments on top of the current state. 0 on success with
    // nresults values in place of the function and its arguments (LUA_MULTRET: all results); else the
    // Lua error code with the error value in their place.
    //   - When a coroutine waits, the call is bound into a closure ("GetClosure") and offered to
    //     InjectFunction; when that declines the closure runs at once on the waiting coroutine's state.
    //   - With nresults 1 a function result becomes the script's coroutine and starts (a nil is left in
    //     its place); a coroutine script leaves it on the stack instead.
    //   - With nresults above 1 a failure also logs "TScript::RunFunction failure. Too many return
    //     results? (%d, FAILURE CODE %d)".
    int RunFunction(int nargs, int nresults);
    // Runs Lua source text (length -1: all of it) under the chunk name of the text itself. 0 on success,
    // with nresults values pushed (none for 0). A parse or run error logs "DoLuaString %s %s" with the
    // text and "Lua Error: %s\n\twhen parsing" (or "running"), hands that message to the Lua function
    // "LuaErrorMessage" when there is one, leaves the stack as it was and returns the error code.
    int DoLuaString(const TString& text, int length = -1, int nresults = 0);
    // Runs a script file through the compiled-code cache (TScriptCode). False for a missing file (nothing
    // logged), a file that does not compile (its message goes to "_ALERT") and a run error ("Failed to run
    // script %s: %d"). A file whose chunk returns a function starts it as the coroutine; false too when
    // that coroutine fails before it first waits.
    bool RunScriptFile(const TString& name);
    // Why the last RunScriptFile failed: "not found", the compiler's message or the run error; empty
    // after a success.
    const TString& GetRunFailure() const { return m_runFailure; }

    // A new coroutine on this script's own state: on a fiber with at least cstack bytes of C stack, or
    // a plain Lua coroutine for a negative cstack. The caller owns it.
    TLuaThread* NewThread(int cstack);

    // Hands a wrapper to the deferred-delete list of the state's root script ("_SCRIPT" when the script was
    // made), or to this script's own list when the state has no root script.
    void DeferDelete(TLuaObjectWrapper* object);
    // Deletes the deferred wrappers (and replaced threads) of the state's root script and of this script.
    // RunFunction, DoLuaString, RunScriptFile and Resume do this by themselves when no Lua code runs (no
    // coroutine and no protected call of the host is active), which is the next safe point after a Lua call.
    void FlushDeferredDeletes();

    // Stack helpers on the current state.
    double PopNumber();
    TString PopString();
    // t[1] .. t[4] of the table on top (a missing entry reads 0); the table is popped.
    TVec4 PopRect();
    void SetGlobalString(const char* name, const TString& value);

    // The engine thread index of the thread that made the script.
    int GetOwnerThread() const { return m_ownerThread; }
    // True from construction until the destructor starts; code that may outlive the script checks it.
    std::shared_ptr<bool> GetAliveFlag() const { return m_alive; }

protected:
    // For TLuaThread: the state field is cleared so that the destructor leaves the shared state open.
    void ForgetState() { m_state = nullptr; }
    void DeleteThread();
    void FlushDeferredDeletesAtSafePoint();

private:
    void OpenLibraries();
    void FlushOwnDeletes();
    void RetireThread();
    int CallProtected(lua_State* L, int nargs, int nresults);
    // The status of the coroutine's first run.
    int StartCoroutine(lua_State* L);

    lua_State* m_state = nullptr;
    lua_State* m_main = nullptr;  // the universe's main state
    TScript* m_root = nullptr;    // the script that made the state ("_SCRIPT"), if any
    TLuaThread* m_thread = nullptr;
    int m_ownerThread = 0;
    std::vector<TLuaObjectWrapper*> m_deferred;
    // Threads replaced while their state may still be in use by a caller; deleted with the deferred list.
    std::vector<TLuaThread*> m_retired;
    TString m_packagePath;
    TString m_runFailure;
    int m_startStatus = 0;  // the first run of the coroutine RunFunction started last
    std::shared_ptr<bool> m_alive;
};

// Hands a wrapper to the deferred-delete list of L's root script ("_SCRIPT"); false when there is none.
bool DeferDelete(lua_State* L, TLuaObjectWrapper* object);

// Switches the JIT compiler off: runs "jit.off()" when the global "jit" is a table. There is no
// compiler behind the stand-in, so otherwise nothing needs doing.
void DisableLuaJit(lua_State* L);

}  // namespace QN50
