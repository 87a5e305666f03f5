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

// The Lua side of bulk asset loading: the mask helpers ("Add", "Exclude", "HandleMask", "Load" ...) over
// the loader's natives "_AddFiles" and "GetNextFile".
extern const TEmbeddedScript kAssetloadersupportLua;

// The support library of particle effects: expression values and their operators, member handles,
// blend-mode constants, emission helpers.
extern const TEmbeddedScript kParticlesLua;

// The window runtime, run once in the window script's main state under the chunk name "gScreenInit":
// constants, building windows from descriptions, waiting for messages, modal dialogs, splash screens and
// the wrappers of the engine functions whose names begin with "_".
extern const TEmbeddedScript kWindowRuntimeLua;

// The chunk of that name (the file name, "particles.lua"), null when the program carries none.
const TEmbeddedScript* FindEmbeddedScript(const char* name);

}  // namespace scripts

}  // namespace QN50
