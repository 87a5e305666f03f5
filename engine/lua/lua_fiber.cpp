// SPDX-License-Identifier: MIT
#include "engine/lua/lua_fiber.h"

#include <lua.hpp>

#include <algorithm>

#include "shim/fiber/fiber.h"

namespace QN50 {

// The coroutine's state lives apart from the TLuaFiber object, because the object may be deleted while
// the coroutine runs (from inside it, or during an engine call on it): whatever still runs then - the
// Resume below the coroutine, an open TLuaCallGuard - holds the core and frees it when it is done.
struct TLuaFiberCore {
    lua_State* parent = nullptr;  // where the registry reference was made
    lua_State* state = nullptr;
    const void* registry = nullptr;  // identifies the global state of `state`
    int ref = LUA_NOREF;
    bool fiberMode = false;
    size_t stackSize = 0;
    shim::fiber::TFiber* fiber = nullptr;  // mapped at the first resume, freed when the coroutine ends
    int nargs = 0;                         // values handed over by the current resume
    int status = 0;                        // the result of the fiber's base call once it returned
    int engineCalls = 0;
    bool started = false;
    bool running = false;
    bool switchedOut = false;
    bool dead = false;
    bool orphaned = false;  // the TLuaFiber is gone
};

namespace {

// The coroutine resumed last on this thread that is still running; waits act on it.
thread_local TLuaFiberCore* t_running = nullptr;

const char kNotSuspended[] = "cannot resume non-suspended coroutine";
const char kDead[] = "cannot resume dead coroutine";

void ReleaseIfUnused(TLuaFiberCore* core) {
    if (!core->orphaned || core->running || core->engineCalls > 0) return;
    // Not running, so a fiber is suspended or finished and its stack idle.
    shim::fiber::DeleteFiber(core->fiber);
    luaL_unref(core->parent, LUA_REGISTRYINDEX, core->ref);
    delete core;
}

void FiberMain(void* param) {
    auto* core = static_cast<TLuaFiberCore*>(param);
    core->status = lua_pcall(core->state, core->nargs, LUA_MULTRET, 0);
}

int Refuse(lua_State* state, int nargs, const char* message) {
    lua_pop(state, nargs);
    lua_pushstring(state, message);
    return LUA_ERRRUN;
}

// Whether a wait on L belongs to the fiber: its own state, or a coroutine of the same Lua universe made
// from Lua (which can only be running on the fiber's stack now). A main state never waits.
bool WaitsOnFiber(const TLuaFiberCore* core, lua_State* L) {
    if (L == core->state) return true;
    if (lua_pushthread(L)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    const void* registry = lua_topointer(L, -1);
    lua_pop(L, 1);
    return registry == core->registry;
}

int SwitchOut(TLuaFiberCore* core, lua_State* L) {
    core->switchedOut = true;
    shim::fiber::YieldFiber();
    core->switchedOut = false;
    const int n = core->nargs;
    if (L != core->state && n > 0) {
        luaL_checkstack(L, n, "too many resume values");
        lua_xmove(core->state, L, n);
    }
    return n;
}

}  // namespace

TLuaFiber::TLuaFiber(lua_State* parent, int cstack) : m_core(new TLuaFiberCore) {
    m_core->parent = parent;
    lua_pushvalue(parent, LUA_REGISTRYINDEX);
    m_core->registry = lua_topointer(parent, -1);
    lua_pop(parent, 1);
    m_core->state = lua_newthread(parent);
    lua_pushvalue(parent, -1);
    m_core->ref = luaL_ref(parent, LUA_REGISTRYINDEX);
    m_core->fiberMode = cstack >= 0;
    m_core->stackSize = std::max(static_cast<size_t>(std::max(cstack, 0)), kLuaFiberStackSize);
}

TLuaFiber::~TLuaFiber() {
    m_core->orphaned = true;
    ReleaseIfUnused(m_core);
}

lua_State* TLuaFiber::GetState() const {
    return m_core->state;
}

bool TLuaFiber::IsFiber() const {
    return m_core->fiberMode;
}

int TLuaFiber::Resume(int nargs) {
    // Only the core is used from here on: the coroutine may delete this object while it runs.
    TLuaFiberCore* core = m_core;
    lua_State* state = core->state;
    nargs = std::clamp(nargs, 0, std::max(lua_gettop(state) - (core->started ? 0 : 1), 0));
    // Nothing to start counts as dead, as Lua's coroutine library has it.
    if (core->dead || (!core->started && lua_gettop(state) == 0)) return Refuse(state, nargs, kDead);
    if (core->running || core->engineCalls > 0) return Refuse(state, nargs, kNotSuspended);

    if (core->fiberMode && !core->fiber) {
        core->fiber = shim::fiber::CreateFiber(core->stackSize, FiberMain, core);
        if (!core->fiber) {
            core->dead = true;
            lua_pushstring(state, "not enough memory");
            return LUA_ERRMEM;
        }
    }

    TLuaFiberCore* outer = t_running;
    t_running = core;
    core->running = true;
    core->started = true;
    core->nargs = nargs;
    int result;
    if (core->fiberMode) {
        if (shim::fiber::ResumeFiber(core->fiber)) {
            result = shim::fiber::IsFiberFinished(core->fiber) ? core->status : LUA_YIELD;
        } else {  // a fiber made on another thread
            result = -1;
        }
    } else {
        result = lua_resume(state, nargs);
    }
    t_running = outer;
    core->running = false;

    if (result == -1) {
        result = Refuse(state, nargs, kNotSuspended);
    } else if (result != LUA_YIELD) {
        core->dead = true;
        shim::fiber::DeleteFiber(core->fiber);
        core->fiber = nullptr;
    }
    ReleaseIfUnused(core);
    return result;
}

bool TLuaFiber::IsYielded() const {
    if (m_core->fiberMode) return m_core->switchedOut;
    return lua_status(m_core->state) == LUA_YIELD;
}

bool TLuaFiber::IsRunning() const {
    return m_core->running;
}

bool TLuaFiber::IsDead() const {
    return m_core->dead;
}

int TLuaFiber::GetEngineCallDepth() const {
    return m_core->engineCalls;
}

bool TLuaFiber::CanResume() const {
    return !m_core->dead && !m_core->running && m_core->engineCalls == 0;
}

TLuaCallGuard::TLuaCallGuard(TLuaFiber* fiber) : m_core(nullptr) {
    if (fiber && !fiber->m_core->running) {
        m_core = fiber->m_core;
        ++m_core->engineCalls;
    }
}

TLuaCallGuard::~TLuaCallGuard() {
    if (!m_core) return;
    --m_core->engineCalls;
    ReleaseIfUnused(m_core);
}

int LuaWait(lua_State* L, int nvalues) {
    TLuaFiberCore* core = t_running;
    if (core && core->fiberMode && WaitsOnFiber(core, L)) return SwitchOut(core, L);
    return lua_yield(L, nvalues);
}

int LuaFiberYield(lua_State* L) {
    TLuaFiberCore* core = t_running;
    if (core && core->fiberMode && L == core->state) return SwitchOut(core, L);
    return lua_yield(L, lua_gettop(L));
}

void InstallFiberYield(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, LuaFiberYield);
        lua_setfield(L, -2, "yield");
    }
    lua_pop(L, 1);
}

}  // namespace QN50
