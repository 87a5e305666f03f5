// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace QN50 {

// Rewrites a Lua 5.1 binary chunk without its debug information: every function's source name, line
// numbers, local variable names and upvalue names are dropped, as the stripping option of the Lua core's
// dump has it; code raising an error from such a chunk reports no place. With keepLines the source names
// and line numbers stay, so that errors still say file and line. The chunk is checked against its own
// header sizes as it is read; false (out untouched) when it is no complete 5.1 chunk.
bool StripLuaChunk(const std::string& chunk, std::string& out, bool keepLines = false);

}  // namespace QN50
