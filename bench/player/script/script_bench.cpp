// SPDX-License-Identifier: MIT
// The scene-script interpreter beside Lua 5.1 (liblua5.1, in this process) on the same work: a loop of ten
// million integer additions, a recursive fib(27), procedure calls with 10 and with 2,000 variables alive, one
// logic tick of 1,000 elements each running a five-statement event script, and compiling scripts as a scene
// load does. Each side is timed in CPU time (the machine may be busy with other work), the best of a few
// repetitions counts, and the ratios are printed at the end.
//
// Script variables are names looked up at run time, so the Lua side keeps its variables global as well;
// loop counters and parameters are Lua locals, as that language has them.
#include "player/script/calc_pool.h"
#include "player/script/pas_calc.h"
#include "player/script/script_context.h"
#include "player/script/std_functions.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zp;

// --- Lua side

class TLua {
public:
    TLua() : L_(luaL_newstate()) { luaL_openlibs(L_); }
    ~TLua() { lua_close(L_); }
    // Copies are barred because the destructor closes the state: two objects holding the same
    // pointer would close it twice.
    TLua(const TLua&) = delete;
    TLua& operator=(const TLua&) = delete;
    lua_State* L() const { return L_; }

    // Compiles `code` and keeps the chunk in the registry; false with the message in `error`.
    bool Load(const std::string& code, int& ref, std::string& error) {
        if (luaL_loadbuffer(L_, code.data(), code.size(), "bench") != 0) {
            // The message belongs to Lua, so it is copied into the string before the pop lets the
            // collector take it.
            error = lua_tostring(L_, -1);
            lua_pop(L_, 1);
            return false;
        }
        // luaL_ref pops the compiled chunk and returns an integer key to it. The registry entry
        // keeps the chunk from being collected until the state closes, and the stack is back at
        // its old height.
        ref = luaL_ref(L_, LUA_REGISTRYINDEX);
        return true;
    }
    // Pushes the chunk kept under `ref` and runs it with no arguments and no results. lua_pcall
    // consumes the function, and a failure's message is popped here, so the stack has the same
    // height after either outcome and a chunk can be run any number of times.
    bool Call(int ref, std::string& error) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L_, 0, 0, 0) != 0) {
            error = lua_tostring(L_, -1);
            lua_pop(L_, 1);
            return false;
        }
        return true;
    }

private:
    lua_State* L_;
};

// Both chunks are compiled, and the setup is run, before the timed loop, so an iteration measures
// just the call of a ready chunk; RunScript, by contrast, hands the source text to Execute in
// every iteration. The globals made by the setup remain because both chunks share one state. An
// empty setup needs no special case, since Lua compiles an empty string to a chunk that does
// nothing.
void RunLua(benchmark::State& state, const std::string& setup, const std::string& code) {
    TLua lua;
    int setupRef = 0, ref = 0;
    std::string error;
    if (!lua.Load(setup, setupRef, error) || !lua.Call(setupRef, error) || !lua.Load(code, ref, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!lua.Call(ref, error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError only marks the run as failed; a range-for loop over the state has to
            // be left by hand.
            break;
        }
    }
}

// --- Script side

// Runs `setup` once and then `code` for every iteration, both through Execute on one interpreter (so the
// variables the setup made stay alive).
void RunScript(benchmark::State& state, const std::string& setup, const std::string& code) {
    // The interpreter is built on the context, so the context is declared first and is destroyed
    // last.
    TScriptContext context;
    TPasCalc calc(context);
    RegisterStdFunctions(calc);
    if (!setup.empty() && !calc.Execute(setup)) {
        state.SkipWithError(("setup failed: " + calc.ErrorMessage()).c_str());
        return;
    }
    for (auto _ : state) {
        if (!calc.Execute(code)) {
            state.SkipWithError(("script failed: " + calc.ErrorMessage()).c_str());
            break;
        }
    }
}

// --- Workloads

const char kAddScript[] = "I := 0; X := 0; FOR I := 1 TO 10000000 DO X := X + I";
// The sum ends at 10,000,000 * 10,000,001 / 2 = 50,000,005,000,000. That is beyond 32 bits but
// exact in the doubles Lua 5.1 normally counts with, which hold whole numbers up to 2^53.
const char kAddLua[] = "x = 0 for i = 1, 10000000 do x = x + i end";

// Computes 196,418 through 2 * 317,811 - 1 = 635,621 calls. The definition is part of the timed
// code on both sides, but it is carried out once an iteration and so hardly weighs against the
// calls.
const char kFibScript[] =
    "FUNCTION FIB(N); BEGIN IF N < 2 THEN RESULT := N ELSE RESULT := FIB(N - 1) + FIB(N - 2) END; "
    "X := FIB(27)";
const char kFibLua[] =
    "function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end x = fib(27)";

constexpr int kCalls = 20000;
const std::string kCallScript = "PROCEDURE P(V); BEGIN W := V + 1 END; J := 0; FOR J := 1 TO " +
                                std::to_string(kCalls) + " DO P(J)";
const std::string kCallLua = "function p(v) w = v + 1 end for j = 1, " + std::to_string(kCalls) + " do p(j) end";

std::string LiveVariables(int count) {
    return "I := 0; FOR I := 1 TO " + std::to_string(count) + " DO A[I] := I";
}
// The entries sit in one table here, so a larger count makes that table bigger without adding Lua
// globals.
std::string LiveVariablesLua(int count) {
    return "a = {} for i = 1, " + std::to_string(count) + " do a[i] = i end";
}

// --- One logic tick: 1,000 elements, each running its own five-statement event script.

constexpr int kElements = 1000;

// A scene element with the four properties the event script touches.
class TBenchElement : public TScriptElement {
public:
    // Spreads the start values by index so that the elements do not all take the same branches.
    // Index 805, for example, would give X = 805 % 800 = 5, Y = 805, DX = 1 + 805 % 7 = 1 and VIS
    // = 1. DispatchLua fills its tables by the same formulas; change both together or the two
    // sides no longer do the same work.
    TBenchElement(TElementRegistry& registry, int index) : TScriptElement(registry) {
        char id[16];
        std::snprintf(id, sizeof id, "E%d", index);
        id_ = id;
        props_[0].Value = TValue::Integer(index % 800);
        props_[1].Value = TValue::Integer(index);
        props_[2].Value = TValue::Integer(1 + index % 7);
        props_[3].Value = TValue::Integer(1);
    }
    // Looks the name up by exact, case-sensitive comparison and fills in just the value of `out`.
    // False means the element has no such property, as with the N of the event script.
    bool GetVar(const std::string& name, TVar& out) override {
        for (const TVar& p : props_)
            if (p.Name == name) {
                out.Value = p.Value;
                return true;
            }
        return false;
    }
    // Replaces the value of an existing property and never adds one: for any other name it returns
    // false and stores nothing.
    bool SetVar(const std::string& name, TVar& value) override {
        for (TVar& p : props_)
            if (p.Name == name) {
                p.Value = value.Value;
                return true;
            }
        return false;
    }
    TScriptElement* Parent() const override { return nullptr; }
    std::string Id() const override { return id_; }
    std::string ClassName() const override { return "TZPImage"; }

private:
    std::string id_;
    // The order matters: the constructor fills these by position, 0 to 3, while GetVar and SetVar
    // find them by name.
    TVar props_[4] = {{"X", {}}, {"Y", {}}, {"DX", {}}, {"VIS", {}}};
};

// The limit runs from 700 to 799, so the 1,000 elements share 100 different texts (0 and 100 get
// the same one). A first tick for index 5 starts with X = 5, Y = 5, DX = 6: X becomes 11, under
// the limit of 705, N is 27, VIS stays 1 and Y becomes 6. Y grows by one every tick and is never
// reset, so in a long run N passes 1500 for good and the VIS := 0 branch is taken from then on.
std::string ProcessScript(int index) {
    const int limit = 700 + index % 100;
    return "X := X + DX; IF X > " + std::to_string(limit) + " THEN X := 0; N := X * 2 + Y; "
           "IF N > 1500 THEN VIS := 0 ELSE VIS := 1; Y := Y + 1";
}
// The same five statements for Lua. The element's table arrives as the chunk's one argument
// through `...`, and e and n are locals.
std::string ProcessLua(int index) {
    const int limit = 700 + index % 100;
    return "local e = ... e.x = e.x + e.dx if e.x > " + std::to_string(limit) + " then e.x = 0 end "
           "local n = e.x * 2 + e.y if n > 1500 then e.vis = 0 else e.vis = 1 end e.y = e.y + 1";
}

void DispatchScript(benchmark::State& state) {
    TScriptContext context;
    context.CreateCalcPool({RegisterStdFunctions});
    TCalcPool& pool = *context.Pool();
    // Declared after the context, so the elements are destroyed while the registry they were built
    // with still exists.
    std::vector<std::unique_ptr<TBenchElement>> elements;
    std::vector<std::string> scripts;
    for (int i = 0; i < kElements; ++i) {
        elements.push_back(std::make_unique<TBenchElement>(context.Registry(), i));
        // Scripts are prepared before the timed loop, so a tick does not include this step;
        // DispatchLua likewise compiles its chunks beforehand.
        scripts.push_back(pool.At(0).Prepare(ProcessScript(i)));
    }
    for (auto _ : state) {
        for (int i = 0; i < kElements; ++i) pool.RunScript(elements[i].get(), "Process", scripts[i]);
        // Checked once a tick, after all the elements, to keep the check's cost out of the single
        // script runs.
        if (pool.At(1).ErrorCode() != 0) {
            state.SkipWithError(("script failed: " + pool.At(1).ErrorMessage()).c_str());
            break;
        }
    }
}

void DispatchLua(benchmark::State& state) {
    TLua lua;
    lua_State* L = lua.L();
    std::vector<int> functions, tables;
    for (int i = 0; i < kElements; ++i) {
        const std::string code = ProcessLua(i);
        if (luaL_loadbuffer(L, code.data(), code.size(), "process") != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
        // functions[i] and tables[i] belong to the same element, so both vectors must grow in
        // step.
        functions.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        lua_newtable(L);
        lua_pushinteger(L, i % 800);
        lua_setfield(L, -2, "x");
        lua_pushinteger(L, i);
        lua_setfield(L, -2, "y");
        lua_pushinteger(L, 1 + i % 7);
        lua_setfield(L, -2, "dx");
        lua_pushinteger(L, 1);
        lua_setfield(L, -2, "vis");
        tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    for (auto _ : state) {
        for (int i = 0; i < kElements; ++i) {
            // The function goes on the stack first and its argument above it, the order lua_pcall
            // expects; the call removes both.
            lua_rawgeti(L, LUA_REGISTRYINDEX, functions[i]);
            lua_rawgeti(L, LUA_REGISTRYINDEX, tables[i]);
            if (lua_pcall(L, 1, 0, 0) != 0) {
                state.SkipWithError(lua_tostring(L, -1));
                return;
            }
        }
    }
}

// --- Compiling: 100 scripts of about 10 KB, each with names of its own, as a scene load prepares them.

constexpr int kCompileScripts = 100;

// Repeats a group of statements until the text reaches 10,000 characters, so a script ends
// slightly above that. Both languages are cut by size and not by number of groups, so the
// comparison is of equal amounts of text. Names join k and i with an underscore, which keeps
// script 1, group 11 (X1_11) apart from script 11, group 1 (X11_1).
std::string CompileScript(int k, bool lua) {
    std::string out;
    for (int i = 0; out.size() < 10000; ++i) {
        const std::string n = std::to_string(k) + "_" + std::to_string(i);
        if (lua) {
            out += "x" + n + " = (x" + n + " or 0) + 1 if x" + n + " > 10 then y" + n + " = 'text " + n +
                   "' z" + n + " = string.sub(y" + n + ", 1, 2) else z" + n + " = '' end for i = 1, 3 do w" +
                   n + " = (w" + n + " or 0) + i * 2 end\n";
        } else {
            out += "X" + n + " := X" + n + " + 1; IF X" + n + " > 10 THEN BEGIN Y" + n + " := 'text " + n +
                   "'; Z" + n + " := Copy(Y" + n + ", 1, 2) END ELSE Z" + n + " := ''; FOR I := 1 TO 3 DO W" +
                   n + " := W" + n + " + I * 2; { comment }\n";
        }
    }
    return out;
}

// The first call builds the inputs of both languages, whichever was asked for, and later calls
// reuse them. The benchmarks therefore fetch them before their timed loops.
const std::vector<std::string>& CompileInputs(bool lua) {
    static const std::vector<std::string> inputs[2] = {
        [] {
            std::vector<std::string> v;
            for (int k = 0; k < kCompileScripts; ++k) v.push_back(CompileScript(k, false));
            return v;
        }(),
        [] {
            std::vector<std::string> v;
            for (int k = 0; k < kCompileScripts; ++k) v.push_back(CompileScript(k, true));
            return v;
        }()};
    return inputs[lua ? 1 : 0];
}

size_t CompileBytes(bool lua) {
    size_t n = 0;
    for (const std::string& s : CompileInputs(lua)) n += s.size();
    return n;
}

void CompileScripts(benchmark::State& state) {
    const std::vector<std::string>& inputs = CompileInputs(false);
    for (auto _ : state) {
        // A fresh interpreter each time: nothing of an earlier pass is reused.
        TScriptContext context;
        TPasCalc calc(context);
        RegisterStdFunctions(calc);
        for (const std::string& source : inputs) {
            benchmark::DoNotOptimize(calc.Prepare(source));
            if (calc.ErrorCode() != 0) {
                state.SkipWithError(("prepare failed: " + calc.ErrorMessage()).c_str());
                return;
            }
        }
    }
    // The total over all iterations, from which the library works out bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(CompileBytes(false)));
}

void CompileLua(benchmark::State& state) {
    const std::vector<std::string>& inputs = CompileInputs(true);
    for (auto _ : state) {
        // Opening and closing the state falls inside the timing, as does setting up the
        // interpreter in CompileScripts.
        TLua lua;
        for (const std::string& source : inputs) {
            if (luaL_loadbuffer(lua.L(), source.data(), source.size(), "scene") != 0) {
                state.SkipWithError(lua_tostring(lua.L(), -1));
                return;
            }
            // Drops the compiled chunk without running it, so the stack does not grow from source
            // to source.
            lua_pop(lua.L(), 1);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(CompileBytes(true)));
}

// --- Reporting

// Prints as usual and keeps, for the ratios, the best CPU time per iteration of each benchmark's
// repetitions; where only the aggregates are reported (--benchmark_display_aggregates_only,
// --benchmark_report_aggregates_only), their median. Times are read as the console prints them, in
// seconds.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports) {
            // A failed benchmark gets no entry in the maps, which Row then shows as not measured.
            if (r.error_occurred || r.iterations <= 0) continue;
            // The adjusted time is per iteration and in the benchmark's display unit; dividing by
            // the unit's multiplier gives seconds, so 250 ms becomes 250 / 1000 = 0.25.
            const double cpu = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration) {
                // A name seen for the first time starts at the largest double, so its first
                // repetition always replaces it.
                double& best = best_.try_emplace(r.run_name.function_name, std::numeric_limits<double>::max())
                                   .first->second;
                best = std::min(best, cpu);
            } else if (r.aggregate_name == "median") {
                median_[r.run_name.function_name] = cpu;
            }
        }
    }

    // Call it after the benchmarks have run. The names looked up here must match those registered
    // in main, or the row reads as not measured.
    void PrintRatios() const {
        std::printf(
            "\nCPU time per run, best of the repetitions or their median (the Lua side in the same "
            "process)\n");
        std::printf("%-26s %14s %14s %10s\n", "workload", "script", "lua 5.1", "ratio");
        Row("10M integer additions", "add/script", "add/lua");
        Row("fib(27)", "fib/script", "fib/lua");
        Row("20,000 calls, 10 alive", "calls10/script", "calls10/lua");
        Row("20,000 calls, 2,000 alive", "calls2000/script", "calls2000/lua");
        Row("1,000-element tick", "tick/script", "tick/lua");
        Row("compile 1 MB", "compile/script", "compile/lua");
        const double c10 = Cpu("calls10/script"), c2000 = Cpu("calls2000/script");
        if (c10 > 0 && c2000 > 0)
            std::printf("\ncall cost with 2,000 variables alive / with 10: %.2fx\n", c2000 / c10);
        const double tick = Cpu("tick/script");
        if (tick > 0)
            std::printf("one tick of 1,000 event scripts: %.2f ms of the 33.3 ms a tick has\n", tick * 1e3);
        const double compile = Cpu("compile/script"), compileLua = Cpu("compile/lua");
        if (compile > 0 && compileLua > 0)
            std::printf("compile speed: script %.1f MB/s, lua %.1f MB/s\n",
                        CompileBytes(false) / compile / 1e6, CompileBytes(true) / compileLua / 1e6);
    }

private:
    // Prefers the best repetition, then the median, and returns 0 when there is neither; callers
    // test for that 0 before dividing.
    double Cpu(const std::string& name) const {
        if (auto it = best_.find(name); it != best_.end()) return it->second;
        auto it = median_.find(name);
        return it == median_.end() ? 0 : it->second;
    }
    void Row(const char* label, const std::string& mine, const std::string& lua) const {
        const double a = Cpu(mine), b = Cpu(lua);
        if (a <= 0 || b <= 0) {
            std::printf("%-26s %14s\n", label, "(not measured)");
            return;
        }
        // A ratio above 1 means the script side is slower: 0.4 s against 0.1 s prints 400 ms, 100
        // ms and 4.0x.
        std::printf("%-26s %11.3f ms %11.3f ms %9.1fx\n", label, a * 1e3, b * 1e3, a / b);
    }

    std::map<std::string, double> best_;
    std::map<std::string, double> median_;
};

// The function is captured by copy because it runs long after this call has returned. The three
// repetitions are what the reporter picks its best time from.
void Register(const char* name, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark(name, [fn](benchmark::State& s) { fn(s); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
}

}  // namespace

int main(int argc, char** argv) {
    Register("add/script", [](benchmark::State& s) { RunScript(s, "", kAddScript); });
    Register("add/lua", [](benchmark::State& s) { RunLua(s, "", kAddLua); });
    Register("fib/script", [](benchmark::State& s) { RunScript(s, "", kFibScript); });
    Register("fib/lua", [](benchmark::State& s) { RunLua(s, "", kFibLua); });
    for (int alive : {10, 2000}) {
        const std::string name = "calls" + std::to_string(alive);
        // `alive` is captured by value, since the loop variable is gone by the time the benchmark
        // runs.
        Register((name + "/script").c_str(), [alive](benchmark::State& s) {
            RunScript(s, LiveVariables(alive), kCallScript);
        });
        Register((name + "/lua").c_str(), [alive](benchmark::State& s) {
            RunLua(s, LiveVariablesLua(alive), kCallLua);
        });
    }
    Register("tick/script", DispatchScript);
    Register("tick/lua", DispatchLua);
    Register("compile/script", CompileScripts);
    Register("compile/lua", CompileLua);

    // Takes the library's own flags out of argv, so whatever is left over is an unknown argument
    // and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
