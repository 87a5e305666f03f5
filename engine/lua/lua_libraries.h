// SPDX-License-Identifier: MIT
#pragma once

struct lua_State;

namespace QN50 {

// Opens the libraries scripts may use, each through a call of its opening function with its name:
// base, package, table, string, and the "jit" stand-in when withJit is set. io, os, math and debug stay
// closed. Then puts file loading onto the engine's files (InstallLuaFileLoaders) and coroutine.yield onto
// the fiber wait (InstallFiberYield), since every opening restores Lua's own functions.
void OpenScriptLibraries(lua_State* L, bool withJit);

// The host globals of every script state: "_ALERT", "DebugOut", "toparams", the table dump helpers
// ("_Internal_DumpEntry", "_Internal_DumpTable", "Dumptable") and "GetClosure". A helper text that fails
// to load is skipped.
void InstallHostGlobals(lua_State* L);
// Its functions "DebugOut" and "toparams" (lua_libraries_lua.cpp).
void BindHostFunctions(lua_State* L);

// "_ALERT": logs the value on top as "Lua error: %s" (a value that is neither string nor number by its
// type) and returns it unchanged, so that as the message handler of a protected call it leaves the
// error value for the caller to report.
int LuaAlert(lua_State* L);
// Pushes the message handler of the host's protected calls: the global "_ALERT", or LuaAlert when that is
// not a function.
void PushAlertHandler(lua_State* L);

}  // namespace QN50
