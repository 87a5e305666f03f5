// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"

struct lua_State;

namespace QN50 {

// Script files larger than this are refused.
constexpr int64_t kMaxLuaFileSize = 64 * 1024 * 1024;

// The engine's luaL_loadfile: reads the file through the virtual file system (so virtual paths and pack
// members load like plain files) and compiles it with the chunk name "@" + name, a first line beginning
// with "#" skipped as Lua's own loader does. Leaves the function on the stack and returns 0, or leaves
// the message and returns LUA_ERRFILE ("cannot open <name>", "cannot read <name>") or the compiler's
// code.
int LoadLuaFile(lua_State* L, const TString& name);

// Puts Lua's file loading of a state onto the engine's files: "dofile" and "loadfile" read through
// LoadLuaFile ("dofile" without a name is refused, where Lua's own would read standard input), the
// file searcher of "require" (package.loaders[2]) looks the templates of "package.path" up in the
// virtual file system, and the searchers and loader of native libraries are taken away ("package.cpath"
// becomes empty), so that "require" never reaches a shared library. Needs the base and package libraries;
// opening them again undoes this, so it runs after every opening.
void InstallLuaFileLoaders(lua_State* L);

}  // namespace QN50
