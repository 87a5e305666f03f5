// SPDX-License-Identifier: MIT
// One resume and one wait of a Lua coroutine: on an engine fiber (swapcontext) and as a plain Lua
// coroutine (lua_resume/lua_yield), with the bare fiber switch underneath for reference.
#include "engine/lua/lua_fiber.h"
#include "shim/fiber/fiber.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

using namespace QN50;

namespace {

int WaitBinding(lua_State* L) {
    return LuaWait(L, 0);
}

void RoundTrip(benchmark::State& bench, int cstack, const char* body) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    InstallFiberYield(L);
    lua_register(L, "Wait", WaitBinding);
    {
        TLuaFiber co(L, cstack);
        lua_pop(L, 1);
        luaL_loadstring(co.GetState(), body);
        co.Resume(0);  // runs to the first wait
        for (auto _ : bench) {
            if (co.Resume(0) != LUA_YIELD) {
                bench.SkipWithError("the coroutine ended");
                break;
            }
        }
    }
    lua_close(L);
}

void BM_FiberRoundTrip(benchmark::State& bench) {
    RoundTrip(bench, 50000, "while true do coroutine.yield() end");
}
BENCHMARK(BM_FiberRoundTrip);

// The engine's wait from under a pcall, which only the fiber back end allows.
void BM_FiberRoundTripUnderPcall(benchmark::State& bench) {
    RoundTrip(bench, 50000, "pcall(function() while true do Wait() end end)");
}
BENCHMARK(BM_FiberRoundTripUnderPcall);

void BM_PlainRoundTrip(benchmark::State& bench) {
    RoundTrip(bench, -1, "while true do coroutine.yield() end");
}
BENCHMARK(BM_PlainRoundTrip);

void Spin(void*) {
    for (;;) shim::fiber::YieldFiber();
}

void BM_BareFiberSwitch(benchmark::State& bench) {
    shim::fiber::TFiber* fiber = shim::fiber::CreateFiber(0, Spin, nullptr);
    for (auto _ : bench) shim::fiber::ResumeFiber(fiber);
    shim::fiber::DeleteFiber(fiber);
}
BENCHMARK(BM_BareFiberSwitch);

}  // namespace

BENCHMARK_MAIN();
