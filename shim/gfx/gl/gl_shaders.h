// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "shim/gl/gl_api.h"
#include "shim/gfx/states.h"

namespace shim::gfx {

// Constant registers of the built-in programs.
constexpr int kToonVertexConstants = 9;  // c0-c3 position transform, c4-c6 normal rows, c7-c8 light
constexpr int kToonPixelConstants = 4;   // c2 material colour, c3 light colour

// GLSL 1.20 source of a built-in program, or null.
const char* BuiltinShaderSource(TGfxShaderProgram program);

// Compiles one stage; 0 and the compiler's log in *error on failure.
GLuint CompileShader(const TGlApi& gl, GLenum stage, const char* source, std::string* error);
// Links a vertex and a fragment shader and points the sampler uniforms s0, s2 and s3 at texture units
// 0, 2 and 3; 0 and the linker's log in *error on failure.
GLuint LinkProgram(const TGlApi& gl, GLuint vertex, GLuint fragment, std::string* error);

}  // namespace shim::gfx
