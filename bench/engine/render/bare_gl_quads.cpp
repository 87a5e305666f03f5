// SPDX-License-Identifier: MIT
#include "bench/engine/render/bare_gl_quads.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>

namespace {

constexpr size_t kQuadsPerBatch = 16384;

}  // namespace

std::vector<TQuadPosition> ScatterQuads(int32_t count, int32_t width, int32_t height) {
    std::vector<TQuadPosition> quads;
    quads.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        quads.push_back(
            {static_cast<float>((i * 37) % (width - 32)), static_cast<float>((i * 53) % (height - 32))});
    }
    return quads;
}

// The fixed-function entry points the loop uses, looked up through SDL as the device does.
struct TBareGlScene::TApi {
    template <class T>
    static bool Load(T* function, const char* name) {
        *function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
        return *function != nullptr;
    }
    bool LoadAll() {
        return Load(&Viewport, "glViewport") && Load(&ClearColor, "glClearColor") &&
               Load(&Clear, "glClear") && Load(&MatrixMode, "glMatrixMode") &&
               Load(&LoadIdentity, "glLoadIdentity") && Load(&Ortho, "glOrtho") &&
               Load(&Enable, "glEnable") && Load(&Disable, "glDisable") && Load(&BlendFunc, "glBlendFunc") &&
               Load(&GenTextures, "glGenTextures") && Load(&DeleteTextures, "glDeleteTextures") &&
               Load(&BindTexture, "glBindTexture") && Load(&TexImage2D, "glTexImage2D") &&
               Load(&TexParameteri, "glTexParameteri") && Load(&TexEnvi, "glTexEnvi") &&
               Load(&EnableClientState, "glEnableClientState") && Load(&VertexPointer, "glVertexPointer") &&
               Load(&ColorPointer, "glColorPointer") && Load(&TexCoordPointer, "glTexCoordPointer") &&
               Load(&DrawElements, "glDrawElements") && Load(&Finish, "glFinish");
    }
    void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
    void(APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void(APIENTRY* Clear)(GLbitfield);
    void(APIENTRY* MatrixMode)(GLenum);
    void(APIENTRY* LoadIdentity)();
    void(APIENTRY* Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
    void(APIENTRY* Enable)(GLenum);
    void(APIENTRY* Disable)(GLenum);
    void(APIENTRY* BlendFunc)(GLenum, GLenum);
    void(APIENTRY* GenTextures)(GLsizei, GLuint*);
    void(APIENTRY* DeleteTextures)(GLsizei, const GLuint*);
    void(APIENTRY* BindTexture)(GLenum, GLuint);
    void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
    void(APIENTRY* TexEnvi)(GLenum, GLenum, GLint);
    void(APIENTRY* EnableClientState)(GLenum);
    void(APIENTRY* VertexPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* ColorPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* TexCoordPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void(APIENTRY* Finish)();
};

TBareGlScene::TBareGlScene(int32_t width, int32_t height, const std::vector<uint32_t>& texture)
    : m_width(width), m_height(height) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bare gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    m_window = window;
    if (!window) {
        m_error = "no window";
        return;
    }
    m_context = SDL_GL_CreateContext(window);
    if (!m_context || SDL_GL_MakeCurrent(window, m_context) != 0) {
        m_error = "no GL context";
        return;
    }
    SDL_GL_SetSwapInterval(0);
    m_gl = new TApi();
    if (!m_gl->LoadAll()) {
        m_error = "missing GL entry points";
        return;
    }
    TApi& gl = *m_gl;
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, width, height, 0, -1, 1);  // pixels, y down
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.GenTextures(1, &m_texture);
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, texture.data());
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_DEPTH_TEST);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
}

TBareGlScene::~TBareGlScene() {
    if (m_gl && m_texture != 0) m_gl->DeleteTextures(1, &m_texture);
    delete m_gl;
    if (m_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    if (m_window) SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
}

void TBareGlScene::DrawFrame(const std::vector<TQuadPosition>& quads) {
    TApi& gl = *m_gl;
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Built every frame, as a game builds its quads from its sprites every frame.
    m_vertices.resize(quads.size() * 16);
    m_colors.assign(quads.size() * 4, 0xFFFFFFFF);
    float* v = m_vertices.data();
    for (size_t i = 0; i < quads.size(); ++i) {
        const float x = quads[i].x, y = quads[i].y;
        const float corners[16] = {x, y, 0, 0, x + 32, y, 1, 0, x, y + 32, 0, 1, x + 32, y + 32, 1, 1};
        for (float c : corners) *v++ = c;
    }
    // 16-bit indices reach 16384 quads: larger scenes are drawn in batches of that many, all with the same
    // indices into their own stretch of the arrays.
    const size_t batch = std::min<size_t>(quads.size(), kQuadsPerBatch);
    if (m_indices.size() < batch * 6) {
        m_indices.resize(batch * 6);
        uint16_t* index = m_indices.data();
        for (size_t i = 0; i < batch; ++i) {
            const auto base = static_cast<uint16_t>(i * 4);
            const uint16_t quad[6] = {base,
                                      static_cast<uint16_t>(base + 1),
                                      static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 1),
                                      static_cast<uint16_t>(base + 3),
                                      static_cast<uint16_t>(base + 2)};
            for (uint16_t q : quad) *index++ = q;
        }
    }
    for (size_t first = 0; first < quads.size(); first += kQuadsPerBatch) {
        const size_t count = std::min<size_t>(quads.size() - first, kQuadsPerBatch);
        gl.VertexPointer(2, GL_FLOAT, 4 * sizeof(float), m_vertices.data() + first * 16);
        gl.TexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), m_vertices.data() + first * 16 + 2);
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colors.data() + first * 4);
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, m_indices.data());
    }
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
    // The frame is done when its pixels are: the device's present waits for them too (it copies them to
    // the window), while a bare swap may return with the rasteriser still at work.
    gl.Finish();
}
