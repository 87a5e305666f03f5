// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

struct lua_State;

namespace QN50 {

// Keeps Lua code from holding the program. A count hook on every engine state (coroutines inherit it from
// the state that makes them) looks, every few thousand instructions, at how long the code has run without
// handing control back to the engine (a resume or protected call of the host starts a new run, and so does
// a pause in the hook's calls longer than an engine call inside Lua normally takes):
//   - after kLuaRunawayMs it logs once where the code is:
//     "A script has run for %u seconds without waiting, at %s" (file:line);
//   - from kLuaCloseCheckMs on, on the thread that installed the close check, it asks that check every
//     kLuaCloseCheckMs whether the program is asked to close. Once it is, every running script stops at its
//     next look with the error "the program is closing", until the request is cleared.
constexpr uint32_t kLuaRunawayMs = 3000;
constexpr uint32_t kLuaCloseCheckMs = 100;

// Puts the hook on a new state.
void InstallLuaWatchdog(lua_State* L);
// The check that looks for a close request; the calling thread is the one it runs on. An empty check
// stops the looking.
void SetLuaCloseCheck(std::function<bool()> check);
// A close request stopped Lua code (or RequestLuaClose was called).
bool IsLuaCloseRequested();
void RequestLuaClose();
void ClearLuaCloseRequest();
// The engine hands control to Lua afresh: the time without waiting starts again (this thread).
void NoteLuaEntry();

// For tests: the millisecond time the watchdog reads; an empty source restores the monotonic clock.
void SetLuaWatchdogTime(std::function<uint64_t()> source);

}  // namespace QN50
