// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace QN50 {

// Rewrites a Lua 5.1 binary chunk without its debug information: every function's source name, line
// numbers, local variable names and upvalue names are dropped, as the stripping option of the Lua core's
// dump has it. Code raising an error from a stripped chunk reports no line. The chunk is checked against
// its own header sizes as it is read; false (out untouched) when it is no complete 5.1 chunk.
bool StripLuaChunk(const std::string& chunk, std::string& out);

}  // namespace QN50
