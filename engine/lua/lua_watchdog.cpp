// SPDX-License-Identifier: MIT
#include "engine/lua/lua_watchdog.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/lua/lua_helpers.h"

namespace QN50 {

namespace {

// Instructions between two looks: a look costs a clock reading, so this keeps the hook's share of a
// script's time well below one percent.
constexpr int kHookCount = 10000;
// Looks further apart than this mean Lua did not run in between (or sat in a long engine call).
constexpr uint64_t kRunGapMs = 250;

std::atomic<bool> g_closeRequested{false};

struct TCloseCheck {
    std::mutex lock;
    std::function<bool()> check;
    std::thread::id thread;
    std::function<uint64_t()> time;
};

TCloseCheck& Shared() {
    static TCloseCheck shared;
    return shared;
}

// One run of Lua code on this thread.
struct TRun {
    uint64_t entries = 0;  // NoteLuaEntry count it started at
    uint64_t start = 0;
    uint64_t lastLook = 0;
    uint64_t lastCheck = 0;
    bool logged = false;
};

thread_local uint64_t t_entries = 0;
thread_local TRun t_run;

uint64_t Now() {
    {
        TCloseCheck& shared = Shared();
        std::lock_guard<std::mutex> guard(shared.lock);
        if (shared.time) return shared.time();
    }
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Asks the close check when this thread runs it.
bool CloseAsked() {
    std::function<bool()> check;
    {
        TCloseCheck& shared = Shared();
        std::lock_guard<std::mutex> guard(shared.lock);
        if (!shared.check || shared.thread != std::this_thread::get_id()) return false;
        check = shared.check;
    }
    return check();
}

void Hook(lua_State* L, lua_Debug*) {
    TRun& run = t_run;
    const uint64_t now = Now();
    if (run.entries != t_entries || now - run.lastLook > kRunGapMs) {
        run = TRun();
        run.entries = t_entries;
        run.start = run.lastCheck = now;
    }
    run.lastLook = now;
    const uint64_t ran = now - run.start;
    if (!run.logged && ran > kLuaRunawayMs) {
        run.logged = true;
        Log(FormatString("A script has run for %u seconds without waiting, at %s",
                         static_cast<unsigned>(ran / 1000), DescribeLuaPosition(L)));
    }
    if (!g_closeRequested && ran >= kLuaCloseCheckMs && now - run.lastCheck >= kLuaCloseCheckMs) {
        run.lastCheck = now;
        if (CloseAsked()) g_closeRequested = true;
        // Fetching the window system's events may take a while on a loaded machine; that time is the
        // hook's, not a pause of the script.
        run.lastLook = Now();
    }
    if (g_closeRequested) {
        PushString(L, DescribeLuaPosition(L) + ": the program is closing");
        lua_error(L);
    }
}

}  // namespace

void InstallLuaWatchdog(lua_State* L) {
    lua_sethook(L, Hook, LUA_MASKCOUNT, kHookCount);
}

void SetLuaCloseCheck(std::function<bool()> check) {
    TCloseCheck& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.check = std::move(check);
    shared.thread = std::this_thread::get_id();
}

bool IsLuaCloseRequested() {
    return g_closeRequested;
}

void RequestLuaClose() {
    g_closeRequested = true;
}

void ClearLuaCloseRequest() {
    g_closeRequested = false;
}

void NoteLuaEntry() {
    ++t_entries;
}

void SetLuaWatchdogTime(std::function<uint64_t()> source) {
    TCloseCheck& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.time = std::move(source);
}

}  // namespace QN50
