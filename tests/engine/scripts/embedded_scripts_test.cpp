// SPDX-License-Identifier: MIT
// The chunks embedded at build time are the .lua files of engine/scripts byte for byte, and load as Lua.
#include "engine/scripts/embedded_scripts.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace QN50 {
namespace {

// Compares each listed embedded chunk with its source file, found under QN_SOURCE_DIR or else the
// current folder, then has Lua compile it and checks lookup by name. A file that cannot be read
// gives an empty string, which the test rejects before comparing.
std::string ReadSource(const char* name) {
    const char* root = std::getenv("QN_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/engine/scripts/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EmbeddedScripts, ChunksAreTheirFilesAndCompile) {
    for (const TEmbeddedScript* script : {&scripts::kParticlesLua}) {
        SCOPED_TRACE(script->name);
        const std::string source = ReadSource(script->name);
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(std::string(script->text, script->size), source);
        // The size leaves out this terminator, so the text also works as a C string.
        EXPECT_EQ(script->text[script->size], '\0');
        lua_State* L = luaL_newstate();
        // Compiles without running; on failure Lua leaves its message on top of the stack.
        EXPECT_EQ(luaL_loadbuffer(L, script->text, script->size, script->name), 0) << lua_tostring(L, -1);
        lua_close(L);
    }
    EXPECT_STREQ(scripts::kParticlesLua.name, "particles.lua");
    EXPECT_EQ(scripts::FindEmbeddedScript("particles.lua"), &scripts::kParticlesLua);
    EXPECT_EQ(scripts::FindEmbeddedScript("particles"), nullptr);
    EXPECT_EQ(scripts::FindEmbeddedScript(nullptr), nullptr);
}

}  // namespace
}  // namespace QN50
