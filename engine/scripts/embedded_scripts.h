// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace QN50 {

// A Lua chunk carried inside the program: the text of a .lua file of engine/scripts/, embedded at build
// time (qn_embed_lua in cmake/project.cmake) as k<Name>Lua after the file's name. The text is followed by
// a zero byte not counted in size.
struct TEmbeddedScript {
    const char* name;  // the chunk name: the file name, "particles.lua"
    const char* text;
    size_t size;
};

namespace scripts {

// The support library of particle effects: expression values and their operators, member handles,
// blend-mode constants, emission helpers.
extern const TEmbeddedScript kParticlesLua;

// The chunk of that name (the file name, "particles.lua"), null when the program carries none.
const TEmbeddedScript* FindEmbeddedScript(const char* name);

}  // namespace scripts

}  // namespace QN50
