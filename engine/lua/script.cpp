// SPDX-License-Identifier: MIT
#include "engine/lua/script.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/lua/lua_fiber.h"
#include "engine/lua/lua_libraries.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/lua/lua_thread.h"
#include "engine/lua/lua_watchdog.h"
#include "engine/lua/script_code.h"
#include "shim/fiber/fiber.h"

namespace QN50 {

namespace {

const char kDefaultPackagePath[] = "?.lua;scripts/?.lua;../?.lua;../../?.lua";

// The C stack scripts ask for their coroutines; the fiber raises it to kLuaFiberStackSize.
constexpr int kCoroutineCStack = 50000;

int Panic(lua_State* L) {
    Log(FormatString("Lua panic: %s", DescribeLuaError(L, -1)));
    return 0;
}

// Protected calls and resumes the host has open on the thread's own stack. Frames on a fiber's stack are
// not counted: a fiber may be abandoned with them.
thread_local int t_openHostCalls = 0;
// The error that ended the last coroutine resumed on this thread.
thread_local TString t_lastResumeError;

class THostCall {
public:
    THostCall() : m_counted(shim::fiber::GetCurrentFiber() == nullptr) {
        if (!m_counted) return;
        ++t_openHostCalls;
        NoteLuaEntry();
    }
    ~THostCall() {
        if (m_counted) --t_openHostCalls;
    }
    THostCall(const THostCall&) = delete;
    THostCall& operator=(const THostCall&) = delete;

private:
    bool m_counted;
};

// No Lua code runs: not on a fiber, no host call open below, and no call active on the main state (made
// by other engine code). Deferred wrappers may be in use by a binding that called back into the host,
// and a replaced thread's stack by the code that replaced it, so they are deleted only here.
bool AtSafePoint(lua_State* main) {
    lua_Debug frame;
    return t_openHostCalls == 0 && shim::fiber::GetCurrentFiber() == nullptr &&
           lua_getstack(main, 0, &frame) == 0;
}

// The root script of L's universe: the global "_SCRIPT".
TScript* RootScript(lua_State* L) {
    if (!L) return nullptr;
    PushRawGlobal(L, "_SCRIPT");
    auto* root = static_cast<TScript*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return root;
}

// Writes "package.path" through the API, so that no character of the path is read as Lua code.
void WritePackagePath(lua_State* L, const TString& path) {
    if (!lua_checkstack(L, 3)) return;
    PushRawGlobal(L, LUA_LOADLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "path");
        PushString(L, path);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

}  // namespace

TScript::TScript(lua_State* state)
    : TAnimTask(nullptr),
      m_state(state),
      m_ownerThread(GetCurrentThreadIndex()),
      m_packagePath(kDefaultPackagePath),
      m_alive(std::make_shared<bool>(true)) {
    SetIdle();
    const bool noJit = GetConfigBool("nojit");
    if (!m_state) {
        m_state = luaL_newstate();
        lua_atpanic(m_state, Panic);
        InstallLuaWatchdog(m_state);
        SetMainLuaState(m_state);
        lua_pushlightuserdata(m_state, this);
        lua_setfield(m_state, LUA_GLOBALSINDEX, "_SCRIPT");
        if (noJit) DisableLuaJit(m_state);
    }
    m_main = GetMainLuaState(m_state);
    m_root = RootScript(m_state);
    OpenLibraries();
    SetPackagePath(m_packagePath);
}

TScript::~TScript() {
    *m_alive = false;
    DeleteThread();
    if (!m_state) {
        // A coroutine's script, its state already forgotten: the root's lists wait for a safe point.
        FlushDeferredDeletesAtSafePoint();
        FlushOwnDeletes();
        return;
    }
    FlushDeferredDeletes();
    lua_gc(m_state, LUA_GCCOLLECT, 0);
    lua_close(m_state);
}

void TScript::OpenLibraries() {
    const bool noJit = GetConfigBool("nojit");
    OpenScriptLibraries(m_state, !noJit);
    if (noJit) DisableLuaJit(m_state);
    InstallHostGlobals(m_state);
}

TString TScript::GetDefaultPackagePath() {
    return kDefaultPackagePath;
}

lua_State* TScript::GetLuaState() const {
    const TScript* script = this;
    while (script->m_thread) script = script->m_thread;
    return script->m_state;
}

bool TScript::IsYielded() const {
    const TScript* script = this;
    while (script->m_thread) script = script->m_thread;
    if (script->IsThread()) return static_cast<const TLuaThread*>(script)->GetFiber()->IsYielded();
    return script->m_state && lua_status(script->m_state) == LUA_YIELD;
}

void TScript::SetPackagePath(const TString& path) {
    m_packagePath = path;
    if (m_state) WritePackagePath(m_state, path);
    if (m_thread) m_thread->SetPackagePath(path);
}

void TScript::DeleteThread() {
    TLuaThread* thread = m_thread;
    m_thread = nullptr;
    delete thread;
}

void TScript::RetireThread() {
    if (!m_thread) return;
    m_retired.push_back(m_thread);
    m_thread = nullptr;
}

TLuaThread* TScript::NewThread(int cstack) {
    auto* thread = new TLuaThread(m_state, cstack);
    // A new script starts from the default path; the coroutine goes on with this script's.
    thread->SetPackagePath(m_packagePath);
    return thread;
}

bool DeferDelete(lua_State* L, TLuaObjectWrapper* object) {
    TScript* root = RootScript(L);
    if (!root) return false;
    root->DeferDelete(object);
    return true;
}

void TScript::DeferDelete(TLuaObjectWrapper* object) {
    if (object) (m_root ? m_root : this)->m_deferred.push_back(object);
}

void TScript::FlushOwnDeletes() {
    if (m_deferred.empty() && m_retired.empty()) return;
    // Taken out of the lists first: a destructor may defer or flush again.
    std::vector<TLuaObjectWrapper*> deferred;
    deferred.swap(m_deferred);
    std::vector<TLuaThread*> retired;
    retired.swap(m_retired);
    for (TLuaObjectWrapper* object : deferred) delete object;
    for (TLuaThread* thread : retired) delete thread;
}

void TScript::FlushDeferredDeletes() {
    if (m_root) m_root->FlushOwnDeletes();
    if (m_root != this) FlushOwnDeletes();
}

void TScript::FlushDeferredDeletesAtSafePoint() {
    if (m_main && AtSafePoint(m_main)) FlushDeferredDeletes();
}

int TScript::CallProtected(lua_State* L, int nargs, int nresults) {
    const int base = lua_gettop(L) - nargs;
    PushAlertHandler(L);
    lua_insert(L, base);
    // A call on a waiting coroutine's state keeps the coroutine from being resumed while it runs.
    TLuaFiber* fiber = nullptr;
    for (const TScript* script = this; script; script = script->m_thread) {
        if (script->IsThread() && script->m_state == L)
            fiber = static_cast<const TLuaThread*>(script)->GetFiber();
    }
    int status;
    {
        THostCall call;
        TLuaCallGuard guard(fiber);
        status = lua_pcall(L, nargs, nresults, base);
    }
    lua_remove(L, base);
    return status;
}

int TScript::RunFunction(int nargs, int nresults) {
    SetPackagePath(m_packagePath);
    FlushDeferredDeletesAtSafePoint();
    lua_State* L = GetLuaState();
    if (lua_gettop(L) == 0) {
        lua_pushstring(L, "no function to call");
        return LUA_ERRRUN;
    }
    nargs = std::clamp(nargs, 0, lua_gettop(L) - 1);

    if (IsYielded() && nresults <= 1) {
        // The function cannot run on the stack of a coroutine that waits: bind it and its arguments into
        // a closure and offer that to the coroutine.
        PushRawGlobal(L, "GetClosure");
        lua_insert(L, lua_gettop(L) - nargs - 1);
        const int status = CallProtected(L, nargs + 1, 1);
        if (status != 0) return status;
        auto* closure = new TLuaFunction(L);
        closure->Push(L);
        if (InjectFunction()) {
            delete closure;
            for (int i = 0; i < nresults; ++i) lua_pushnil(L);
            return 0;
        }
        // Declined: the closure runs at once, on the state that is current now.
        L = GetLuaState();
        closure->Push(L);
        delete closure;
        nargs = 0;
    }

    const int status = CallProtected(L, nargs, nresults);
    if (status != 0) {
        if (nresults > 1) {
            Log(FormatString("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)",
                             nresults, status));
        }
        return status;
    }
    if (IsYielded() || nresults != 1 || !lua_isfunction(L, -1)) return 0;
    m_startStatus = StartCoroutine(L);
    return 0;
}

// The function on top of L becomes the script's coroutine, in place of the current one.
int TScript::StartCoroutine(lua_State* L) {
    if (GetElapsed() == -1) SetTimer(0, 1);
    // The caller may still be using the old coroutine's stack (L may be it), so the old thread lives on
    // until the next safe point.
    RetireThread();
    if (IsThread()) return 0;  // coroutines start no coroutines; the function stays on the stack
    TLuaThread* thread = NewThread(GetConfigBool("nojit") ? -1 : kCoroutineCStack);
    m_thread = thread;
    lua_xmove(L, thread->GetLuaState(), 1);
    lua_pushnil(L);
    // Through the script's own Resume: a derived host may have work to do after every resume.
    return Resume(0);
}

int TScript::DoLuaString(const TString& text, int length, int nresults) {
    SetPackagePath(m_packagePath);
    lua_State* L = GetLuaState();
    const int top = lua_gettop(L);
    int32_t size = text.ByteLength();
    if (length >= 0 && length < size) size = length;

    const char* phase = "parsing";
    int status = luaL_loadbuffer(L, text.CStr(), static_cast<size_t>(size), text.CStr());
    if (status == 0) {
        status = RunFunction(0, nresults != 0 ? nresults : 1);
        if (status == 0) {
            if (nresults == 0) lua_settop(L, top);
            return 0;
        }
        phase = "running";
    }
    if (lua_isstring(L, -1)) {
        const TString message = FormatString("Lua Error: %s\n\twhen %s", ToTString(L, -1), phase);
        Log(FormatString("DoLuaString %s %s", text, message));
        PushRawGlobal(L, "LuaErrorMessage");
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
        } else {
            // Protected: the hook may fail too, and engine code may be running outside any Lua call.
            PushString(L, message);
            CallProtected(L, 1, 0);
        }
    }
    lua_settop(L, top);
    return status;
}

bool TScript::RunScriptFile(const TString& name) {
    SetPackagePath(m_packagePath);
    lua_State* L = GetLuaState();
    const int top = lua_gettop(L);
    m_runFailure = TString();
    if (name.IsEmpty() || !FileExists(name)) {
        m_runFailure = "not found";
        return false;
    }

    TString error;
    std::shared_ptr<TScriptCode> code = TScriptCode::Get(name, m_packagePath, &error);
    int status = LUA_ERRFILE;
    if (code) {
        const TString bytes = code->GetCode();
        status = luaL_loadbuffer(L, bytes.CStr(), static_cast<size_t>(code->GetSize()), name.CStr());
    }
    if (status != 0) {
        const bool loaderMessage = code && error.IsEmpty();
        PushAlertHandler(L);
        if (loaderMessage) {
            lua_pushvalue(L, -2);
        } else {
            PushString(L, error);
        }
        m_runFailure = ToTString(L, -1);
        lua_pcall(L, 1, 0, 0);
        lua_settop(L, top);
        return false;
    }
    m_startStatus = 0;
    status = RunFunction(0, 1);
    if (status != 0) {
        m_runFailure = DescribeLuaError(L, -1);
        lua_settop(L, top);
        Log(FormatString("Failed to run script %s: %d", name, status));
        return false;
    }
    lua_settop(L, top);
    if (m_startStatus != 0 && m_startStatus != LUA_YIELD) {
        m_runFailure = t_lastResumeError;
        return false;
    }
    return true;
}

bool TScript::InjectFunction() {
    lua_pop(GetLuaState(), 1);
    return false;
}

int TScript::Resume(int nargs) {
    FlushDeferredDeletesAtSafePoint();
    if (m_thread) return m_thread->TScript::Resume(nargs);
    // Nothing to resume: a script without a coroutine, or a coroutine that has ended.
    if (!IsThread()) return 0;
    TLuaFiber* fiber = static_cast<TLuaThread*>(this)->GetFiber();
    if (fiber->IsDead()) return 0;
    lua_State* L = fiber->GetState();
    // The coroutine may delete this thread while it runs; nothing of it is used afterwards.
    int result;
    {
        THostCall call;
        result = fiber->Resume(nargs);
    }
    if (result == 0 || result == LUA_YIELD) return result;
    t_lastResumeError = DescribeLuaError(L, -1);
    Log(FormatString("lua_resume ERROR: %s", t_lastResumeError));
    lua_pop(L, 1);
    return result;
}

bool TScript::Step() {
    const TScript* innermost = this;
    while (innermost->m_thread) innermost = innermost->m_thread;
    // A coroutine resumed from inside itself (a task pass run by code of the coroutine) is busy.
    if (innermost->IsThread() && static_cast<const TLuaThread*>(innermost)->GetFiber()->IsRunning())
        return true;

    const TLuaThread* before = m_thread;
    const std::shared_ptr<bool> alive = m_alive;
    const int result = Resume(0);
    if (!*alive) return true;
    // When the coroutine started another one in its place, the new one decides.
    const bool ended = (m_thread == before && result != LUA_YIELD) || !IsYielded();
    if (ended) {
        SetIdle();
        DeleteThread();
    }
    return true;
}

double TScript::PopNumber() {
    lua_State* L = GetLuaState();
    if (lua_gettop(L) == 0) return 0.0;
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

TString TScript::PopString() {
    lua_State* L = GetLuaState();
    if (lua_gettop(L) == 0) return TString();
    TString value = ToTString(L, -1);
    lua_pop(L, 1);
    return value;
}

TVec4 TScript::PopRect() {
    lua_State* L = GetLuaState();
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (lua_gettop(L) == 0) return TVec4();
    if (lua_istable(L, -1)) {
        for (int i = 0; i < 4; ++i) {
            lua_rawgeti(L, -1 - i, i + 1);
            values[i] = static_cast<float>(lua_tonumber(L, -1));
        }
        lua_pop(L, 4);
    }
    lua_pop(L, 1);
    return TVec4(values[0], values[1], values[2], values[3]);
}

void TScript::SetGlobalString(const char* name, const TString& value) {
    lua_State* L = GetLuaState();
    const int top = lua_gettop(L);
    PushString(L, value);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
    lua_settop(L, top);
}

void DisableLuaJit(lua_State* L) {
    PushRawGlobal(L, "jit");
    const bool hasJit = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!hasJit) return;
    static const char kText[] = "jit.off()";
    if (luaL_loadbuffer(L, kText, sizeof(kText) - 1, "Disabling LuaJIT because I don't trust it") != 0) {
        lua_pop(L, 1);
        return;
    }
    const int top = lua_gettop(L) - 1;
    lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, top);
}

}  // namespace QN50
