// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

struct lua_State;

namespace QN50 {

struct TLuaFiberCore;

// Every fiber-backed coroutine gets at least this much C stack (pages are committed only when touched).
// Engine work runs inside coroutines - image decoding, driver calls, XML, the log - and a coroutine may
// nest Lua's full 200 levels of C calls, and a level through string.gsub's callback alone takes about 9 KB
// (its buffer is 8 KB): Lua's own "C stack overflow" must always come before the end of the stack. The
// 50000 bytes scripts ask for are far too few.
constexpr size_t kLuaFiberStackSize = 4 * 1024 * 1024;

// One Lua coroutine and the back end that runs it.
//
// Fiber back end (cstack >= 0): the coroutine runs on a C stack of its own. The first Resume switches
// into the fiber, whose base runs the coroutine function with lua_pcall on the coroutine's state, so a
// wait may happen at any C depth: inside pcall, dofile, require, metamethods, table.sort comparators,
// and engine code that re-enters Lua. While switched out the coroutine's lua_status stays 0; IsYielded
// tells instead.
//
// Plain back end (cstack < 0, the "nojit" setting): a stock Lua coroutine driven by lua_resume; a wait
// is lua_yield, and a wait under a C call fails with Lua's own "attempt to yield across metamethod/C-call
// boundary".
//
// Resume results are those of lua_resume: 0 finished (the function's results are on top of the
// coroutine's stack), LUA_YIELD (1) waiting, otherwise the error code with the error value on top.
//
// The object keeps its coroutine alive by itself (a registry reference made through the parent state)
// until it is deleted and the coroutine is no longer running; it may therefore be deleted at any time,
// from inside its own coroutine too. The parent state must stay open for as long as the object exists.
// Deleting a fiber that waits abandons its C frames without unwinding them: engine code holds no locks
// and no owning objects across a call into Lua that may wait.
class TLuaFiber {
public:
    // Creates the coroutine with lua_newthread on `parent` and leaves the coroutine object on top of
    // `parent`'s stack, as lua_newthread does. A fiber's stack is mapped at the first Resume; it is
    // max(cstack, kLuaFiberStackSize) bytes.
    TLuaFiber(lua_State* parent, int cstack);
    ~TLuaFiber();

    TLuaFiber(const TLuaFiber&) = delete;
    TLuaFiber& operator=(const TLuaFiber&) = delete;

    // The coroutine's own state: the function and its arguments go here before the first Resume, the
    // resume values before every later one.
    lua_State* GetState() const;
    bool IsFiber() const;

    // Starts the coroutine (the function lies below `nargs` arguments on top of GetState()) or continues
    // it, handing the top `nargs` values of GetState() to the waiting call as its results. Refused with
    // LUA_ERRRUN while the coroutine runs or an engine call is open on it ("cannot resume non-suspended
    // coroutine") and after it ended or with nothing to start ("cannot resume dead coroutine"); a refusal
    // pops the `nargs` values and pushes the message. LUA_ERRMEM ("not enough memory") when the fiber
    // stack cannot be mapped. `nargs` is limited to the values present.
    // When it returns LUA_YIELD from a wait on the coroutine's own state, the values that wait yielded
    // are on top of GetState(), as lua_resume leaves them.
    int Resume(int nargs);

    // Waiting to be resumed (a fiber switched out in a wait; a plain coroutine with status LUA_YIELD).
    bool IsYielded() const;
    // Its stack is in use: it executes, or waits in a resume of another coroutine.
    bool IsRunning() const;
    // Finished or failed; it cannot be resumed again.
    bool IsDead() const;
    // Protected calls the engine has open on the state from outside (see TLuaCallGuard).
    int GetEngineCallDepth() const;
    // Resume would be accepted: not dead, not running, no engine call open.
    bool CanResume() const;

private:
    friend class TLuaCallGuard;
    TLuaFiberCore* m_core;
};

// Marks a protected call that engine code makes on a waiting (or not yet started) coroutine's state from
// outside the coroutine, such as a function run while the script waits. While one is open the coroutine
// cannot be resumed, since its stack holds the call's frames. Calls made from inside the running
// coroutine are not counted. Stays valid when the TLuaFiber is deleted during the call.
class TLuaCallGuard {
public:
    explicit TLuaCallGuard(TLuaFiber* fiber);
    ~TLuaCallGuard();

    TLuaCallGuard(const TLuaCallGuard&) = delete;
    TLuaCallGuard& operator=(const TLuaCallGuard&) = delete;

private:
    TLuaFiberCore* m_core;
};

// The wait of engine bindings, used as `return LuaWait(L, n);` in a lua_CFunction: the top `nvalues`
// values are what the wait yields. On a fiber it switches the innermost running fiber out from any C
// depth, also when L is a coroutine created from Lua that runs on that fiber (the resume values are
// moved onto L then, and the yielded values dropped); the results are the values of the next Resume.
// Elsewhere it is lua_yield(L, nvalues).
int LuaWait(lua_State* L, int nvalues);

// The coroutine.yield of engine states: on a fiber's own state it waits as LuaWait does with all its
// arguments; on any other coroutine it is the stock lua_yield(L, lua_gettop(L)).
int LuaFiberYield(lua_State* L);

// Sets coroutine.yield to LuaFiberYield when the coroutine table exists. Opening the base library again
// restores the stock function, so this runs after every opening.
void InstallFiberYield(lua_State* L);

}  // namespace QN50
