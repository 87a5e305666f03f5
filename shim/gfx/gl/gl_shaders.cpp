// SPDX-License-Identifier: MIT
#include "shim/gfx/gl/gl_shaders.h"

#include <vector>

namespace shim::gfx {

namespace {

// Toon lighting, vertex stage. c0-c3 hold the transposed world x view x projection, so each output
// component is a dot product with one register; c4-c6 the first three rows of the inverse world
// matrix, which carry the normal into world space; c7 and c8 the light direction towards the light.
// qn_Fix takes the clip position from the device's conventions (depth 0..1, y down, pixel centres on
// integers) to GL's.
const char* const kToonVertex = R"glsl(#version 120
uniform vec4 qn_VsConst[9];
uniform mat4 qn_Fix;
varying vec3 qn_Normal;
varying vec3 qn_Light1;
varying vec3 qn_Light2;
varying vec2 qn_Uv;
void main() {
    vec4 p = vec4(dot(gl_Vertex, qn_VsConst[0]), dot(gl_Vertex, qn_VsConst[1]),
                  dot(gl_Vertex, qn_VsConst[2]), dot(gl_Vertex, qn_VsConst[3]));
    gl_Position = qn_Fix * p;
    qn_Normal = normalize(vec3(dot(gl_Normal, qn_VsConst[4].xyz), dot(gl_Normal, qn_VsConst[5].xyz),
                               dot(gl_Normal, qn_VsConst[6].xyz)));
    qn_Light1 = qn_VsConst[7].xyz;
    qn_Light2 = qn_VsConst[8].xyz;
    qn_Uv = gl_MultiTexCoord0.xy;
}
)glsl";

// Toon lighting, pixel stage: the diffuse terms of the renormalised normal pick a colour from the
// shading ramp (stage 2), which tints the surface texture (stage 3), the material colour (c2) and the
// light colour (c3). Renormalising in the shader replaces the normalisation cube map lookup; the
// sampler s0 stays declared so stage 0 keeps its meaning.
const char* const kToonPixel = R"glsl(#version 120
uniform vec4 qn_PsConst[4];
uniform samplerCube s0;
uniform sampler2D s2;
uniform sampler2D s3;
varying vec3 qn_Normal;
varying vec3 qn_Light1;
varying vec3 qn_Light2;
varying vec2 qn_Uv;
void main() {
    vec3 n = normalize(qn_Normal);
    float d1 = clamp(dot(qn_Light1, n), 0.0, 1.0);
    float d2 = clamp(dot(qn_Light2, n), 0.0, 1.0);
    vec3 ramp = texture2D(s2, vec2(d1, d2)).rgb;
    vec3 surface = texture2D(s3, qn_Uv).rgb;
    gl_FragColor = vec4(qn_PsConst[3].rgb * qn_PsConst[2].rgb * surface * ramp, 1.0);
}
)glsl";

std::string ShaderLog(const TGlApi& gl, GLuint object, bool program) {
    GLint length = 0;
    if (program) {
        gl.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1) + 1, '\0');
    if (program) {
        gl.GetProgramInfoLog(object, length, nullptr, text.data());
    } else {
        gl.GetShaderInfoLog(object, length, nullptr, text.data());
    }
    return text.data();
}

}  // namespace

const char* BuiltinShaderSource(TGfxShaderProgram program) {
    switch (program) {
        case TGfxShaderProgram::ToonVertex:
            return kToonVertex;
        case TGfxShaderProgram::ToonPixel:
            return kToonPixel;
    }
    return nullptr;
}

GLuint CompileShader(const TGlApi& gl, GLenum stage, const char* source, std::string* error) {
    const GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (error != nullptr) *error = ShaderLog(gl, shader, false);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(const TGlApi& gl, GLuint vertex, GLuint fragment, std::string* error) {
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (error != nullptr) *error = ShaderLog(gl, program, true);
        gl.DeleteProgram(program);
        return 0;
    }
    gl.UseProgram(program);
    const char* samplers[] = {"s0", "s1", "s2", "s3"};
    for (int unit = 0; unit < 4; ++unit) {
        const GLint location = gl.GetUniformLocation(program, samplers[unit]);
        if (location >= 0) gl.Uniform1i(location, unit);
    }
    return program;
}

}  // namespace shim::gfx
