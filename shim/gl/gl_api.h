// SPDX-License-Identifier: MIT
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace shim::gfx {

// The GL entry points the device calls, looked up through the window system once a context is current.
// Every pointer is non-null after a successful Load.
// clang-format off
#define QN_GL_FUNCTIONS(X) \
    X(GetError) X(GetString) X(GetIntegerv) X(Enable) X(Disable) X(DepthMask) X(DepthFunc) \
    X(DepthRange) X(CullFace) X(FrontFace) X(PolygonMode) X(ShadeModel) X(Viewport) X(Scissor) \
    X(ClearColor) X(ClearDepth) X(ClearStencil) X(Clear) X(ColorMask) X(StencilMask) X(GenTextures) \
    X(DeleteTextures) X(BindTexture) X(TexImage2D) X(TexSubImage2D) X(GetTexImage) X(TexParameteri) \
    X(TexEnvi) X(TexEnvfv) X(PixelStorei) X(MatrixMode) X(LoadMatrixf) X(Lightfv) X(Lightf) \
    X(LightModelfv) X(LightModeli) X(Materialfv) X(Materialf) X(ColorMaterial) X(EnableClientState) \
    X(DisableClientState) X(VertexPointer) X(NormalPointer) X(ColorPointer) X(TexCoordPointer) \
    X(DrawArrays) X(DrawElements) X(Color4f) X(Normal3f) X(Finish) X(Hint) X(ActiveTexture) \
    X(ClientActiveTexture) X(BlendFuncSeparate) X(BlendEquationSeparate) X(CreateShader) \
    X(ShaderSource) X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog) X(CreateProgram) \
    X(AttachShader) X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog) X(UseProgram) \
    X(DeleteShader) X(DeleteProgram) X(GetUniformLocation) X(Uniform1i) X(Uniform4fv) \
    X(UniformMatrix4fv) X(GenFramebuffers) X(DeleteFramebuffers) X(BindFramebuffer) \
    X(FramebufferTexture2D) X(FramebufferRenderbuffer) X(CheckFramebufferStatus) X(GenRenderbuffers) \
    X(DeleteRenderbuffers) X(BindRenderbuffer) X(RenderbufferStorage) \
    X(RenderbufferStorageMultisample) X(GetRenderbufferParameteriv) X(BlitFramebuffer) \
    X(GenerateMipmap) X(ReadPixels) X(Flush)
// clang-format on

struct TGlApi {
#define QN_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    QN_GL_FUNCTIONS(QN_GL_MEMBER)
#undef QN_GL_MEMBER
    decltype(&::glProvokingVertex) ProvokingVertex = nullptr;  // optional: GL 3.2 or its extension
    decltype(&::glClipControl) ClipControl = nullptr;          // optional: GL 4.5 or its extension
    // Optional: GL 3.2 or GL_ARB_sync; all three or none.
    decltype(&::glFenceSync) FenceSync = nullptr;
    decltype(&::glClientWaitSync) ClientWaitSync = nullptr;
    decltype(&::glDeleteSync) DeleteSync = nullptr;
    // Forgets the fence functions: the context does not offer them.
    void DropSync() {
        FenceSync = nullptr;
        ClientWaitSync = nullptr;
        DeleteSync = nullptr;
    }

    // Looks every function up; on failure `missing` names the ones not found and false is returned.
    bool Load(std::string* missing);
};

}  // namespace shim::gfx
