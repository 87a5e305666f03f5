// SPDX-License-Identifier: MIT
#include "engine/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/lua/lua_fiber.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/lua/lua_table.h"
#include "engine/lua/lua_thread.h"
#include "engine/lua/script_code.h"
#include "engine/lua/task_manager.h"
#include "tests/engine/lua/script_test_support.h"
#include "tools/pack_writer.h"

using namespace QN50;

namespace {

const char kYieldAcrossC[] = "attempt to yield across metamethod/C-call boundary";

struct TScriptBlock {
    TScript* script;
};

// Engine code that runs Lua text on the calling coroutine: Reenter(text) returns its one result.
int Reenter(lua_State* L) {
    auto* block = static_cast<TScriptBlock*>(GetClosureObject(L));
    const TString text = ToTString(L, 1);
    lua_settop(L, 0);
    block->script->DoLuaString(text, -1, 1);
    return lua_gettop(L);
}

// Engine code that calls a Lua function on the calling coroutine: RunCall(f, ...) returns f(...).
int RunCall(lua_State* L) {
    auto* block = static_cast<TScriptBlock*>(GetClosureObject(L));
    if (block->script->RunFunction(lua_gettop(L) - 1, 1) != 0) return 0;
    return 1;
}

// Engine code that takes a table argument and calls back into the host before it reads the table:
// FirstAfterCallback(t) returns t[1]; the wrapper's address goes to the global "wrapper".
int FirstAfterCallback(lua_State* L) {
    auto* block = static_cast<TScriptBlock*>(GetClosureObject(L));
    TLuaTable* table = TLuaTableFromArg(L, 1);
    block->script->DoLuaString("callbacks = (callbacks or 0) + 1");
    lua_pushlightuserdata(L, table);
    lua_setglobal(L, "wrapper");
    lua_pushnumber(L, table->GetNumberAt(1));
    return 1;
}

void Register(TScript& script, const char* name, lua_CFunction binding) {
    lua_State* L = script.GetLuaState();
    PushBinding(L, binding, TScriptBlock{&script});
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

class Scripts : public qntest::ScriptTree {
protected:
    void WritePack(const std::string& path, const std::vector<packtool::PackMember>& members) {
        std::string pack, error;
        ASSERT_TRUE(packtool::BuildPack(members, {}, pack, error)) << error;
        Write(path, pack);
    }

    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    // Runs task passes until the script's coroutine is gone (at most `limit`); the number of passes.
    static int Drive(TTaskManager& manager, TScript& script, int limit = 10) {
        int passes = 0;
        while (script.GetThread() && passes < limit) {
            manager.Update(false);
            ++passes;
        }
        return passes;
    }
};

}  // namespace

TEST_F(Scripts, HostGlobalsAndLibraries) {
    TScript script;
    lua_State* L = script.GetLuaState();
    lua_getfield(L, LUA_GLOBALSINDEX, "_SCRIPT");
    EXPECT_EQ(lua_touserdata(L, -1), &script);
    lua_pop(L, 1);

    EXPECT_EQ(Eval(script, "type(io) .. type(os) .. type(math) .. type(debug)"), "nilnilnilnil");
    EXPECT_EQ(Eval(script, "type(string) .. type(table) .. type(package) .. type(coroutine)"),
              "tabletabletabletable");
    EXPECT_EQ(Eval(script,
                   "type(jit.on) .. type(jit.off) .. type(jit.flush) .. tostring(package.loaded.jit == jit)"),
              "functionfunctionfunctiontrue");
    EXPECT_EQ(script.DoLuaString("jit.off(1, 2) jit.on() jit.flush(print)"), 0);
    EXPECT_EQ(Eval(script, "select('#', toparams({1, 2, 3})) .. select(3, toparams({1, 2, 3}))"), "33");
    EXPECT_EQ(Eval(script, "select('#', DebugOut('quiet'))"), "0");
    EXPECT_EQ(Eval(script, "_Internal_DumpTable({a = 1})"), "a -> 1\n\n");
    EXPECT_EQ(Eval(script, "_Internal_DumpEntry('t', {b = true}, 1)"), " t -> {\n   b -> true\n\n }\n");
    EXPECT_EQ(Eval(script, "_Internal_DumpTable({}, 11)"), "           ...\n");
    EXPECT_EQ(Eval(script, "(function() Dumptable({1}) return _accumulated_table_data end)()"), "");
    EXPECT_EQ(script.GetPackagePath(), "?.lua;scripts/?.lua;../?.lua;../../?.lua");
    EXPECT_EQ(Eval(script, "package.path"), "?.lua;scripts/?.lua;../?.lua;../../?.lua");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(LogText().empty());  // DebugOut is silent
}

TEST_F(Scripts, NoJitLeavesTheJitTableOut) {
    SetConfig("nojit", "1");
    TScript script;
    EXPECT_EQ(Eval(script, "type(jit)"), "nil");
    EXPECT_TRUE(script.DoLuaString("return function() coroutine.yield() end") == 0);
    ASSERT_NE(script.GetThread(), nullptr);
    EXPECT_FALSE(script.GetThread()->GetFiber()->IsFiber());
}

// Each closure keeps the arguments it was made with, nils and their count included, however many
// closures are made before one runs.
TEST_F(Scripts, ClosuresKeepTheirOwnArguments) {
    TScript script;
    ASSERT_EQ(script.DoLuaString(
                  "local function f(...) return select('#', ...) .. ':' .. table.concat({tostring((...)),"
                  " tostring((select(2, ...))), tostring((select(3, ...)))}, ',') end\n"
                  "c1 = GetClosure(f, 1, nil, 3) c2 = GetClosure(f, 'x') c3 = GetClosure(f, nil, nil)"),
              0);
    EXPECT_EQ(Eval(script, "c1()"), "3:1,nil,3");
    EXPECT_EQ(Eval(script, "c2()"), "1:x,nil,nil");
    EXPECT_EQ(Eval(script, "c3()"), "2:nil,nil,nil");
    EXPECT_EQ(Eval(script, "args.n"), "2");  // the latest arguments, for scripts that read them
}

// The log lines of parse and run errors, with the stack left as it was in every case.
TEST_F(Scripts, ErrorsAreLogged) {
    struct TCase {
        const char* text;
        std::vector<std::string> lines;  // each must appear in the log
        const char* absent;              // must not appear
    };
    const TCase cases[] = {
        {"x = = 1",
         {"DoLuaString x = = 1 Lua Error: [string \"x = = 1\"]:1: unexpected symbol near '='\n\twhen "
          "parsing"},
         "Lua error:"},
        {"error('boom')",
         {"Lua error: [string \"error('boom')\"]:1: boom",
          "DoLuaString error('boom') Lua Error: [string \"error('boom')\"]:1: boom\n\twhen running"},
         nullptr},
        {"error({})", {"Lua error: (error object is a table value)"}, "DoLuaString"},
        {"error(42, 0)",
         {"Lua error: 42", "DoLuaString error(42, 0) Lua Error: 42\n\twhen running"},
         nullptr},
        {"error()", {"Lua error: (error object is a nil value)"}, "DoLuaString"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        InitLog(TString((m_root / "log").c_str()));
        TScript script;
        lua_State* L = script.GetLuaState();
        lua_pushinteger(L, 5);
        EXPECT_NE(script.DoLuaString(c.text), 0);
        EXPECT_EQ(lua_gettop(L), 1);
        for (const std::string& line : c.lines) EXPECT_TRUE(LogHas(line)) << LogText();
        if (c.absent) {
            EXPECT_FALSE(LogHas(c.absent)) << LogText();
        }
    }
}

TEST_F(Scripts, ErrorHookGetsTheMessageAndMayFailItself) {
    TScript script;
    ASSERT_EQ(script.DoLuaString("function LuaErrorMessage(m) seen = m end"), 0);
    EXPECT_NE(script.DoLuaString("error('first', 0)"), 0);
    EXPECT_EQ(Eval(script, "seen"), "Lua Error: first\n\twhen running");

    ASSERT_EQ(script.DoLuaString("function LuaErrorMessage(m) error('hook: ' .. m, 0) end"), 0);
    EXPECT_NE(script.DoLuaString("error('second', 0)"), 0);
    EXPECT_TRUE(LogHas("Lua error: hook: Lua Error: second\n\twhen running")) << LogText();
    EXPECT_EQ(lua_gettop(script.GetLuaState()), 0);
}

TEST_F(Scripts, RunFunctionReportsResultsAndFailures) {
    TScript script;
    lua_State* L = script.GetLuaState();
    ASSERT_EQ(script.DoLuaString("function pair(a) return a, a * 2 end function fail() error('no', 0) end"),
              0);

    lua_getglobal(L, "pair");
    lua_pushinteger(L, 21);
    ASSERT_EQ(script.RunFunction(1, 2), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tointeger(L, 1), 21);
    EXPECT_EQ(lua_tointeger(L, 2), 42);
    lua_settop(L, 0);

    lua_getglobal(L, "fail");
    EXPECT_EQ(script.RunFunction(0, 1), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 1);  // the error value in place of the function
    EXPECT_TRUE(LogHas("Lua error: no"));
    EXPECT_FALSE(LogHas("Too many return results?"));
    lua_settop(L, 0);

    lua_getglobal(L, "fail");
    EXPECT_EQ(script.RunFunction(0, 2), LUA_ERRRUN);
    EXPECT_TRUE(LogHas("TScript::RunFunction failure. Too many return results? (2, FAILURE CODE 2)"));
}

TEST_F(Scripts, PackagePathIsAValueNotCode) {
    TScript script;
    const TString path = "it's\\odd';hacked=1;--?.lua";
    script.SetPackagePath(path);
    EXPECT_EQ(Eval(script, "package.path"), path.CStr());
    EXPECT_EQ(Eval(script, "hacked"), "nil");
}

// With no coroutine to resume, Resume touches nothing: not the state's status, not its stack.
TEST_F(Scripts, ResumeWithoutACoroutineLeavesTheStateAlone) {
    TScript script;
    lua_State* L = script.GetLuaState();
    ASSERT_EQ(script.DoLuaString("function f() ran = true end"), 0);
    lua_getglobal(L, "f");
    EXPECT_EQ(script.Resume(0), 0);
    EXPECT_EQ(script.Resume(1), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_status(L), 0);
    EXPECT_EQ(Eval(script, "ran"), "nil");

    // Nor after the coroutine ended.
    lua_settop(L, 0);
    ASSERT_EQ(script.DoLuaString("return function() done = 1 end"), 0);
    EXPECT_EQ(script.Resume(0), 0);
    EXPECT_EQ(lua_gettop(script.GetLuaState()), 0);
    EXPECT_TRUE(LogText().empty()) << LogText();
}

// Lua's file loading reads the engine's files: a loose file of the asset folder and a pack member load
// alike through loadfile, dofile and require, with chunk names that name the file.
TEST_F(Scripts, FilesLoadFromTheAssetFolderAndPacks) {
    Write("assets/scripts/plain.lua", "#!interpreter line\nlocal a = ... return 'plain' .. tostring(a)\n");
    Write("assets/scripts/broken.lua", "\nerror('broken here')\n");
    WritePack("assets/mods.kvp", {{"packed/member.lua", "local a = ... return 'member' .. tostring(a)"},
                                  {"packed/deep/mod.lua", "return {name = 'deep ' .. ...}"}});
    ScanFolder("assets", "");
    TScript script;
    script.SetPackagePath("scripts/?.lua;packed/?.lua");
    struct TCase {
        const char* expression;
        const char* result;
    };
    const TCase cases[] = {
        {"loadfile('scripts/plain.lua')(1)", "plain1"},
        {"loadfile('Packed/Member.lua')(2)", "member2"},
        {"dofile('scripts/plain.lua')", "plainnil"},
        {"dofile('packed/member.lua')", "membernil"},
        {"require('plain')", "plainplain"},
        {"require('member')", "membermember"},
        {"require('deep.mod').name", "deep deep.mod"},
        {"select(2, loadfile('missing.lua'))", "cannot open missing.lua"},
        {"select(2, loadfile())", "loadfile: a file name is required"},
        {"select(2, pcall(dofile))", "bad argument #1 to '?' (string expected, got no value)"},
        {"select(2, pcall(dofile, 'scripts/broken.lua'))", "scripts/broken.lua:2: broken here"},
        {"select(2, pcall(require, 'nowhere'))",
         "module 'nowhere' not found:\n\tno field package.preload['nowhere']\n\tno file 'scripts/nowhere.lua'"
         "\n\tno file 'packed/nowhere.lua'"},
        // Native libraries are out of reach.
        {"tostring(package.loadlib) .. '|' .. package.cpath .. '|' .. #package.loaders", "nil||2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Eval(script, c.expression), c.result);
    }
}

// A script file is compiled once and kept as stripped bytecode while some holder keeps it.
TEST_F(Scripts, ScriptCodeIsCompiledOnceWithoutLocalNames) {
    Write("assets/scripts/count.lua", "runs = (runs or 0) + 1\nlocal answer = 42\n");
    ScanFolder("assets", "");
    TString error;
    EXPECT_EQ(TScriptCode::Get("", "", &error), nullptr);
    EXPECT_EQ(m_assets->FindAsset(""), nullptr);

    std::shared_ptr<TScriptCode> held = TScriptCode::Get("scripts/count.lua", "", &error);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->IsKindOf(TAsset::GetClassId()));
    EXPECT_STREQ(held->GetClassName(), "TScriptCode");
    EXPECT_EQ(held->GetState(), TAsset::kLoaded);
    const std::string bytes(held->GetCode().CStr(), static_cast<size_t>(held->GetSize()));
    EXPECT_EQ(bytes.compare(0, 4, "\033Lua"), 0);
    EXPECT_NE(bytes.find("scripts/count.lua"), std::string::npos);  // the source name, for errors
    EXPECT_EQ(bytes.find("answer"), std::string::npos);             // no local names

    // The file changes on disk; while the code is held the script keeps running the compiled one.
    Write("assets/scripts/count.lua", "runs = (runs or 0) + 100\n");
    TScript script;
    EXPECT_TRUE(script.RunScriptFile("scripts/count.lua"));
    EXPECT_TRUE(script.RunScriptFile("scripts/count.lua"));
    EXPECT_EQ(Eval(script, "runs"), "2");
    EXPECT_EQ(TScriptCode::Get("scripts/count.lua", ""), held);

    held.reset();  // the cache alone keeps nothing alive
    EXPECT_TRUE(script.RunScriptFile("scripts/count.lua"));
    EXPECT_EQ(Eval(script, "runs"), "102");
}

TEST_F(Scripts, ScriptFileFailures) {
    Write("assets/scripts/syntax.lua", "x = = 2\n");
    Write("assets/scripts/raise.lua", "\n\nerror('boom')\n");
    Write("assets/scripts/start_fails.lua", "return function()\n    error('at once')\nend\n");
    Write("assets/scripts/fails_later.lua",
          "return function()\n    coroutine.yield()\n    error('later')\nend\n");
    ScanFolder("assets", "");
    TScript script;
    lua_State* L = script.GetLuaState();

    EXPECT_FALSE(script.RunScriptFile(""));
    EXPECT_FALSE(script.RunScriptFile("scripts/none.lua"));
    EXPECT_EQ(script.GetRunFailure(), TString("not found"));
    EXPECT_TRUE(LogText().empty());  // missing files are skipped silently

    EXPECT_FALSE(script.RunScriptFile("scripts/syntax.lua"));
    EXPECT_TRUE(LogHas("Lua error: scripts/syntax.lua:1: unexpected symbol near '='")) << LogText();
    EXPECT_EQ(script.GetRunFailure(), TString("scripts/syntax.lua:1: unexpected symbol near '='"));

    EXPECT_FALSE(script.RunScriptFile("scripts/raise.lua"));
    EXPECT_TRUE(LogHas("Failed to run script scripts/raise.lua: 2")) << LogText();
    // Compiled code keeps its file name and lines: the error says where it was raised.
    EXPECT_TRUE(LogHas("Lua error: scripts/raise.lua:3: boom")) << LogText();
    EXPECT_EQ(script.GetRunFailure(), TString("scripts/raise.lua:3: boom"));
    EXPECT_EQ(lua_gettop(L), 0);

    // The coroutine a file starts fails before it first waits: so does the file. Failing after a wait is
    // the coroutine's own business.
    EXPECT_FALSE(script.RunScriptFile("scripts/start_fails.lua"));
    EXPECT_EQ(script.GetRunFailure(), TString("scripts/start_fails.lua:2: at once"));
    EXPECT_TRUE(script.RunScriptFile("scripts/fails_later.lua"));
    EXPECT_EQ(script.GetRunFailure(), TString());
    EXPECT_EQ(lua_gettop(L), 0);
}

// A file whose chunk returns a function starts it as the script's coroutine; task passes resume it, and
// when it ends the task goes idle and the coroutine is deleted.
TEST_F(Scripts, ReturnedFunctionRunsAsTheCoroutine) {
    Write("assets/scripts/start.lua",
          "return function(...) steps = select('#', ...) for i = 1, 2 do "
          "coroutine.yield() steps = steps + 1 end end\n");
    ScanFolder("assets", "");
    TTaskManager manager;
    auto* script = new TScript;
    manager.AddTask(script);
    EXPECT_EQ(script->GetElapsed(), -1);  // idle until a coroutine arms it
    manager.Update(false);

    ASSERT_TRUE(script->RunScriptFile("scripts/start.lua"));
    EXPECT_TRUE(script->IsYielded());
    EXPECT_EQ(Eval(*script, "steps"), "0");
    EXPECT_EQ(Drive(manager, *script), 2);
    EXPECT_EQ(Eval(*script, "steps"), "2");
    EXPECT_EQ(script->GetElapsed(), -1);
    EXPECT_FALSE(script->IsYielded());
}

TEST_F(Scripts, ResumeErrorsAreLoggedAndEndTheCoroutine) {
    TTaskManager manager;
    auto* script = new TScript;
    manager.AddTask(script);
    ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() error('late', 0) end"), 0);
    EXPECT_EQ(Drive(manager, *script), 1);
    EXPECT_TRUE(LogHas("lua_resume ERROR: late")) << LogText();
    EXPECT_EQ(script->GetElapsed(), -1);
}

// On fibers a coroutine may wait under any C call: inside dofile, loadfile, pcall, a table.sort
// comparator, a required module's body and engine code that runs Lua on the coroutine. With "nojit"
// (plain coroutines) only direct waits work; the rest meet Lua's own error.
TEST_F(Scripts, WaitsInsideCCalls) {
    Write("assets/scripts/wait3.lua", "for i = 1, 3 do coroutine.yield() end return 'file'\n");
    WritePack("assets/waits.kvp",
              {{"packed/waitmod.lua", "for i = 1, 3 do coroutine.yield() end return 'module'"}});
    ScanFolder("assets", "");
    struct TCase {
        const char* name;
        const char* expression;
        const char* result;
        const char* plainResult;  // with "nojit": the value, or null when the coroutine fails
        const char* plainLog;     // with "nojit": a line the log must hold
    };
    const std::string resumeError = std::string("lua_resume ERROR: ") + kYieldAcrossC;
    const std::string alert = std::string("Lua error: ") + kYieldAcrossC;
    const TCase cases[] = {
        {"loadfile", "loadfile('scripts/wait3.lua')()", "file", "file", nullptr},
        {"dofile", "dofile('scripts/wait3.lua')", "file", nullptr, resumeError.c_str()},
        {"pcall", "select(2, pcall(function() for i = 1, 3 do coroutine.yield() end return 'pcall' end))",
         "pcall", kYieldAcrossC, nullptr},
        {"table.sort",
         "(function() local t, n = {3, 1, 2, 5, 4}, 0 table.sort(t, function(a, b) if n < 3 then n = n + 1 "
         "coroutine.yield() end return a < b end) return table.concat(t) end)()",
         "12345", nullptr, resumeError.c_str()},
        {"require", "require('waitmod')", "module", nullptr, resumeError.c_str()},
        {"engine re-entry", "Reenter(\"for i = 1, 3 do coroutine.yield() end return 're-entry'\")",
         "re-entry", "nil", alert.c_str()},
        {"engine call", "RunCall(function(a) for i = 1, 3 do coroutine.yield() end return a end, 'call')",
         "call", "nil", alert.c_str()},
    };
    for (bool plain : {false, true}) {
        SetConfig("nojit", plain ? "1" : "0");
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (plain ? ", nojit" : ", fiber"));
            InitLog(TString((m_root / "log").c_str()));
            TTaskManager manager;
            auto* script = new TScript;
            manager.AddTask(script);
            script->SetPackagePath("packed/?.lua");
            Register(*script, "Reenter", Reenter);
            Register(*script, "RunCall", RunCall);
            const std::string text = std::string("return function() done = ") + c.expression + " end";
            ASSERT_EQ(script->DoLuaString(text.c_str()), 0);
            const int passes = Drive(manager, *script);
            EXPECT_EQ(script->GetThread(), nullptr);
            EXPECT_EQ(script->GetElapsed(), -1);
            if (!plain) {
                EXPECT_EQ(passes, 3);
                EXPECT_EQ(Eval(*script, "done"), c.result);
                EXPECT_TRUE(LogText().empty()) << LogText();
                continue;
            }
            EXPECT_EQ(Eval(*script, "done"), c.plainResult ? c.plainResult : "nil");
            if (c.plainLog) {
                EXPECT_TRUE(LogHas(c.plainLog)) << LogText();
            }
        }
    }
}

// Engine code calling Lua while the coroutine waits: the call is bound into a closure with its own
// arguments and offered to the script; the base script declines, and the closure runs at once on the
// waiting coroutine's state. The coroutine waits on undisturbed.
TEST_F(Scripts, CallsWhileTheCoroutineWaits) {
    class TInjecting : public TScript {
    public:
        bool InjectFunction() override {
            injected.emplace_back(new TLuaFunction(GetLuaState()));
            return true;
        }
        std::vector<std::unique_ptr<TLuaFunction>> injected;
    };
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "nojit" : "fiber");
        SetConfig("nojit", plain ? "1" : "0");
        for (bool inject : {false, true}) {
            SCOPED_TRACE(inject ? "injected" : "run at once");
            TTaskManager manager;
            TScript* script = inject ? new TInjecting : new TScript;
            manager.AddTask(script);
            ASSERT_EQ(script->DoLuaString(
                          "function note(a, b, c) notes = (notes or '') .. tostring(a) .. tostring(b) .."
                          " tostring(c) .. ';' end\n"
                          "return function() for i = 1, 2 do coroutine.yield() end done = true end"),
                      0);
            ASSERT_TRUE(script->IsYielded());
            lua_State* L = script->GetLuaState();
            const int top = lua_gettop(L);
            for (int round = 1; round <= 2; ++round) {
                lua_getglobal(L, "note");
                lua_pushinteger(L, round);
                lua_pushnil(L);
                lua_pushinteger(L, 3);
                EXPECT_EQ(script->RunFunction(3, 0), 0);
            }
            EXPECT_EQ(lua_gettop(L), top);
            if (inject) {
                auto& injected = static_cast<TInjecting*>(script)->injected;
                ASSERT_EQ(injected.size(), 2u);
                EXPECT_EQ(Eval(*script, "notes"), "nil");
                lua_State* main = injected[0]->GetState();
                for (auto& closure : injected) {
                    closure->Push(main);
                    ASSERT_EQ(lua_pcall(main, 0, 0, 0), 0);
                }
                injected.clear();
            }
            EXPECT_EQ(Eval(*script, "notes"), "1nil3;2nil3;");
            EXPECT_TRUE(script->IsYielded());
            EXPECT_EQ(Drive(manager, *script), 2);
            EXPECT_EQ(Eval(*script, "done"), "true");
        }
    }
}

// A coroutine that starts a new one from inside (engine code running a text that returns a function):
// the old thread is replaced while its stack is in use and must survive until it is back out.
TEST_F(Scripts, CoroutineReplacedFromInside) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "nojit" : "fiber");
        SetConfig("nojit", plain ? "1" : "0");
        TTaskManager manager;
        auto* script = new TScript;
        manager.AddTask(script);
        Register(*script, "Reenter", Reenter);
        ASSERT_EQ(
            script->DoLuaString("return function()\n"
                                "  first = Reenter('return function() coroutine.yield() second = true end')\n"
                                "  coroutine.yield() never = true end"),
            0);
        // The second coroutine waits; the first, replaced, never runs again.
        EXPECT_EQ(Eval(*script, "first"), "nil");
        EXPECT_EQ(Drive(manager, *script), 1);
        EXPECT_EQ(Eval(*script, "second"), "true");
        EXPECT_EQ(Eval(*script, "never"), "nil");
        EXPECT_TRUE(LogText().empty()) << LogText();
    }
}

// A task pass run from inside the coroutine finds the script busy and leaves it alone.
TEST_F(Scripts, TaskPassFromInsideTheCoroutine) {
    TTaskManager manager;
    auto* script = new TScript;
    manager.AddTask(script);
    struct TPass {
        TTaskManager* manager;
    };
    lua_State* L = script->GetLuaState();
    PushBinding(
        L,
        [](lua_State* state) {
            static_cast<TPass*>(GetClosureObject(state))->manager->Update(false);
            return 0;
        },
        TPass{&manager});
    lua_setglobal(L, "Pass");
    ASSERT_EQ(script->DoLuaString("return function() Pass() coroutine.yield() Pass() done = true end"), 0);
    EXPECT_TRUE(script->IsYielded());
    EXPECT_EQ(Drive(manager, *script), 1);
    EXPECT_EQ(Eval(*script, "done"), "true");
    EXPECT_TRUE(LogText().empty()) << LogText();
}

TEST_F(Scripts, StackHelpers) {
    TScript script;
    lua_State* L = script.GetLuaState();
    ASSERT_EQ(script.DoLuaString("return {1, 2.5, '3'}, 'text', 42", -1, 3), 0);
    EXPECT_EQ(script.PopNumber(), 42);
    EXPECT_EQ(script.PopString(), "text");
    const TVec4 rect = script.PopRect();
    EXPECT_EQ(rect.x, 1.0f);
    EXPECT_EQ(rect.y, 2.5f);
    EXPECT_EQ(rect.z, 3.0f);
    EXPECT_EQ(rect.w, 0.0f);  // missing entries read 0
    EXPECT_EQ(lua_gettop(L), 0);
    // An empty stack gives neutral values and stays empty.
    EXPECT_EQ(script.PopNumber(), 0);
    EXPECT_TRUE(script.PopString().IsEmpty());
    EXPECT_EQ(script.PopRect().x, 0.0f);
    EXPECT_EQ(script.RunFunction(0, 0), LUA_ERRRUN);
    lua_settop(L, 0);

    script.SetGlobalString("greeting", TString("a\0b", 3));
    EXPECT_EQ(Eval(script, "#greeting"), "3");
    EXPECT_EQ(lua_gettop(L), 0);
}

// A binding's table argument survives the binding's calls back into the host, from the main stack and
// from a coroutine, and goes at the next call of the host made when no Lua code runs.
TEST_F(Scripts, TableArgumentsSurviveCallsBackIntoTheHost) {
    TTaskManager manager;
    auto* script = new TScript;
    manager.AddTask(script);
    Register(*script, "FirstAfterCallback", FirstAfterCallback);
    auto wrapperEntry = [&] {
        lua_State* L = GetMainLuaState(script->GetLuaState());
        lua_getglobal(L, "wrapper");
        lua_rawget(L, LUA_REGISTRYINDEX);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        return present;
    };
    // From a protected call of other engine code, from one of the host and from the coroutine.
    EXPECT_EQ(Eval(*script, "FirstAfterCallback({6})"), "6");
    EXPECT_TRUE(wrapperEntry());
    ASSERT_EQ(script->DoLuaString("zeroth = FirstAfterCallback({7})"), 0);
    EXPECT_EQ(Eval(*script, "zeroth"), "7");
    EXPECT_TRUE(wrapperEntry());
    ASSERT_EQ(script->DoLuaString("return function() first = FirstAfterCallback({8}) coroutine.yield() end"),
              0);
    EXPECT_EQ(Eval(*script, "first"), "8");
    EXPECT_TRUE(wrapperEntry());  // the coroutine waits: Lua code is still under way
    manager.Update(false);
    EXPECT_FALSE(wrapperEntry());
    EXPECT_EQ(Eval(*script, "callbacks"), "3");
    EXPECT_TRUE(LogText().empty()) << LogText();
}
