// SPDX-License-Identifier: MIT
#include "engine/lua/lua_bytecode.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

using namespace QN50;

namespace {

// Every kind of constant, nested functions with upvalues and locals, and a runtime error to read the
// line information from.
const char kSource[] = R"lua(
local greeting, flag, nothing, big = "hello", true, nil, 1.5e300
local function outer(n)
  local count = 0
  local function inner(step)
    count = count + step
    return count
  end
  for i = 1, n do inner(i) end
  return count
end
return function(fail)
  if fail then error("failed here") end
  return greeting .. tostring(flag) .. tostring(nothing) .. tostring(big > 1) .. outer(4)
end
)lua";

int Append(lua_State*, const void* bytes, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

std::string Compile(lua_State* L) {
    EXPECT_EQ(luaL_loadbuffer(L, kSource, sizeof(kSource) - 1, "@sample.lua"), 0);
    std::string chunk;
    lua_dump(L, Append, &chunk);
    lua_pop(L, 1);
    return chunk;
}

// Loads a chunk, runs it to get the function it returns and calls that with `fail`: the result or the
// error message.
std::string RunChunk(lua_State* L, const std::string& chunk, bool fail) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "chunk") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "load: " + message;
    }
    lua_pushboolean(L, fail);
    lua_pcall(L, 1, 1, 0);
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

}  // namespace

TEST(LuaBytecode, StrippedChunksRunTheSameWithoutDebugInformation) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string chunk = Compile(L);
    std::string stripped;
    ASSERT_TRUE(StripLuaChunk(chunk, stripped));
    EXPECT_LT(stripped.size(), chunk.size());
    for (const char* name : {"sample.lua", "greeting", "count", "step"}) {
        EXPECT_NE(chunk.find(name), std::string::npos) << name;
        EXPECT_EQ(stripped.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(RunChunk(L, chunk, false), "hellotrueniltrue10");
    EXPECT_EQ(RunChunk(L, stripped, false), "hellotrueniltrue10");
    EXPECT_EQ(RunChunk(L, chunk, true), "sample.lua:13: failed here");
    EXPECT_EQ(RunChunk(L, stripped, true), "failed here");

    // Stripping is idempotent.
    std::string again;
    ASSERT_TRUE(StripLuaChunk(stripped, again));
    EXPECT_EQ(again, stripped);

    // Keeping the lines keeps the source name and the place of an error; the names of locals go.
    std::string lined;
    ASSERT_TRUE(StripLuaChunk(chunk, lined, true));
    EXPECT_LT(lined.size(), chunk.size());
    EXPECT_GT(lined.size(), stripped.size());
    EXPECT_NE(lined.find("sample.lua"), std::string::npos);
    EXPECT_EQ(lined.find("count"), std::string::npos);
    EXPECT_EQ(RunChunk(L, lined, false), "hellotrueniltrue10");
    EXPECT_EQ(RunChunk(L, lined, true), "sample.lua:13: failed here");
    lua_close(L);
}

// Anything but a complete chunk is refused and leaves the output alone.
TEST(LuaBytecode, DamagedChunksAreRefused) {
    lua_State* L = luaL_newstate();
    const std::string chunk = Compile(L);
    lua_close(L);
    std::string out = "untouched";
    for (size_t length = 0; length < chunk.size(); ++length) {
        ASSERT_FALSE(StripLuaChunk(chunk.substr(0, length), out)) << length;
    }
    EXPECT_FALSE(StripLuaChunk(chunk + "x", out));
    std::string wrongVersion = chunk;
    wrongVersion[4] = 0x52;
    EXPECT_FALSE(StripLuaChunk(wrongVersion, out));
    std::string badConstant = chunk;
    // The first constant's type byte follows the header, the main function's source name, its fixed
    // fields and its code; a type Lua does not have is refused.
    const size_t sourceLength = static_cast<unsigned char>(chunk[12]);  // little-endian size_t
    size_t at = 12 + 8 + sourceLength + 8 + 4;
    const uint32_t codeCount =
        static_cast<unsigned char>(chunk[at]) | static_cast<unsigned char>(chunk[at + 1]) << 8;
    at += 4 + 4 * codeCount + 4;
    ASSERT_EQ(badConstant[at], 4);  // "hello", a string
    badConstant[at] = 9;
    EXPECT_FALSE(StripLuaChunk(badConstant, out));
    EXPECT_EQ(out, "untouched");
}
