// SPDX-License-Identifier: MIT
#include "engine/lua/lua_fiber.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

using namespace QN50;

namespace {

constexpr int kFiber = 50000;  // the stack size scripts ask for; raised to kLuaFiberStackSize
constexpr int kPlain = -1;
const char kYieldAcrossC[] = "attempt to yield across metamethod/C-call boundary";

// An engine binding that waits, as the window script's message wait does.
int WaitBinding(lua_State* L) {
    return LuaWait(L, lua_gettop(L));
}

// Engine code that runs a Lua function on the calling state: Reenter(f, ...) returns f(...).
int Reenter(lua_State* L) {
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

std::string TopString(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text ? text : "(not a string)";
}

class LuaFiberTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qn_lua_fiber_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        WriteFile("waitfile.lua", "local s = 0 for i = 1, 3 do s = s + wait() end return s\n");
        WriteFile("waitmod.lua", "local s = 0 for i = 1, 3 do s = s + wait() end return s\n");
        L = NewState();
    }

    void TearDown() override {
        m_coroutines.clear();
        if (L) lua_close(L);
        for (const auto& name : m_files) std::remove(name.c_str());
        rmdir(m_dir.c_str());
    }

    void WriteFile(const char* name, const char* text) {
        std::string path = m_dir + "/" + name;
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
        m_files.push_back(path);
    }

    // A state as the engine sets one up for these tests: the libraries, the replaced coroutine.yield,
    // the engine calls above, the temporary folder on the package path and "waitfile" naming the file.
    lua_State* NewState() {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        InstallFiberYield(state);
        lua_register(state, "Wait", WaitBinding);
        lua_register(state, "Reenter", Reenter);
        lua_pushstring(state, (m_dir + "/waitfile.lua").c_str());
        lua_setglobal(state, "waitfile");
        lua_getglobal(state, "package");
        lua_pushstring(state, (m_dir + "/?.lua").c_str());
        lua_setfield(state, -2, "path");
        lua_pop(state, 1);
        return state;
    }

    // A coroutine whose function is the chunk `code`; the parent's stack is left as it was.
    TLuaFiber* Start(int cstack, const char* code, lua_State* parent = nullptr) {
        if (!parent) parent = L;
        m_coroutines.push_back(std::make_unique<TLuaFiber>(parent, cstack));
        lua_pop(parent, 1);
        TLuaFiber* co = m_coroutines.back().get();
        EXPECT_EQ(luaL_loadstring(co->GetState(), code), 0) << TopString(co->GetState());
        return co;
    }

    // Resumes until the coroutine ends, handing 1, 2, 3 ... to its waits. The result and the count of
    // waits come back.
    static std::pair<int, int> Drive(TLuaFiber* co) {
        int waits = 0;
        int result = co->Resume(0);
        while (result == LUA_YIELD && waits < 20) {
            ++waits;
            EXPECT_TRUE(co->IsYielded());
            EXPECT_FALSE(co->IsRunning());
            lua_pushinteger(co->GetState(), waits);
            result = co->Resume(1);
        }
        return {result, waits};
    }

    lua_State* L = nullptr;
    std::string m_dir;
    std::vector<std::string> m_files;
    std::vector<std::unique_ptr<TLuaFiber>> m_coroutines;
};

// Each body waits three times through `wait` and returns the sum of what the waits returned; all but
// the first case wait under a C call of the Lua core or of the engine.
struct TWaitCase {
    const char* name;
    const char* body;
};

const TWaitCase kWaitCases[] = {
    {"direct call", "local a = wait() local b = wait() local c = wait() return a + b + c"},
    {"pcall",
     "local ok, v = pcall(function() local s = 0 for i = 1, 3 do s = s + wait() end return s end)\n"
     "if not ok then error(v, 0) end return v"},
    {"table.sort comparator",
     "local t, n, s = {3, 1, 2, 5, 4}, 0, 0\n"
     "table.sort(t, function(a, b) if n < 3 then n = n + 1 s = s + wait() end return a < b end)\n"
     "assert(table.concat(t) == '12345') return s"},
    {"dofile", "return dofile(waitfile)"},
    {"require", "return require('waitmod')"},
    {"__index",
     "local t = setmetatable({}, {__index = function() return wait() end}) return t.a + t.b + t.c"},
    {"__tostring",
     "return tonumber(tostring(setmetatable({}, {__tostring = function()\n"
     "  return tostring(wait() + wait() + wait()) end})))"},
    {"for iterator",
     "local s = 0\n"
     "for i in function(_, i) i = (i or 0) + 1 if i <= 3 then s = s + wait() return i end end do end\n"
     "return s"},
    {"string.gsub callback", "local s = 0 string.gsub('abc', '%a', function() s = s + wait() end) return s"},
    {"engine re-entry",
     "return Reenter(function() local s = 0 for i = 1, 3 do s = s + wait() end return s end)"},
};

const char* const kWaitFunctions[] = {"coroutine.yield", "Wait"};

}  // namespace

// On a fiber every case finishes after three resumes; a plain coroutine manages only the direct call,
// and every other case ends with Lua's own error.
TEST_F(LuaFiberTest, WaitsUnderCCallsWorkOnFibersAndFailOnPlainCoroutines) {
    for (int cstack : {kFiber, kPlain}) {
        for (const char* waitFunction : kWaitFunctions) {
            for (const TWaitCase& c : kWaitCases) {
                SCOPED_TRACE(std::string(c.name) + " with " + waitFunction +
                             (cstack < 0 ? ", plain" : ", fiber"));
                lua_State* state = NewState();
                luaL_dostring(state, (std::string("wait = ") + waitFunction).c_str());
                TLuaFiber* co = Start(cstack, c.body, state);
                ASSERT_EQ(co->IsFiber(), cstack >= 0);
                auto [result, waits] = Drive(co);
                if (cstack >= 0 || &c == &kWaitCases[0]) {
                    EXPECT_EQ(result, 0) << TopString(co->GetState());
                    EXPECT_EQ(waits, 3);
                    EXPECT_EQ(lua_tonumber(co->GetState(), -1), 6);
                } else {
                    EXPECT_EQ(result, LUA_ERRRUN);
                    EXPECT_EQ(waits, 0);
                    EXPECT_EQ(TopString(co->GetState()), kYieldAcrossC);
                }
                EXPECT_TRUE(co->IsDead());
                EXPECT_FALSE(co->IsYielded());
                m_coroutines.clear();
                lua_close(state);
            }
        }
    }
}

TEST_F(LuaFiberTest, ValuesTravelBothWaysOnBothBackEnds) {
    for (int cstack : {kFiber, kPlain}) {
        SCOPED_TRACE(cstack);
        TLuaFiber* co = Start(cstack,
                              "local a, b = coroutine.yield(...)\n"
                              "local c = coroutine.yield(a .. b)\n"
                              "return a, b, c, select('#', coroutine.yield())");
        lua_State* T = co->GetState();
        lua_pushstring(T, "x");
        lua_pushnumber(T, 7);
        ASSERT_EQ(co->Resume(2), LUA_YIELD);
        // What the coroutine yielded is on top of its stack, as lua_resume leaves it.
        EXPECT_STREQ(lua_tostring(T, -2), "x");
        EXPECT_EQ(lua_tonumber(T, -1), 7);
        // The fiber waits with status 0; only the back end knows it is suspended.
        EXPECT_EQ(lua_status(T), cstack < 0 ? LUA_YIELD : 0);
        EXPECT_TRUE(co->IsYielded());

        lua_pushstring(T, "p");
        lua_pushstring(T, "q");
        ASSERT_EQ(co->Resume(2), LUA_YIELD);
        EXPECT_STREQ(lua_tostring(T, -1), "pq");
        lua_pushstring(T, "r");
        ASSERT_EQ(co->Resume(1), LUA_YIELD);
        ASSERT_EQ(co->Resume(0), 0);
        ASSERT_GE(lua_gettop(T), 4);
        EXPECT_STREQ(lua_tostring(T, -4), "p");
        EXPECT_STREQ(lua_tostring(T, -3), "q");
        EXPECT_STREQ(lua_tostring(T, -2), "r");
        EXPECT_EQ(lua_tonumber(T, -1), 0);
    }
}

TEST_F(LuaFiberTest, ErrorsComeBackAsErrorResultsWithTheMessage) {
    for (int cstack : {kFiber, kPlain}) {
        SCOPED_TRACE(cstack);
        TLuaFiber* co = Start(cstack, "coroutine.yield() error('boom')");
        ASSERT_EQ(co->Resume(0), LUA_YIELD);
        EXPECT_EQ(co->Resume(0), LUA_ERRRUN);
        EXPECT_EQ(TopString(co->GetState()), "[string \"coroutine.yield() error('boom')\"]:1: boom");
        EXPECT_TRUE(co->IsDead());
        EXPECT_FALSE(co->IsYielded());
        EXPECT_EQ(co->Resume(0), LUA_ERRRUN);
        EXPECT_EQ(TopString(co->GetState()), "cannot resume dead coroutine");

        // A finished coroutine whose last result is a function is not started again on it.
        TLuaFiber* finished = Start(cstack, "return function() called = true end");
        ASSERT_EQ(finished->Resume(0), 0);
        EXPECT_EQ(finished->Resume(0), LUA_ERRRUN);
        EXPECT_EQ(TopString(finished->GetState()), "cannot resume dead coroutine");
        lua_getglobal(L, "called");
        EXPECT_TRUE(lua_isnil(L, -1));
        lua_pop(L, 1);
        auto empty = std::make_unique<TLuaFiber>(L, cstack);
        lua_pop(L, 1);
        EXPECT_EQ(empty->Resume(0), LUA_ERRRUN);
        EXPECT_EQ(TopString(empty->GetState()), "cannot resume dead coroutine");

        TLuaFiber* thrower = Start(cstack, "coroutine.yield() error({code = 42})");
        ASSERT_EQ(thrower->Resume(0), LUA_YIELD);
        EXPECT_EQ(thrower->Resume(0), LUA_ERRRUN);
        lua_getfield(thrower->GetState(), -1, "code");
        EXPECT_EQ(lua_tonumber(thrower->GetState(), -1), 42);
    }

    // On a fiber an error raised after a switch is caught by the pcall that was open across it.
    TLuaFiber* co = Start(kFiber,
                          "local ok, e = pcall(function() Wait() error('inner', 0) end)\n"
                          "Wait() return tostring(ok) .. ' ' .. e");
    auto [result, waits] = Drive(co);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(TopString(co->GetState()), "false inner");
}

namespace {
TLuaFiber* g_target = nullptr;
std::vector<int> g_results;

// Resumes the coroutine in g_target from wherever the caller runs and returns the result.
int ResumeTarget(lua_State* L) {
    lua_pushinteger(L, g_target->Resume(0));
    return 1;
}

// Deletes the coroutine in g_target, which may be the caller's own.
int DeleteTarget(lua_State*) {
    delete g_target;
    g_target = nullptr;
    return 0;
}
}  // namespace

TEST_F(LuaFiberTest, DeletingASuspendedCoroutineIsSafe) {
    for (int cstack : {kFiber, kPlain}) {
        SCOPED_TRACE(cstack);
        // Waits deep inside C calls with a closure over one of its locals left behind.
        auto co = std::make_unique<TLuaFiber>(L, cstack);
        lua_pop(L, 1);
        ASSERT_EQ(luaL_loadstring(co->GetState(),
                                  "local kept = 'alive'\n"
                                  "function Peek() return kept end\n"
                                  "pcall(table.sort, {2, 1}, function(a, b) Reenter(Wait) return a < b end)\n"
                                  "error('never here')"),
                  0);
        int result = co->Resume(0);
        std::string message = TopString(co->GetState());
        co.reset();
        lua_gc(L, LUA_GCCOLLECT, 0);
        luaL_dostring(L, "return Peek()");
        EXPECT_STREQ(lua_tostring(L, -1), "alive");
        lua_pop(L, 1);
        if (cstack < 0) {
            // Plain: the wait failed quietly inside the pcall, and the script went on past it.
            EXPECT_EQ(result, LUA_ERRRUN);
            EXPECT_NE(message.find("never here"), std::string::npos);
        } else {
            EXPECT_EQ(result, LUA_YIELD);
        }
        // Never started, and started but finished.
        auto unused = std::make_unique<TLuaFiber>(L, cstack);
        lua_pop(L, 1);
        unused.reset();
        TLuaFiber* done = Start(cstack, "return 1");
        EXPECT_EQ(done->Resume(0), 0);
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

TEST_F(LuaFiberTest, CoroutineDeletedFromInsideRunsOnUntilItWaits) {
    for (int cstack : {kFiber, kPlain}) {
        SCOPED_TRACE(cstack);
        lua_register(L, "DeleteTarget", DeleteTarget);
        g_target = new TLuaFiber(L, cstack);
        lua_pop(L, 1);
        lua_State* T = g_target->GetState();
        // Once deleted nothing else keeps the coroutine; a collection must still leave it alone.
        ASSERT_EQ(luaL_loadstring(T,
                                  "DeleteTarget() collectgarbage() collectgarbage()\n"
                                  "local t = {} for i = 1, 1000 do t[i] = {i} end\n"
                                  "done = #t coroutine.yield()"),
                  0);
        EXPECT_EQ(g_target->Resume(0), LUA_YIELD);
        EXPECT_EQ(g_target, nullptr);
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_getglobal(L, "done");
        EXPECT_EQ(lua_tonumber(L, -1), 1000);
        lua_pop(L, 1);
    }
}

TEST_F(LuaFiberTest, FibersNestAndWaitToWhoeverResumedThem) {
    lua_register(L, "ResumeTarget", ResumeTarget);
    luaL_dostring(L, "log = ''");
    TLuaFiber* inner =
        Start(kFiber, "log = log .. 'i1 ' Wait() log = log .. 'i2 ' Wait() log = log .. 'i3 '");
    TLuaFiber* outer = Start(kFiber,
                             "log = log .. 'o1 ' local r = ResumeTarget() log = log .. 'o2=' .. r .. ' '\n"
                             "Wait() log = log .. 'o3 '");
    g_target = inner;
    ASSERT_EQ(outer->Resume(0), LUA_YIELD);
    // The inner wait went back to the outer coroutine, the outer wait to us; resumed from here, the
    // inner coroutine now waits back to us.
    ASSERT_EQ(inner->Resume(0), LUA_YIELD);
    ASSERT_EQ(outer->Resume(0), 0);
    ASSERT_EQ(inner->Resume(0), 0);
    luaL_dostring(L, "return log");
    EXPECT_STREQ(lua_tostring(L, -1), "o1 i1 o2=1 i2 o3 i3 ");
    lua_pop(L, 1);

    // A coroutine resuming itself is refused: its stack is in use.
    luaL_dostring(L, "log = ''");
    TLuaFiber* selfish = Start(kFiber, "log = 'r=' .. ResumeTarget() Wait() log = log .. ' end'");
    g_target = selfish;
    ASSERT_EQ(selfish->Resume(0), LUA_YIELD);
    ASSERT_EQ(selfish->Resume(0), 0);
    luaL_dostring(L, "return log");
    EXPECT_STREQ(lua_tostring(L, -1), "r=2 end");  // LUA_ERRRUN
}

TEST_F(LuaFiberTest, EngineCallOnAWaitingCoroutineBlocksItsResume) {
    for (int cstack : {kFiber, kPlain}) {
        SCOPED_TRACE(cstack);
        TLuaFiber* co = Start(cstack, "local x = coroutine.yield() return x * 2");
        ASSERT_EQ(co->Resume(0), LUA_YIELD);
        lua_State* T = co->GetState();
        const int top = lua_gettop(T);
        {
            TLuaCallGuard guard(co);
            EXPECT_EQ(co->GetEngineCallDepth(), 1);
            EXPECT_FALSE(co->CanResume());
            // A protected call on the waiting state from outside, as the host makes while a script waits.
            ASSERT_EQ(luaL_loadstring(T, "return 20 + 1"), 0);
            ASSERT_EQ(lua_pcall(T, 0, 1, 0), 0);
            EXPECT_EQ(lua_tonumber(T, -1), 21);
            lua_pop(T, 1);
            lua_pushinteger(T, 5);
            EXPECT_EQ(co->Resume(1), LUA_ERRRUN);
            EXPECT_EQ(TopString(T), "cannot resume non-suspended coroutine");
            lua_pop(T, 1);
            EXPECT_EQ(lua_gettop(T), top);
            EXPECT_TRUE(co->IsYielded());
        }
        EXPECT_TRUE(co->CanResume());
        lua_pushinteger(T, 5);
        ASSERT_EQ(co->Resume(1), 0);
        EXPECT_EQ(lua_tonumber(T, -1), 10);
    }
}

TEST_F(LuaFiberTest, CoroutinesMadeInLuaInsideAFiberStayPlainButEngineWaitsSwitchTheFiber) {
    TLuaFiber* co =
        Start(kFiber,
              "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i * 10) end end)\n"
              "local s = gen() + gen() + gen()\n"
              "local inner = coroutine.create(function(a) local m, n = Wait('ignored') "
              "  local k = coroutine.yield(a + m + n) return k end)\n"
              "local ok1, v1 = coroutine.resume(inner, 1000)\n"
              "local ok2, v2 = coroutine.resume(inner, 7)\n"
              "return s, v1, v2, coroutine.status(inner)");
    lua_State* T = co->GetState();
    ASSERT_EQ(co->Resume(0), LUA_YIELD);  // the engine wait inside the Lua-made coroutine
    EXPECT_TRUE(co->IsYielded());
    lua_pushinteger(T, 1);
    lua_pushinteger(T, 2);
    ASSERT_EQ(co->Resume(2), 0) << TopString(T);
    EXPECT_EQ(lua_tonumber(T, -4), 60);
    EXPECT_EQ(lua_tonumber(T, -3), 1003);
    EXPECT_EQ(lua_tonumber(T, -2), 7);
    EXPECT_STREQ(lua_tostring(T, -1), "dead");
}

TEST_F(LuaFiberTest, FiberHoldsLuasWholeCStackDepth) {
    // Nested engine re-entries up to Lua's own limit of C levels, on the fiber's stack, then a wait at
    // nearly that depth.
    TLuaFiber* co =
        Start(kFiber,
              "local function deep(n) if n == 0 then return Wait() end return Reenter(deep, n - 1) end\n"
              "local ok, e = pcall(deep, 100000)\n"
              "local r = deep(190)\n"
              "return tostring(ok) .. ' ' .. e, r");
    lua_State* T = co->GetState();
    ASSERT_EQ(co->Resume(0), LUA_YIELD);
    lua_pushinteger(T, 99);
    ASSERT_EQ(co->Resume(1), 0) << TopString(T);
    EXPECT_EQ(TopString(T), "99");
    lua_pop(T, 1);
    EXPECT_EQ(TopString(T), "false C stack overflow");
}

TEST_F(LuaFiberTest, DeepRecursionThroughLibraryCallbacksEndsInALuaError) {
    // Each level passes through string.gsub, whose frame holds an 8 KB buffer; Lua's limit on C levels
    // must end the recursion before the fiber's stack does.
    TLuaFiber* co =
        Start(kFiber,
              "local function deep(n)\n"
              "  if n == 0 then return '' end\n"
              "  return (string.gsub('x', 'x', function() return deep(n - 1) end))\n"
              "end\n"
              "local ok, e = pcall(deep, 100000)\n"
              "return tostring(ok) .. ' ' .. tostring(e)");
    lua_State* T = co->GetState();
    ASSERT_EQ(co->Resume(0), 0) << TopString(T);
    const std::string result = TopString(T);
    EXPECT_EQ(result.rfind("false ", 0), 0u) << result;
    EXPECT_NE(result.find("C stack overflow"), std::string::npos) << result;
}
