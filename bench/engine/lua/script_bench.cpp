// SPDX-License-Identifier: MIT
// The cost of resuming a script's coroutine (through TScript::Resume and through a task pass), on a fiber
// and as a plain coroutine ("nojit"), and of one task pass over many timed tasks against a bare walk over
// the same objects.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <vector>

#include "engine/base/settings.h"
#include "engine/lua/script.h"
#include "engine/lua/task.h"
#include "engine/lua/task_manager.h"

using namespace QN50;

namespace {

const char kLoop[] = "return function() while true do coroutine.yield() end end";
const char kLoopUnderPcall[] = "return function() pcall(function() while true do coroutine.yield() end end) end";

void ResumeScript(benchmark::State& bench, bool plain, const char* text) {
    SetConfig("nojit", plain ? "1" : "0");
    TScript script;
    if (script.DoLuaString(text) != 0 || !script.IsYielded()) {
        bench.SkipWithError("the coroutine did not start");
        return;
    }
    for (auto _ : bench) {
        if (script.Resume(0) != LUA_YIELD) {
            bench.SkipWithError("the coroutine ended");
            break;
        }
    }
}

void BM_ScriptResumeFiber(benchmark::State& bench) {
    ResumeScript(bench, false, kLoop);
}
BENCHMARK(BM_ScriptResumeFiber);

void BM_ScriptResumeFiberUnderPcall(benchmark::State& bench) {
    ResumeScript(bench, false, kLoopUnderPcall);
}
BENCHMARK(BM_ScriptResumeFiberUnderPcall);

void BM_ScriptResumePlain(benchmark::State& bench) {
    ResumeScript(bench, true, kLoop);
}
BENCHMARK(BM_ScriptResumePlain);

// The script stepped as the per-frame task list steps it.
void BM_ScriptTaskPass(benchmark::State& bench) {
    SetConfig("nojit", "0");
    TTaskManager manager;
    auto* script = new TScript;
    manager.AddTask(script);
    script->DoLuaString(kLoop);
    for (auto _ : bench) manager.Update(false);
    if (!script->IsYielded()) bench.SkipWithError("the coroutine ended");
}
BENCHMARK(BM_ScriptTaskPass);

class TNothing : public TAnimTask {
public:
    bool Step() override {
        benchmark::DoNotOptimize(this);
        return true;
    }
};

// One pass over many due tasks (each steps once; period 0 keeps them due).
void BM_TaskPass(benchmark::State& bench) {
    TTaskManager manager;
    for (int64_t i = 0; i < bench.range(0); ++i) manager.AddTask(new TNothing);
    for (auto _ : bench) manager.Update(false);
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_TaskPass)->Arg(10000);

// The baseline: the same readiness test and step over a vector.
void BM_VectorWalk(benchmark::State& bench) {
    std::vector<std::unique_ptr<TTask>> tasks;
    for (int64_t i = 0; i < bench.range(0); ++i) tasks.push_back(std::make_unique<TNothing>());
    for (auto _ : bench) {
        for (auto& task : tasks) {
            if (task->IsReady(false)) task->Run();
        }
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_VectorWalk)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
