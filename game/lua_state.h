// SPDX-License-Identifier: MIT
#pragma once

struct lua_State;

// The Lua state of the window script, in which the game's functions live; null before the window manager
// has its script and after it is gone.
lua_State* GetGameLuaState();

// Runs a Lua text in the window script (errors are logged by the script host); nothing without one.
void RunGameLuaString(const char* text);
